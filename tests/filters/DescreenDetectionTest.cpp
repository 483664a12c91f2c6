// SPDX-License-Identifier: MIT
// The detection steps of the descreen filter called one by one: flatness,
// median of nine, connectivity flags of 3 x 3 grids, the window and the edge
// count with its flag stores.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "tests/filters/DescreenProbe.h"
#include "tests/filters/DescreenReference.h"
#include "tests/support/TestImages.h"

namespace {

using descreentest::DescreenProbe;
using descreentest::ModelDescreen;
using descreentest::ModelGridFlags;
using descreentest::ModelMedian;
using testsupport::TestRandom;

// Pins the constants so that a change of tuning shows here by name. The seven single bits of
// CC_MASK add up to 127, the value of CC_MASK_EN.
TEST(DescreenConstants, HaveTheirValues) {
  const struct {
    const char* name;
    const unsigned char* values;
    std::vector<int> expected;
  } tables[] = {
      {"MONO_TH_600dpi", DescreenProbe::MONO_TH_600dpi, {3, 4, 5}},
      {"MONO_TH_300dpi", DescreenProbe::MONO_TH_300dpi, {0, 3, 5}},
      {"MONO_TH_150dpi", DescreenProbe::MONO_TH_150dpi, {0, 0, 10}},
      {"COLOR_TH_600dpi", DescreenProbe::COLOR_TH_600dpi, {3, 4, 5}},
      {"COLOR_TH_300dpi", DescreenProbe::COLOR_TH_300dpi, {0, 3, 5}},
      {"COLOR_TH_150dpi", DescreenProbe::COLOR_TH_150dpi, {0, 0, 10}},
      {"CC_MASK", DescreenProbe::CC_MASK, {1, 2, 4, 8, 16, 32, 64}},
  };
  // Compares as many elements as the row lists.
  for (const auto& table : tables) {
    for (size_t i = 0; i < table.expected.size(); ++i) EXPECT_EQ(table.values[i], table.expected[i]) << table.name << i;
  }
  const int scalars[][2] = {
      {DescreenProbe::T_MIN_MAX1, 10},     {DescreenProbe::CC_MASK_EN, 127},    {DescreenProbe::T_HIGH_CUTOFF, 255},
      {DescreenProbe::T_LOW_CUTOFF, 0},    {DescreenProbe::SATURATION_TH1, 15}, {DescreenProbe::SATURATION_TH2, 20},
      {DescreenProbe::SATURATION_TH3, 20}, {DescreenProbe::SATURATION_Y1, 192}, {DescreenProbe::SATURATION_Y2, 96},
      {DescreenProbe::HISTORY_SIZE, 7},
  };
  for (const auto& scalar : scalars) EXPECT_EQ(scalar[0], scalar[1]);
}

TEST(DescreenDetection, FlatnessIsTheSpreadOfEightValues) {
  // The limit itself still counts as flat: 100 to 110 is a spread of 10 and passes at threshold
  // 10, 100 to 111 does not. The extremes move between places, as a comparison that skipped one of
  // the eight values would pass some rows. Threshold 0 asks for equal values and 255 accepts any
  // bytes.
  const struct {
    int threshold;
    unsigned char values[8];
    bool flat;
  } cases[] = {
      {10, {7, 7, 7, 7, 7, 7, 7, 7}, true},
      {10, {100, 105, 110, 101, 102, 103, 104, 100}, true},
      {10, {100, 105, 111, 101, 102, 103, 104, 100}, false},
      {10, {111, 105, 104, 101, 102, 103, 104, 101}, true},
      {10, {111, 105, 104, 101, 102, 103, 104, 100}, false},  // the extremes in the first and last place
      {10, {50, 50, 50, 50, 50, 50, 50, 61}, false},
      {10, {61, 50, 50, 50, 50, 50, 50, 50}, false},
      {0, {9, 9, 9, 9, 9, 9, 9, 9}, true},
      {0, {9, 9, 9, 9, 8, 9, 9, 9}, false},
      {255, {0, 255, 0, 255, 0, 255, 0, 255}, true},
      {254, {0, 255, 0, 255, 0, 255, 0, 255}, false},
  };
  DescreenProbe probe;
  for (const auto& c : cases) {
    const unsigned char* v = c.values;
    EXPECT_EQ(probe.minMax(c.threshold, v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7]), c.flat)
        << c.threshold << " " << int(v[0]) << " .. " << int(v[7]);
  }
}

