// SPDX-License-Identifier: MIT
// The four border-band finders on bands drawn along each side.
#include <gtest/gtest.h>

#include <vector>

#include "geometry/autocrop/BorderBands.h"

namespace {

using namespace autocrop;

enum SideKind { kTop, kBottom, kLeft, kRight };

typedef int32_t (*Finder)(const uint8_t*, uint32_t, uint32_t, uint32_t, int32_t*);

Finder FinderOf(SideKind side) {
  switch (side) {
    case kTop: return FindTopBand;
    case kBottom: return FindBottomBand;
    case kLeft: return FindLeftBand;
    default: return FindRightBand;
  }
}

// A W x H map with a solid band of object pixels over lines from .. to - 1,
// counted from the side.
std::vector<uint8_t> BandMap(uint32_t W, uint32_t H, SideKind side, uint32_t from, uint32_t to) {
  std::vector<uint8_t> map(size_t(W) * H, 255);
  for (uint32_t y = 0; y < H; ++y) {
    for (uint32_t x = 0; x < W; ++x) {
      uint32_t line = side == kTop ? y : side == kBottom ? H - 1 - y : side == kLeft ? x : W - 1 - x;
      if (line >= from && line < to) map[size_t(y) * W + x] = 0;
    }
  }
  return map;
}

const char* Name(SideKind side) {
  static const char* names[] = {"top", "bottom", "left", "right"};
  return names[side];
}

TEST(CropBands, WorkedCasesOnEverySide) {
  const struct {
    const char* what;
    uint32_t W, H, from, to;
    int32_t band, clear;
  } cases[] = {
      // No object pixel: every line clear, nothing grouped, no band.
      {"empty", 120, 120, 0, 0, -1, 100},
      // Ten solid lines, then clean ones: the count drops at line 10.
      {"band of 10", 120, 120, 0, 10, 10, 0},
      // Thirty solid lines: no drop and no crossing below the depth; the
      // clean run starts past it, so the band is 0 and nothing is erased.
      {"band of 30", 120, 120, 0, 30, 0, 0},
      // Fewer than 100 lines: the missing ones count as clear.
      {"short, empty", 60, 60, 0, 0, -1, 100},
      {"short, band of 10", 60, 60, 0, 10, 10, 0},
      // Three clear lines before the band: the clear depth is 3 and the band
      // ends at line 13.
      {"band after clear lines", 120, 120, 3, 13, 13, 3},
  };
  for (const auto& c : cases) {
    for (SideKind side : {kTop, kBottom, kLeft, kRight}) {
      std::vector<uint8_t> map = BandMap(c.W, c.H, side, c.from, c.to);
      int32_t clear = -7;
      EXPECT_EQ(FinderOf(side)(map.data(), c.W, c.H, 25, &clear), c.band) << c.what << ", " << Name(side);
      EXPECT_EQ(clear, c.clear) << c.what << ", " << Name(side);
    }
  }
}

TEST(CropBands, ObjectsBeyondTheBorderStripLimitTheClearDepth) {
  // A document 40 lines in from the top (rows 40..69, columns 30..89): lines
  // 0..39 are clear, and without a band near the border there is none.
  std::vector<uint8_t> map(120 * 120, 255);
  for (uint32_t y = 40; y < 70; ++y) {
    for (uint32_t x = 30; x < 90; ++x) map[y * 120 + x] = 0;
  }
  int32_t clear = 0;
  EXPECT_EQ(FindTopBand(map.data(), 120, 120, 25, &clear), 0);
  EXPECT_EQ(clear, 40);
}

TEST(CropBands, TinyMapsStayInside) {
  // Lines shorter than the depth: no position is examined beyond the line.
  for (uint32_t size : {1u, 3u, 24u, 25u, 26u}) {
    std::vector<uint8_t> map(size_t(size) * size, 0);
    for (SideKind side : {kTop, kBottom, kLeft, kRight}) {
      int32_t clear = -7;
      const int32_t band = FinderOf(side)(map.data(), size, size, 25, &clear);
      EXPECT_GE(band, -1);
      EXPECT_LE(band, 25);
      EXPECT_GE(clear, 0);
      EXPECT_LE(clear, 100);
    }
  }
}

}  // namespace
