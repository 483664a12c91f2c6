// SPDX-License-Identifier: MIT
// CColorMath: the table against a full search for every key and palettes of
// several kinds, the exact answer outside 0..255, ties, and the object
// without storage.
#include <climits>

#include <gtest/gtest.h>

#include <string>

#include "colour/ColorMath.h"
#include "tests/colour/ColourReference.h"
#include "tests/support/TempFolder.h"
#include "tests/support/TestImages.h"

namespace {

using colourtest::KeyOf;
using colourtest::NearestEntry;
using colourtest::Palette;

// Checks a palette lookup against a plain full search. Colours within 0..255 are expected to get
// the answer for their 16-bit cell, while outside that range GetNearestColor must search the raw
// values and GetNearestColorUI must clamp first. The usual path is to build a palette, hand it to
// SetPalette and compare the answers with those of colourtest. SetPalette both copies the entries
// and rebuilds the table, so entries edited later count only after another call.
Palette Clustered() {
  // Most entries in one corner, repeats among them, a few far away.
  Palette palette = colourtest::RandomPalette(11);
  for (int i = 0; i < 200; ++i) {
    palette[i].rgbRed = static_cast<BYTE>(palette[i].rgbRed / 16);
    palette[i].rgbGreen = static_cast<BYTE>(palette[i].rgbGreen / 16);
    palette[i].rgbBlue = static_cast<BYTE>(palette[i].rgbBlue / 16);
  }
  // Entries 100 to 149 become copies of 0 to 49, so a search that let a later equal entry win
  // would answer an index 100 too high.
  for (int i = 100; i < 150; ++i) palette[i] = palette[i - 100];
  return palette;
}

TEST(ColorMath, TableIsTheFullSearchForEveryKey) {
  const std::pair<const char*, Palette> palettes[] = {
      {"halftone", colourtest::HalftonePalette()},
      {"gray", colourtest::GrayPalette()},
      {"random 1", colourtest::RandomPalette(1)},
      {"random 2", colourtest::RandomPalette(2)},
      {"clustered", Clustered()},
      {"black and white", colourtest::BlackAndWhitePalette()},
      {"all one colour", Palette(256, RGBQUAD{40, 80, 120, 0})},
  };
  for (const auto& named : palettes) {
    Palette palette = named.second;
    CColorMath math;
    math.SetPalette(palette.data());
    const std::vector<uint8_t> table = colourtest::NearestTable(palette);
    int wrong = 0;
    for (uint32_t key = 0; key < 65536; ++key) {
      // Any colour of the cell answers the cell's entry; take its lowest.
      const int red = static_cast<int>((key & 31) << 3);
      const int green = static_cast<int>(((key >> 5) & 63) << 2);
      const int blue = static_cast<int>((key >> 11) << 3);
      if (math.GetNearestColor(red, green, blue) != table[key] ||
          math.GetNearestColorUI(red | 7, green | 3, blue | 7) != table[key]) {
        ++wrong;
      }
    }
    EXPECT_EQ(wrong, 0) << named.first;
  }
}

TEST(ColorMath, OutsideTheRangeSearchesExactlyOrClamps) {
  Palette palette(256, RGBQUAD{255, 255, 255, 0});
  palette[3] = RGBQUAD{10, 10, 0, 0};  // (0, 10, 10): nearest to (-5, 10, 10)
  palette[4] = RGBQUAD{15, 11, 7, 0};  // (7, 11, 15): the upper end of the cell of (0, 10, 10)
  CColorMath math;
  math.SetPalette(palette.data());
  EXPECT_EQ(math.GetNearestColor(-5, 10, 10), 3);
  EXPECT_EQ(math.GetNearestColorUI(-5, 10, 10), 4);
  EXPECT_EQ(math.GetNearestColor(0, 10, 10), 4);
  EXPECT_EQ(math.GetNearestColorUI(0, 10, 10), 4);

  // Far outside, as accumulated errors can get: squares beyond 32 bits.
  const Palette random = colourtest::RandomPalette(5);
  math.SetPalette(const_cast<RGBQUAD*>(random.data()));
  testsupport::TestRandom values(9);
  const int extremes[] = {INT_MIN, INT_MIN + 1, -2000000000, -70000, -256,       -1,
                          0,       255,         256,         70000,  2000000000, INT_MAX};
  for (int r : extremes) {
    for (int g : extremes) {
      const int b = static_cast<int>(values.Below(256));
      const int cr = r < 0 ? 0 : r > 255 ? 255 : r;
      const int cg = g < 0 ? 0 : g > 255 ? 255 : g;
      const int exact =
          cr == r && cg == g ? NearestEntry(random, r | 7, g | 3, b | 7) : NearestEntry(random, r, g, b);
      EXPECT_EQ(math.GetNearestColor(r, g, b), exact) << r << ", " << g << ", " << b;
      EXPECT_EQ(math.GetNearestColorUI(r, g, b), NearestEntry(random, cr | 7, cg | 3, b | 7))
          << r << ", " << g;
    }
  }
}

TEST(ColorMath, TheLowerOfTwoIdenticalEntriesWins) {
  Palette palette(256, RGBQUAD{0, 0, 0, 0});
  // RGBQUAD starts with blue, so entry i has blue i and red 255 - i. With green 0 throughout, the
  // ramp stays far from the grays asked for below.
  for (int i = 0; i < 256; ++i) palette[i] = RGBQUAD{static_cast<BYTE>(i), 0, static_cast<BYTE>(255 - i), 0};
  palette[7] = RGBQUAD{100, 100, 100, 0};
  palette[200] = RGBQUAD{100, 100, 100, 0};
  CColorMath math;
  math.SetPalette(palette.data());
  for (int v : {96, 100, 103, 110}) {
    EXPECT_EQ(math.GetNearestColor(v, v, v), 7) << v;
    EXPECT_EQ(math.GetNearestColorUI(v, v, v), 7) << v;
    EXPECT_EQ(math.GetNearestColor(v, v, -v), NearestEntry(palette, v, v, -v)) << v;
  }
}

TEST(ColorMath, PaletteCopyEntriesAndTheNullPalette) {
  Palette palette = colourtest::RandomPalette(3);
  CColorMath math;
  for (int i : {0, 255}) {
    const RGBQUAD entry = math[i];
    EXPECT_EQ(entry.rgbRed + entry.rgbGreen + entry.rgbBlue + entry.rgbReserved, 0)
        << "a new palette is zeroed";
  }
  EXPECT_EQ(math.GetNearestColor(200, 100, 50), 0);
  math.SetPalette(palette.data());
  palette[17].rgbRed ^= 0xFF;  // the object holds a copy
  ASSERT_NE(math.GetPalette(), nullptr);
  EXPECT_NE(math.GetPalette(), palette.data());
  for (int i = 0; i < 256; ++i) {
    const RGBQUAD entry = math[i];
    const RGBQUAD original =
        i == 17 ? RGBQUAD{palette[i].rgbBlue, palette[i].rgbGreen,
                          static_cast<BYTE>(palette[i].rgbRed ^ 0xFF), palette[i].rgbReserved}
                : palette[i];
    EXPECT_EQ(entry.rgbRed, original.rgbRed) << i;
    EXPECT_EQ(entry.rgbGreen, original.rgbGreen) << i;
    EXPECT_EQ(entry.rgbBlue, original.rgbBlue) << i;
    EXPECT_EQ(entry.rgbReserved, original.rgbReserved) << i;
  }
  for (int i : {-1, 256, INT_MIN, INT_MAX}) {
    const RGBQUAD entry = math[i];
    EXPECT_EQ(entry.rgbRed + entry.rgbGreen + entry.rgbBlue + entry.rgbReserved, 0) << i;
  }
  // A null palette keeps the entries and rebuilds the table from them;
  // entries changed in place are taken up that way.
  RGBQUAD* own = math.GetPalette();
  for (int i = 0; i < 256; ++i) own[i] = RGBQUAD{0, 0, 0, 0};
  own[42] = RGBQUAD{0, 0, 250, 0};
  math.SetPalette(nullptr);
  EXPECT_EQ(math.GetNearestColor(255, 0, 0), 42);
  EXPECT_EQ(math.GetNearestColor(0, 0, 0), 0);
}

TEST(ColorMath, WithoutStorageAnswersEntryZero) {
  TESTSUPPORT_REQUIRE_HEAP_SEAM();
  testsupport::ScopedHeapFailure failure(0);
  CColorMath math;
  Palette palette = colourtest::RandomPalette(4);
  math.SetPalette(palette.data());
  math.SetPalette(nullptr);
  EXPECT_EQ(math.GetPalette(), nullptr);
  EXPECT_EQ(math.GetNearestColor(1, 2, 3), 0);
  EXPECT_EQ(math.GetNearestColor(-1, 2, 3), 0);
  EXPECT_EQ(math.GetNearestColorUI(1, 2, 3), 0);
  const RGBQUAD entry = math[5];
  EXPECT_EQ(entry.rgbRed + entry.rgbGreen + entry.rgbBlue + entry.rgbReserved, 0);
}

}  // namespace
