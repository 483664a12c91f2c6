// SPDX-License-Identifier: MIT
// Enlargement by 2^k: the worked ramps, the held line between strips and its
// flush at fsLast, every byte against the enlargement of the whole image
// written out in the test for any division into strips, the identity of
// k = 0, the log lines of every call, and the refusals.
#include <climits>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Include/Services/Win/AssertionChecks.h"
#include "Resample/ImageResample.h"
#include "tests/Resample/ResampleTestSupport.h"
#include "tests/support/AssertionReports.h"
#include "tests/support/TempFolder.h"

namespace {

using testsupport::ReportCollector;

using namespace resampletest;
using testsupport::TakeLogLines;

typedef std::vector<uint32_t> Samples;  // one line, channels interleaved

// The step j runs from 0 to f - 1: step 0 gives a exactly and b is not reached. There is a single
// truncating division, so 10 toward 20 at step 1 of 4 is (30 + 20) / 4 = 12. The 64-bit products
// cannot wrap for 32-bit samples and j up to f.
uint32_t Ramp(uint32_t a, uint32_t b, uint32_t f, uint32_t j) {
  return static_cast<uint32_t>((uint64_t{a} * (f - j) + uint64_t{b} * j) / f);
}

// Blends two whole lines at one vertical step. Both must have the same length, as b is indexed by
// the size of a.
Samples RampLines(const Samples& a, const Samples& b, uint32_t f, uint32_t j) {
  Samples out(a.size());
  for (size_t i = 0; i < a.size(); ++i) out[i] = Ramp(a[i], b[i], f, j);
  return out;
}

// Position f x + j ramps from pixel x toward pixel x + 1; the last pixel is
// repeated. At 1 bit every pixel is repeated.
Samples Widen(const Samples& line, uint32_t channels, uint32_t f, bool repeat) {
  const size_t w = line.size() / channels;
  Samples out(line.size() * f);
  for (size_t x = 0; x < w; ++x) {
    for (uint32_t c = 0; c < channels; ++c) {
      const uint32_t a = line[x * channels + c];
      const uint32_t b = x + 1 < w && !repeat ? line[(x + 1) * channels + c] : a;
      for (uint32_t j = 0; j < f; ++j) out[(x * f + j) * channels + c] = Ramp(a, b, f, j);
    }
  }
  return out;
}

// The whole image enlarged, as the three methods describe it.
Picture ExpectedPower(const Picture& image, int method, uint32_t f) {
  const uint32_t channels = image.Channels();
  const bool bits = image.bpp == 1;
  // The picture is unpacked into one number per sample, so the steps below need not know how the
  // bits are packed.
  std::vector<Samples> source(image.height);
  for (uint32_t y = 0; y < image.height; ++y) {
    for (uint32_t x = 0; x < image.width; ++x) {
      for (uint32_t c = 0; c < channels; ++c) source[y].push_back(image.At(x, y, c));
    }
  }
  std::vector<Samples> lines;
  const uint32_t last = image.height - 1;
  for (uint32_t i = 0; i < image.height; ++i) {
    if (method == 3) {
      // Method 3 widens each line by itself and keeps the height, so no neighbouring line is
      // needed.
      lines.push_back(Widen(source[i], channels, f, bits));
      continue;
    }
    const Samples& a = source[i];
    // The last line has nothing below it and is paired with itself, so its f output lines come out
    // alike. This is what the resampler delivers at fsLast.
    const Samples& b = i < last ? source[i + 1] : source[i];
    for (uint32_t j = 0; j < f; ++j) {
      // 1-bit lines between anchors copy the anchor before them.
      const uint32_t step = bits ? 0 : j;
      // Method 4 enlarges downward only, so its lines keep the source width.
      if (method == 4) {
        lines.push_back(RampLines(a, b, f, step));
      } else if (image.bpp == 24) {
        // Colour is widened first and blended down afterwards, while the branch below works the
        // other way round. The order shows because each step truncates: for 0, 2 above 1, 1 with f
        // = 2, the middle sample is 1 when widened first and 0 when blended down first.
        lines.push_back(RampLines(Widen(a, 3, f, false), Widen(b, 3, f, false), f, step));
      } else {
        lines.push_back(Widen(RampLines(a, b, f, step), 1, f, bits));
      }
    }
  }
  // Methods 1 and 3 multiply the width by f; method 4 leaves it as it is.
  const uint32_t outWidth = method == 4 ? image.width : f * image.width;
  Picture expected(outWidth, static_cast<uint32_t>(lines.size()), image.bpp);
  for (uint32_t y = 0; y < expected.height; ++y) {
    for (uint32_t x = 0; x < outWidth; ++x) {
      for (uint32_t c = 0; c < channels; ++c) expected.Set(x, y, c, lines[y][x * channels + c]);
    }
  }
  return expected;
}

// Builds a picture from packed rows. Each row must supply at least RowBytes() bytes, since that
// many are copied whatever its length: one byte for three 1-bit pixels, six for two colour pixels.
Picture FromRows(uint32_t width, uint32_t bpp, const std::vector<std::vector<uint8_t>>& rows) {
  Picture picture(width, static_cast<uint32_t>(rows.size()), bpp);
  for (uint32_t y = 0; y < picture.height; ++y) memcpy(picture.Row(y), rows[y].data(), picture.RowBytes());
  return picture;
}

TEST(PowerOfTwo, WorkedRamps) {
  struct Case {
    const char* what;
    int32_t method;
    uint32_t k;
    Picture image;
    std::vector<uint32_t> strips;
    std::vector<uint8_t> expected;
  };
  const std::vector<Case> cases = {
      {"f = 2, 10 20 30 across", 3, 1, FromRows(3, 8, {{10, 20, 30}}), {1}, {10, 15, 20, 25, 30, 30}},
      {"f = 4, 0 255 across", 3, 2, FromRows(2, 8, {{0, 255}}), {1}, {0, 63, 127, 191, 255, 255, 255, 255}},
      {"f = 4, 0 255 down", 4, 2, FromRows(1, 8, {{0}, {255}}), {2}, {0, 63, 127, 191, 255, 255, 255, 255}},
      {"f = 2, 10 20 30 down", 4, 1, FromRows(1, 8, {{10}, {20}, {30}}), {2, 1}, {10, 15, 20, 25, 30, 30}},
      {"f = 2 both ways, two equal lines",
       1,
       1,
       FromRows(3, 8, {{10, 20, 30}, {10, 20, 30}}),
       {2},
       {10, 15, 20, 25, 30, 30, 10, 15, 20, 25, 30, 30, 10, 15, 20, 25, 30, 30, 10, 15, 20, 25, 30, 30}},
      {"f = 2, colour channels alike",
       3,
       1,
       FromRows(2, 24, {{0, 100, 255, 255, 0, 101}}),
       {1},
       {0, 100, 255, 127, 50, 178, 255, 0, 101, 255, 0, 101}},
  };
  for (const Case& c : cases) {
    CImageResample resampler;
    tagRESAMPLEINFO info = PowerRequest(c.method, c.k);
    ASSERT_EQ(resampler.Create(&info), 1);
    // The flag asks for a closing fsLast without lines. Methods 1 and 4 need it for their final f
    // lines, while method 3 refuses a call without lines.
    const Streamed out = Stream(resampler, c.method, c.image, c.strips, c.method != 3, c.what);
    EXPECT_EQ(out.bytes, c.expected) << c.what;
  }
}

TEST(PowerOfTwo, VerticalHoldsTheLastLineOfEachStrip) {
  // Five lines as strips of 3 and 2, then fsLast: 4 + 4 + 2 lines.
  const Picture image = FromRows(2, 8, {{0, 200}, {40, 100}, {80, 0}, {120, 50}, {160, 255}});
  CImageResample resampler;
  tagRESAMPLEINFO info = PowerRequest(4, 1);
  resampler.Create(&info);
  const Streamed out = Stream(resampler, 4, image, {3, 2}, true, "3 + 2");
  // A strip yields f lines for each neighbouring pair. Three lines hold two pairs, so 4 lines; the
  // held line plus two more again make two pairs; the flush repeats the last line twice.
  EXPECT_EQ(out.linesPerCall, (std::vector<uint32_t>{4, 4, 2}));
  // The first strip ends with the ramp toward line 2, which opens the second.
  ASSERT_EQ(out.bytes.size(), 20u);
  EXPECT_EQ(out.bytes[6], 60);
  EXPECT_EQ(out.bytes[7], 50);
  EXPECT_EQ(out.bytes[8], 80);
  EXPECT_EQ(out.bytes[9], 0);
  EXPECT_EQ(out.bytes, ExpectedPower(image, 4, 2).bytes);
}

TEST(PowerOfTwo, OneBitCheckerboardBecomesBlocks) {
  const Picture image = FromRows(2, 1, {{0x80}, {0x40}});
  CImageResample resampler;
  tagRESAMPLEINFO info = PowerRequest(1, 1);
  resampler.Create(&info);
  const Streamed out = Stream(resampler, 1, image, {2}, true, "checkerboard");
  EXPECT_EQ(out.linesPerCall, (std::vector<uint32_t>{2, 2}));
  EXPECT_EQ(out.width, 4u);
  // Pixels 1,0 become 1,1,0,0, which is 0xC0 in the upper bits, and 0,1 becomes 0,0,1,1, which is
  // 0x30.
  EXPECT_EQ(out.bytes, (std::vector<uint8_t>{0xC0, 0xC0, 0x30, 0x30}));
}

// Any division into strips, every depth and several factors: every byte as
// the whole image enlarged, 2^k H lines in all for the vertical paths and H
// for the horizontal one.
TEST(PowerOfTwo, EveryDivisionIntoStripsMatchesTheWholeImage) {
  const uint32_t widths[] = {1, 2, 7, 9, 300, 1030};
  uint32_t seed = 300;
  for (int32_t method : {1, 3, 4}) {
    for (uint32_t bpp : {1u, 8u, 24u}) {
      for (uint32_t k : {0u, 1u, 2u, 3u, 4u, 5u}) {
        for (uint32_t width : widths) {
          const uint32_t f = 1u << k;
          // Skips combinations whose output line would exceed 8192 samples, which keeps the run
          // short. Width 1030 at 8 bits stops after 2^2, as 1030 x 8 = 8240; at 24 bits 300 pixels
          // still run at 2^3 with 7200.
          if (static_cast<uint64_t>(width) * f * (bpp == 24 ? 3 : 1) > 8192) continue;
          // Heights run from 2 to 7. Two is the minimum because a vertical method gives nothing
          // for a first strip of one line and does not hold it either.
          const uint32_t height = 2 + (width + k) % 6;
          const Picture image = RandomPicture(width, height, bpp, ++seed);
          const Picture expected = ExpectedPower(image, method, f);
          std::vector<std::vector<uint32_t>> divisions = {{height}, testsupport::StripHeights(height, 2)};
          divisions.push_back(RandomStrips(height, 4, method == 3 ? 1 : 2, ++seed));
          // Strips of one line from the start suit method 3 alone. With methods 1 and 4 the first
          // would answer 0 and the next would be refused for want of a held line.
          if (method == 3) divisions.push_back(std::vector<uint32_t>(height, 1u));
          for (const auto& strips : divisions) {
            const std::string what = "method " + std::to_string(method) + ", 2^" + std::to_string(k) + ", " +
                                     std::to_string(width) + " x " + std::to_string(height) + " at " +
                                     std::to_string(bpp) + " in " + Describe(strips);
            CImageResample resampler;
            tagRESAMPLEINFO info = PowerRequest(method, k);
            resampler.Create(&info);
            const Streamed out = Stream(resampler, method, image, strips, method != 3, what);
            // The total does not depend on the cuts: what a strip holds back is made up by the
            // next one or by the flush.
            EXPECT_EQ(out.lines, method == 3 ? height : f * height) << what;
            EXPECT_EQ(out.bytes, expected.bytes) << what;
          }
        }
      }
    }
  }
}

TEST(PowerOfTwo, FactorOneGivesTheSourceBack) {
  uint32_t seed = 900;
  for (int32_t method : {1, 3, 4}) {
    for (uint32_t bpp : {1u, 8u, 24u}) {
      for (uint32_t width : {1u, 5u, 13u, 40u}) {
        Picture image = RandomPicture(width, 7, bpp, ++seed);
        // The comparison below covers whole bytes, including the bits beyond the width. A 1-bit
        // line of 13 pixels leaves three of them, and random values there would not come back.
        ClearPadding(&image);
        // After a first strip of at least two lines, single-line strips are fine, because the held
        // line completes the pair. The strips 2, 1, 1, 3 give 1, 1, 1 and 3 lines, and the flush
        // adds the seventh.
        for (const auto& strips :
             {std::vector<uint32_t>{7}, std::vector<uint32_t>{2, 1, 1, 3}, std::vector<uint32_t>{3, 4}}) {
          const std::string what = "method " + std::to_string(method) + ", " + std::to_string(width) +
                                   " at " + std::to_string(bpp) + " in " + Describe(strips);
          CImageResample resampler;
          tagRESAMPLEINFO info = PowerRequest(method, 0);
          resampler.Create(&info);
          const Streamed out = Stream(resampler, method, image, strips, method != 3, what);
          EXPECT_EQ(out.bytes, image.bytes) << what;
        }
      }
    }
  }
}

TEST(PowerOfTwo, HorizontalTreatsEveryStageAlike) {
  const Picture image = RandomPicture(11, 3, 24, 5);
  const Picture expected = ExpectedPower(image, 3, 4);
  for (int stage : {fsFirst, fsMiddle, fsLast}) {
    CImageResample resampler;
    tagRESAMPLEINFO info = PowerRequest(3, 2);
    resampler.Create(&info);
    Streamed out;
    // Method 3 carries nothing from one call to the next, so fsMiddle works without an fsFirst and
    // fsLast enlarges its lines like any strip: 3 lines of 11 x 4 pixels with 3 bytes each.
    EXPECT_EQ(Call(resampler, 3, image, 0, 3, static_cast<FilterStage>(stage), &out, "stage"), 3u * 44u * 3u);
    EXPECT_EQ(out.bytes, expected.bytes) << stage;
  }
}

// The answers of the early returns; each call still logs its five lines
// first (checked by Call), and no result line.
TEST(PowerOfTwo, EarlyAnswers) {
  struct Case {
    const char* what;
    int32_t method;
    uint32_t k;
    unsigned long width, lines;
    unsigned int bpp;
    int stage;
    unsigned long expected;
  };
  const unsigned long kFail = 0xFFFFFFFFul;
  const Case cases[] = {
    {"16 bits", 1, 1, 4, 3, 16, fsFirst, kFail},
    {"32 bits, vertical", 4, 1, 4, 3, 32, fsMiddle, kFail},
    {"stage 3", 3, 1, 4, 3, 8, 3, kFail},
    {"stage -2", 4, 1, 4, 3, 24, -2, kFail},
    {"horizontal without lines", 3, 1, 4, 0, 8, fsFirst, kFail},
    {"horizontal without lines at fsLast", 3, 1, 4, 0, 24, fsLast, kFail},
    {"vertical fsFirst of one line", 4, 1, 4, 1, 8, fsFirst, 0},
    {"both ways fsFirst of one line", 1, 2, 4, 1, 1, fsFirst, 0},
    {"vertical fsMiddle without lines", 4, 1, 4, 0, 24, fsMiddle, 0},
    {"colour fsLast with lines", 1, 1, 4, 2, 24, fsLast, 0},
    {"gray fsLast with lines", 4, 1, 4, 1, 8, fsLast, 0},
    {"a width of 0, both ways", 1, 1, 0, 3, 8, fsFirst, kFail},
    {"a width of 0, vertical", 4, 1, 0, 3, 1, fsFirst, kFail},
    {"a width of 0, horizontal", 3, 1, 0, 3, 24, fsFirst, kFail},
    {"2^32", 3, 32, 4, 3, 8, fsFirst, kFail},
    {"2^40", 4, 40, 4, 3, 8, fsFirst, kFail},
    {"2^31 x 2 pixels", 3, 31, 2, 1, 1, fsFirst, kFail},
    {"2^20 lines of 5000 bytes", 4, 20, 5000, 2, 8, fsFirst, kFail},
#if ULONG_MAX > 0xFFFFFFFFul  // counts that only a 64-bit unsigned long holds
    {"a width beyond 32 bits", 4, 0, 0x100000001ul, 2, 8, fsFirst, kFail},
    {"2^63 + 1 lines by 2, vertical", 4, 1, 1, 0x8000000000000001ul, 8, fsFirst, kFail},
    {"2^33 + 1 lines by 2^31, both ways", 1, 31, 1, 0x200000001ul, 8, fsFirst, kFail},
#endif
  };
  for (const Case& c : cases) {
    for (bool query : {true, false}) {
      CImageResample resampler;
      tagRESAMPLEINFO info = PowerRequest(c.method, c.k);
      resampler.Create(&info);
      std::vector<uint8_t> source(64, 0x44), destination(64, 0x55);
      IMAGEtagSIZE size = {12, 34};
      EXPECT_EQ(resampler.Apply(c.width, c.lines, c.bpp, source.data(), static_cast<FilterStage>(c.stage),
                                query ? nullptr : destination.data(), &size),
                c.expected)
          << c.what;
      EXPECT_EQ(TakeLogLines(), HeaderLines(LoggedMember(c.method), c.width, c.lines, c.bpp, c.stage))
          << c.what;
      EXPECT_EQ(destination, std::vector<uint8_t>(64, 0x55)) << c.what;
      EXPECT_EQ(size.width, 12u) << c.what;
    }
  }
}

TEST(PowerOfTwo, OneBitHorizontalRefusesAWidthOfZeroThroughItsLastPixelCheck) {
  for (bool query : {true, false}) {
    // A new collector in each pass makes the report counts below start from 0.
    ReportCollector collector;
    CImageResample resampler;
    tagRESAMPLEINFO info = PowerRequest(3, 1);
    resampler.Create(&info);
    unsigned char source[4] = {}, destination[4] = {9, 9, 9, 9};
    EXPECT_EQ(resampler.Apply(0, 2, 1, source, fsFirst, query ? nullptr : destination, nullptr),
              0xFFFFFFFFul);
    EXPECT_EQ(TakeLogLines(), HeaderLines("ApplyExponentH", 0, 2, 1, fsFirst));
    ASSERT_EQ(collector.reports.size(), 1u);
    // Searching backwards from position 0 can match only at the very start, so this tests for a
    // prefix and leaves the rest of the report open.
    EXPECT_EQ(collector.reports[0].rfind(
                  "Expression  ( x == sourceWidth-1 )  failed!\nContext: prerequisite \n", 0),
              0u)
        << collector.reports[0];
    // With pixels the check passes and reports nothing.
    unsigned char line[1] = {0x80};
    // One pixel doubled takes two bits, so the answer is one line of one byte.
    EXPECT_EQ(resampler.Apply(1, 1, 1, line, fsFirst, query ? nullptr : destination, nullptr), 1u);
    // Discards the log lines of the successful call, which would otherwise be mixed into the next
    // pass's comparison.
    TakeLogLines();
    EXPECT_EQ(collector.reports.size(), 1u);
  }
}

TEST(PowerOfTwo, HeldLineMustBeThereAndOfTheImagesWidth) {
  const Picture image = RandomPicture(6, 4, 8, 17);
  const Picture wider = RandomPicture(7, 4, 8, 18);
  for (int32_t method : {1, 4}) {
    const std::string what = "method " + std::to_string(method);
    {
      // This object has seen no fsFirst, so there is no line to continue from or to flush.
      CImageResample resampler;
      tagRESAMPLEINFO info = PowerRequest(method, 1);
      resampler.Create(&info);
      EXPECT_EQ(Call(resampler, method, image, 0, 2, fsMiddle, nullptr, what + ", fsMiddle first"),
                0xFFFFFFFFul);
      EXPECT_EQ(Call(resampler, method, image, 0, 0, fsLast, nullptr, what + ", fsLast first"), 0xFFFFFFFFul);
    }
    CImageResample resampler;
    tagRESAMPLEINFO info = PowerRequest(method, 1);
    resampler.Create(&info);
    EXPECT_NE(Call(resampler, method, image, 0, 2, fsFirst, nullptr, what), 0xFFFFFFFFul);
    // A line of 6 pixels cannot be blended with one of 7, so the strip is refused. The held line
    // must survive both refusals, because the flush further down still succeeds.
    EXPECT_EQ(Call(resampler, method, wider, 2, 2, fsMiddle, nullptr, what + ", wider"), 0xFFFFFFFFul);
    EXPECT_EQ(Call(resampler, method, wider, 4, 0, fsLast, nullptr, what + ", wider fsLast"), 0xFFFFFFFFul);
    // Lines at 8-bit fsLast answer 0 and keep the held line for the flush.
    EXPECT_EQ(Call(resampler, method, image, 2, 1, fsLast, nullptr, what + ", fsLast with a line"), 0u);
    EXPECT_NE(Call(resampler, method, image, 4, 0, fsLast, nullptr, what + ", fsLast"), 0xFFFFFFFFul);
    // The flush released it.
    EXPECT_EQ(Call(resampler, method, image, 4, 0, fsLast, nullptr, what + ", second fsLast"), 0xFFFFFFFFul);
  }
}

// Line counts whose enlargement needs more than 32 bits are refused, however
// the product of factor and count would wrap, and the held line stays for the
// rest of the image.
TEST(PowerOfTwo, MiddleStripsOfTooManyLinesAreRefused) {
  struct Case {
    const char* what;
    int32_t method;
    uint32_t k;
    unsigned long lines;
    unsigned int bpp;
  };
#if ULONG_MAX == 0xFFFFFFFFul
  GTEST_SKIP() << "unsigned long is 32 bits here: no count of lines reaches 2^62";
#else
  const Case cases[] = {
      {"2^63 lines by 2, vertical", 4, 1, 0x8000000000000000ul, 8},
      {"2^62 lines by 4, both ways", 1, 2, 0x4000000000000000ul, 24},
      {"2^63 lines by 2, both ways at 1 bit", 1, 1, 0x8000000000000000ul, 1},
  };
  for (const Case& c : cases) {
    const Picture image = RandomPicture(3, 2, c.bpp, 31);
    CImageResample resampler;
    tagRESAMPLEINFO info = PowerRequest(c.method, c.k);
    resampler.Create(&info);
    Streamed out;
    ASSERT_NE(Call(resampler, c.method, image, 0, 2, fsFirst, &out, c.what), 0xFFFFFFFFul) << c.what;
    std::vector<uint8_t> source(64, 0x44), destination(64, 0x55);
    for (bool query : {true, false}) {
      IMAGEtagSIZE size = {12, 34};
      EXPECT_EQ(resampler.Apply(3, c.lines, c.bpp, source.data(), fsMiddle,
                                query ? nullptr : destination.data(), &size),
                0xFFFFFFFFul)
          << c.what;
      EXPECT_EQ(TakeLogLines(), HeaderLines(LoggedMember(c.method), 3, c.lines, c.bpp, fsMiddle)) << c.what;
      EXPECT_EQ(size.width, 12u) << c.what;
    }
    EXPECT_EQ(destination, std::vector<uint8_t>(64, 0x55)) << c.what;
    Call(resampler, c.method, image, 2, 0, fsLast, &out, c.what);
    EXPECT_EQ(out.bytes, ExpectedPower(image, c.method, 1u << c.k).bytes) << c.what;
  }
#endif
}

TEST(PowerOfTwo, OneBitFlushKeepsTheHeldLine) {
  const Picture image = FromRows(3, 1, {{0x20}, {0xA0}});  // 0,0,1 and 1,0,1
  CImageResample resampler;
  tagRESAMPLEINFO info = PowerRequest(4, 2);
  resampler.Create(&info);
  Streamed out;
  Call(resampler, 4, image, 0, 2, fsFirst, &out, "fsFirst");
  // The strip's lines are ignored at fsLast; four copies of line 1 each time.
  EXPECT_EQ(Call(resampler, 4, image, 0, 2, fsLast, &out, "fsLast with lines"), 4u);
  // At 1 bit the flush can be repeated, unlike the 8-bit one, which releases its line and refuses
  // a second fsLast.
  EXPECT_EQ(Call(resampler, 4, image, 2, 0, fsLast, &out, "fsLast again"), 4u);
  EXPECT_EQ(out.bytes,
            (std::vector<uint8_t>{0x20, 0x20, 0x20, 0x20, 0xA0, 0xA0, 0xA0, 0xA0, 0xA0, 0xA0, 0xA0, 0xA0}));
  // A new image of one line holds nothing, not the previous image's line.
  EXPECT_EQ(Call(resampler, 4, image, 0, 1, fsFirst, nullptr, "fsFirst of one line"), 0u);
  // The refusal shows that the one-line fsFirst dropped the old line without holding its own.
  EXPECT_EQ(Call(resampler, 4, image, 1, 1, fsMiddle, nullptr, "fsMiddle after it"), 0xFFFFFFFFul);
}

TEST(PowerOfTwo, FailedHeldLineAllocationWritesNothing) {
  TESTSUPPORT_REQUIRE_HEAP_SEAM();
  const Picture image = RandomPicture(5, 3, 24, 23);
  for (int32_t method : {1, 4}) {
    CImageResample resampler;
    tagRESAMPLEINFO info = PowerRequest(method, 1);
    resampler.Create(&info);
    std::vector<uint8_t> destination(512, 0x71);
    {
      testsupport::ScopedHeapFailure failure(0);
      EXPECT_EQ(resampler.Apply(5, 3, 24, const_cast<uint8_t*>(image.bytes.data()), fsFirst,
                                destination.data(), nullptr),
                0xFFFFFFFFul);
    }
    EXPECT_EQ(TakeLogLines(), HeaderLines(LoggedMember(method), 5, 3, 24, fsFirst));
    EXPECT_EQ(destination, std::vector<uint8_t>(512, 0x71));
  }
}

}  // namespace
