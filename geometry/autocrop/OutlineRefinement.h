// SPDX-License-Identifier: MIT
// A document's outline refined at full resolution. The detection measures
// outlines on the 75-dpi working image, so its sides are off by a fraction
// of a working pixel and its skew by a few tenths of a degree; here each side
// is found again in the full image: profiles across the detected side, the
// edge in each at the strongest gradient to a fraction of a pixel, a line
// fitted through those edges with outliers rejected, and the corners where
// neighbouring lines meet. A side without clear evidence keeps the
// detected line, so the refinement never moves a side it cannot see.
#pragma once

#include <cstdint>

#include "geometry/autocrop/ImageDocumentFinder.h"

namespace autocrop {

// Refines `detected` on an image of 1 or 3 bytes per pixel (rows packed),
// whose working pixels are `scale` full-image pixels wide, into `refined`,
// and answers which sides were found again: bit k for side k, which runs
// from corner k to corner k + 1 (top, right, bottom, left). The refined
// skew is the mean direction of the sides found again; with no side found,
// or when the corners would move further than the search reaches, `refined`
// is `detected` and the answer 0. Reads the image only; allocates nothing.
uint32_t RefineOutline(const uint8_t* image, uint32_t width, uint32_t height, uint32_t bytesPerPixel,
                       double scale, const tagDOCUMENT_OUTLINE& detected, tagDOCUMENT_OUTLINE* refined);

}  // namespace autocrop
