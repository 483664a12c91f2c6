// SPDX-License-Identifier: MIT
// The crop a user would write with the peer, against which the automatic crop
// is measured for both speed and quality: Otsu threshold of the gray image,
// a morphological close of a tenth of an inch, external contours, and the
// union of the bounding boxes of at least one square inch (the whole image
// when there is none). Its constants were set once, before any measurement.
#pragma once

#include <cstdint>
#include <vector>

#if IMAGEPROCESSING_BENCH_OPENCV
#  include <opencv2/core.hpp>
#endif

#include "tests/support/GlassScan.h"

namespace bench {

#if IMAGEPROCESSING_BENCH_OPENCV
// The external contours of the thresholded and closed mask whose bounding
// boxes cover at least one square inch: the documents the baseline finds.
// Packed rows of 1 (gray) or 3 (colour) bytes per pixel.
std::vector<std::vector<cv::Point>> BaselineDocumentContours(const uint8_t* pixels, uint32_t width,
                                                             uint32_t height, uint32_t bytesPerPixel,
                                                             double dpi);
// The union of their bounding boxes; the whole image when there is none.
testsupport::GlassBox BaselineCropBox(const uint8_t* pixels, uint32_t width, uint32_t height,
                                      uint32_t bytesPerPixel, double dpi);
#endif

}  // namespace bench
