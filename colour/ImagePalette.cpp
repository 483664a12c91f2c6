// SPDX-License-Identifier: MIT
#include "colour/ImagePalette.h"

#include "Include/Services/Win/ModuleLogger.h"

namespace {

// Fills caller-owned arrays of 256 colours. The main path works as a cascade on one running count:
// system entries come first, the count then picks a cube size from the table, and the gray ramp
// takes the slots still free. Each stage appends where the previous one stopped, so their order
// fixes the meaning of every index. No state is kept between calls.
constexpr int kEntries = 256;

// A row's product must fit behind upTo entries: 20 + 6 x 6 x 6 = 236 and 224 + 3 x 3 x 3 = 251,
// both below 256. A step count is 0 or at least 2, because GetPalette divides by steps - 1.
struct CubeSteps {
  int upTo;  // the largest number of halftone entries this row serves
  int red;
  int green;
  int blue;
};

// The more halftone entries were taken, the smaller the cube in the rest;
// green keeps the most steps, the eye being the most sensitive to it.
const CubeSteps kCubeSteps[] = {
    {20, 6, 6, 6},  {32, 6, 6, 5},  {64, 5, 6, 5},  {96, 5, 5, 5},  {128, 5, 5, 4}, {160, 4, 5, 4},
    {176, 4, 4, 4}, {192, 4, 4, 3}, {208, 3, 4, 3}, {224, 3, 3, 3}, {240, 2, 2, 2}, {255, 0, 0, 0},
};

// RGBQUAD stores blue first, so the arguments are reversed here and callers can keep the order
// red, green, blue.
RGBQUAD Quad(int red, int green, int blue) {
  return RGBQUAD{static_cast<BYTE>(blue), static_cast<BYTE>(green), static_cast<BYTE>(red), 0};
}

}  // namespace

CImagePalette& CImagePalette::operator=(const CImagePalette&) { return *this; }

int CImagePalette::AddStatistics(unsigned char*, unsigned long) { return 0; }

HPALETTE CImagePalette::CreateHalftone() {
  HDC dc = CreateCompatibleDC(nullptr);
  if (dc == nullptr) return nullptr;
  HPALETTE palette = CreateHalftonePalette(dc);
  DeleteDC(dc);
  return palette;
}

int CImagePalette::GetPalette(RGBQUAD* out) {
  if (out == nullptr) return 0;
  AbstractLogger* log = ModuleLogger();
  int filled = 0;
  if (HPALETTE halftone = CreateHalftone()) {
    PALETTEENTRY entries[kEntries];
    filled = static_cast<int>(GetPaletteEntries(halftone, 0, kEntries, entries));
    log->PrintLine("_CImagePalette::GetPalette() - windows halftone palette: %d entries", filled);
    for (int i = 0; i < filled; ++i) {
      out[i] = Quad(entries[i].peRed, entries[i].peGreen, entries[i].peBlue);
      log->PrintLine("_CImagePalette::GetPalette() - windows halftone %d: R=%d, G=%d, B=%d", i,
                     entries[i].peRed, entries[i].peGreen, entries[i].peBlue);
    }
    DeleteObject(halftone);
    if (filled == kEntries) return 1;
  }

  const CubeSteps* steps = kCubeSteps;
  while (filled > steps->upTo) ++steps;
  log->PrintLine("_CImagePalette::GetPalette() - custom color palette: %d * %d * %d entries", steps->red,
                 steps->green, steps->blue);
  for (int g = 0; g < steps->green; ++g) {
    for (int r = 0; r < steps->red; ++r) {
      for (int b = 0; b < steps->blue; ++b) {
        const int red = (255 * r) / (steps->red - 1);
        const int green = (255 * g) / (steps->green - 1);
        const int blue = (255 * b) / (steps->blue - 1);
        out[filled] = Quad(red, green, blue);
        log->PrintLine("_CImagePalette::GetPalette() - custom color palette entry %d: %d, %d, %d", filled,
                       red, green, blue);
        ++filled;
      }
    }
  }

  log->PrintLine("_CImagePalette::GetPalette() - custom grayscale palette: %d entries", kEntries - filled);
  if (filled >= kEntries) return 1;
  const int divisor = kEntries + 1 - filled;
  for (int j = 0; filled < kEntries; ++j, ++filled) {
    const int level = (255 * (j + 1)) / divisor;
    out[filled] = Quad(level, level, level);
    log->PrintLine("_CImagePalette::GetPalette() - custom grayscale palette entry %d: %d, %d, %d", filled,
                   level, level, level);
  }
  return 1;
}

int CImagePalette::GetGrayPalette(RGBQUAD* out) {
  if (out == nullptr) return 0;
  for (int i = 0; i < kEntries; ++i) out[i] = Quad(i, i, i);
  return 1;
}
