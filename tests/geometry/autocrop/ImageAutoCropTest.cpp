// SPDX-License-Identifier: MIT
// CImageAutoCrop as the data source uses it: settings, refusals, the box of
// a scan, independence of calls, running out of memory, and random input.
#include <cmath>

#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "Include/ImageProcessing.h"
#include "tests/geometry/autocrop/CropTestImages.h"
#include "tests/support/TempFolder.h"
#include "tests/support/TestImages.h"

namespace {

using croptest::Canvas;

constexpr double kPi = 3.14159265358979323846;

void ExpectBox(const CImageAutoCrop& crop, unsigned long left, unsigned long top, unsigned long right,
               unsigned long bottom) {
  EXPECT_EQ(crop.getLeft(), left);
  EXPECT_EQ(crop.getTop(), top);
  EXPECT_EQ(crop.getRight(), right);
  EXPECT_EQ(crop.getBottom(), bottom);
  EXPECT_EQ(crop.getBBox().left, left);
  EXPECT_EQ(crop.getBBox().top, top);
  EXPECT_EQ(crop.getBBox().right, right);
  EXPECT_EQ(crop.getBBox().bottom, bottom);
}

// A photograph turned by 10 degrees on a lid, 300 dpi.
Canvas Photograph() {
  Canvas scan(1000, 1200, 238);
  scan.Noise(2, 9);
  scan.FillTurned(500, 600, 500, 350, 10 * kPi / 180, 70);
  return scan;
}

TEST(CImageAutoCrop, StartsEmptyAndCopiesEverySetting) {
  CImageAutoCrop crop;
  ExpectBox(crop, 0, 0, 0, 0);
  EXPECT_EQ(crop.m_dwResolution, 0u);
  EXPECT_EQ(crop.m_dwBytesPerPixel, 0u);
  EXPECT_EQ(crop.m_dMargin, 0.0);
  ASSERT_TRUE(crop.Create(3, 300, 2.5));
  crop.m_bbox = tagIMAGE_RECT{1, 2, 3, 4};
  CImageAutoCrop copy(crop);
  CImageAutoCrop assigned;
  EXPECT_EQ(&(assigned = crop), &assigned);
  for (const CImageAutoCrop* c : {&copy, &assigned}) {
    EXPECT_EQ(c->m_dwResolution, 300u);
    EXPECT_EQ(c->m_dwBytesPerPixel, 3u);
    EXPECT_EQ(c->m_dMargin, 2.5);
    ExpectBox(*c, 1, 2, 3, 4);
  }
}

TEST(CImageAutoCrop, CreateRefusesWithoutChangingAnything) {
  CImageAutoCrop crop;
  ASSERT_TRUE(crop.Create(1, 150, 1.0));
  const struct {
    unsigned char bytes;
    unsigned long dpi;
  } refused[] = {{0, 300}, {2, 300}, {4, 300}, {3, 0}, {1, 0}};
  for (const auto& r : refused) {
    EXPECT_FALSE(crop.Create(r.bytes, r.dpi, 9.0));
    EXPECT_EQ(crop.m_dwBytesPerPixel, 1u);
    EXPECT_EQ(crop.m_dwResolution, 150u);
    EXPECT_EQ(crop.m_dMargin, 1.0);
  }
  if (sizeof(unsigned long) > 4) {
    EXPECT_FALSE(crop.Create(3, static_cast<unsigned long>(UINT32_MAX) + 1, 0.0));
    EXPECT_EQ(crop.m_dwResolution, 150u);
  }
  EXPECT_TRUE(crop.Create(3, 600, -1.0));
  EXPECT_EQ(crop.m_dwResolution, 600u);
  EXPECT_EQ(crop.m_dMargin, -1.0);
}

TEST(CImageAutoCrop, ApplyRefusesWhatItCannotAnalyse) {
  const uint8_t pixels[64] = {};
  CImageAutoCrop crop;
  crop.m_bbox = tagIMAGE_RECT{5, 5, 5, 5};
  EXPECT_EQ(crop.Apply(pixels, 8, 8), 0ul);  // before Create
  ExpectBox(crop, 0, 0, 0, 0);
  ASSERT_TRUE(crop.Create(1, 75, 0.0));
  EXPECT_EQ(crop.Apply(pixels, 0, 8), 0ul);
  EXPECT_EQ(crop.Apply(pixels, 8, 0), 0ul);
  EXPECT_EQ(crop.Apply(nullptr, 8, 8), 0ul);
  ExpectBox(crop, 0, 0, 0, 0);
  // A resolution so low that the working image would exceed what can be
  // analysed.
  ASSERT_TRUE(crop.Create(1, 1, 0.0));
  std::vector<uint8_t> wide(1000 * 2, 200);
  EXPECT_EQ(crop.Apply(wide.data(), 1000, 2), 0ul);
  ExpectBox(crop, 0, 0, 0, 0);
}

TEST(CImageAutoCrop, FindsTheSkewedPhotographAndAnswersTheByteCount) {
  Canvas scan = Photograph();
  CImageAutoCrop crop;
  ASSERT_TRUE(crop.Create(1, 300, 0.0));
  EXPECT_EQ(crop.Apply(scan.pixels.data(), 1000, 1200), 1000ul * 1200);
  // The turned photograph spans about 500 +- 277 by 600 +- 216.
  EXPECT_NEAR(double(crop.getLeft()), 223, 16);
  EXPECT_NEAR(double(crop.getRight()), 777, 16);
  EXPECT_NEAR(double(crop.getTop()), 384, 16);
  EXPECT_NEAR(double(crop.getBottom()), 816, 16);
  // Colour gives the same box and three times the bytes.
  std::vector<uint8_t> colour = scan.Colour();
  CImageAutoCrop rgb;
  ASSERT_TRUE(rgb.Create(3, 300, 0.0));
  EXPECT_EQ(rgb.Apply(colour.data(), 1000, 1200), 3ul * 1000 * 1200);
  ExpectBox(rgb, crop.getLeft(), crop.getTop(), crop.getRight(), crop.getBottom());
}

TEST(CImageAutoCrop, MarginsBeyondAnySideActAsHugeOnes) {
  // Infinities once rounded to 0 and gave the empty box (0, 0, 0, 0); a
  // margin that is no number counts as none.
  Canvas scan = Photograph();
  CImageAutoCrop plain;
  ASSERT_TRUE(plain.Create(1, 300, 0.0));
  ASSERT_EQ(plain.Apply(scan.pixels.data(), 1000, 1200), 1000ul * 1200);
  const tagIMAGE_RECT found = plain.getBBox();
  const struct {
    double margin;
    tagIMAGE_RECT box;
  } cases[] = {
      {1e300, {0, 0, 1000, 1200}},
      {std::numeric_limits<double>::infinity(), {0, 0, 1000, 1200}},
      {-1e300, {1000, 1200, 0, 0}},
      {-std::numeric_limits<double>::infinity(), {1000, 1200, 0, 0}},
      {std::numeric_limits<double>::quiet_NaN(), found},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.margin);
    CImageAutoCrop crop;
    ASSERT_TRUE(crop.Create(1, 300, c.margin));
    EXPECT_EQ(crop.Apply(scan.pixels.data(), 1000, 1200), 1000ul * 1200);
    ExpectBox(crop, c.box.left, c.box.top, c.box.right, c.box.bottom);
  }
}

