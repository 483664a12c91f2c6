// SPDX-License-Identifier: MIT
#include "tests/support/TestImages.h"

#include "frame/PixelHelpers.h"

namespace testsupport {

TestImage BlankImage(uint32_t width, uint32_t height, uint32_t bpp, uint32_t alignment, uint8_t value,
                     uint8_t padding) {
  TestImage image;
  image.width = width;
  image.height = height;
  image.bpp = bpp;
  image.alignment = alignment;
  image.rowBytes = RowBytes(width, bpp, alignment);
  image.pixels.assign(static_cast<size_t>(image.rowBytes) * height, padding);
  const uint32_t used = (width * bpp + 7) / 8;
  for (uint32_t y = 0; y < height; ++y) {
    for (uint32_t x = 0; x < used; ++x) image.Row(y)[x] = value;
  }
  return image;
}

TestImage RandomImage(uint32_t width, uint32_t height, uint32_t bpp, uint32_t alignment, uint32_t seed) {
  TestImage image = BlankImage(width, height, bpp, alignment);
  TestRandom random(seed);
  const uint32_t used = (width * bpp + 7) / 8;
  for (uint32_t y = 0; y < height; ++y) {
    for (uint32_t x = 0; x < used; ++x) image.Row(y)[x] = static_cast<uint8_t>(random.Next() >> 24);
  }
  return image;
}

std::vector<uint8_t> RandomBytes(size_t count, uint32_t seed) {
  TestRandom random(seed);
  std::vector<uint8_t> bytes(count);
  for (uint8_t& byte : bytes) byte = static_cast<uint8_t>(random.Next() >> 24);
  return bytes;
}

std::vector<uint32_t> StripHeights(uint32_t totalRows, uint32_t stripRows) {
  std::vector<uint32_t> heights;
  // A step of 0 would never end the loop.
  if (stripRows == 0) stripRows = totalRows;
  for (uint32_t done = 0; done < totalRows; done += stripRows) {
    // 10 rows in strips of 4 give 4, 4 and 2.
    heights.push_back(totalRows - done < stripRows ? totalRows - done : stripRows);
  }
  return heights;
}

}  // namespace testsupport
