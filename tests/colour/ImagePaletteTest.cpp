// SPDX-License-Identifier: MIT
// CImagePalette: the halftone palette as the system gives it, the colour
// cube and gray ramp that complete a short one, every report line, and the
// gray palette.
#include <cstdio>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "colour/ImagePalette.h"
#include "platform/Platform.h"
#include "platform/PlatformTestHooks.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempFolder.h"

namespace {

using testsupport::TakeLogLines;

// Each expected report line starts with this text, so the comparisons cover the prefix as well.
const char kPrefix[] = "_CImagePalette::GetPalette() - ";

// Formats with fewer than four conversions are fine, since snprintf ignores surplus arguments.
std::string Line(const char* format, int a, int b = 0, int c = 0, int d = 0) {
  char text[200];
  snprintf(text, sizeof text, format, a, b, c, d);
  return kPrefix + std::string(text);
}

struct Colour {
  int red, green, blue;
};

// Asks the system at the moment of the call, so the result follows the palette hook then in force,
// and is empty when there is no palette. Both objects are deleted, which keeps the live object
// counts of the tests even.
std::vector<PALETTEENTRY> SystemHalftone() {
  HDC dc = CreateCompatibleDC(nullptr);
  HPALETTE palette = CreateHalftonePalette(dc);
  std::vector<PALETTEENTRY> entries(256);
  // GetPaletteEntries writes into the 256 places first and returns how many it filled; resize then
  // cuts the vector to that number.
  entries.resize(palette != nullptr ? GetPaletteEntries(palette, 0, 256, entries.data()) : 0);
  if (palette != nullptr) DeleteObject(palette);
  DeleteDC(dc);
  return entries;
}

// The palette and the report expected after n halftone entries, built from
// the cube sizes of the table below.
struct Expected {
  std::vector<Colour> entries;
  std::vector<std::string> lines;
};

Expected ExpectedPalette(int n, int redSteps, int greenSteps, int blueSteps) {
  Expected expected;
  const std::vector<PALETTEENTRY> halftone = SystemHalftone();
  expected.lines.push_back(Line("windows halftone palette: %d entries", n));
  for (int i = 0; i < n; ++i) {
    const PALETTEENTRY& e = halftone[i];
    expected.entries.push_back({e.peRed, e.peGreen, e.peBlue});
    expected.lines.push_back(Line("windows halftone %d: R=%d, G=%d, B=%d", i, e.peRed, e.peGreen, e.peBlue));
  }
  expected.lines.push_back(
      Line("custom color palette: %d * %d * %d entries", redSteps, greenSteps, blueSteps));
  for (int g = 0; g < greenSteps; ++g) {
    for (int r = 0; r < redSteps; ++r) {
      for (int b = 0; b < blueSteps; ++b) {
        const Colour colour{255 * r / (redSteps - 1), 255 * g / (greenSteps - 1), 255 * b / (blueSteps - 1)};
        expected.lines.push_back(Line("custom color palette entry %d: %d, %d, %d",
                                      static_cast<int>(expected.entries.size()), colour.red, colour.green,
                                      colour.blue));
        expected.entries.push_back(colour);
      }
    }
  }
  const int filled = static_cast<int>(expected.entries.size());
  expected.lines.push_back(Line("custom grayscale palette: %d entries", 256 - filled));
  for (int i = filled; i < 256; ++i) {
    const int level = 255 * (i - filled + 1) / (257 - filled);
    expected.lines.push_back(Line("custom grayscale palette entry %d: %d, %d, %d", i, level, level, level));
    expected.entries.push_back({level, level, level});
  }
  return expected;
}

void ExpectEntries(const RGBQUAD* out, const std::vector<Colour>& expected, const std::string& what) {
  // Guards the indexing below; a short expectation ends the helper here.
  ASSERT_EQ(expected.size(), 256u) << what;
  for (int i = 0; i < 256; ++i) {
    EXPECT_EQ(out[i].rgbRed, expected[i].red) << what << " entry " << i;
    EXPECT_EQ(out[i].rgbGreen, expected[i].green) << what << " entry " << i;
    EXPECT_EQ(out[i].rgbBlue, expected[i].blue) << what << " entry " << i;
    EXPECT_EQ(out[i].rgbReserved, 0) << what << " entry " << i;
  }
}

TEST(ImagePalette, CompleteHalftonePaletteIsTakenAsItIs) {
  const size_t objects = PlatformLiveGdiObjects();
  const std::vector<PALETTEENTRY> halftone = SystemHalftone();
  ASSERT_EQ(halftone.size(), 256u);
  CImagePalette palette;
  RGBQUAD out[256];
  ASSERT_EQ(palette.GetPalette(out), 1);
  // A full palette is reported by its count and entries alone, with no line for a cube or a gray
  // ramp.
  std::vector<std::string> expected = {Line("windows halftone palette: %d entries", 256)};
  std::vector<Colour> colours;
  for (int i = 0; i < 256; ++i) {
    const PALETTEENTRY& e = halftone[i];
    expected.push_back(Line("windows halftone %d: R=%d, G=%d, B=%d", i, e.peRed, e.peGreen, e.peBlue));
    colours.push_back({e.peRed, e.peGreen, e.peBlue});
  }
  EXPECT_EQ(TakeLogLines(), expected);
  ExpectEntries(out, colours, "halftone");
  EXPECT_EQ(PlatformLiveGdiObjects(), objects) << "the context or the palette was not deleted";
}

TEST(ImagePalette, WithoutHalftonePaletteACubeAndFortyGrays) {
  TESTSUPPORT_REQUIRE_STAND_IN("the system is made to give no halftone palette or no device context");
  for (bool noContext : {false, true}) {
    if (noContext) {
      PlatformFailDeviceContexts(true);
    } else {
      PlatformSetHalftonePaletteEntries(-1);
    }
    const size_t objects = PlatformLiveGdiObjects();
    CImagePalette palette;
    RGBQUAD out[256];
    ASSERT_EQ(palette.GetPalette(out), 1);
    EXPECT_EQ(PlatformLiveGdiObjects(), objects);
    PlatformFailDeviceContexts(false);
    PlatformSetHalftonePaletteEntries(256);

    Expected expected = ExpectedPalette(0, 6, 6, 6);
    expected.lines.erase(expected.lines.begin());  // no halftone palette, no count of its entries
    EXPECT_EQ(TakeLogLines(), expected.lines);
    ExpectEntries(out, expected.entries, noContext ? "no context" : "no palette");
    struct Case {
      int index, red, green, blue;
    };
    const Case cases[] = {{0, 0, 0, 0},         {1, 0, 0, 51},  {6, 51, 0, 0},     {36, 0, 51, 0},
                          {215, 255, 255, 255}, {216, 6, 6, 6}, {217, 12, 12, 12}, {255, 248, 248, 248}};
    for (const Case& c : cases) {
      EXPECT_EQ(out[c.index].rgbRed, c.red) << c.index;
      EXPECT_EQ(out[c.index].rgbGreen, c.green) << c.index;
      EXPECT_EQ(out[c.index].rgbBlue, c.blue) << c.index;
    }
  }
}

TEST(ImagePalette, CubeSizeFollowsTheFreeEntries) {
  TESTSUPPORT_REQUIRE_STAND_IN("the halftone palette is shortened as on a display that reserves entries");
  struct Case {
    int halftone, red, green, blue;
  };
  const Case cases[] = {
      {0, 6, 6, 6},   {1, 6, 6, 6},   {20, 6, 6, 6},  {21, 6, 6, 5},  {32, 6, 6, 5},
      {33, 5, 6, 5},  {64, 5, 6, 5},  {65, 5, 5, 5},  {96, 5, 5, 5},  {97, 5, 5, 4},
      {128, 5, 5, 4}, {129, 4, 5, 4}, {160, 4, 5, 4}, {161, 4, 4, 4}, {176, 4, 4, 4},
      {177, 4, 4, 3}, {192, 4, 4, 3}, {193, 3, 4, 3}, {208, 3, 4, 3}, {209, 3, 3, 3},
      {224, 3, 3, 3}, {225, 2, 2, 2}, {240, 2, 2, 2}, {241, 0, 0, 0}, {255, 0, 0, 0},
  };
  for (const Case& c : cases) {
    PlatformSetHalftonePaletteEntries(c.halftone);
    CImagePalette palette;
    RGBQUAD out[256];
    ASSERT_EQ(palette.GetPalette(out), 1) << c.halftone;
    const Expected expected = ExpectedPalette(c.halftone, c.red, c.green, c.blue);
    EXPECT_EQ(TakeLogLines(), expected.lines) << c.halftone << " halftone entries";
    ExpectEntries(out, expected.entries, std::to_string(c.halftone) + " halftone entries");
  }
  PlatformSetHalftonePaletteEntries(256);
}

TEST(ImagePalette, RampsEndBelowWhiteAndTheTwoByTwoCubeHoldsTheCorners) {
  TESTSUPPORT_REQUIRE_STAND_IN("the halftone palette is shortened as on a display that reserves entries");
  PlatformSetHalftonePaletteEntries(225);
  CImagePalette palette;
  RGBQUAD out[256];
  ASSERT_EQ(palette.GetPalette(out), 1);
  TakeLogLines();
  PlatformSetHalftonePaletteEntries(256);
  // g, r, b order: (0,0,0) (0,0,255) (255,0,0) (255,0,255) (0,255,0) ...
  const Colour corners[] = {{0, 0, 0},   {0, 0, 255},   {255, 0, 0},   {255, 0, 255},
                            {0, 255, 0}, {0, 255, 255}, {255, 255, 0}, {255, 255, 255}};
  for (int i = 0; i < 8; ++i) {
    EXPECT_EQ(out[225 + i].rgbRed, corners[i].red) << i;
    EXPECT_EQ(out[225 + i].rgbGreen, corners[i].green) << i;
    EXPECT_EQ(out[225 + i].rgbBlue, corners[i].blue) << i;
  }
  // 23 grays over a divisor of 24: 10 ... 244.
  EXPECT_EQ(out[233].rgbRed, 10);
  EXPECT_EQ(out[255].rgbRed, 244);
}

TEST(ImagePalette, GrayPaletteAndNullOutputs) {
  CImagePalette palette;
  EXPECT_EQ(palette.GetPalette(nullptr), 0);
  EXPECT_EQ(palette.GetGrayPalette(nullptr), 0);
  // Returns 0 with data as well as without, so 0 here does not point to a bad argument.
  EXPECT_EQ(palette.AddStatistics(nullptr, 0), 0);
  unsigned char data[] = {1, 2, 3};
  EXPECT_EQ(palette.AddStatistics(data, 3), 0);
  RGBQUAD out[256];
  // The nines make a field that was not written visible, rgbReserved included.
  for (RGBQUAD& entry : out) entry = RGBQUAD{9, 9, 9, 9};
  ASSERT_EQ(palette.GetGrayPalette(out), 1);
  for (int i = 0; i < 256; ++i) {
    EXPECT_EQ(out[i].rgbRed, i);
    EXPECT_EQ(out[i].rgbGreen, i);
    EXPECT_EQ(out[i].rgbBlue, i);
    EXPECT_EQ(out[i].rgbReserved, 0);
  }
  CImagePalette other;
  other = palette;
  EXPECT_EQ(other.GetGrayPalette(out), 1);
}

}  // namespace
