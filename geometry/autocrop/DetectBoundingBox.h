// SPDX-License-Identifier: MIT
// The detection pipeline of the automatic crop, stage by stage: gray
// conversion and reduction to the working size, the object map with its
// border bands erased, closing and components, region records ordered by
// area with small pieces absorbed, the outline and skew of every region,
// separators and line joining, the minimum-size and duplicate rule with the
// small-piece step, and the acceptance of plain regions. The accepted
// documents (outlines and skews in working pixels) come out in a detection
// record; the box of CImageAutoCrop is derived from it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "geometry/autocrop/CropRegion.h"

namespace autocrop {

struct AutoCropParams {
  uint32_t dwResolution;      // of the image, dots per inch
  uint32_t dwWorkResolution;  // 75
  double dMargin;             // 25.4 widens the box by 75 full-image pixels
  uint32_t dwJoinGap;         // 50: largest gap, in working pixels, that joins pieces
};

// The answer record, in this order.
struct AutoCropAnswer {
  uint32_t left;
  uint32_t right;
  uint32_t top;
  uint32_t bottom;
};

// Band width (0 when no band was erased or the side was not examined) and
// clear depth of one side.
struct BorderBand {
  int32_t width;
  int32_t clear;
};

enum BandSide { kLeftBand = 0, kRightBand = 1, kTopBand = 2, kBottomBand = 3 };

// The working resolution and the largest gap that joins pieces, in working
// pixels, of every detection the library runs.
constexpr uint32_t kWorkResolution = 75;
constexpr uint32_t kJoinGap = 50;

// How deep the border counts and band finders look, in working pixels.
constexpr uint32_t kBorderDepth = 25;
// The largest working image analysed: each side small enough for every
// area to fit 32 bits, and at most 2^24 pixels (a 75-dpi image of 54 x 54
// inches), so that a resolution far below 75 cannot ask for gigabytes.
constexpr int32_t kMaxWorkingSide = 32767;
constexpr int64_t kMaxWorkingPixels = int64_t(1) << 24;

// What one detection found, in working pixels.
struct AutoCropDetection {
  int32_t W;
  int32_t H;
  double scale;           // full-image pixels per working pixel
  double marginPixels;    // in full-image pixels
  BorderBand bands[4];    // BandSide order
  bool wholeImage;        // nothing usable: the answer is the whole image
  CropRegion* documents;  // the accepted documents, in region order
  uint32_t documentCount;
};

// Releases what a detection holds and zeroes it.
void ReleaseDetection(AutoCropDetection* detection);

// Runs the stages on the image and fills `detection` (released by the
// caller, also after a failure): 1 on success, -1 when memory ran out, the
// depth is neither 8 nor 24, or the working image is beyond the limits above.
int DetectDocuments(const uint8_t* image, uint32_t width, uint32_t height, uint32_t bpp,
                    const AutoCropParams& params, AutoCropDetection* detection);

// The margin in full-image pixels: 25.4 gives 75.
double MarginPixels(double margin);

// The box round a detection's documents, in full-image pixels.
void BoxFromDetection(const AutoCropDetection& detection, uint32_t width, uint32_t height,
                      AutoCropAnswer* answer);

// The union of document outlines in working pixels, before the border bands
// and the margin; start from {W, 0, H, 0}.
struct WorkingBox {
  int64_t left;
  int64_t right;
  int64_t top;
  int64_t bottom;
};

// Widens the union by one outline, its corners in Corner order: left from
// the two left corners, right from the two right ones, top and bottom
// likewise.
void IncludeQuad(const int64_t x[4], const int64_t y[4], WorkingBox* box);

// The box rule on a union: sides next to an erased border band move to the
// band's clear depth, then the union is scaled to the full image and widened
// by the detection's margin. The whole image when the detection found
// nothing or the sides crossed.
void BoxFromUnion(const WorkingBox& box, const AutoCropDetection& detection, uint32_t width, uint32_t height,
                  AutoCropAnswer* answer);

// DetectDocuments then BoxFromDetection: 1 with the answer written, -1 on
// failure with the answer untouched. All working memory is released.
int DetectBoundingBox(const uint8_t* image, uint32_t width, uint32_t height, uint32_t bpp,
                      const AutoCropParams& params, AutoCropAnswer* answer);

// ---- The stages, each on its own for the tests.

// W and H of the working image and the scale; false when a side exceeds
// kMaxWorkingSide or the area kMaxWorkingPixels.
bool WorkingSize(uint32_t width, uint32_t height, const AutoCropParams& params, int32_t* W, int32_t* H,
                 double* scale);

// Rows with an object pixel among their first and last kBorderDepth pixels,
// columns with one among their top and bottom kBorderDepth pixels (BandSide
// order).
void BorderCounts(const uint8_t* map, int32_t W, int32_t H, uint32_t counts[4]);

// Runs the band finder of every side whose count exceeds min(W, H) / 4, in
// the order left, right, top, bottom, and erases each band found.
void EraseBorderBands(uint8_t* map, int32_t W, int32_t H, BorderBand bands[4]);

// Orders the regions by area, largest first, equal areas keeping their order.
void OrderByArea(CropRegion* regions, size_t count);

// Drops pieces below area 70 and merges the others below 5000 into a partner
// that holds their centre, has two corners inside them, or has a corner
// within squared distance 20 of theirs.
void MergeSmallPieces(CropRegion* regions, size_t count, const WorkingImages& images);

// The minimum-size and duplicate rule; answers how many regions it made rsSmall.
size_t ApplyMinimumSize(CropRegion* regions, size_t count, int32_t W, int32_t H, int32_t minimum);

// Lets every plain region above area 900 absorb what lies inside it, and
// accepts it as a document. 1, or -1 when memory ran out.
int AcceptPlainRegions(CropRegion* regions, size_t count, const WorkingImages& images);

}  // namespace autocrop
