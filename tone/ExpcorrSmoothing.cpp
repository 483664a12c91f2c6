// SPDX-License-Identifier: MIT
// The plain build of the exposure correction's smoothing, and the choice
// between it and the AVX2 build. The pair weights of a block of columns are
// looked up once and serve both pixels of each pair; the sums run in loops the
// compiler vectorises.
#include <algorithm>
#include <cstring>

#include "platform/Vectorize.h"
#include "tone/ExpcorrKernels.h"

namespace {

// Columns handled at a time, so that the pair weights live in small fixed
// arrays on the stack.
constexpr uint32_t kBlock = 128;
constexpr uint32_t kTaps = 4;  // window of 9: 4 on each side of the centre
static_assert(kBlock % 4 == 0 && kTaps % 4 == 0, "pair weights are looked up four at a time");

// A weighted mean of pixels. Numerator (at most 9 x 1000 x 255) and
// denominator (1000 to 9000) lie below 2^24, so both are exact in float, and
// the correctly rounded quotient, at most 255, lies closer to the true one
// (within 2^-17) than any non-integer quotient lies to the next integer (at
// least 1/9000): truncating it gives the integer quotient.
PLATFORM_KERNEL_INLINE unsigned char Mean(int32_t numerator, int32_t denominator) {
  return static_cast<unsigned char>(
      static_cast<int32_t>(static_cast<float>(numerator) / static_cast<float>(denominator)));
}

// Pair weights of a block: pair[i] = weight[a[i] - b[i]]. The weight of a
// difference is symmetric, so one pair weight serves both pixels of a pair.
// The table indexes are formed in vector registers; the lookups themselves
// are plain loads, four indexes to a 64-bit word, which on current
// processors beats both gathered and emulated vector loads.
PLATFORM_KERNEL_INLINE void PairWeights(const unsigned char* __restrict a, const unsigned char* __restrict b,
                                        uint32_t count, const int32_t* __restrict weight,
                                        int32_t* __restrict pair) {
  // Up to kBlock + kTaps entries, a multiple of four, so that the lookups may
  // run to the next multiple of four; the spare indexes select weight[0].
  uint16_t index[kBlock + kTaps];
  const uint32_t padded = (count + 3) & ~3u;
  for (uint32_t i = 0; i < count; ++i) index[i] = static_cast<uint16_t>(a[i] - b[i] + 255);
  for (uint32_t i = count; i < padded; ++i) index[i] = 255;
  const int32_t* table = weight - 255;
  for (uint32_t i = 0; i < padded; i += 4) {
    uint64_t four;
    memcpy(&four, index + i, sizeof(four));
    pair[i] = table[four & 0xFFFF];
    pair[i + 1] = table[(four >> 16) & 0xFFFF];
    pair[i + 2] = table[(four >> 32) & 0xFFFF];
    pair[i + 3] = table[four >> 48];
  }
}

// Horizontal pass of one line of width > 9: columns 4..width-5 get the mean of
// columns x-4..x+4 weighted by their difference to column x.
PLATFORM_KERNEL_INLINE void SmoothLineBlock(const unsigned char* __restrict line,
                                            unsigned char* __restrict out, uint32_t first, uint32_t count,
                                            const int32_t* weight) {
  // pairs[k-1][i] is the weight of the pair (first - 4 + i, first - 4 + i + k).
  int32_t pairs[kTaps][kBlock + kTaps];
  const unsigned char* base = line + first - kTaps;
  for (uint32_t k = 1; k <= kTaps; ++k) PairWeights(base, base + k, count + kTaps, weight, pairs[k - 1]);
  const int32_t centre = weight[0];
  // For the centre first + t: srK and slK give the pixels K columns to the
  // right and left, rK and lK the weights of the pairs they form with it.
  const unsigned char* s = line + first;
  const unsigned char *sl1 = s - 1, *sl2 = s - 2, *sl3 = s - 3, *sl4 = s - 4;
  const unsigned char *sr1 = s + 1, *sr2 = s + 2, *sr3 = s + 3, *sr4 = s + 4;
  const int32_t *r1 = pairs[0] + kTaps, *r2 = pairs[1] + kTaps, *r3 = pairs[2] + kTaps,
                *r4 = pairs[3] + kTaps;
  const int32_t *l1 = r1 - 1, *l2 = r2 - 2, *l3 = r3 - 3, *l4 = r4 - 4;
  unsigned char* o = out + first;
  for (uint32_t t = 0; t < count; ++t) {
    const int32_t numerator = centre * s[t] + r1[t] * sr1[t] + l1[t] * sl1[t] + r2[t] * sr2[t] +
                              l2[t] * sl2[t] + r3[t] * sr3[t] + l3[t] * sl3[t] + r4[t] * sr4[t] +
                              l4[t] * sl4[t];
    const int32_t denominator = centre + r1[t] + l1[t] + r2[t] + l2[t] + r3[t] + l3[t] + r4[t] + l4[t];
    o[t] = Mean(numerator, denominator);
  }
}

// Vertical pass over the columns first..first+count-1 of a plane of more than
// 9 lines: lines 4..height-5 get the mean of lines y-4..y+4 of `plane`.
PLATFORM_KERNEL_INLINE void SmoothColumnsBlock(const unsigned char* __restrict plane,
                                               unsigned char* __restrict out, size_t stride, uint32_t height,
                                               uint32_t first, uint32_t count, const int32_t* weight) {
  // ring[k-1][j & 7] holds the weights of the pairs (line j, line j + k); the
  // line y needs the pairs starting at y and at y - k, so five lines suffice.
  int32_t ring[kTaps][8][kBlock];
  const unsigned char* column = plane + first;
  auto line = [&](uint32_t y) { return column + y * stride; };
  for (uint32_t j = 0; j < kTaps; ++j) {
    for (uint32_t k = 1; k <= kTaps; ++k)
      PairWeights(line(j), line(j + k), count, weight, ring[k - 1][j & 7]);
  }
  const int32_t centre = weight[0];
  for (uint32_t y = kTaps; y + kTaps < height; ++y) {
    for (uint32_t k = 1; k <= kTaps; ++k)
      PairWeights(line(y), line(y + k), count, weight, ring[k - 1][y & 7]);
    const int32_t* d1 = ring[0][y & 7];
    const int32_t* u1 = ring[0][(y - 1) & 7];
    const int32_t* d2 = ring[1][y & 7];
    const int32_t* u2 = ring[1][(y - 2) & 7];
    const int32_t* d3 = ring[2][y & 7];
    const int32_t* u3 = ring[2][(y - 3) & 7];
    const int32_t* d4 = ring[3][y & 7];
    const int32_t* u4 = ring[3][(y - 4) & 7];
    const unsigned char* c = line(y);
    const unsigned char* b1 = line(y + 1);
    const unsigned char* a1 = line(y - 1);
    const unsigned char* b2 = line(y + 2);
    const unsigned char* a2 = line(y - 2);
    const unsigned char* b3 = line(y + 3);
    const unsigned char* a3 = line(y - 3);
    const unsigned char* b4 = line(y + 4);
    const unsigned char* a4 = line(y - 4);
    unsigned char* o = out + y * stride + first;
    for (uint32_t t = 0; t < count; ++t) {
      const int32_t numerator = centre * c[t] + d1[t] * b1[t] + u1[t] * a1[t] + d2[t] * b2[t] +
                                u2[t] * a2[t] + d3[t] * b3[t] + u3[t] * a3[t] + d4[t] * b4[t] + u4[t] * a4[t];
      const int32_t denominator = centre + d1[t] + u1[t] + d2[t] + u2[t] + d3[t] + u3[t] + d4[t] + u4[t];
      o[t] = Mean(numerator, denominator);
    }
  }
}

}  // namespace

