// SPDX-License-Identifier: MIT
// The tone curve against the worked values of its formulas and a plain
// evaluation of them in the test.
#include <gtest/gtest.h>

#include <cmath>

#include "tone/ToneCurve.h"

namespace {

// A real value as an entry: clamped to 0..255, then truncated. Values far
// above 255 (a steep gamma on the steepest contrast) are white, not the
// wrapped result of converting them to int first.
int Level(double value) { return value <= 0 ? 0 : value >= 255 ? 255 : static_cast<int>(value); }

// The formulas written out directly.
int Expected(int i, int b, int c, double g, bool invert) {
  int lo, hi;
  if (c >= 0) {
    lo = c == 100 ? 127 : 128 * c / 100;
    hi = c == 100 ? 128 : 255 - 127 * c / 100;
  } else {
    lo = 128 * -c / 100;
    hi = 255 + 127 * c / 100;
  }
  int entry;
  if (c >= 0 && g == 1.0) {
    entry = 255 * (i + b - lo) / (hi - lo);
  } else if (c >= 0) {
    const double x = static_cast<double>(i + b - lo) / (hi - lo);
    entry = x < 0 ? 0 : Level(255 * std::pow(x, 1 / g) + 0.5);
  } else if (g == 1.0) {
    entry = (hi - lo) * (i + b) / 255 + lo;
  } else {
    const double x = (i + b) / 255.0;
    entry = x < 0 ? 0 : Level((hi - lo) * std::pow(x, 1 / g) + lo);
  }
  entry = entry < 0 ? 0 : entry > 255 ? 255 : entry;
  return invert ? 255 - entry : entry;
}

TEST(ToneCurve, WorkedValues) {
  unsigned char curve[256];
  BuildToneCurve(0, 0, 2.0, 0, curve);
  EXPECT_EQ(curve[64], 128);
  BuildToneCurve(0, 100, 1.0, 0, curve);
  EXPECT_EQ(curve[127], 0);
  EXPECT_EQ(curve[128], 255);
  BuildToneCurve(0, -100, 1.0, 0, curve);
  for (int i = 0; i < 256; ++i) EXPECT_EQ(curve[i], 128) << i;
  BuildToneCurve(0, 0, 1.0, 0, curve);
  for (int i = 0; i < 256; ++i) EXPECT_EQ(curve[i], i);
  BuildToneCurve(0, 0, 1.0, 1, curve);
  for (int i = 0; i < 256; ++i) EXPECT_EQ(curve[i], 255 - i);
}

TEST(ToneCurve, MatchesTheFormulasOverTheirRange) {
  const int brightnesses[] = {-300, -100, -17, 0, 5, 64, 200};
  const int contrasts[] = {-100, -99, -50, -1, 0, 1, 33, 99, 100};
  const double gammas[] = {0.3, 0.5, 1.0, 1.7, 2.0, 4.5};
  unsigned char curve[256];
  for (int b : brightnesses) {
    for (int c : contrasts) {
      for (double g : gammas) {
        for (int invert = 0; invert < 2; ++invert) {
          BuildToneCurve(b, c, g, invert, curve);
          for (int i = 0; i < 256; ++i) {
            ASSERT_EQ(curve[i], Expected(i, b, c, g, invert != 0))
                << "b " << b << " c " << c << " g " << g << " invert " << invert << " level " << i;
          }
        }
      }
    }
  }
}

TEST(ToneCurve, OutOfRangeSettingsGiveClampedCurves) {
  unsigned char curve[256];
  const int extremes[] = {-2147483647 - 1, -1000, 101, 1000, 2147483647};
  for (int extreme : extremes) {
    for (double g : {1.0, 2.0, 0.0, -1.0, 1e-300}) {
      BuildToneCurve(extreme, 0, g, 0, curve);
      BuildToneCurve(0, extreme, g, 0, curve);
      BuildToneCurve(extreme, extreme, g, 1, curve);
    }
  }
  // A gamma of 0 gives the exponent infinity: everything below the top is 0.
  BuildToneCurve(0, 0, 0.0, 0, curve);
  EXPECT_EQ(curve[0], 0);
  EXPECT_EQ(curve[254], 0);
  EXPECT_EQ(curve[255], 255);
  // A negative gamma inverts the exponent's sign: the curve saturates white.
  BuildToneCurve(0, 0, -1.0, 0, curve);
  EXPECT_EQ(curve[0], 255);
  EXPECT_EQ(curve[1], 255);
}

}  // namespace