TEST(DescreenDetection, MedianOfNineTable) {
  // A value is a candidate when exactly four of the others are at least as large. One candidate is
  // the answer and the method returns true; with none or several it returns false and gives the
  // rounded mean of the eight values around a5. With ties that mean can differ from the true
  // median: 1 2 3 4 4 6 7 8 9 has the middle value 4 but answers 44 >> 3 = 5.
  const struct {
    int values[9];
    int median;
    bool unique;
  } cases[] = {
      {{10, 20, 30, 40, 50, 60, 70, 80, 90}, 50, true},
      {{90, 10, 80, 20, 70, 30, 60, 40, 50}, 50, true},
      {{7, 7, 7, 7, 7, 7, 7, 7, 7}, 7, false},        // nine equal: no value has exactly four others at least as large
      {{1, 1, 1, 1, 5, 9, 9, 9, 9}, 5, true},
      {{1, 2, 3, 4, 4, 6, 7, 8, 9}, 5, false},        // no candidate: the mean of all but a5 (40 + 4) >> 3
      {{1, 2, 3, 4, 8, 5, 5, 6, 7}, 4, false},        // two candidates (the fives): (33 + 4) >> 3
      {{0, 0, 0, 0, 255, 255, 255, 255, 255}, 128, false},  // five candidates: (1020 + 4) >> 3
      {{255, 255, 255, 255, 0, 0, 0, 0, 0}, 128, false},  // (1020 + 4) >> 3, the centre not counted
      {{-1, -2, -3, -4, -5, -6, -7, -8, -9}, -5, true},   // signed comparison
  };
  DescreenProbe probe;
  for (const auto& c : cases) {
    const int* a = c.values;
    // No row expects -1000, so an output that was left unwritten would show.
    int median = -1000;
    const bool unique = probe.medianValueCalculation(median, a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], a[8]);
    EXPECT_EQ(median, c.median) << a[0] << " " << a[4] << " " << a[8];
    EXPECT_EQ(unique, c.unique) << a[0] << " " << a[4] << " " << a[8];
  }
}

TEST(DescreenDetection, MedianOfAnyOrderOfTenToNinetyIsFifty) {
  // Must start in ascending order: next_permutation goes on to the last order and then returns
  // false, so a later start would skip some of the 362880 orders.
  int a[9] = {10, 20, 30, 40, 50, 60, 70, 80, 90};
  DescreenProbe probe;
  int wrong = 0;
  do {
    int median = 0;
    const bool unique = probe.medianValueCalculation(median, a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], a[8]);
    // The nine values differ, so every order has one candidate and both the value and the true
    // result are required. Misses are summed up and checked once after the loop.
    wrong += median == 50 && unique ? 0 : 1;
  } while (std::next_permutation(a, a + 9));
  EXPECT_EQ(wrong, 0);
}

TEST(DescreenDetection, MedianMatchesItsDefinitionWithTies) {
  DescreenProbe probe;
  TestRandom random(11);
  for (const int range : {2, 3, 4, 8, 256}) {
    for (int trial = 0; trial < 20000; ++trial) {
      int a[9];
      // Small ranges force ties. Range 2 yields just 0 and 60 and can never have a unique median:
      // five high values are five candidates, and any other number of them gives none. Range 8
      // reaches 420, beyond a byte, which the int parameters allow; range 256 keeps the values of
      // real samples.
      for (int& value : a) value = static_cast<int>(random.Below(range)) * (range == 256 ? 1 : 60);
      int expected = 0;
      const bool expectedUnique = ModelMedian(a, &expected);
      int median = 0;
      const bool unique = probe.medianValueCalculation(median, a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], a[8]);
      ASSERT_EQ(median, expected) << range << " " << trial;
      ASSERT_EQ(unique, expectedUnique) << range << " " << trial;
    }
  }
}

