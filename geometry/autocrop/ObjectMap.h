// SPDX-License-Identifier: MIT
// The object map of the automatic crop and its connected components: the
// Sobel edge detector with its self-adjusting threshold, the two-class split
// that sets that threshold, the 3 x 3 closing, and the 8-connected labelling
// with its pool of component records (room for 300 at first, growing by
// doubling). Object pixels are 0 in the map, background 255.
#pragma once

#include <cstddef>
#include <cstdint>

namespace autocrop {

// Splits a list of values with their counts into a lower and an upper part
// by climbing from the middle to the split with the best between-class
// score, and answers both parts' means (unsigned integer division; 0 for an
// empty part). Two forms: 8-bit values (the edge threshold) and 32-bit values
// (the band finders).
void SplitTwoClasses(const uint8_t* values, const uint32_t* counts, uint32_t n, uint32_t* lowMean,
                     uint32_t* highMean);
void SplitTwoClasses(const uint32_t* values, const uint32_t* counts, uint32_t n, uint32_t* lowMean,
                     uint32_t* highMean);

// destination: 0 at edge pixels, 255 elsewhere (all 0 when the threshold
// comes out 0, as on a uniform image).
void DetectEdges(const uint8_t* gray, uint8_t* destination, uint32_t W, uint32_t H);

// The edge strength of every squared gradient s (0 <= s < 2^24):
// sqrt(s) / 4 rounded half toward zero, limited to 255. By the widest build
// the processor has.
void EdgeStrengths(const int32_t* squares, uint32_t count, uint8_t* strengths);

// The AVX2 build of EdgeStrengths, defined where PLATFORM_AVX2_KERNELS is 1
// (platform/Vectorize.h), 32 values at a time: answers how many leading
// values it wrote, 0 below that level.
uint32_t EdgeStrengthsAvx2(const int32_t* squares, uint32_t count, uint8_t* strengths);

// Closes the object pixels with a 3 x 3 square, the neighbourhoods limited
// to the image; scratch holds W x H bytes.
void CloseObjectMap(uint8_t* map, uint32_t W, uint32_t H, uint8_t* scratch);

// Pixel count and bounding box (x1, y1 just past it) of one component.
struct ComponentRecord {
  uint32_t id;    // label, record index + 1
  int32_t count;  // 0 for a free record
  int32_t x0;
  int32_t y0;
  int32_t x1;
  int32_t y1;
};

struct ComponentPool {
  int32_t nCapacity;
  int32_t nFree;
  uint32_t* pFree;  // labels of released records, last released on top
  int32_t nCapacity2;
  int32_t nUsed;  // records 0 .. nUsed - 1 exist
  ComponentRecord* pRecords;
};

// The capacity the pipeline starts with.
constexpr int32_t kInitialPoolCapacity = 300;

bool InitPool(ComponentPool* pool, int32_t capacity);
void FreePool(ComponentPool* pool);
// A cleared record, or null when the pool had to grow and could not. The
// answer stays valid only until the next call (growth moves the records).
ComponentRecord* NewComponent(ComponentPool* pool);
void ReleaseComponent(ComponentPool* pool, ComponentRecord* record);

// Components of fewer pixels are dropped as soon as they end.
constexpr int32_t kMinComponentPixels = 80;

// Labels every 8-connected group of object pixels of rows 1 .. H - 1 and
// columns 1 .. W - 2 into `labels` (W x H, all 0 on entry) and the pool.
// False when memory ran out.
bool LabelComponents(const uint8_t* map, uint32_t W, uint32_t H, uint32_t* labels, ComponentPool* pool);

}  // namespace autocrop
