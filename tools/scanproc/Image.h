// SPDX-License-Identifier: MIT
// Images as scanproc passes them between readers, steps and writers: rows
// packed to whole bytes (alignment 1), 1, 8 or 24 bits per pixel, 24-bit
// pixels in red, green, blue order, 1-bit rows with the leftmost pixel in the
// most significant bit and 1 meaning black, as in PBM. What describes the
// image besides its pixels (resolution, page, palette) travels in ImageInfo
// from the reader through the steps to the writer.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace scanproc {

struct ImageInfo {
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t bpp = 0;
  double dpi = 0;  // 0 when unknown
  // Page `page` (from 0) of `pages`, for files that hold several.
  uint32_t page = 0;
  uint32_t pages = 1;
  // 8-bit images whose samples index this palette: red, green, blue per
  // entry. Empty for gray and colour images.
  std::vector<uint8_t> palette;

  uint32_t RowBytes() const { return static_cast<uint32_t>((static_cast<uint64_t>(width) * bpp + 7) / 8); }
};

struct Image {
  ImageInfo info;
  std::vector<uint8_t> pixels;

  uint8_t* Row(uint32_t y) { return pixels.data() + static_cast<size_t>(y) * info.RowBytes(); }
  const uint8_t* Row(uint32_t y) const { return pixels.data() + static_cast<size_t>(y) * info.RowBytes(); }
  // Sizes the pixels for `info`; false when the size is absurd.
  bool Allocate(const ImageInfo& layout);
};

// "2480 x 3508, 24 bits, 300 dpi"
std::string Describe(const ImageInfo& info);

}  // namespace scanproc