// Grids in row order s1 .. s9 with the median and uniqueness handed in.
struct GridCase {
  const char* what;
  int s[9];
  // The threshold for both sets: samples at or below it are low, those at or above it are high. A
  // sample equal to it belongs to both, which is why nine equal samples fill both sets.
  int median;
  // Handed to ccFlag as 0 or 1, independent of whether the median really is unique in this grid.
  int unique;
  int low;
  int high;
};

TEST(DescreenDetection, ConnectivityFlagsOfGrids) {
  // If the centre is outside a set, the set is flagged when it forms two or more separate runs
  // around the ring. If the centre is inside, a corner of the set with neither adjacent side
  // sample in it raises the flag. A unique median adds the crossing rule, which needs more than a
  // line through the centre: in the straight edge s4, s5 and s6 are all high, yet the high flag
  // stays 0.
  const GridCase cases[] = {
      {"nine equal samples: both sets are everything", {5, 5, 5, 5, 5, 5, 5, 5, 5}, 5, 0, 0, 0},
      {"low set s5 and s9: an isolated corner", {9, 9, 9, 9, 1, 9, 9, 9, 1}, 1, 0, 1, 0},
      {"low set s5, s6 and s9: the corner has a neighbour", {9, 9, 9, 9, 1, 1, 9, 9, 1}, 1, 0, 0, 0},
      {"high set s1 and s9 without the centre: two runs", {9, 1, 1, 1, 1, 1, 1, 1, 9}, 5, 0, 0, 1},
      {"high set across the grid with a unique median", {1, 9, 1, 9, 5, 9, 1, 9, 1}, 5, 1, 1, 1},
      {"the same without a unique median: no crossing", {1, 9, 1, 9, 5, 9, 1, 9, 1}, 5, 0, 1, 0},
      {"crossing s4 s6 with the pair s8 s3", {1, 1, 9, 9, 5, 9, 1, 9, 1}, 5, 1, 1, 1},
      {"crossing s2 s8 with the pair s1 s6", {9, 9, 1, 1, 5, 9, 1, 9, 1}, 5, 1, 1, 1},
      {"low set s2 and s8 without the centre: two runs", {9, 1, 9, 9, 9, 9, 9, 1, 9}, 5, 0, 1, 0},
      {"low set the top row without the centre: one run", {1, 1, 1, 9, 9, 9, 9, 9, 9}, 5, 0, 0, 0},
      {"the whole ring low without the centre: no run ends", {1, 1, 1, 1, 9, 1, 1, 1, 1}, 5, 0, 0, 0},
      {"only the centre low", {9, 9, 9, 9, 1, 9, 9, 9, 9}, 5, 0, 0, 0},
      {"a straight edge through the grid", {1, 1, 1, 5, 5, 5, 9, 9, 9}, 5, 1, 0, 0},
      {"a diagonal edge", {1, 1, 5, 1, 5, 9, 5, 9, 9}, 5, 1, 0, 0},
      {"a thin line: both sides low", {1, 1, 1, 9, 9, 9, 1, 1, 1}, 5, 0, 1, 0},
      {"an isolated dark dot in the corner", {1, 9, 9, 9, 9, 9, 9, 9, 9}, 9, 0, 0, 0},
      {"an isolated bright dot at the centre of a dark grid", {1, 1, 1, 1, 9, 1, 1, 1, 1}, 1, 0, 0, 0},
  };
  DescreenProbe probe;
  for (const GridCase& c : cases) {
    const int* s = c.s;
    // -1 is no flag value, so both outputs have to be written even when the flag is 0.
    int low = -1;
    int high = -1;
    const int result = probe.ccFlag(c.median, c.unique, static_cast<unsigned char>(s[0]), static_cast<unsigned char>(s[1]),
                                    static_cast<unsigned char>(s[2]), static_cast<unsigned char>(s[3]),
                                    static_cast<unsigned char>(s[4]), static_cast<unsigned char>(s[5]),
                                    static_cast<unsigned char>(s[6]), static_cast<unsigned char>(s[7]),
                                    static_cast<unsigned char>(s[8]), &low, &high);
    // The return value is 1 whatever the flags are; the findings come through the two pointers
    // alone.
    EXPECT_EQ(result, 1) << c.what;
    EXPECT_EQ(low, c.low) << c.what;
    EXPECT_EQ(high, c.high) << c.what;
  }
}