void SmoothValuePlanePlain(const unsigned char* source, unsigned char* copy, unsigned char* destination,
                           uint32_t width, uint32_t height, const int32_t* weights) {
  const size_t w = width;
  const size_t h = height;
  const int32_t* weight = weights + 255;
  const uint32_t window = 2 * kTaps + 1;
  // The pass along the lines goes into the copy, which the pass down the
  // columns reads.
  for (size_t y = 0; y < h; ++y) {
    const unsigned char* line = source + y * w;
    unsigned char* out = copy + y * w;
    if (w <= window) {
      memcpy(out, line, w);
      continue;
    }
    memcpy(out, line, kTaps);
    memcpy(out + w - kTaps, line + w - kTaps, kTaps);
    for (uint32_t first = kTaps; first + kTaps < w; first += kBlock) {
      const uint32_t count = static_cast<uint32_t>(std::min<size_t>(kBlock, w - kTaps - first));
      PlatformRunKernel<&SmoothLineBlock>(line, out, first, count, weight);
    }
  }
  if (h <= window) {
    memcpy(destination, copy, w * h);
    return;
  }
  memcpy(destination, copy, kTaps * w);
  memcpy(destination + (h - kTaps) * w, copy + (h - kTaps) * w, kTaps * w);
  for (uint32_t first = 0; first < w; first += kBlock) {
    const uint32_t count = static_cast<uint32_t>(std::min<size_t>(kBlock, w - first));
    PlatformRunKernel<&SmoothColumnsBlock>(copy, destination, w, static_cast<uint32_t>(h), first, count,
                                           weight);
  }
}

void SmoothValuePlane(const unsigned char* source, unsigned char* copy, unsigned char* destination,
                      uint32_t width, uint32_t height, const int32_t* weights) {
  if constexpr (PLATFORM_AVX512_KERNELS) {
    if (SmoothValuePlaneAvx512(source, copy, destination, width, height, weights)) return;
  }
  if constexpr (PLATFORM_AVX2_KERNELS) {
    if (SmoothValuePlaneAvx2(source, copy, destination, width, height, weights)) return;
  }
  SmoothValuePlanePlain(source, copy, destination, width, height, weights);
}
