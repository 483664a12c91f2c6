// SPDX-License-Identifier: MIT
// The split a user would write with the peer, against which the document
// finder and cut are measured for quality and speed: the plain crop's mask
// (Otsu threshold of the gray image, a close of a tenth of an inch, external
// contours of one square inch or more; bench/AutoCropBaseline.h), each
// contour's minimum-area rectangle as the document's outline, and
// cv::warpAffine (bilinear, white border) to turn each one upright.
#pragma once

#include <cstdint>
#include <vector>

#include "tests/support/GlassScan.h"

namespace bench {

// An outline as CImageDocumentFinder answers it: corners top-left,
// top-right, bottom-right, bottom-left, the skew in degrees (clockwise on
// the image positive), within -45 .. 45 degrees.
struct BaselineOutline {
  testsupport::GlassPoint corners[4];
  double degrees = 0;
  double width = 0;  // along the top side, pixels
  double height = 0;
};

#if IMAGEPROCESSING_BENCH_OPENCV
// Packed rows of 1 (gray) or 3 (colour) bytes per pixel.
std::vector<BaselineOutline> BaselineOutlines(const uint8_t* pixels, uint32_t width, uint32_t height,
                                              uint32_t bytesPerPixel, double dpi);
// Each outline turned upright and cut out; answers the bytes written, to
// keep the work from being optimised away.
size_t BaselineCutAll(const uint8_t* pixels, uint32_t width, uint32_t height, uint32_t bytesPerPixel,
                      const std::vector<BaselineOutline>& outlines);
#endif

}  // namespace bench