TEST(DescreenDetection, ConnectivityFlagsMatchTheirDefinitions) {
  DescreenProbe probe;
  TestRandom random(23);
  for (int trial = 0; trial < 60000; ++trial) {
    int s[9];
    // Two to seven levels in steps of 40 give at most 240, which survives the cast to a byte, and
    // make many samples equal to the threshold, where the two sets overlap.
    const int levels = 2 + static_cast<int>(random.Below(6));
    for (int& value : s) value = static_cast<int>(random.Below(levels)) * 40;
    int median = 0;
    bool unique = ModelMedian(s, &median);
    // Every third trial replaces both inputs, since ccFlag takes the threshold and uniqueness as
    // given and must follow its rules for pairs that no median would produce.
    if (trial % 3 == 0) {  // any threshold, not only a median
      median = static_cast<int>(random.Below(256));
      unique = random.Below(2) != 0;
    }
    int expectedLow = 0;
    int expectedHigh = 0;
    ModelGridFlags(median, unique, s, &expectedLow, &expectedHigh);
    int low = -1;
    int high = -1;
    probe.ccFlag(median, unique ? 1 : 0, static_cast<unsigned char>(s[0]), static_cast<unsigned char>(s[1]),
                 static_cast<unsigned char>(s[2]), static_cast<unsigned char>(s[3]), static_cast<unsigned char>(s[4]),
                 static_cast<unsigned char>(s[5]), static_cast<unsigned char>(s[6]), static_cast<unsigned char>(s[7]),
                 static_cast<unsigned char>(s[8]), &low, &high);
    ASSERT_EQ(low, expectedLow) << trial;
    ASSERT_EQ(high, expectedHigh) << trial;
  }
}

TEST(DescreenDetection, WindowFollowsTheLineWithClampedColumns) {
  TestRandom random(5);
  // The window is nine columns wide, so the smaller widths clamp at both edges at once; at width 1
  // each cell of a row repeats the same sample.
  for (const int width : {1, 2, 3, 5, 8, 9, 10, 17}) {
    for (const unsigned bpp : {8u, 24u}) {
      std::vector<unsigned char> planes[3];
      for (auto& plane : planes) {
        plane.resize(7 * static_cast<size_t>(width));
        for (auto& value : plane) value = static_cast<unsigned char>(random.Next());
      }
      DescreenProbe probe;
      // No sample is negative, so -7 marks the cells that were not written.
      for (auto& plane : probe.m_window) {
        for (auto& row : plane) {
          for (int& cell : row) cell = -7;
        }
      }
      // One probe walks the line from x = 0 upwards, so the window is checked after every step and
      // not just when freshly filled.
      for (int x = 0; x < width; ++x) {
        probe.windowGeneration(planes[0].data(), planes[1].data(), planes[2].data(), x, width, bpp);
        for (int p = 0; p < 3; ++p) {
          for (int r = 0; r < 7; ++r) {
            for (int c = 0; c < 9; ++c) {
              // The pixel itself is in column 3, with three columns to its left and five to its
              // right. At width 5 and x = 0 the columns read 0 0 0 0 1 2 3 4 4.
              const int column = std::min(std::max(x - 3 + c, 0), width - 1);
              // At 8 bits only plane 0 is filled; planes 1 and 2 must keep the marker.
              const int expected = p == 0 || bpp == 24 ? planes[p][r * width + column] : -7;
              ASSERT_EQ(probe.m_window[p][r][c], expected) << width << " " << bpp << " x " << x << " " << p << r << c;
            }
          }
        }
      }
    }
  }
}

