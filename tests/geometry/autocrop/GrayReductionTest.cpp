// SPDX-License-Identifier: MIT
// Gray conversion with the highlight table, the bilinear reduction, and the
// fused form that never makes the full-size gray image.
#include <cmath>

#include <gtest/gtest.h>

#include <vector>

#include "geometry/autocrop/GrayReduction.h"
#include "tests/support/ProcessorLevels.h"
#include "tests/support/TempFolder.h"
#include "tests/support/TestImages.h"

namespace {

using namespace autocrop;

TEST(CropGray, HighlightTableKeepsTheLidAtTheTop) {
  uint8_t table[256];
  BuildHighlightTable(table);
  for (int i = 0; i <= 104; ++i) EXPECT_EQ(table[i], 0) << i;
  const struct {
    int in, out;
  } points[] = {{128, 2}, {200, 47}, {222, 97}, {223, 100}, {240, 167}, {250, 222}, {255, 255}};
  for (const auto& p : points) EXPECT_EQ(table[p.in], p.out) << p.in;
  // The rounding term is 0.499999, not 0.5: compare with an independent form.
  for (int i = 0; i < 256; ++i) {
    double x = i / 255.0;
    EXPECT_EQ(table[i], int(255.0 * x * x * x * x * x * x * x + 0.499999)) << i;
  }
}

TEST(CropGray, ColourPixelsAverageTheirThreeMappedBytes) {
  uint8_t table[256];
  BuildHighlightTable(table);
  // Three pixels; the byte order does not matter.
  const uint8_t colour[9] = {255, 240, 200, 200, 255, 240, 250, 250, 250};
  uint8_t gray[3] = {};
  ASSERT_TRUE(ConvertToGray(colour, 3, 1, 24, gray));
  EXPECT_EQ(gray[0], (255 + 167 + 47) / 3);
  EXPECT_EQ(gray[1], gray[0]);
  EXPECT_EQ(gray[2], 222);
  const uint8_t plain[2] = {223, 128};
  ASSERT_TRUE(ConvertToGray(plain, 2, 1, 8, gray));
  EXPECT_EQ(gray[0], 100);
  EXPECT_EQ(gray[1], 2);
}

// Rows of every length round the 64 pixels (16 columns) the wide build takes
// at a time, on random bytes that reach all four quarters of the table: each level's
// conversion is the pixel-by-pixel average, and its fused reduction (with and
// without fractions) the plain level's bytes.
TEST(CropGray, EveryProcessorLevelGivesThePlainBytes) {
  uint8_t table[256];
  BuildHighlightTable(table);
  const uint32_t widths[] = {1, 2, 21, 63, 64, 65, 127, 128, 129, 191, 200, 2481};
  for (uint32_t w : widths) {
    for (uint32_t bpp : {8u, 24u}) {
      SCOPED_TRACE(testing::Message() << w << " wide at " << bpp);
      const uint32_t h = 9, bytes = bpp / 8;
      const std::vector<uint8_t> image = testsupport::RandomBytes(size_t(w) * h * bytes, w * 7 + bpp);
      testsupport::AtEveryProcessorLevel([&] {
        std::vector<uint8_t> gray(size_t(w) * h, 0xEE);
        ASSERT_TRUE(ConvertToGray(image.data(), w, h, bpp, gray.data()));
        for (size_t i = 0; i < gray.size(); ++i) {
          const uint8_t* pixel = image.data() + i * bytes;
          const uint32_t expected =
              bytes == 1 ? table[pixel[0]] : (table[pixel[0]] + table[pixel[1]] + table[pixel[2]]) / 3u;
          ASSERT_EQ(gray[i], expected) << "pixel " << i;
        }
      });
      const uint32_t reductions[][2] = {{(w + 3) / 4, 3}, {w, 9}, {(w + 1) / 2, 5}};
      for (const auto& r : reductions) {
        testsupport::ExpectSameBytesAtEveryLevel([&] {
          std::vector<uint8_t> out(size_t(r[0]) * r[1], 0xEE);
          EXPECT_TRUE(ConvertAndReduce(image.data(), w, h, bpp, out.data(), r[0], r[1]));
          return std::vector<unsigned char>(out.begin(), out.end());
        });
      }
    }
  }
}

TEST(CropGray, OtherDepthsWriteNothing) {
  const uint8_t source[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  for (uint32_t bpp : {1u, 16u, 32u}) {
    uint8_t gray[4] = {9, 9, 9, 9};
    EXPECT_FALSE(ConvertToGray(source, 2, 2, bpp, gray));
    EXPECT_FALSE(ConvertAndReduce(source, 2, 2, bpp, gray, 2, 2));
    for (uint8_t g : gray) EXPECT_EQ(g, 9);
  }
}

TEST(CropReduction, SameSizeGivesTheSourceBack) {
  std::vector<uint8_t> source = testsupport::RandomBytes(37 * 23, 5);
  std::vector<uint8_t> out(source.size());
  ReduceBilinear(source.data(), 37, 23, out.data(), 37, 23);
  EXPECT_EQ(out, source);
}

TEST(CropReduction, SamplesBilinearlyFromTheTopLeftPixel) {
  // 4 x 2 source reduced to 3 x 1: sx = x * 1024 * 4 / 3.
  const uint8_t source[8] = {0, 30, 60, 90, 100, 130, 160, 190};
  uint8_t out[3];
  ReduceBilinear(source, 4, 2, out, 3, 1);
  EXPECT_EQ(out[0], 0);
  // x = 1: sx = 1365, ix = 1, fx = 341: (683 * 30 + 341 * 60) * 1024 >> 20.
  EXPECT_EQ(out[1], (683 * 30 + 341 * 60) * 1024 >> 20);
  // x = 2: sx = 2730, ix = 2, fx = 682.
  EXPECT_EQ(out[2], (342 * 60 + 682 * 90) * 1024 >> 20);
  // The last column and row repeat themselves instead of reading past.
  const uint8_t column[3] = {10, 20, 250};
  uint8_t up[5];
  ReduceBilinear(column, 1, 3, up, 1, 5);
  EXPECT_EQ(up[3], (205 * 20 + 819 * 250) * 1024 >> 20);  // sy = 3 * 3072 / 5 = 1843
  EXPECT_EQ(up[4], 250);  // sy = 2457: row 2 is the last, so it is its own lower row
}

// Fused and unfused paths over reductions, enlargements and odd factors,
// gray and colour: the same working bytes.
TEST(CropReduction, FusedConversionGivesTheSameBytesAsTheTwoSteps) {
  const struct {
    uint32_t w, h, W, H;
  } sizes[] = {{300, 200, 75, 50}, {301, 199, 113, 37}, {64, 64, 64, 64}, {50, 40, 120, 97},
               {7, 5, 3, 2},       {1, 1, 4, 3},        {97, 3, 1, 1},    {600, 9, 151, 2}};
  for (const auto& s : sizes) {
    for (uint32_t bpp : {8u, 24u}) {
      std::vector<uint8_t> image = testsupport::RandomBytes(size_t(s.w) * s.h * (bpp / 8), s.w * 31 + bpp);
      std::vector<uint8_t> gray(size_t(s.w) * s.h);
      ASSERT_TRUE(ConvertToGray(image.data(), s.w, s.h, bpp, gray.data()));
      std::vector<uint8_t> twoSteps(size_t(s.W) * s.H), fused(size_t(s.W) * s.H, 0xEE);
      ReduceBilinear(gray.data(), s.w, s.h, twoSteps.data(), s.W, s.H);
      ASSERT_TRUE(ConvertAndReduce(image.data(), s.w, s.h, bpp, fused.data(), s.W, s.H));
      EXPECT_EQ(fused, twoSteps) << s.w << "x" << s.h << " -> " << s.W << "x" << s.H << " at " << bpp;
    }
  }
}

TEST(CropReduction, FusedFormReportsRunningOutOfMemory) {
  TESTSUPPORT_REQUIRE_HEAP_SEAM();
  std::vector<uint8_t> image(40 * 40, 200), out(10 * 10);
  testsupport::ScopedHeapFailure failure(0);
  EXPECT_FALSE(ConvertAndReduce(image.data(), 40, 40, 8, out.data(), 10, 10));
}

}  // namespace
