// SPDX-License-Identifier: MIT
// The tone curve against the worked values of its formulas and their plain
// evaluation in the test reference.
#include <cmath>

#include <gtest/gtest.h>

#include "tests/tone/ExpcorrReference.h"
#include "tone/ToneCurve.h"

namespace {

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
            ASSERT_EQ(curve[i], reference::CurveEntry(i, b, c, g, invert))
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