// Library flag stores: the older line, then W + 1 bytes further the newer.
void CopyStateToModel(const DescreenProbe& probe, int width, ModelDescreen* model) {
  model->width = static_cast<unsigned long>(width);
  model->dpi = probe.m_nDpi;
  // A raw copy, so the model's window must have the same element type and dimensions as the
  // probe's.
  memcpy(model->window, probe.m_window, sizeof(model->window));
  model->flatHere = probe.m_bFlatHere;
  model->flatNext = probe.m_bFlatNext;
  // Each stored line is followed by one spare byte for the column right of the image. At width 3
  // the older line is bytes 0 to 2, the newer one 4 to 6, and bytes 3 and 7 are spare. The model
  // holds no spare bytes, so a test that cares about them has to look at the probe.
  model->olderLow.assign(probe.m_pFlagsLow, probe.m_pFlagsLow + width);
  model->newerLow.assign(probe.m_pFlagsLow + width + 1, probe.m_pFlagsLow + 2 * width + 1);
  model->olderHigh.assign(probe.m_pFlagsHigh, probe.m_pFlagsHigh + width);
  model->newerHigh.assign(probe.m_pFlagsHigh + width + 1, probe.m_pFlagsHigh + 2 * width + 1);
  memcpy(model->recentLow, probe.m_recentLow, 2);
  memcpy(model->recentHigh, probe.m_recentHigh, 2);
}

TEST(DescreenDetection, EdgeCountAndStoresMatchTheModel) {
  TestRandom random(99);
  const std::vector<unsigned char> gray(70, 128);
  // The values lie on both sides of the limits at 300 and 600 dpi, so a comparison that is off by
  // one resolution shows.
  for (const unsigned dpi : {150u, 299u, 300u, 599u, 600u, 1200u}) {
    for (const int width : {1, 2, 3, 6, 9}) {
      DescreenProbe probe;
      probe.Create(dpi, 1);
      // Run before the trials, which write 2 * (width + 1) bytes into each flag store and so need
      // stores laid out for this width.
      ASSERT_EQ(probe.Apply(static_cast<unsigned long>(width), 1, 8, gray.data(), fsFirst, nullptr), 0ul);
      for (int trial = 0; trial < 400; ++trial) {
        // A window of noise with a spread that is sometimes flat, stores
        // and recent pairs of random flags, including the column right of
        // the image, which must never count.
        const int spread = 1 + static_cast<int>(random.Below(40));
        const int base = static_cast<int>(random.Below(200));
        // Values stay within a byte, at most 199 + 39 = 238. A small spread makes the
        // neighbourhood flat at the threshold of 10, a large one mostly does not. Just plane 0 is
        // set.
        for (auto& row : probe.m_window[0]) {
          for (int& cell : row) cell = base + static_cast<int>(random.Below(spread));
        }
        for (int i = 0; i < 2 * (width + 1); ++i) {
          probe.m_pFlagsLow[i] = static_cast<unsigned char>(random.Below(2));
          probe.m_pFlagsHigh[i] = static_cast<unsigned char>(random.Below(2));
        }
        for (int i = 0; i < 2; ++i) {
          probe.m_recentLow[i] = static_cast<unsigned char>(random.Below(2));
          probe.m_recentHigh[i] = static_cast<unsigned char>(random.Below(2));
        }
        probe.m_bFlatNext = static_cast<int>(random.Below(2));
        probe.m_bFlatHere = static_cast<int>(random.Below(2));
        const int x = static_cast<int>(random.Below(width));
        ModelDescreen model;
        // Must come before the call under test, which changes the stores, the recent pairs and the
        // flatness that the model starts from.
        CopyStateToModel(probe, width, &model);
        // The spare bytes hold random flags too; they are kept here because the model cannot show
        // whether the call changed them.
        const unsigned char columnW[2] = {probe.m_pFlagsLow[width], probe.m_pFlagsLow[2 * width + 1]};

        // The method counts columns from 1 and the model from 0, hence x + 1 here and x below.
        const int count = probe.realEdgeDetection(width, x + 1, probe.m_pFlagsLow, probe.m_pFlagsHigh,
                                                  probe.m_recentLow, probe.m_recentHigh);
        const int expected = model.EdgeCount(x);
        const std::string where = "dpi " + std::to_string(dpi) + " W " + std::to_string(width) + " x " +
                                  std::to_string(x) + " trial " + std::to_string(trial);
        ASSERT_EQ(count, expected) << where;
        // The state after the call is read through the same copy function, so both sides are
        // compared in the same layout.
        ModelDescreen after;
        CopyStateToModel(probe, width, &after);
        ASSERT_EQ(after.olderLow, model.olderLow) << where;
        ASSERT_EQ(after.newerLow, model.newerLow) << where;
        ASSERT_EQ(after.olderHigh, model.olderHigh) << where;
        ASSERT_EQ(after.newerHigh, model.newerHigh) << where;
        ASSERT_EQ(memcmp(after.recentLow, model.recentLow, 2), 0) << where;
        ASSERT_EQ(memcmp(after.recentHigh, model.recentHigh, 2), 0) << where;
        ASSERT_EQ(after.flatHere, model.flatHere) << where;
        ASSERT_EQ(after.flatNext, model.flatNext) << where;
        ASSERT_EQ(probe.m_pFlagsLow[width], columnW[0]) << where;
        ASSERT_EQ(probe.m_pFlagsLow[2 * width + 1], columnW[1]) << where;
      }
    }
  }
}

