// SPDX-License-Identifier: MIT
#include "tests/colour/ColourReference.h"

#include "tests/support/TestImages.h"

namespace colourtest {

// Builds 256-entry palettes for the tests and works out the results the library is compared with.
// NearestTable runs NearestEntry once per 16-bit key, and ReferenceConvertor looks colours up in
// that table through KeyOf while it spreads errors along rows of alternating direction. The error
// rows and the row count live in the object, so consecutive Convert calls continue one image.
Palette RandomPalette(uint32_t seed) {
  testsupport::TestRandom random(seed);
  Palette palette(256);
  for (RGBQUAD& entry : palette) {
    entry.rgbRed = static_cast<BYTE>(random.Below(256));
    entry.rgbGreen = static_cast<BYTE>(random.Below(256));
    entry.rgbBlue = static_cast<BYTE>(random.Below(256));
    entry.rgbReserved = static_cast<BYTE>(random.Below(256));
  }
  return palette;
}

Palette GrayPalette() {
  Palette palette(256);
  for (int i = 0; i < 256; ++i)
    palette[i] = RGBQUAD{static_cast<BYTE>(i), static_cast<BYTE>(i), static_cast<BYTE>(i), 0};
  return palette;
}

Palette HalftonePalette() {
  HDC dc = CreateCompatibleDC(nullptr);
  HPALETTE halftone = CreateHalftonePalette(dc);
  PALETTEENTRY entries[256] = {};
  GetPaletteEntries(halftone, 0, 256, entries);
  DeleteObject(halftone);
  DeleteDC(dc);
  Palette palette(256);
  for (int i = 0; i < 256; ++i)
    palette[i] = RGBQUAD{entries[i].peBlue, entries[i].peGreen, entries[i].peRed, 0};
  return palette;
}

Palette BlackAndWhitePalette() {
  Palette palette(256, RGBQUAD{0, 0, 0, 0});
  palette[255] = RGBQUAD{255, 255, 255, 0};
  return palette;
}

int NearestEntry(const Palette& palette, int64_t red, int64_t green, int64_t blue) {
  int best = 0;
  uint64_t bestDistance = UINT64_MAX;
  for (int i = 0; i < 256; ++i) {
    const int64_t dr = red - palette[i].rgbRed;
    const int64_t dg = green - palette[i].rgbGreen;
    const int64_t db = blue - palette[i].rgbBlue;
    // Each square is made unsigned before adding: two differences near 2^31 give about 2^62 each,
    // and their sum no longer fits a signed 64-bit value.
    const uint64_t distance =
        static_cast<uint64_t>(dr * dr) + static_cast<uint64_t>(dg * dg) + static_cast<uint64_t>(db * db);
    if (distance < bestDistance) {
      bestDistance = distance;
      best = i;
    }
  }
  return best;
}

uint32_t KeyOf(int red, int green, int blue) {
  // Expects channels within 0..255, as a larger value would spill into the neighbouring bits. (8,
  // 8, 8) gives 1 + 64 + 2048 = 2113.
  return static_cast<uint32_t>((red >> 3) | ((green >> 2) << 5) | ((blue >> 3) << 11));
}

std::vector<uint8_t> NearestTable(const Palette& palette) {
  std::vector<uint8_t> table(65536);
  for (uint32_t key = 0; key < 65536; ++key) {
    const int red = static_cast<int>((key & 31) << 3 | 7);
    const int green = static_cast<int>(((key >> 5) & 63) << 2 | 3);
    const int blue = static_cast<int>((key >> 11) << 3 | 7);
    table[key] = static_cast<uint8_t>(NearestEntry(palette, red, green, blue));
  }
  return table;
}

ReferenceConvertor::ReferenceConvertor(const Palette& palette, const std::vector<uint8_t>& table,
                                       uint32_t width, int32_t noise)
    : palette_(palette), table_(table), width_(width) {
  for (std::vector<int32_t>& row : errors_) row.assign(width + 2, noise);
}

void ReferenceConvertor::Convert(uint32_t rows, const uint8_t* source, uint8_t* destination, bool toRgb) {
  for (uint32_t y = 0; y < rows; ++y, ++rowsDone_) {
    const uint8_t* in = source + static_cast<size_t>(y) * 3 * width_;
    uint8_t* out = destination + static_cast<size_t>(y) * (toRgb ? 3 : 1) * width_;
    const int64_t step = rowsDone_ % 2 == 0 ? 1 : -1;
    const int64_t first = step == 1 ? 0 : static_cast<int64_t>(width_) - 1;
    int32_t carry[3];
    for (int k = 0; k < 3; ++k) carry[k] = Error(k, first);
    for (int64_t x = first; x >= 0 && x < static_cast<int64_t>(width_); x += step) {
      const uint8_t* s = in + 3 * x;
      const int64_t wanted[3] = {s[0] + carry[0], s[1] + carry[1], s[2] + carry[2]};
      int chosen;
      if (toRgb) {
        int clamped[3];
        for (int k = 0; k < 3; ++k)
          clamped[k] = wanted[k] < 0 ? 0 : wanted[k] > 255 ? 255 : static_cast<int>(wanted[k]);
        chosen = table_[KeyOf(clamped[0], clamped[1], clamped[2])];
      } else if (wanted[0] >= 0 && wanted[0] <= 255 && wanted[1] >= 0 && wanted[1] <= 255 && wanted[2] >= 0 &&
                 wanted[2] <= 255) {
        chosen = table_[KeyOf(static_cast<int>(wanted[0]), static_cast<int>(wanted[1]),
                              static_cast<int>(wanted[2]))];
      } else {
        chosen = NearestEntry(palette_, wanted[0], wanted[1], wanted[2]);
      }
      const int levels[3] = {palette_[chosen].rgbRed, palette_[chosen].rgbGreen, palette_[chosen].rgbBlue};
      for (int k = 0; k < 3; ++k) {
        const int32_t e = s[k] - levels[k];
        if (e < -2 || e > 2) {
          carry[k] = ((7 * e) >> 4) + Error(k, x + step);
          Error(k, x - step) += (3 * e) >> 4;
          Error(k, x) += (5 * e) >> 4;
          Error(k, x + step) += e >> 4;
        } else {
          carry[k] = Error(k, x + step);
        }
      }
      if (toRgb) {
        for (int k = 0; k < 3; ++k) out[3 * x + k] = static_cast<uint8_t>(levels[k]);
      } else {
        out[x] = static_cast<uint8_t>(chosen);
      }
    }
  }
}

}  // namespace colourtest