TEST(CImageAutoCrop, TwoCallsAreIndependent) {
  Canvas photo = Photograph();
  Canvas blank(1000, 1200, 240);
  CImageAutoCrop crop;
  ASSERT_TRUE(crop.Create(1, 300, 0.0));
  ASSERT_EQ(crop.Apply(photo.pixels.data(), 1000, 1200), 1000ul * 1200);
  const tagIMAGE_RECT first = crop.getBBox();
  ASSERT_EQ(crop.Apply(blank.pixels.data(), 1000, 1200), 1000ul * 1200);
  ExpectBox(crop, 0, 0, 1000, 1200);
  ASSERT_EQ(crop.Apply(photo.pixels.data(), 1000, 1200), 1000ul * 1200);
  ExpectBox(crop, first.left, first.top, first.right, first.bottom);
  CImageAutoCrop fresh;
  ASSERT_TRUE(fresh.Create(1, 300, 0.0));
  ASSERT_EQ(fresh.Apply(photo.pixels.data(), 1000, 1200), 1000ul * 1200);
  ExpectBox(fresh, first.left, first.top, first.right, first.bottom);
}

TEST(CImageAutoCrop, EveryAllocationFailureAnswersZero) {
  TESTSUPPORT_REQUIRE_HEAP_SEAM();
  // Two documents side by side make every stage allocate: the fit, the
  // separators, the line and small-piece tables.
  Canvas scan(1300, 1000, 238);
  scan.Noise(2, 4);
  scan.FillTurned(350, 500, 450, 600, 4 * kPi / 180, 60);
  scan.FillTurned(950, 480, 420, 560, -3 * kPi / 180, 70);
  scan.Fill(300, 880, 800, 884, 30);    // a ruler-like line
  scan.Fill(1200, 100, 1212, 112, 40);  // a speck
  CImageAutoCrop crop;
  ASSERT_TRUE(crop.Create(1, 300, 0.0));
  ASSERT_EQ(crop.Apply(scan.pixels.data(), 1300, 1000), 1300ul * 1000);
  const tagIMAGE_RECT expected = crop.getBBox();
  long successes = 0;
  for (;; ++successes) {
    unsigned long answer;
    {
      testsupport::ScopedHeapFailure failure(successes);
      answer = crop.Apply(scan.pixels.data(), 1300, 1000);
    }
    if (answer != 0) break;
    ExpectBox(crop, 0, 0, 0, 0);
    ASSERT_LT(successes, 100000) << "the detection never succeeded";
  }
  EXPECT_GT(successes, 10);
  EXPECT_EQ(crop.Apply(scan.pixels.data(), 1300, 1000), 1300ul * 1000);
  ExpectBox(crop, expected.left, expected.top, expected.right, expected.bottom);
}

