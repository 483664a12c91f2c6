// SPDX-License-Identifier: MIT
// What the fringe-removal tests share: a straightforward whole-image
// computation of the filter written from its rules, a synthetic scan of
// fringed text, and a driver that feeds an image strip by strip and checks
// every call against its size query and its log lines.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "filters/ImageFringeRemoval.h"
#include "tests/support/TestImages.h"

namespace fringetest {

using testsupport::TestImage;

struct WindowShape {
  uint32_t mask;
  uint32_t step;
  int threshold;
};
// The window the filter uses at a resolution.
WindowShape ShapeFor(unsigned dpi);

using Pixel = std::array<uint8_t, 3>;
Pixel PixelAt(const TestImage& image, uint32_t x, uint32_t y);
void SetPixel(TestImage& image, uint32_t x, uint32_t y, const Pixel& pixel);

// The filtered value of pixel (x, y), computed from the whole image.
Pixel ReferencePixel(const TestImage& image, unsigned dpi, uint32_t x, uint32_t y);
// The whole filtered image; padding bytes keep the source's.
TestImage ReferenceImage(const TestImage& image, unsigned dpi);
// Pixels in which two images of the same layout differ.
uint32_t DifferingPixels(const TestImage& a, const TestImage& b);

// Paper with dark strokes whose red channel lies `shift` pixels to the right
// and whose blue channel lies `shift` rows lower than green, as a colour
// sensor's rows misregistered, and a saturated colour patch.
TestImage FringedText(uint32_t width, uint32_t height, uint32_t alignment, uint32_t shift, uint32_t seed);

// How the last call of an image is made.
enum class LastCall {
  kNullSource,   // fsLast with a null source
  kEmptySource,  // fsLast with a source but no rows
  kCarriesRows,  // the last strip itself comes with fsLast (an image of one
                 // strip then ends with a null source)
};

// Feeds `image` to `filter` (already created) in strips of the given heights,
// fsFirst first, and ends it as `last` says. Each call is made twice: without
// a destination, then into a buffer of exactly the size that query answered,
// whose bytes it must all write, leaving the rows' padding as it was. Checks
// the log lines of every call. The rows written per call are returned in
// `rowsPerCall` when given.
TestImage RunStrips(CImageFringeRemoval& filter, const TestImage& image, const std::vector<uint32_t>& strips,
                    LastCall last = LastCall::kNullSource, std::vector<uint32_t>* rowsPerCall = nullptr);

}  // namespace fringetest
