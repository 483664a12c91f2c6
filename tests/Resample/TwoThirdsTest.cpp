// SPDX-License-Identifier: MIT
// Reduction to two thirds: the worked samples under each rounding, the line
// counts and carried lines of a strip sequence, and every output byte against
// the reduction written out in the test for many divisions into strips.
#include <climits>

#include <gtest/gtest.h>

#include <vector>

#include "Resample/ImageResample.h"
#include "tests/Resample/ResampleTestSupport.h"
#include "tests/support/TempFolder.h"

namespace {

using namespace resampletest;

// Checks the reduction that turns three samples into two across and three lines into two down.
// Split and Joint are its two roundings, and ExpectedTwoThirds applies them to a whole image,
// knowing only the strip heights, as the model for the real output. The tests create a resampler
// with method 0, feed it a fsFirst strip and then fsMiddle strips, and compare bytes and line
// counts. Lines left over from one strip are carried to the next, so calls must follow image
// order.
uint32_t Split(uint32_t a, uint32_t b) { return (2 * a) / 3 + b / 3; }
// Divides once, so both remainders count: (2 * 91 + 31) / 3 = 71, while Split loses 2/3 and 1/3
// separately and gives 70. Split is lower by at most one.
uint32_t Joint(uint32_t a, uint32_t b) { return (2 * a + b) / 3; }

// The reduction as the strips group the lines: a fsFirst strip starts afresh;
// a fsMiddle strip first completes the carried group (or is dropped when it
// is too short to); the rounding of each group follows its depth, stage and
// place. Answers the lines written per call.
Picture ExpectedTwoThirds(const Picture& image, const std::vector<uint32_t>& strips,
                          std::vector<uint32_t>* linesPerCall) {
  // Only whole triples give output: 26 pixels make 8 triples, so 16 output pixels, and the last 2
  // are ignored.
  const uint32_t outWidth = 2 * (image.width / 3);
  std::vector<std::vector<uint32_t>> outLines;  // samples of each output line
  // Numbers of the image lines waiting for a full group. At most 2 remain after a strip, so 3 -
  // pending.size() below lies between 1 and 3 and cannot wrap.
  std::vector<uint32_t> pending;
  uint32_t next = 0;
  for (size_t s = 0; s < strips.size(); ++s) {
    const uint32_t h = strips[s];
    if (s == 0) pending.clear();
    // With one line carried, a later strip of 1 line is dropped whole: next moves past it and the
    // carry stays. A short first strip is not dropped but carried, and writes nothing.
    if (s != 0 && h < 3 - pending.size()) {
      linesPerCall->push_back(0);
      next += h;
      continue;
    }
    for (uint32_t i = 0; i < h; ++i) pending.push_back(next + i);
    next += h;
    const size_t groups = pending.size() / 3;
    for (size_t g = 0; g < groups; ++g) {
      const uint32_t rows[3] = {pending[3 * g], pending[3 * g + 1], pending[3 * g + 2]};
      bool splitH = false, splitV = false;
      // At 24 bits both flags stay false, so Joint is used both ways; at 1 bit they are not
      // consulted. At 8 bits the first group of a later strip is joint across even when nothing
      // was carried, and only the first strip is split down.
      if (image.bpp == 8) {
        splitH = s == 0 || g != 0;
        splitV = s == 0;
      }
      const auto horizontal = [&](uint32_t row, uint32_t outer, uint32_t middle, uint32_t c) {
        const uint32_t a = image.At(outer, row, c), b = image.At(middle, row, c);
        return splitH ? Split(a, b) : Joint(a, b);
      };
      for (uint32_t r = 0; r < 2; ++r) {
        std::vector<uint32_t> line;
        for (uint32_t x = 0; x < outWidth; ++x) {
          // Output pixels 0, 1, 2, 3 take outer pixels 0, 2, 3, 5 and middle pixels 1, 1, 4, 4.
          // The outer one weighs two thirds.
          const uint32_t outer = x / 2 * 3 + (x % 2) * 2, middle = x / 2 * 3 + 1;
          for (uint32_t c = 0; c < image.Channels(); ++c) {
            if (image.bpp == 1) {
              line.push_back(image.At(outer, rows[2 * r]));
              continue;
            }
            const uint32_t a = horizontal(rows[2 * r], outer, middle, c),
                           b = horizontal(rows[1], outer, middle, c);
            line.push_back(splitV ? Split(a, b) : Joint(a, b));
          }
        }
        outLines.push_back(line);
      }
    }
    pending.erase(pending.begin(), pending.begin() + static_cast<ptrdiff_t>(3 * groups));
    linesPerCall->push_back(static_cast<uint32_t>(2 * groups));
  }
  // Starts filled with zeros, so the padding bits of 1-bit rows are expected to be 0 and the byte
  // comparison covers them.
  Picture expected(outWidth, static_cast<uint32_t>(outLines.size()), image.bpp);
  for (uint32_t y = 0; y < expected.height; ++y) {
    for (uint32_t x = 0; x < outWidth; ++x) {
      for (uint32_t c = 0; c < image.Channels(); ++c) {
        expected.Set(x, y, c, outLines[y][x * image.Channels() + c]);
      }
    }
  }
  return expected;
}

TEST(TwoThirds, WorkedSamplesUnderEachRounding) {
  // Each line holds the samples 91, 31, 61: split rounding makes them 70, 50
  // (60 + 10, 40 + 10), joint rounding 71, 51. Three equal lines then pass
  // the vertical step: split(70, 70) = 46 + 23 = 69, split(50, 50) = 49;
  // joint keeps 70, 50 and 71, 51.
  struct Case {
    const char* what;
    uint32_t bpp;
    std::vector<uint32_t> strips;  // of 91, 31, 61 lines
    uint32_t line;                 // first output line of the group looked at
    uint32_t expected[2];
  };
  const Case cases[] = {
      {"8-bit fsFirst: split, split", 8, {3}, 0, {69, 49}},
      {"8-bit fsMiddle, group completed from carried lines: joint, joint", 8, {1, 2}, 0, {71, 51}},
      {"8-bit fsMiddle, a later group: split, joint", 8, {3, 6}, 4, {70, 50}},
      {"8-bit fsMiddle strip without carried lines opens with a joint group", 8, {3, 3}, 2, {71, 51}},
      {"24-bit: joint, joint", 24, {3}, 0, {71, 51}},
      {"24-bit fsMiddle: joint, joint", 24, {3, 6}, 4, {71, 51}},
  };
  for (const Case& c : cases) {
    uint32_t total = 0;
    for (uint32_t rows : c.strips) total += rows;
    Picture image(3, total, c.bpp);
    for (uint32_t y = 0; y < total; ++y) {
      for (uint32_t ch = 0; ch < image.Channels(); ++ch) {
        image.Set(0, y, ch, 91);
        image.Set(1, y, ch, 31);
        image.Set(2, y, ch, 61);
      }
    }
    CImageResample resampler;
    tagRESAMPLEINFO info = Request(0, 0, 0, 0, 0);
    ASSERT_EQ(resampler.Create(&info), 1);
    const Streamed out = Stream(resampler, 0, image, c.strips, false, c.what);
    ASSERT_EQ(out.width, 2u) << c.what;
    Picture result(2, static_cast<uint32_t>(out.lines), c.bpp);
    result.bytes = out.bytes;
    for (uint32_t r = 0; r < 2; ++r) {
      for (uint32_t ch = 0; ch < image.Channels(); ++ch) {
        EXPECT_EQ(result.At(0, c.line + r, ch), c.expected[0]) << c.what << ", line " << r;
        EXPECT_EQ(result.At(1, c.line + r, ch), c.expected[1]) << c.what << ", line " << r;
      }
    }
  }
}

TEST(TwoThirds, SevenLinesCarryOneAndFiveMoreMakeFour) {
  const Picture image = RandomPicture(10, 12, 8, 7);
  CImageResample resampler;
  tagRESAMPLEINFO info = Request(0, 0, 0, 0, 0);
  resampler.Create(&info);
  Streamed out;
  EXPECT_EQ(Call(resampler, 0, image, 0, 7, fsFirst, &out, "fsFirst"), 24u);
  EXPECT_EQ(out.linesPerCall.back(), 4u);
  EXPECT_EQ(out.width, 6u);
  EXPECT_EQ(Call(resampler, 0, image, 7, 5, fsMiddle, &out, "fsMiddle"), 24u);
  EXPECT_EQ(out.linesPerCall.back(), 4u);
  std::vector<uint32_t> lines;
  EXPECT_EQ(out.bytes, ExpectedTwoThirds(image, {7, 5}, &lines).bytes);
}

TEST(TwoThirds, OneBitKeepsTheFirstAndThirdOfEveryTriple) {
  // Pixels 1,0,0 | 0,1,1 in lines 0 and 2; line 1 is black and dropped.
  Picture image(6, 3, 1);
  image.Row(0)[0] = 0x8C;
  image.Row(1)[0] = 0xFC;
  image.Row(2)[0] = 0x8C;
  CImageResample resampler;
  tagRESAMPLEINFO info = Request(0, 0, 0, 0, 0);
  resampler.Create(&info);
  std::vector<uint8_t> destination(2, 0xFF);
  IMAGEtagSIZE size = {};
  ASSERT_EQ(resampler.Apply(6, 3, 1, image.bytes.data(), fsFirst, destination.data(), &size), 2u);
  EXPECT_EQ(size.width, 4u);
  EXPECT_EQ(size.height, 2u);
  // 1,0 | 0,1 and the four bits beyond the width cleared.
  EXPECT_EQ(destination, (std::vector<uint8_t>{0x90, 0x90}));
}

TEST(TwoThirds, TooShortMiddleStripIsDroppedAndTheCarryKept) {
  const Picture image = RandomPicture(9, 10, 8, 11);
  CImageResample resampler;
  tagRESAMPLEINFO info = Request(0, 0, 0, 0, 0);
  resampler.Create(&info);
  Streamed out;
  EXPECT_EQ(Call(resampler, 0, image, 0, 4, fsFirst, &out, "fsFirst of 4"), 2u * 6u);
  std::vector<uint8_t> untouched(64, 0x3C);
  EXPECT_EQ(resampler.Apply(9, 1, 8, const_cast<uint8_t*>(image.Row(4)), fsMiddle, untouched.data(), nullptr),
            0u);
  EXPECT_EQ(untouched, std::vector<uint8_t>(64, 0x3C));
  // The group is the carried line 3 with lines 5 and 6; line 4 never counted.
  Picture skipped(9, 9, 8);
  for (uint32_t y = 0, from = 0; y < 9; ++y, ++from) {
    if (from == 4) ++from;
    memcpy(skipped.Row(y), image.Row(from), 9);
  }
  EXPECT_EQ(Call(resampler, 0, skipped, 4, 5, fsMiddle, &out, "fsMiddle of 5"), 4u * 6u);
  std::vector<uint32_t> lines;
  EXPECT_EQ(out.bytes, ExpectedTwoThirds(skipped, {4, 5}, &lines).bytes);
}

// Any division into strips: every byte and every call's line count as the
// grouping promises; in total 2 floor(n / 3) lines of the n lines kept.
TEST(TwoThirds, EveryDivisionIntoStripsMatchesTheReduction) {
  const uint32_t widths[] = {1, 2, 3, 5, 8, 26, 31, 49, 100};
  uint32_t seed = 1;
  for (uint32_t bpp : {1u, 8u, 24u}) {
    for (uint32_t width : widths) {
      const uint32_t height = 3 + width % 17;
      const Picture image = RandomPicture(width, height, bpp, ++seed);
      // One-line strips are the extreme case: the first line is carried, each later one falls
      // short of the 2 lines needed, and the whole run writes nothing.
      std::vector<std::vector<uint32_t>> divisions = {{height},
                                                      std::vector<uint32_t>(height, 1u),
                                                      testsupport::StripHeights(height, 2),
                                                      testsupport::StripHeights(height, 3),
                                                      testsupport::StripHeights(height, 4)};
      for (uint32_t k = 0; k < 6; ++k) divisions.push_back(RandomStrips(height, 7, 1, ++seed));
      for (const auto& strips : divisions) {
        const std::string what = std::to_string(width) + " x " + std::to_string(height) + " at " +
                                 std::to_string(bpp) + " in " + Describe(strips);
        std::vector<uint32_t> expectedLines;
        const Picture expected = ExpectedTwoThirds(image, strips, &expectedLines);
        CImageResample resampler;
        tagRESAMPLEINFO info = Request(0, 0, 0, 0, 0);
        resampler.Create(&info);
        const Streamed out = Stream(resampler, 0, image, strips, true, what);
        // The closing fsLast writes no lines even when some are still carried, but Stream records
        // it as a call, so the model's list needs a matching 0.
        expectedLines.push_back(0);  // fsLast
        EXPECT_EQ(out.linesPerCall, expectedLines) << what;
        EXPECT_EQ(out.bytes, expected.bytes) << what;
        // Counts the lines again without the model. For strips 4, 1, 5 the 1 is dropped, kept ends
        // at 9 and 6 output lines are expected.
        uint32_t kept = 0, carried = 0;
        for (size_t s = 0; s < strips.size(); ++s) {
          if (s == 0 || strips[s] >= 3 - carried) {
            kept += strips[s];
            carried = kept % 3;
          }
        }
        EXPECT_EQ(out.lines, 2u * (kept / 3)) << what;
      }
    }
  }
}

TEST(TwoThirds, UnacceptedInputAnswersAsDocumented) {
  struct Case {
    const char* what;
    unsigned long width, lines;
    unsigned int bpp;
    int stage;
    unsigned long expected;
  };
  const unsigned long kFail = 0xFFFFFFFFul;
  const Case cases[] = {
    {"16 bits", 6, 3, 16, fsFirst, kFail},
    {"32 bits", 6, 3, 32, fsFirst, kFail},
    {"0 bits", 6, 3, 0, fsFirst, kFail},
    {"stage 3", 6, 3, 8, 3, kFail},
    {"stage -1", 6, 3, 8, -1, kFail},
    {"fsLast with lines", 6, 3, 8, fsLast, 0},
    {"no lines", 6, 0, 8, fsFirst, 0},
    {"three colour lines beyond 32 bits", 0x80000000ul, 3, 24, fsFirst, kFail},
#if ULONG_MAX > 0xFFFFFFFFul  // a width that only a 64-bit unsigned long holds
    {"a width beyond 32 bits", 0x100000003ul, 3, 8, fsFirst, kFail},
#endif
    {"output beyond 32 bits", 300, 0x60000000ul, 8, fsFirst, kFail},
  };
  for (const Case& c : cases) {
    for (bool query : {true, false}) {
      CImageResample resampler;
      tagRESAMPLEINFO info = Request(0, 0, 0, 0, 0);
      resampler.Create(&info);
      std::vector<uint8_t> source(64, 9), destination(64, 0x5E);
      IMAGEtagSIZE size = {77, 88};
      EXPECT_EQ(resampler.Apply(c.width, c.lines, c.bpp, source.data(), static_cast<FilterStage>(c.stage),
                                query ? nullptr : destination.data(), &size),
                c.expected)
          << c.what;
      EXPECT_EQ(destination, std::vector<uint8_t>(64, 0x5E)) << c.what;
      EXPECT_EQ(size.width, 77u) << c.what;
    }
  }
}

// A carried line fits only strips of its own width. The 12-pixel strip brings enough lines to
// finish the group, so the width alone causes the 0.
TEST(TwoThirds, MiddleStripOfAnotherWidthYieldsNothing) {
  const Picture image = RandomPicture(9, 4, 8, 3);
  CImageResample resampler;
  tagRESAMPLEINFO info = Request(0, 0, 0, 0, 0);
  resampler.Create(&info);
  std::vector<uint8_t> destination(64, 0x11);
  ASSERT_EQ(resampler.Apply(9, 4, 8, const_cast<uint8_t*>(image.bytes.data()), fsFirst, destination.data(),
                            nullptr),
            12u);
  std::vector<uint8_t> wider(12 * 3, 1), untouched(64, 0x22);
  EXPECT_EQ(resampler.Apply(12, 3, 8, wider.data(), fsMiddle, untouched.data(), nullptr), 0u);
  EXPECT_EQ(untouched, std::vector<uint8_t>(64, 0x22));
  // Without a fsFirst there is no carry to continue.
  CImageResample fresh;
  fresh.Create(&info);
  EXPECT_EQ(fresh.Apply(9, 3, 8, wider.data(), fsMiddle, untouched.data(), nullptr), 0u);
}

TEST(TwoThirds, FailedCarryAllocationWritesNothing) {
  TESTSUPPORT_REQUIRE_HEAP_SEAM();
  const Picture image = RandomPicture(9, 6, 24, 5);
  CImageResample resampler;
  tagRESAMPLEINFO info = Request(0, 0, 0, 0, 0);
  resampler.Create(&info);
  std::vector<uint8_t> destination(256, 0x42);
  {
    testsupport::ScopedHeapFailure failure(0);
    EXPECT_EQ(resampler.Apply(9, 6, 24, const_cast<uint8_t*>(image.bytes.data()), fsFirst, destination.data(),
                              nullptr),
              0xFFFFFFFFul);
  }
  EXPECT_EQ(destination, std::vector<uint8_t>(256, 0x42));
  EXPECT_EQ(resampler.Apply(9, 6, 24, const_cast<uint8_t*>(image.bytes.data()), fsFirst, destination.data(),
                            nullptr),
            4u * 18u);
}

}  // namespace