TEST(CImageAutoCrop, RandomBytesAndSizesNeverCrash) {
  testsupport::TestRandom random(2026);
  for (int round = 0; round < 300; ++round) {
    // Every tenth round a resolution below 20 on a tiny image, whose working
    // image is many times larger than the scan.
    const bool low = round % 10 == 0;
    const uint32_t side = low ? 12 : round < 200 ? 90 : 400;
    const unsigned long width = 1 + random.Below(side);
    const unsigned long height = 1 + random.Below(side);
    const unsigned char bytes = random.Below(2) ? 3 : 1;
    const unsigned long dpi = low ? 1 + random.Below(20) : 20 + random.Below(700);
    const double margin = (double(random.Below(2001)) - 1000.0) / 50.0;
    std::vector<uint8_t> image = testsupport::RandomBytes(width * height * bytes, random.Next());
    if (round % 4 == 1) {
      // Random rectangles on a bright lid instead of pure noise.
      for (size_t i = 0; i < image.size(); ++i) image[i] = 230 + image[i] % 20;
      for (int k = 0; k < 6; ++k) {
        const unsigned long x0 = random.Below(width), y0 = random.Below(height);
        const unsigned long x1 = x0 + random.Below(width - x0 + 1), y1 = y0 + random.Below(height - y0 + 1);
        const uint8_t value = uint8_t(random.Below(120));
        for (unsigned long y = y0; y < y1; ++y) {
          for (unsigned long x = x0; x < x1; ++x) {
            for (unsigned b = 0; b < bytes; ++b) image[(y * width + x) * bytes + b] = value;
          }
        }
      }
    }
    CImageAutoCrop crop;
    ASSERT_TRUE(crop.Create(bytes, dpi, margin));
    const unsigned long answer = crop.Apply(image.data(), width, height);
    if (answer == 0) {
      ExpectBox(crop, 0, 0, 0, 0);
      continue;
    }
    EXPECT_EQ(answer, width * height * bytes);
    EXPECT_LE(crop.getLeft(), width);
    EXPECT_LE(crop.getRight(), width);
    EXPECT_LE(crop.getTop(), height);
    EXPECT_LE(crop.getBottom(), height);
  }
}

}  // namespace
