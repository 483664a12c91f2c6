// SPDX-License-Identifier: MIT
// The region records' rounding rule and box helpers.
#include <cmath>

#include <gtest/gtest.h>

#include <limits>

#include "geometry/autocrop/CropRegion.h"
#include "tests/geometry/autocrop/CropTestImages.h"

namespace {

using namespace autocrop;

TEST(CropRounding, RoundsHalfTowardZero) {
  const struct {
    double x;
    int64_t expected;
  } cases[] = {{2.5, 2},
               {2.6, 3},
               {-2.5, -2},
               {-2.6, -3},
               {0.5, 0},
               {0.51, 1},
               {0.0, 0},
               {-0.5, 0},
               {-0.51, -1},
               {10.5, 10},
               {10.6, 11},
               {7.0, 7},
               {-7.0, -7},
               {1e300, int64_t(1) << 62},
               {-1e300, -(int64_t(1) << 62)}};
  for (const auto& c : cases) EXPECT_EQ(RoundHalfTowardZero(c.x), c.expected) << c.x;
}

TEST(CropRounding, NonFiniteValuesAreNeverConverted) {
  EXPECT_EQ(RoundHalfTowardZero(std::numeric_limits<double>::quiet_NaN()), 0);
  EXPECT_EQ(RoundHalfTowardZero(std::numeric_limits<double>::infinity()), 0);
  EXPECT_EQ(TruncateTowardZero(-std::numeric_limits<double>::infinity()), 0);
  EXPECT_EQ(RoundToInt(1e12), INT32_MAX);
  EXPECT_EQ(RoundToInt(-1e12), INT32_MIN);
}

TEST(CropRegionRecord, BoxOfZeroWidthOrHeightHasAreaZero) {
  EXPECT_EQ(BoxArea(croptest::BoxRegion(5, 7, 5, 20, 1)), 0);
  EXPECT_EQ(BoxArea(croptest::BoxRegion(5, 7, 30, 7, 1)), 0);
  EXPECT_EQ(BoxArea(croptest::BoxRegion(5, 7, 30, 20, 1)), 13 * 25);
}

TEST(CropRegionRecord, UnitingTakesTheCornerWiseExtremes) {
  CropRegion a = croptest::BoxRegion(10, 10, 20, 20, 1);
  CropRegion b = croptest::BoxRegion(5, 15, 18, 30, 2);
  a.boxX[kTopRight] = 25;  // corners need not agree with each other
  UniteBoxes(a, b);
  EXPECT_EQ(a.boxX[kTopLeft], 5);
  EXPECT_EQ(a.boxY[kTopLeft], 10);
  EXPECT_EQ(a.boxX[kTopRight], 25);
  EXPECT_EQ(a.boxY[kTopRight], 10);
  EXPECT_EQ(a.boxX[kBottomLeft], 5);
  EXPECT_EQ(a.boxY[kBottomLeft], 30);
  EXPECT_EQ(a.boxX[kBottomRight], 20);
  EXPECT_EQ(a.boxY[kBottomRight], 30);
}

TEST(CropRegionRecord, CentresRoundUpAtAHalf) {
  CropRegion r = croptest::BoxRegion(10, 20, 15, 27, 1);
  CentreFromBox(r);
  EXPECT_EQ(r.cx, 13);                                             // 12.5 + 0.5
  EXPECT_EQ(r.cy, 24);                                             // 23.5 + 0.5
  r.quad[0] = 10, r.quad[2] = 11, r.quad[4] = 10, r.quad[6] = 11;  // x sum 42 -> 10.5 + 0.5
  r.quad[1] = 20, r.quad[3] = 20, r.quad[5] = 21, r.quad[7] = 20;  // y sum 81 -> 20.25 + 0.5
  CentreFromQuad(r);
  EXPECT_EQ(r.cx, 11);
  EXPECT_EQ(r.cy, 20);
}

}  // namespace
