// SPDX-License-Identifier: MIT
// Image files in the layouts scanproc must read, written directly with the
// format libraries so that readers are tested against files they did not make.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace scanproctest {

struct TiffLayout {
  uint32_t width = 0, height = 0;
  uint16_t bits = 8, samples = 1;
  uint16_t photometric = 1;  // PHOTOMETRIC_MINISBLACK
  uint16_t compression = 1;  // COMPRESSION_NONE
  bool tiled = false;        // 16 x 16 tiles
  bool separate = false;     // one plane per sample
  uint32_t rowsPerStrip = 3;
  float dpi = 0;
  bool centimetres = false;
};

// Writes a TIFF whose sample s of pixel (x, y) is `sample(x, y, s)` (taken
// modulo 2^bits); palette images get the colour map red = i, green = 255 - i,
// blue = i / 2 (scaled to 16 bits). Answers false when libtiff refuses.
bool WriteTiff(const std::string& path, const TiffLayout& layout,
               uint32_t (*sample)(uint32_t x, uint32_t y, uint32_t s));

struct PngLayout {
  uint32_t width = 0, height = 0;
  int bits = 8;
  int colourType = 0;  // PNG_COLOR_TYPE_GRAY
  bool interlaced = false;
  double dpi = 0;
};

// Writes a PNG in the same way; palette images get the colour map above.
bool WritePng(const std::string& path, const PngLayout& layout,
              uint32_t (*sample)(uint32_t x, uint32_t y, uint32_t s));

}  // namespace scanproctest
