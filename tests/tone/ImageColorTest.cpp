// SPDX-License-Identifier: MIT
// The colour-cast proposal against worked means and a plain single-precision
// computation, its region, and Apply against a per-byte computation over
// every layout, alignment and line length.
#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <cstring>

#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "tests/support/TempFolder.h"
#include "tests/support/TestImages.h"
#include "tone/ImageColor.h"

namespace {

using testsupport::TestRandom;

// Bytes of channels 1, 2, 3 and of the byte that is no channel (-1: none).
struct Placement {
  uint32_t bytes;
  int channel[3];
  int other;
};

Placement PlacementOf(int format) {
  switch (format) {
    case 0: return {4, {1, 2, 3}, 0};
    case 1: return {4, {2, 1, 0}, 3};
    case 2: return {4, {2, 3, 1}, 0};
    default: return {3, {2, 1, 0}, -1};
  }
}

uint32_t LineBytes(int format, uint32_t width, uint32_t alignment) {
  return (PlacementOf(format).bytes * width + alignment - 1) / alignment * alignment;
}

// An image of the layout whose pixel (x, y) has the channels fill(x, y);
// the other byte and the padding hold bytes that must not count.
template <typename Fill>
std::vector<uint8_t> MakeImage(int format, uint32_t width, uint32_t height, uint32_t alignment, Fill fill) {
  const Placement at = PlacementOf(format);
  const uint32_t lineBytes = LineBytes(format, width, alignment);
  std::vector<uint8_t> pixels(size_t(lineBytes) * height, 0xEE);
  for (uint32_t y = 0; y < height; ++y) {
    for (uint32_t x = 0; x < width; ++x) {
      uint8_t* pixel = &pixels[size_t(y) * lineBytes + size_t(x) * at.bytes];
      const std::array<uint8_t, 3> channels = fill(x, y);
      for (int k = 0; k < 3; ++k) pixel[at.channel[k]] = channels[k];
      if (at.other >= 0) pixel[at.other] = uint8_t(x * 31 + y * 7);
    }
  }
  return pixels;
}

::testing::AssertionResult Offsets(const tagColorInfo& info, int c1, int c2, int c3) {
  if (info.nChannel1 == c1 && info.nChannel2 == c2 && info.nChannel3 == c3)
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "offsets " << info.nChannel1 << ", " << info.nChannel2 << ", "
                                       << info.nChannel3 << " instead of " << c1 << ", " << c2 << ", " << c3;
}

// The image gathered in strips of 3 lines, then the proposal.
tagColorInfo Propose(CImageColor& color, int format, uint32_t width, uint32_t height, uint32_t alignment,
                     std::vector<uint8_t>& pixels, float c, tagIMAGE_RECT* rect = nullptr) {
  EXPECT_EQ(color.Create(ImageFormat(format), width, height, alignment), 1);
  const uint32_t lineBytes = LineBytes(format, width, alignment);
  for (uint32_t y = 0; y < height; y += 3) {
    const uint32_t lines = std::min(3u, height - y);
    EXPECT_EQ(color.AddData(lines, &pixels[size_t(y) * lineBytes], y == 0 ? fsFirst : fsMiddle), 1);
  }
  color.SetCParam(c);
  tagColorInfo info = {-999, -999, -999};
  EXPECT_EQ(color.GetBestColor(&info, rect), 1);
  return info;
}

TEST(ImageColor, ProposalMovesEachChannelTowardTheCommonMean) {
  struct Case {
    const char* name;
    int mean[3];
    int spread[3];  // pixels alternate mean - spread and mean + spread
    float c;
    int expected[3];
  };
  const Case cases[] = {
      {"means 100, 120, 140 with C 0.5", {100, 120, 140}, {0, 0, 0}, 0.5f, {10, 0, -10}},
      {"the same means from varying pixels", {100, 120, 140}, {10, 7, 3}, 0.5f, {10, 0, -10}},
      {"a gray image", {77, 77, 77}, {20, 0, 5}, 0.5f, {0, 0, 0}},
      {"C 1.0", {50, 200, 80}, {0, 0, 0}, 1.0f, {60, -90, 30}},
      {"offsets truncate toward zero", {100, 110, 127}, {0, 0, 0}, 0.5f, {6, 1, -7}},
      {"offsets are limited to 100", {0, 255, 0}, {0, 0, 0}, 2.0f, {100, -100, 100}},
      {"C 0 proposes nothing", {0, 255, 0}, {0, 0, 0}, 0.0f, {0, 0, 0}},
  };
  for (int format = 0; format <= 4; ++format) {
    for (const Case& c : cases) {
      const uint32_t width = 6, height = 5;
      std::vector<uint8_t> pixels = MakeImage(format, width, height, 4, [&c](uint32_t x, uint32_t y) {
        const int sign = (x + y) % 2 == 0 ? -1 : 1;
        return std::array<uint8_t, 3>{uint8_t(c.mean[0] + sign * c.spread[0]),
                                      uint8_t(c.mean[1] + sign * c.spread[1]),
                                      uint8_t(c.mean[2] + sign * c.spread[2])};
      });
      CImageColor color;
      EXPECT_TRUE(Offsets(Propose(color, format, width, height, 4, pixels, c.c), c.expected[0], c.expected[1],
                          c.expected[2]))
          << c.name << ", code " << format;
    }
  }
}

// The proposal computed plainly: sums in single precision in scan order,
// each addition rounded; each mean and the average evaluated in double and
// rounded to single precision once; offsets in double, truncated.
tagColorInfo PlainProposal(const std::vector<uint8_t>& pixels, int format, uint32_t lineBytes, uint32_t left,
                           uint32_t right, uint32_t top, uint32_t bottom, float c) {
  const Placement at = PlacementOf(format);
  float sums[3] = {0.0f, 0.0f, 0.0f};
  for (uint32_t y = top; y < bottom; ++y) {
    for (uint32_t x = left; x < right; ++x) {
      for (int k = 0; k < 3; ++k)
        sums[k] = sums[k] + float(pixels[size_t(y) * lineBytes + x * at.bytes + at.channel[k]]);
    }
  }
  float means[3];
  for (int k = 0; k < 3; ++k) means[k] = float(double(sums[k]) / double(right - left) / double(bottom - top));
  const float average = float((double(means[0]) + double(means[1]) + double(means[2])) / 3.0);
  int offsets[3];
  for (int k = 0; k < 3; ++k) {
    const double offset = std::trunc((double(average) - double(means[k])) * double(c));
    offsets[k] = int(std::max(-100.0, std::min(100.0, offset)));
  }
  return {offsets[0], offsets[1], offsets[2]};
}

// Only the sums, the means and the average are single-precision values; the
// divisions of a mean, the average of the three and the offset are not
// rounded to single precision on the way. Each case differs from an
// evaluation that rounds every operation to single precision.
TEST(ImageColor, OnlyTheStoredMeansAndAverageAreRoundedToSinglePrecision) {
  struct Case {
    const char* name;
    uint32_t width, height;
    int sums[3];  // channel sums over the image
    float c;
    int expected[3];
  };
  const Case cases[] = {
      // Average 100: (100 - 110) x 0.7f is -6.99999988 and truncates to -6;
      // rounded to single precision first it would be -7.
      {"the offset is not rounded", 6, 5, {110 * 30, 100 * 30, 90 * 30}, 0.7f, {-6, 0, 6}},
      // Means 100, 100, 146.666672: their average 115.555557 rounded once
      // gives channel 3 -28.0000023; summed in single precision it would be
      // 115.555565 and give -27.9999962.
      {"the average is rounded once", 3, 3, {900, 900, 1320}, 0.9f, {14, 14, -28}},
      // 1172 / 3 / 3 is 130.222229 rounded once, 130.222214 when 1172 / 3
      // is rounded on the way; that lower mean would lower the average and
      // give channel 2 an offset of 9.99999 and so 9.
      {"each mean is rounded once", 3, 3, {900, 901, 1172}, 1.0f, {10, 10, -20}},
  };
  for (int format = 0; format <= 4; ++format) {
    for (const Case& c : cases) {
      // Channel k of pixel i: the sum spread as evenly as the levels allow.
      std::vector<uint8_t> pixels = MakeImage(format, c.width, c.height, 4, [&c](uint32_t x, uint32_t y) {
        const uint32_t i = y * c.width + x;
        const uint32_t n = c.width * c.height;
        std::array<uint8_t, 3> channels;
        for (int k = 0; k < 3; ++k) channels[k] = uint8_t(c.sums[k] / n + (i < c.sums[k] % n ? 1 : 0));
        return channels;
      });
      const uint32_t lineBytes = LineBytes(format, c.width, 4);
      const tagColorInfo plain = PlainProposal(pixels, format, lineBytes, 0, c.width, 0, c.height, c.c);
      ASSERT_TRUE(Offsets(plain, c.expected[0], c.expected[1], c.expected[2])) << c.name << " (plain)";
      CImageColor color;
      EXPECT_TRUE(Offsets(Propose(color, format, c.width, c.height, 4, pixels, c.c), c.expected[0],
                          c.expected[1], c.expected[2]))
          << c.name << ", code " << format;
    }
  }
}

TEST(ImageColor, MeansAreSummedInSinglePrecisionInScanOrder) {
  // Sums pass 2^24, where single-precision additions round: the order and
  // precision of the sums show in the offsets once C is large.
  const uint32_t width = 601, height = 300;
  TestRandom random(5);
  for (int format : {0, 3}) {
    std::vector<uint8_t> pixels = MakeImage(format, width, height, 4, [&random](uint32_t, uint32_t) {
      return std::array<uint8_t, 3>{uint8_t(random.Next()), uint8_t(random.Next()), uint8_t(random.Next())};
    });
    const uint32_t lineBytes = LineBytes(format, width, 4);
    CImageColor color;
    Propose(color, format, width, height, 4, pixels, 0.5f);
    // The same in double precision, to show that the test tells them apart.
    const Placement at = PlacementOf(format);
    double sums[3] = {0, 0, 0};
    for (uint32_t y = 0; y < height; ++y) {
      for (uint32_t x = 0; x < width; ++x) {
        for (int k = 0; k < 3; ++k) sums[k] += pixels[size_t(y) * lineBytes + x * at.bytes + at.channel[k]];
      }
    }
    const double pixelCount = double(width) * height;
    const double average = (sums[0] + sums[1] + sums[2]) / 3.0 / pixelCount;
    int differFromDouble = 0;
    for (int step = 1; step <= 120; ++step) {
      const float c = float(step) * 2.5f;
      color.SetCParam(c);
      tagColorInfo actual;
      ASSERT_EQ(color.GetBestColor(&actual, nullptr), 1);
      const tagColorInfo expected = PlainProposal(pixels, format, lineBytes, 0, width, 0, height, c);
      EXPECT_TRUE(Offsets(actual, expected.nChannel1, expected.nChannel2, expected.nChannel3))
          << "code " << format << ", C " << c;
      const int got[3] = {expected.nChannel1, expected.nChannel2, expected.nChannel3};
      for (int k = 0; k < 3; ++k) {
        const double offset = std::trunc((average - sums[k] / pixelCount) * c);
        differFromDouble += int(std::max(-100.0, std::min(100.0, offset))) != got[k] ? 1 : 0;
      }
    }
    EXPECT_GT(differFromDouble, 0) << "code " << format;
  }
}

TEST(ImageColor, ProposalOverARectangleOfTheStoredLines) {
  // Left 10 columns tinted (100, 120, 140), the rest gray; the bottom 4 of
  // the 12 lines are tinted the other way.
  const uint32_t width = 16, height = 12;
  const int format = 4;
  std::vector<uint8_t> pixels = MakeImage(format, width, height, 2, [](uint32_t x, uint32_t y) {
    if (y >= 8) return std::array<uint8_t, 3>{140, 120, 100};
    return x < 10 ? std::array<uint8_t, 3>{100, 120, 140} : std::array<uint8_t, 3>{128, 128, 128};
  });
  const uint32_t lineBytes = LineBytes(format, width, 2);
  struct Case {
    const char* name;
    tagIMAGE_RECT rect;
    uint32_t storedLines;
    int expected[3];
  };
  const Case cases[] = {
      {"the tinted columns", {0, 0, 10, 8}, 12, {10, 0, -10}},
      {"the gray columns", {10, 0, 16, 8}, 12, {0, 0, 0}},
      {"columns past the width are cut off", {10, 0, 1000, 8}, 12, {0, 0, 0}},
      {"the bottom lines", {0, 8, 16, 12}, 12, {-10, 0, 10}},
      {"lines past the stored ones are not read", {0, 0, 10, 12}, 8, {10, 0, -10}},
      {"a region below the stored lines is empty", {0, 9, 16, 12}, 8, {0, 0, 0}},
      {"no columns", {5, 0, 5, 12}, 12, {0, 0, 0}},
      {"inverted columns", {9, 0, 3, 12}, 12, {0, 0, 0}},
      {"inverted lines", {0, 7, 16, 2}, 12, {0, 0, 0}},
  };
  for (const Case& c : cases) {
    CImageColor color;
    ASSERT_EQ(color.Create(ImageFormat(format), width, height, 2), 1);
    ASSERT_EQ(color.AddData(c.storedLines, pixels.data(), fsFirst), 1);
    tagIMAGE_RECT rect = c.rect;
    tagColorInfo info = {-999, -999, -999};
    EXPECT_EQ(color.GetBestColor(&info, &rect), 1) << c.name;
    EXPECT_TRUE(Offsets(info, c.expected[0], c.expected[1], c.expected[2])) << c.name;
  }
  // Without a rectangle: all stored lines, compared with the plain sums.
  for (uint32_t stored : {12u, 9u, 1u}) {
    CImageColor color;
    ASSERT_EQ(color.Create(ImageFormat(format), width, height, 2), 1);
    ASSERT_EQ(color.AddData(stored, pixels.data(), fsFirst), 1);
    color.SetCParam(3.0f);
    tagColorInfo info;
    ASSERT_EQ(color.GetBestColor(&info, nullptr), 1);
    const tagColorInfo expected = PlainProposal(pixels, format, lineBytes, 0, width, 0, stored, 3.0f);
    EXPECT_TRUE(Offsets(info, expected.nChannel1, expected.nChannel2, expected.nChannel3))
        << stored << " lines";
  }
  // Nothing stored: an empty region.
  CImageColor color;
  ASSERT_EQ(color.Create(ImageFormat(format), width, height, 2), 1);
  tagColorInfo info = {-999, -999, -999};
  EXPECT_EQ(color.GetBestColor(&info, nullptr), 1);
  EXPECT_TRUE(Offsets(info, 0, 0, 0));
  EXPECT_EQ(color.GetBestColor(nullptr, nullptr), 0);
}

TEST(ImageColor, StrengthAndOffsetLimits) {
  CImageColor color;
  EXPECT_EQ(color.GetCParam(), 0.5f);
  color.SetCParam(0.25f);
  EXPECT_EQ(color.GetCParam(), 0.25f);

  // Offsets given to SetColorValue, seen through Apply on channel bytes of
  // 100, 120 and 140 (code 3: channel 1 is byte 2).
  struct Case {
    tagColorInfo given;
    uint8_t expected[3];  // bytes 0, 1, 2
  };
  const Case cases[] = {
      {{150, 0, -150}, {40, 120, 200}},        {{100, -100, 100}, {240, 20, 200}},
      {{INT_MAX, INT_MIN, 1}, {141, 20, 200}}, {{0, 0, 0}, {140, 120, 100}},
      {{-101, 101, -7}, {133, 220, 0}},
  };
  ASSERT_EQ(color.Create(ImageFormat(3), 1, 1, 1), 1);
  for (const Case& c : cases) {
    uint8_t source[3] = {140, 120, 100};
    uint8_t destination[3] = {0, 0, 0};
    color.SetColorValue(c.given);
    ASSERT_EQ(color.Apply(1, source, destination), 3ul);
    EXPECT_EQ(destination[0], c.expected[0])
        << c.given.nChannel1 << " " << c.given.nChannel2 << " " << c.given.nChannel3;
    EXPECT_EQ(destination[1], c.expected[1])
        << c.given.nChannel1 << " " << c.given.nChannel2 << " " << c.given.nChannel3;
    EXPECT_EQ(destination[2], c.expected[2])
        << c.given.nChannel1 << " " << c.given.nChannel2 << " " << c.given.nChannel3;
  }

  // Strengths that would overflow or are no number propose within limits.
  const uint32_t width = 4, height = 2;
  std::vector<uint8_t> pixels = MakeImage(3, width, height, 1, [](uint32_t, uint32_t) {
    return std::array<uint8_t, 3>{100, 120, 140};
  });
  for (float c :
       {std::numeric_limits<float>::infinity(), 1e30f, -1e30f, std::numeric_limits<float>::quiet_NaN()}) {
    CImageColor extreme;
    const tagColorInfo info = Propose(extreme, 3, width, height, 1, pixels, c);
    if (std::isnan(c)) {
      EXPECT_TRUE(Offsets(info, 0, 0, 0));
    } else {
      EXPECT_TRUE(Offsets(info, c > 0 ? 100 : -100, 0, c > 0 ? -100 : 100)) << c;
    }
  }
}

// What Apply should write, byte by byte.
std::vector<uint8_t> PlainApply(const std::vector<uint8_t>& source, int format, uint32_t lineBytes,
                                const int (&offsets)[3]) {
  const Placement at = PlacementOf(format);
  std::vector<uint8_t> expected = source;
  const uint32_t pixelsPerLine = lineBytes / at.bytes;
  for (size_t line = 0; line < source.size() / lineBytes; ++line) {
    for (uint32_t x = 0; x < pixelsPerLine; ++x) {
      for (int k = 0; k < 3; ++k) {
        const size_t i = line * lineBytes + x * at.bytes + at.channel[k];
        expected[i] = uint8_t(std::max(0, std::min(255, source[i] + offsets[k])));
      }
    }
  }
  return expected;
}

TEST(ImageColor, ApplyAddsTheOffsetsToEveryWholePixelOfEachLine) {
  TestRandom random(11);
  const int offsetSets[][3] = {{100, -37, 5}, {-100, 0, 100}, {0, 0, 0}, {1, -1, 64}};
  for (int format = 0; format <= 4; ++format) {
    for (uint32_t alignment : {1u, 2u, 4u, 8u}) {
      for (uint32_t width : {1u, 2u, 5u, 16u, 17u, 37u, 50u}) {
        const uint32_t lineBytes = LineBytes(format, width, alignment);
        const uint32_t lines = 1 + random.Below(4);
        const int* offsets = offsetSets[random.Below(4)];
        const int chosen[3] = {offsets[0], offsets[1], offsets[2]};
        // Exactly the strip's bytes, so that a step past the last line is
        // caught by the sanitizer; the destination has guard bytes behind.
        std::vector<uint8_t> source(size_t(lineBytes) * lines);
        for (uint8_t& byte : source) byte = uint8_t(random.Next());
        std::vector<uint8_t> destination(source.size() + 16, 0xC3);
        CImageColor color;
        ASSERT_EQ(color.Create(ImageFormat(format), width, 100, alignment), 1);
        color.SetColorValue({chosen[0], chosen[1], chosen[2]});
        ASSERT_EQ(color.Apply(lines, source.data(), destination.data()),
                  static_cast<unsigned long>(lineBytes) * lines);
        const std::vector<uint8_t> expected = PlainApply(source, format, lineBytes, chosen);
        EXPECT_TRUE(std::equal(expected.begin(), expected.end(), destination.begin()))
            << "code " << format << ", alignment " << alignment << ", width " << width;
        for (size_t i = source.size(); i < destination.size(); ++i)
          ASSERT_EQ(destination[i], 0xC3) << "past the strip";
        // In place.
        std::vector<uint8_t> inPlace = source;
        ASSERT_EQ(color.Apply(lines, inPlace.data(), inPlace.data()),
                  static_cast<unsigned long>(lineBytes) * lines);
        EXPECT_EQ(inPlace, expected) << "in place, code " << format << ", alignment " << alignment
                                     << ", width " << width;
      }
    }
  }
  // The worked values: +100 on 200 is 255, -100 on 50 is 0.
  CImageColor color;
  ASSERT_EQ(color.Create(ImageFormat(4), 1, 1, 1), 1);
  color.SetColorValue({100, 0, -100});
  uint8_t pixel[3] = {50, 77, 200};
  ASSERT_EQ(color.Apply(1, pixel, pixel), 3ul);
  EXPECT_EQ(pixel[2], 255);
  EXPECT_EQ(pixel[1], 77);
  EXPECT_EQ(pixel[0], 0);
}

TEST(ImageColor, CodeThreeIsReadAsCodeFour) {
  TestRandom random(3);
  const uint32_t width = 23, height = 9;
  std::vector<uint8_t> pixels(size_t(LineBytes(3, width, 4)) * height);
  for (uint8_t& byte : pixels) byte = uint8_t(random.Below(200) + (&byte - pixels.data()) % 3 * 20);
  tagColorInfo proposals[2];
  std::vector<uint8_t> results[2];
  for (int i = 0; i < 2; ++i) {
    CImageColor color;
    proposals[i] = Propose(color, 3 + i, width, height, 4, pixels, 4.0f);
    color.SetColorValue(proposals[i]);
    results[i].resize(pixels.size());
    ASSERT_EQ(color.Apply(height, pixels.data(), results[i].data()), pixels.size());
  }
  EXPECT_TRUE(Offsets(proposals[0], proposals[1].nChannel1, proposals[1].nChannel2, proposals[1].nChannel3));
  EXPECT_NE(proposals[0].nChannel1, 0);
  EXPECT_EQ(results[0], results[1]);
}

TEST(ImageColor, AddDataKeepsWhatFitsTheImage) {
  const uint32_t width = 3, height = 4;
  std::vector<uint8_t> tinted = MakeImage(0, width, height, 1, [](uint32_t, uint32_t) {
    return std::array<uint8_t, 3>{100, 120, 140};
  });
  std::vector<uint8_t> gray = MakeImage(0, width, height, 1, [](uint32_t, uint32_t) {
    return std::array<uint8_t, 3>{90, 90, 90};
  });
  CImageColor color;
  tagColorInfo info;
  EXPECT_EQ(color.AddData(1, tinted.data(), fsFirst), 0) << "no buffer before Create";
  ASSERT_EQ(color.Create(ImageFormat(0), width, height, 1), 1);
  EXPECT_EQ(color.AddData(5, tinted.data(), fsFirst), 0) << "more lines than the image";
  ASSERT_EQ(color.AddData(3, tinted.data(), fsFirst), 1);
  EXPECT_EQ(color.AddData(2, gray.data(), fsMiddle), 0) << "past the last line";
  for (int stage : {3, -1}) EXPECT_EQ(color.AddData(1, gray.data(), FilterStage(stage)), 0) << stage;
  EXPECT_EQ(color.AddData(1, nullptr, fsMiddle), 0);
  EXPECT_EQ(color.AddData(0, nullptr, fsMiddle), 1);
  ASSERT_EQ(color.GetBestColor(&info, nullptr), 1);
  EXPECT_TRUE(Offsets(info, 10, 0, -10)) << "the 3 tinted lines stayed";
  ASSERT_EQ(color.AddData(1, gray.data(), fsLast), 1);
  ASSERT_EQ(color.GetBestColor(&info, nullptr), 1);
  EXPECT_TRUE(Offsets(info, 7, 0, -7)) << "three tinted lines and one gray";
  // fsFirst starts again.
  ASSERT_EQ(color.AddData(4, gray.data(), fsFirst), 1);
  ASSERT_EQ(color.GetBestColor(&info, nullptr), 1);
  EXPECT_TRUE(Offsets(info, 0, 0, 0));

  // Lines without columns hold no bytes, so any number of them fits.
  for (int format : {0, 3}) {
    CImageColor empty;
    ASSERT_EQ(empty.Create(ImageFormat(format), 0, 2, 4), 1);
    EXPECT_EQ(empty.AddData(5, gray.data(), fsFirst), 1) << format;
    EXPECT_EQ(empty.AddData(3, gray.data(), fsMiddle), 1) << format;
    info = {-999, -999, -999};
    ASSERT_EQ(empty.GetBestColor(&info, nullptr), 1);
    EXPECT_TRUE(Offsets(info, 0, 0, 0));
  }
}

TEST(ImageColor, RefusedLayouts) {
  TESTSUPPORT_REQUIRE_HEAP_SEAM();
  const uint32_t width = 4, height = 3;
  std::vector<uint8_t> pixels = MakeImage(3, width, height, 1, [](uint32_t, uint32_t) {
    return std::array<uint8_t, 3>{100, 120, 140};
  });
  uint8_t out[64];
  {
    // A code above 4 leaves the collected lines but no layout to read them.
    CImageColor color;
    ASSERT_EQ(color.Create(ImageFormat(3), width, height, 1), 1);
    ASSERT_EQ(color.AddData(height, pixels.data(), fsFirst), 1);
    for (int code : {5, 6, -1}) {
      EXPECT_EQ(color.Create(ImageFormat(code), width, height, 1), 0) << code;
      tagColorInfo info = {1, 2, 3};
      EXPECT_EQ(color.GetBestColor(&info, nullptr), 0) << code;
      EXPECT_TRUE(Offsets(info, 1, 2, 3));
      EXPECT_EQ(color.Apply(1, pixels.data(), out), c_ulApplyFailed) << code;
      EXPECT_EQ(color.Apply(0, pixels.data(), out), 0ul) << code;
    }
  }
  {
    CImageColor color;
    EXPECT_EQ(color.Apply(2, pixels.data(), out), 0ul) << "no layout, no line bytes";
    ASSERT_EQ(color.Create(ImageFormat(3), width, height, 1), 1);
    EXPECT_EQ(color.Apply(1, nullptr, out), c_ulApplyFailed);
    EXPECT_EQ(color.Apply(1, pixels.data(), nullptr), c_ulApplyFailed);
    EXPECT_EQ(color.Apply(0xFFFFFFFFul, pixels.data(), out), c_ulApplyFailed) << "a byte count past 32 bits";
  }
  // Sizes that cannot be held, alignments that are no power of two, and a
  // failed allocation leave an object without a buffer.
  struct Case {
    const char* name;
    unsigned long width;
    unsigned long height;
    unsigned int alignment;
  };
  const Case cases[] = {
      {"alignment 0", 4, 3, 0},
      {"alignment 3", 4, 3, 3},
      {"a line past 32 bits", 0x60000000ul, 1, 1},
      {"a buffer past 32 bits", 0x10000, 0x10000, 4},
  };
  for (const Case& c : cases) {
    CImageColor color;
    ASSERT_EQ(color.Create(ImageFormat(3), width, height, 1), 1);
    EXPECT_EQ(color.Create(ImageFormat(3), c.width, c.height, c.alignment), 0) << c.name;
    EXPECT_EQ(color.AddData(1, pixels.data(), fsFirst), 0) << c.name;
  }
  CImageColor color;
  {
    testsupport::ScopedHeapFailure failure(0);
    EXPECT_EQ(color.Create(ImageFormat(3), width, height, 1), 0);
  }
  EXPECT_EQ(color.AddData(1, pixels.data(), fsFirst), 0);
  ASSERT_EQ(color.Create(ImageFormat(3), width, height, 1), 1);
  EXPECT_EQ(color.AddData(1, pixels.data(), fsFirst), 1);
}

}  // namespace