TEST(DescreenDetection, BelowThreeHundredDpiNoFlagIsSetAndFlatnessStays) {
  DescreenProbe probe;
  probe.Create(200, 1);
  const std::vector<unsigned char> line(8, 0);
  ASSERT_EQ(probe.Apply(8, 1, 8, line.data(), fsFirst, nullptr), 0ul);
  TestRandom random(3);
  for (auto& row : probe.m_window[0]) {
    // With noise in the window a flatness that was worked out anew would very likely be 0, so
    // m_bFlatHere would not keep its 1.
    for (int& cell : row) cell = static_cast<int>(random.Below(256));  // anything but flat
  }
  // The two are set unequal on purpose: moving the next flag into the current one would turn the 1
  // into 0 and show after the loop.
  probe.m_bFlatHere = 1;
  probe.m_bFlatNext = 0;
  for (int x = 0; x < 8; ++x) {
    EXPECT_EQ(probe.realEdgeDetection(8, x + 1, probe.m_pFlagsLow, probe.m_pFlagsHigh, probe.m_recentLow,
                                      probe.m_recentHigh),
              0);
    // Entry 1 is the newer of the recent pair and has to stay clear at every column, as do the
    // counts, since no flag enters the stores.
    EXPECT_EQ(probe.m_recentLow[1], 0);
    EXPECT_EQ(probe.m_recentHigh[1], 0);
  }
  EXPECT_EQ(probe.m_bFlatHere, 1);
  EXPECT_EQ(probe.m_bFlatNext, 0);
}

TEST(DescreenDetection, LastColumnCountsNoFlagRightOfTheImage) {
  // Every stored flag set, including the column right of the image: the
  // last pixel sees two columns of three lines (the new flag of column W is
  // 0), the others three columns.
  DescreenProbe probe;
  // 150 dpi sets no new flags, so the counts below come from the stored and recent flags alone.
  probe.Create(150, 1);
  const int width = 4;
  const std::vector<unsigned char> line(width, 0);
  ASSERT_EQ(probe.Apply(width, 1, 8, line.data(), fsFirst, nullptr), 0ul);
  memset(probe.m_pFlagsLow, 1, 2 * (width + 1));
  // The high flags are cleared, so what is counted comes from the low ones.
  memset(probe.m_pFlagsHigh, 0, 2 * (width + 1));
  probe.m_recentLow[0] = probe.m_recentLow[1] = 1;
  // Columns 2 and 3 of the older line, of the newer line and of the recent pair give 2 + 2 + 2 =
  // 6. Counting the spare bytes, which are set as well, would give 8.
  EXPECT_EQ(probe.realEdgeDetection(width, width, probe.m_pFlagsLow, probe.m_pFlagsHigh, probe.m_recentLow,
                                    probe.m_recentHigh),
            6);
  // Stores and recent pair are set again, so the second count does not depend on what the first
  // call left in them.
  memset(probe.m_pFlagsLow, 1, 2 * (width + 1));
  probe.m_recentLow[0] = probe.m_recentLow[1] = 1;
  // At x = 0 the column left of the image counts nothing either, whatever the
  // older recent entry holds: columns 0 and 1 of the stores, column 0 of the
  // recent pair.
  EXPECT_EQ(probe.realEdgeDetection(width, 1, probe.m_pFlagsLow, probe.m_pFlagsHigh, probe.m_recentLow,
                                    probe.m_recentHigh),
            5);
}

}  // namespace
