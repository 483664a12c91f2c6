// SPDX-License-Identifier: MIT
// The resampler's request and dispatch, its depth-specific variants, the two
// ramp helpers, and one object reused for images of other methods and sizes.
#include <gtest/gtest.h>

#include <vector>

#include "Resample/ImageResample.h"
#include "tests/Resample/ResampleTestSupport.h"

namespace {

using namespace resampletest;

// Reaches the protected members a caller cannot.
class Exposed : public CImageResample {
 public:
  using CImageResample::ApplyCustom256;
  using CImageResample::ApplyCustomBW;
  using CImageResample::ApplyCustomRGB;
  using CImageResample::ApplyTwoThirds256;
  using CImageResample::ApplyTwoThirdsBW;
  using CImageResample::ApplyTwoThirdsRGB;
  using CImageResample::CopyPixels8bpp;
  using CImageResample::CreatePixels8bpp;
  using CImageResample::m_dScaleX;
  using CImageResample::m_dScaleY;
  using CImageResample::m_dwFactor;
};

TEST(ImageResample, WithoutARequestOrWithAnUnknownMethodEveryApplyFails) {
  std::vector<uint8_t> source(64, 1), destination(64, 2);
  CImageResample none;
  EXPECT_EQ(none.Apply(4, 3, 8, source.data(), fsFirst, destination.data(), nullptr), 0xFFFFFFFFul);
  // A null request is the one case here in which Create itself answers 0. The object then refuses
  // Apply just as if Create had not been called.
  EXPECT_EQ(none.Create(nullptr), 0);
  EXPECT_EQ(none.Apply(4, 3, 8, source.data(), fsFirst, nullptr, nullptr), 0xFFFFFFFFul);
  // The tests use methods 0 to 4, so -1 and 5 lie directly outside that range. Create stores such
  // a request and returns 1, which leaves the refusal to Apply.
  for (int32_t method : {-1, 5, 100}) {
    CImageResample resampler;
    tagRESAMPLEINFO info = Request(method, 4, 3, 4, 3);
    EXPECT_EQ(resampler.Create(&info), 1) << method;
    for (int stage : {fsFirst, fsMiddle, fsLast}) {
      EXPECT_EQ(resampler.Apply(4, 3, 8, source.data(), static_cast<FilterStage>(stage), destination.data(),
                                nullptr),
                0xFFFFFFFFul)
          << method;
    }
  }
  // The buffer is shared by the calls above, so one stray write by any of them would show here.
  EXPECT_EQ(destination, std::vector<uint8_t>(64, 2));
}

TEST(ImageResample, CreatePreparesEachMethod) {
  Exposed resampler;
  tagRESAMPLEINFO info = Request(2, 100, 100, 50, 150);
  ASSERT_EQ(resampler.Create(&info), 1);
  // The scales are destination over source: 50 / 100 and 150 / 100.
  EXPECT_EQ(resampler.m_dScaleX, 0.5);
  EXPECT_EQ(resampler.m_dScaleY, 1.5);
  // The factor belongs to methods 1, 3 and 4 and keeps its initial 1 under method 2.
  EXPECT_EQ(resampler.m_dwFactor, 1u);
  for (int32_t method : {1, 3, 4}) {
    info = PowerRequest(method, 3);
    ASSERT_EQ(resampler.Create(&info), 1);
    // The factor is 2 to the power of the request's exponent, here 2^3. This test keeps one object
    // throughout, because it also checks which settings survive a later Create.
    EXPECT_EQ(resampler.m_dwFactor, 8u);
    EXPECT_EQ(resampler.m_dScaleX, 0.5) << "other methods' settings stay";
  }
  // 31 is the largest exponent whose power still fits in 32 bits.
  info = PowerRequest(1, 31);
  resampler.Create(&info);
  EXPECT_EQ(resampler.m_dwFactor, 0x80000000u);
  info = Request(0, 1, 1, 40, 1);
  resampler.Create(&info);
  // Method 0 needs no factor and leaves the one from the previous request in place.
  EXPECT_EQ(resampler.m_dwFactor, 0x80000000u);
  // The request is copied: changing the caller's record afterwards changes nothing.
  info = Request(2, 4, 4, 8, 8);
  resampler.Create(&info);
  info.dwSrcWidth = 400;
  std::vector<uint8_t> source(16, 9), destination(64, 0);
  // Reading the caller's changed record would set a width of 4 against dwSrcWidth 400 and refuse
  // the call. The copy still describes 4 x 4 to 8 x 8, which is 64 bytes.
  EXPECT_EQ(resampler.Apply(4, 4, 8, source.data(), fsFirst, destination.data(), nullptr), 64u);
}

TEST(ImageResample, EachVariantTakesOnlyItsOwnDepth) {
  // One pointer type serves the whole table: the members belong to the base class, and a pointer
  // to a base member converts to one of the derived class.
  typedef unsigned long (Exposed::*Variant)(unsigned long, unsigned long, unsigned int, unsigned char*,
                                            FilterStage, unsigned char*, IMAGEtagSIZE*);
  struct Case {
    const char* name;
    int32_t method;
    Variant variant;
    unsigned int bpp;
  };
  const Case cases[] = {
      {"ApplyTwoThirds256", 0, &Exposed::ApplyTwoThirds256, 8},
      {"ApplyTwoThirdsRGB", 0, &Exposed::ApplyTwoThirdsRGB, 24},
      {"ApplyTwoThirdsBW", 0, &Exposed::ApplyTwoThirdsBW, 1},
      {"ApplyCustom256", 2, &Exposed::ApplyCustom256, 8},
      {"ApplyCustomRGB", 2, &Exposed::ApplyCustomRGB, 24},
      {"ApplyCustomBW", 2, &Exposed::ApplyCustomBW, 1},
  };
  for (const Case& c : cases) {
    for (unsigned int bpp : {1u, 8u, 24u, 32u}) {
      Exposed resampler;
      // 6 x 6 to 4 x 4 is two thirds in both directions, so the methods under test agree on the
      // output size and one expectation covers both.
      tagRESAMPLEINFO info = Request(c.method, 6, 6, 4, 4);
      resampler.Create(&info);
      std::vector<uint8_t> source(6 * 6 * 3, 0x80);
      const unsigned long result =
          (resampler.*c.variant)(6, 6, bpp, source.data(), fsFirst, nullptr, nullptr);
      if (bpp == c.bpp) {
        // The null destination makes this a size query for four packed lines: 16 bytes at 8 bits,
        // 48 at 24 and 4 at 1.
        EXPECT_EQ(result, 4u * PackedRowBytes(4, bpp)) << c.name << " at " << bpp;
      } else {
        EXPECT_EQ(result, 0xFFFFFFFFul) << c.name << " at " << bpp;
      }
    }
  }
}

TEST(ImageResample, CopyPixelsRampsFromATowardB) {
  struct Case {
    uint32_t k;
    uint8_t a, b;
    std::vector<uint8_t> expected;
  };
  // The ramp has 2^k bytes, starts at a and stops one step short of b. For k = 3, byte 3 is (200 x
  // 5 + 100 x 3) / 8 = 162.5, stored as 162. With k = 0 only a is left.
  const Case cases[] = {
      {2, 0, 255, {0, 63, 127, 191}},
      {1, 10, 20, {10, 15}},
      {3, 200, 100, {200, 187, 175, 162, 150, 137, 125, 112}},
      {0, 77, 3, {77}},
  };
  for (const Case& c : cases) {
    Exposed resampler;
    tagRESAMPLEINFO info = PowerRequest(1, c.k);
    resampler.Create(&info);
    // Two spare bytes after the ramp show a write past its 2^k bytes.
    std::vector<uint8_t> out(c.expected.size() + 2, 0xEE);
    resampler.CopyPixels8bpp(out.data(), c.a, c.b);
    std::vector<uint8_t> expected = c.expected;
    expected.push_back(0xEE);
    expected.push_back(0xEE);
    EXPECT_EQ(out, expected) << "k = " << c.k;
  }
}

TEST(ImageResample, CreatePixelsFillsTheLinesBetweenTwoAnchors) {
  // A block of 4 x 4 bytes, lines 6 bytes apart; line 0 is given, line 1 of
  // the next block (the anchor below) lies elsewhere.
  Exposed resampler;
  // The exponent 2 makes the factor 4, which sets both the width and the number of lines of the
  // block.
  tagRESAMPLEINFO info = PowerRequest(1, 2);
  resampler.Create(&info);
  std::vector<uint8_t> block(4 * 6, 0xEE);
  const uint8_t top[4] = {0, 100, 255, 3};
  const uint8_t below[4] = {255, 0, 255, 3};
  memcpy(block.data(), top, 4);
  resampler.CreatePixels8bpp(block.data(), const_cast<uint8_t*>(below), 6);
  for (uint32_t v = 1; v < 4; ++v) {
    for (uint32_t x = 0; x < 4; ++x) {
      // Two truncating divisions, not one.
      EXPECT_EQ(block[v * 6 + x], top[x] * (4 - v) / 4 + below[x] * v / 4) << v << ", " << x;
    }
    // The last two bytes of each line lie outside the block and must be stepped over.
    EXPECT_EQ(block[v * 6 + 4], 0xEE);
    EXPECT_EQ(block[v * 6 + 5], 0xEE);
  }
  // Two truncating divisions: 3 x 3 / 4 + 3 / 4 = 2, where one would give 3.
  for (uint32_t v = 1; v < 4; ++v) EXPECT_EQ(block[v * 6 + 3], 2) << v;
  // Without the anchor below the lines fade toward 0.
  resampler.CreatePixels8bpp(block.data(), nullptr, 6);
  // Column 2 starts at 255, so the lines hold 255 x 3 / 4, 255 x 2 / 4 and 255 / 4, each rounded
  // down.
  EXPECT_EQ(block[1 * 6 + 2], 191);
  EXPECT_EQ(block[2 * 6 + 2], 127);
  EXPECT_EQ(block[3 * 6 + 2], 63);
  // A factor below 2 has no lines between anchors.
  info = PowerRequest(1, 0);
  resampler.Create(&info);
  std::vector<uint8_t> untouched(block);
  resampler.CreatePixels8bpp(untouched.data(), const_cast<uint8_t*>(below), 6);
  EXPECT_EQ(untouched, block);
}

// One object through images of every method in turn, each of another size,
// gives what a fresh object gives for each image.
TEST(ImageResample, OneObjectServesImagesOfEveryMethodInTurn) {
  struct Image {
    tagRESAMPLEINFO info;
    uint32_t width, height, bpp;
    std::vector<uint32_t> strips;
  };
  // Method 0 returns between the others, and neighbours often share a width of 30 or 36 at another
  // depth or method, so a line or table left by the previous image could pass for a fitting one.
  // Each list of strips adds up to the image's height.
  const std::vector<Image> images = {
      {Request(0, 0, 0, 0, 0), 30, 8, 8, {4, 4}},   {PowerRequest(4, 1), 30, 5, 24, {2, 3}},
      {Request(0, 0, 0, 0, 0), 30, 7, 24, {5, 2}},  {PowerRequest(1, 2), 9, 4, 8, {2, 2}},
      {Request(2, 9, 5, 20, 11), 9, 5, 24, {3, 2}}, {Request(0, 0, 0, 0, 0), 36, 6, 1, {1, 5}},
      {PowerRequest(3, 1), 36, 3, 24, {3}},         {PowerRequest(1, 1), 36, 3, 24, {3}},
      {Request(0, 0, 0, 0, 0), 108, 5, 24, {2, 3}}, {PowerRequest(4, 0), 3, 2, 8, {2}},
      {PowerRequest(4, 1), 36, 3, 1, {3}},          {Request(0, 0, 0, 0, 0), 36, 6, 24, {2, 4}},
  };
  CImageResample reused;
  uint32_t seed = 500;
  for (size_t i = 0; i < images.size(); ++i) {
    const Image& image = images[i];
    const Picture picture = RandomPicture(image.width, image.height, image.bpp, ++seed);
    const int32_t method = image.info.nMethod;
    // Methods 1 and 4 hold back the last line of each strip and need a closing fsLast to release
    // it. Method 3 would refuse a call without lines, and methods 0 and 2 are complete without one
    // here.
    const bool last = method == 1 || method == 4;
    const std::string what = "image " + std::to_string(i);
    tagRESAMPLEINFO info = image.info;
    ASSERT_EQ(reused.Create(&info), 1);
    // The reused object still carries whatever the earlier images left behind; the fresh one below
    // is the reference.
    const Streamed again = Stream(reused, method, picture, image.strips, last, what + ", reused");
    CImageResample fresh;
    fresh.Create(&info);
    const Streamed once = Stream(fresh, method, picture, image.strips, last, what + ", fresh");
    EXPECT_EQ(again.bytes, once.bytes) << what;
    EXPECT_EQ(again.linesPerCall, once.linesPerCall) << what;
    // Two empty results would also compare equal, so some output is required.
    EXPECT_GT(once.lines, 0u) << what;
  }
}

}  // namespace
