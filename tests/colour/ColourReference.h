// SPDX-License-Identifier: MIT
// Plain computations the colour classes are checked against: the nearest
// palette entry by a full search, its table, and error diffusion written
// step by step as the conversion is described, with error rows that start
// at a chosen constant instead of noise.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/Platform.h"

namespace colourtest {

typedef std::vector<RGBQUAD> Palette;

Palette RandomPalette(uint32_t seed);
Palette GrayPalette();
// The system's halftone palette in bitmap order.
Palette HalftonePalette();
// Entry 0 black, entry 255 white, all others black.
Palette BlackAndWhitePalette();

// The lowest index at the least squared distance, in exact arithmetic.
int NearestEntry(const Palette& palette, int64_t red, int64_t green, int64_t blue);
// For every 16-bit key, the nearest entry to the upper end of its cell.
std::vector<uint8_t> NearestTable(const Palette& palette);
uint32_t KeyOf(int red, int green, int blue);

class ReferenceConvertor {
 public:
  // Error rows for `width` pixels, every value `noise`; `table` is the
  // palette's NearestTable.
  ReferenceConvertor(const Palette& palette, const std::vector<uint8_t>& table, uint32_t width,
                     int32_t noise);
  // Width change without new rows, as Create does when the rows are wide enough.
  void SetWidth(uint32_t width) {
    width_ = width;
    rowsDone_ = 0;
  }
  // Packed red, green, blue rows in; indexes (toRgb false) or colours out.
  void Convert(uint32_t rows, const uint8_t* source, uint8_t* destination, bool toRgb);

 private:
  int32_t& Error(int channel, int64_t x) { return errors_[channel][static_cast<size_t>(x + 1)]; }

  Palette palette_;
  std::vector<uint8_t> table_;
  std::vector<int32_t> errors_[3];
  uint32_t width_;
  uint32_t rowsDone_ = 0;
};

}  // namespace colourtest
