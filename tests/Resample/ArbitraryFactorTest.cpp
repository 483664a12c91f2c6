// SPDX-License-Identifier: MIT
// Resampling by an arbitrary factor: the worked line counts, the total that
// follows the requested height whatever the strips, every output byte against
// the bilinear and nearest-neighbour formulas evaluated in the test, and the
// refusal of widths the column table was not made for.
#include <cmath>

#include <gtest/gtest.h>

#include <vector>

#include "Resample/ImageResample.h"
#include "tests/Resample/ResampleTestSupport.h"
#include "tests/support/TempFolder.h"

namespace {

using namespace resampletest;

// The formulas for a whole image cut into `strips`, evaluated directly. Lines
// of 1-bit output start as the guard bytes the driver fills destinations with.
Picture ExpectedArbitrary(const Picture& image, const std::vector<uint32_t>& strips, uint32_t outWidth,
                          uint32_t srcHeight, uint32_t outHeight, std::vector<uint32_t>* linesPerCall) {
  // Both scales are output over input. The vertical one divides by the requested source height,
  // not by image.height, because a test may stream just part of an image: WorkedLineCounts passes
  // 20 lines of a 100-line request.
  const double scaleX = static_cast<double>(outWidth) / image.width;
  const double scaleY = static_cast<double>(outHeight) / srcHeight;
  double linesIn = 0, linesOut = 0;
  uint32_t first = 0;
  std::vector<std::vector<uint32_t>> lines;
  for (size_t s = 0; s < strips.size(); ++s) {
    const uint32_t h = strips[s];
    uint32_t count;
    double vertical;
    if (s == 0) {
      linesIn = h;
      // The first strip is rounded down by itself and its lines are spaced by the exact scale. For
      // 7 of 30 lines going to 71, 7 x 71 / 30 = 16.57 gives 16 lines.
      count = static_cast<uint32_t>(std::trunc(h * scaleY));
      vertical = scaleY;
      linesOut = count;
    } else {
      linesIn += h;
      // Later strips take what the running total still owes, so a fraction dropped by one strip
      // reaches the next. With 16 lines read and 16 written, 16 x 71 / 30 - 16 = 21.87 gives 21.
      count = static_cast<uint32_t>(std::trunc(linesIn * scaleY - linesOut));
      // From the second strip on, the spacing is this strip's own ratio, 21 / 9 in that example,
      // which spreads its lines over exactly its h source lines. A count of 0 gives a ratio of 0,
      // but then the loop below does not run and nothing is divided by it.
      vertical = static_cast<double>(count) / h;
      linesOut += count;
    }
    linesPerCall->push_back(count);
    for (uint32_t y = 0; y < count; ++y) {
      const double fy = y / vertical;
      const uint32_t y0 = static_cast<uint32_t>(fy);
      // The lower neighbour is clamped to the strip, not to the image, since a call sees no lines
      // beyond its own strip. The result therefore depends on where the image was cut.
      const uint32_t y1 = y0 + 1 < h ? y0 + 1 : y0;
      const double ay = fy - y0;
      std::vector<uint32_t> line;
      for (uint32_t x = 0; x < outWidth; ++x) {
        const double fx = x / scaleX;
        const uint32_t x0 = static_cast<uint32_t>(fx);
        const uint32_t x1 = x0 + 1 < image.width ? x0 + 1 : x0;
        const double ax = fx - x0;
        if (image.bpp == 1) {
          // Nearest neighbour: a fraction of exactly 0.5 still takes the left or upper pixel. When
          // the width doubles, output pixel 1 lies at 0.5 and copies source pixel 0.
          line.push_back(image.At(ax <= 0.5 ? x0 : x1, first + (ay <= 0.5 ? y0 : y1)));
          continue;
        }
        for (uint32_t c = 0; c < image.Channels(); ++c) {
          // The blend across is truncated for each of the two lines before the blend down is
          // truncated again. For 0, 1 above 1, 2 at the exact middle this gives 0 and 1, then 0,
          // where one truncation at the end would give 1.
          const int top =
              static_cast<int>(image.At(x0, first + y0, c) * (1 - ax) + image.At(x1, first + y0, c) * ax);
          const int bottom =
              static_cast<int>(image.At(x0, first + y1, c) * (1 - ax) + image.At(x1, first + y1, c) * ax);
          line.push_back(static_cast<uint32_t>(static_cast<int>(top * (1 - ay) + bottom * ay)));
        }
      }
      lines.push_back(line);
    }
    // The offset moves on even when the strip gave no output, because the next strip's y0 and y1
    // count from its own first line.
    first += h;
  }
  Picture expected(outWidth, static_cast<uint32_t>(lines.size()), image.bpp, image.bpp == 1 ? kGuard : 0);
  for (uint32_t y = 0; y < expected.height; ++y) {
    for (uint32_t x = 0; x < outWidth; ++x) {
      for (uint32_t c = 0; c < image.Channels(); ++c) {
        expected.Set(x, y, c, lines[y][x * image.Channels() + c]);
      }
    }
  }
  return expected;
}

unsigned long Apply(CImageResample& resampler, const Picture& image, uint32_t lines, FilterStage stage,
                    IMAGEtagSIZE* size) {
  // The copy gives Apply a writable pointer, which the const picture cannot. It starts at the top
  // of the image whichever strip is meant; that is enough here, as the null destination below
  // makes the call a size query.
  std::vector<uint8_t> source(image.bytes.begin(),
                              image.bytes.begin() + static_cast<ptrdiff_t>(lines) * image.RowBytes());
  return resampler.Apply(image.width, lines, image.bpp, source.data(), stage, nullptr, size);
}

TEST(ArbitraryFactor, WorkedLineCounts) {
  // 100 x 100 to 50 x 150: a strip of 10 lines gives 15 lines of 50 pixels,
  // and a second strip of 10 lines trunc(20 x 1.5 - 15) = 15 more.
  const Picture image = RandomPicture(100, 20, 8, 3);
  CImageResample resampler;
  tagRESAMPLEINFO info = Request(2, 100, 100, 50, 150);
  ASSERT_EQ(resampler.Create(&info), 1);
  Streamed out;
  EXPECT_EQ(Call(resampler, 2, image, 0, 10, fsFirst, &out, "first"), 15u * 50u);
  EXPECT_EQ(out.linesPerCall.back(), 15u);
  EXPECT_EQ(out.width, 50u);
  EXPECT_EQ(Call(resampler, 2, image, 10, 10, fsMiddle, &out, "second"), 15u * 50u);
  EXPECT_EQ(out.linesPerCall.back(), 15u);
  std::vector<uint32_t> lines;
  EXPECT_EQ(out.bytes, ExpectedArbitrary(image, {10, 10}, 50, 100, 150, &lines).bytes);
}

TEST(ArbitraryFactor, SizeQueriesInTheMiddleChangeNothing) {
  const Picture image = RandomPicture(40, 30, 24, 9);
  CImageResample resampler;
  tagRESAMPLEINFO info = Request(2, 40, 30, 33, 71);
  resampler.Create(&info);
  Streamed out;
  Call(resampler, 2, image, 0, 7, fsFirst, &out, "first");
  IMAGEtagSIZE size = {};
  for (int repeat = 0; repeat < 3; ++repeat) {
    // Had a query moved the running totals, the second one would see 25 lines read and 37 written
    // and answer trunc(25 x 71 / 30 - 37) = 22 instead of 21.
    const unsigned long bytes = Apply(resampler, image, 9, fsMiddle, &size);
    EXPECT_EQ(size.height, 21u);  // trunc(16 x 71 / 30 - 16)
    EXPECT_EQ(bytes, 33u * 3u * size.height);
  }
  Call(resampler, 2, image, 7, 9, fsMiddle, &out, "second");
  // The real call must produce the height the queries announced, since a caller sizes its buffer
  // from that answer.
  EXPECT_EQ(out.linesPerCall.back(), size.height);
  Call(resampler, 2, image, 16, 14, fsMiddle, &out, "third");
  std::vector<uint32_t> lines;
  EXPECT_EQ(out.bytes, ExpectedArbitrary(image, {7, 9, 14}, 33, 30, 71, &lines).bytes);
  EXPECT_EQ(out.lines, 71u);
}

// Every byte against the formulas, for enlargements and reductions in either
// direction and any division into strips. The lines add up to
// trunc(H x (dwDstHeight / H)) in double precision whatever the strips: the
// requested height, or one line less where the product rounds below it
// (7 lines to 61 give 60).
TEST(ArbitraryFactor, EveryDivisionIntoStripsMatchesTheFormulas) {
  struct Case {
    uint32_t srcWidth, srcHeight, dstWidth, dstHeight;
  };
  // Besides plain enlargements and reductions, the cases include an unchanged size, a single
  // output column, a single source column and ratios just beside 1.
  const Case cases[] = {{100, 100, 50, 150}, {17, 23, 40, 9}, {64, 33, 21, 100},
                        {5, 40, 5, 40},      {31, 12, 1, 30}, {1, 9, 7, 4},
                        {250, 20, 249, 21},  {9, 8, 101, 77}, {6, 7, 3, 61}};
  uint32_t seed = 40;
  for (uint32_t bpp : {1u, 8u, 24u}) {
    for (const Case& c : cases) {
      const Picture image = RandomPicture(c.srcWidth, c.srcHeight, bpp, ++seed);
      // The whole image at once and one line per strip are the two extremes. With 23 lines going
      // to 9, a first strip of one line gives no output at all.
      std::vector<std::vector<uint32_t>> divisions = {
          {c.srcHeight}, std::vector<uint32_t>(c.srcHeight, 1u), testsupport::StripHeights(c.srcHeight, 4)};
      for (uint32_t k = 0; k < 4; ++k) divisions.push_back(RandomStrips(c.srcHeight, 9, 1, ++seed));
      for (const auto& strips : divisions) {
        const std::string what = std::to_string(c.srcWidth) + " x " + std::to_string(c.srcHeight) + " to " +
                                 std::to_string(c.dstWidth) + " x " + std::to_string(c.dstHeight) + " at " +
                                 std::to_string(bpp) + " in " + Describe(strips);
        // A new object for each division keeps the totals of one run out of the next.
        CImageResample resampler;
        tagRESAMPLEINFO info = Request(2, c.srcWidth, c.srcHeight, c.dstWidth, c.dstHeight);
        resampler.Create(&info);
        const Streamed out = Stream(resampler, 2, image, strips, true, what);
        std::vector<uint32_t> expectedLines;
        const Picture expected =
            ExpectedArbitrary(image, strips, c.dstWidth, c.srcHeight, c.dstHeight, &expectedLines);
        // The closing call adds an entry of 0 lines to the record, while the helper lists the
        // strips alone.
        expectedLines.push_back(0);  // fsLast
        EXPECT_EQ(out.linesPerCall, expectedLines) << what;
        EXPECT_EQ(out.bytes, expected.bytes) << what;
        const double scaleY = static_cast<double>(c.dstHeight) / c.srcHeight;
        // The quotient is formed first and then multiplied, as in the helper. Multiplying first
        // would give exactly 61 for 7 lines to 61 and miss the rounding that leaves 60.
        EXPECT_EQ(out.lines, static_cast<uint32_t>(c.srcHeight * scaleY)) << what;
        EXPECT_EQ(out.lines, c.srcHeight == 7 ? 60u : c.dstHeight) << what;
      }
    }
  }
}

TEST(ArbitraryFactor, OneBitLeavesTheBitsBeyondTheWidthAlone) {
  Picture image(4, 2, 1);
  image.Row(0)[0] = 0xA0;  // 1,0,1,0
  image.Row(1)[0] = 0x50;  // 0,1,0,1
  CImageResample resampler;
  tagRESAMPLEINFO info = Request(2, 4, 2, 4, 2);
  resampler.Create(&info);
  std::vector<uint8_t> destination = {0x0F, 0x05};
  // At scale 1 the pixels are copied, so only the low four bits tell the cases apart: 0x0F becomes
  // 0xAF because the A comes from the source and the F was there before. Storing whole bytes would
  // give 0xA0 and 0x50.
  ASSERT_EQ(resampler.Apply(4, 2, 1, image.bytes.data(), fsFirst, destination.data(), nullptr), 2u);
  EXPECT_EQ(destination, (std::vector<uint8_t>{0xAF, 0x55}));
}

TEST(ArbitraryFactor, WidthsTheTableWasNotMadeForAreRefused) {
  struct Case {
    const char* what;
    tagRESAMPLEINFO info;
    unsigned long width;
    unsigned int bpp;
  };
  // The first three pair a table for 100 columns with another width. In double arithmetic 10 / 0
  // is infinity and 0 / 0 is not a number, so neither can serve as a line count. The last would
  // need 100000 x 3 x 1000000 bytes.
  const Case cases[] = {
      {"narrower than dwSrcWidth", Request(2, 100, 10, 50, 10), 60, 8},
      {"wider than dwSrcWidth", Request(2, 100, 10, 50, 10), 120, 24},
      {"1-bit, narrower", Request(2, 100, 10, 50, 10), 8, 1},
      {"a source of 0 columns for 50", Request(2, 0, 10, 50, 10), 0, 8},
      {"a source height of 0", Request(2, 10, 0, 50, 10), 10, 8},
      {"0 by 0 lines", Request(2, 10, 0, 50, 0), 10, 8},
      {"more lines than 32 bits count", Request(2, 10, 1, 10, 0xFFFFFFFFu), 10, 8},
      {"output bytes beyond 32 bits", Request(2, 10, 10, 100000, 1000000), 10, 24},
  };
  for (const Case& c : cases) {
    for (bool query : {true, false}) {
      CImageResample resampler;
      tagRESAMPLEINFO info = c.info;
      // Create accepts these requests; the refusal comes from Apply, where the actual width, line
      // count and depth are known.
      EXPECT_EQ(resampler.Create(&info), 1) << c.what;
      std::vector<uint8_t> source(4096, 7), destination(256, 0x6B);
      EXPECT_EQ(resampler.Apply(c.width, 10, c.bpp, source.data(), fsFirst,
                                query ? nullptr : destination.data(), nullptr),
                0xFFFFFFFFul)
          << c.what;
      EXPECT_EQ(destination, std::vector<uint8_t>(256, 0x6B)) << c.what;
    }
  }
}

TEST(ArbitraryFactor, StagesAndDepthsOutsideTheContract) {
  CImageResample resampler;
  tagRESAMPLEINFO info = Request(2, 4, 4, 8, 8);
  resampler.Create(&info);
  std::vector<uint8_t> source(64, 1), destination(256, 0x19);
  EXPECT_EQ(resampler.Apply(4, 4, 16, source.data(), fsFirst, destination.data(), nullptr), 0xFFFFFFFFul);
  EXPECT_EQ(resampler.Apply(4, 4, 8, source.data(), static_cast<FilterStage>(7), destination.data(), nullptr),
            0xFFFFFFFFul);
  // fsLast has nothing to flush for this method, so it answers 0 even with lines supplied. That is
  // success without output, distinct from the failure value of the two calls above.
  EXPECT_EQ(resampler.Apply(4, 4, 8, source.data(), fsLast, destination.data(), nullptr), 0u);
  EXPECT_EQ(resampler.Apply(4, 0, 8, source.data(), fsFirst, destination.data(), nullptr), 0u);
  EXPECT_EQ(destination, std::vector<uint8_t>(256, 0x19));
  // A destination of 0 lines is no failure: 2 x 2 to 3 x 0.
  tagRESAMPLEINFO flat = Request(2, 2, 2, 3, 0);
  resampler.Create(&flat);
  IMAGEtagSIZE size = {};
  EXPECT_EQ(resampler.Apply(2, 2, 8, source.data(), fsFirst, destination.data(), &size), 0u);
  // The width is still reported although no line comes out.
  EXPECT_EQ(size.width, 3u);
  EXPECT_EQ(size.height, 0u);
}

TEST(ArbitraryFactor, FailedTableAllocationRefusesEveryStrip) {
  TESTSUPPORT_REQUIRE_HEAP_SEAM();
  CImageResample resampler;
  tagRESAMPLEINFO info = Request(2, 8, 8, 16, 16);
  resampler.Create(&info);  // the request's copy
  {
    testsupport::ScopedHeapFailure failure(0);
    EXPECT_EQ(resampler.Create(&info), 1);
  }
  std::vector<uint8_t> source(64, 1), destination(512, 0x19);
  EXPECT_EQ(resampler.Apply(8, 8, 8, source.data(), fsFirst, destination.data(), nullptr), 0xFFFFFFFFul);
  EXPECT_EQ(destination, std::vector<uint8_t>(512, 0x19));
  EXPECT_EQ(resampler.Create(&info), 1);
  EXPECT_EQ(resampler.Apply(8, 8, 8, source.data(), fsFirst, destination.data(), nullptr), 256u);
}

}  // namespace
