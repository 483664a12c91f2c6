// SPDX-License-Identifier: MIT
// The descreen filter over strips: the worked cases, the size queries, the
// comparison with the plain model on many layouts and resolutions, strip
// division, reuse between images and the failures.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frame/PixelHelpers.h"
#include "platform/Platform.h"
#include "tests/filters/DescreenProbe.h"
#include "tests/filters/DescreenReference.h"
#include "tests/support/LogCapture.h"
#include "tests/support/ProcessorLevels.h"
#include "tests/support/TempFolder.h"
#include "tests/support/TestImages.h"

namespace {

using descreentest::DescreenProbe;
using descreentest::ModelDescreen;
using descreentest::ModelToRgb;
using descreentest::ModelToYCbCr;
using testsupport::BlankImage;
using testsupport::RandomImage;
using testsupport::StripHeights;
using testsupport::TakeLogLines;
using testsupport::TestImage;
using testsupport::TestRandom;

// Logged when fsLast gets a null source together with a destination. The flush still runs and its
// bytes are returned, so this line accompanies a call that succeeds. A size query with the same
// arguments logs nothing.
const char kNullSource[] = "CImageDescreenRemoval::Apply: source is NULL, nSourceHeight --> 0";
// Shared by several refusals: a null source, no lines or no width, an alignment other than the
// accepted ones, and an output size that does not fit 32 bits.
const char kBadSource[] = "CImageDescreen::Apply: bad source!";
const char kBadDepth[] = "CImageDescreen::Apply: use descreen with 24 and 8 bpp image only!";
// Expected both when a heap block is missing and when the width is too large for the buffers to be
// held at all.
const char kNoMemory[] = "CImageDescreen::Apply: not enough memory";

// The value is printed as a plain number by Describe, so the order of the names matters when
// reading a failure message.
enum class Content { kNoise, kLevels, kDocument, kFlat };

// Scan-like pictures: noise; a few levels with many ties; paper with text
// strokes, a ruled line and a halftone screen; a flat tint.
TestImage Picture(uint32_t width, uint32_t height, uint32_t bpp, uint32_t alignment, Content content,
                  uint32_t seed) {
  TestImage image = RandomImage(width, height, bpp, alignment, seed);
  if (content == Content::kNoise) return image;
  TestRandom random(seed * 7 + 1);
  const uint32_t channels = bpp / 8;
  for (uint32_t y = 0; y < height; ++y) {
    for (uint32_t x = 0; x < width; ++x) {
      for (uint32_t c = 0; c < channels; ++c) {
        int value = 0;
        if (content == Content::kLevels) {
          const int levels[4] = {0, 60, 200, 255};
          value = levels[random.Below(4)];
        } else if (content == Content::kFlat) {
          value = 180 + static_cast<int>(c) * 20;
        } else {
          value = 235 + static_cast<int>(random.Below(7)) - 3;
          if (x >= width / 2) {
            const double screen = std::cos(x * 1.6) * std::cos(y * 1.6);
            value = static_cast<int>(130 + 90 * screen) + static_cast<int>(c) * 15;
          }
          if ((x / 3) % 5 == 1 && y % 9 > 2 && x < width / 2) value = 25;  // strokes
          if (y == height / 3) value = 10;                                 // a ruled line
        }
        image.Row(y)[x * channels + c] = static_cast<uint8_t>(std::min(255, std::max(0, value)));
      }
    }
  }
  return image;
}

struct Output {
  std::vector<uint8_t> bytes;          // the written rows, one after the other
  std::vector<unsigned long> results;  // what each call answered
  bool overran = false;                // a call wrote past what its size query said
};

// Feeds the strips (fsFirst, fsMiddle...) and ends with fsLast: carrying the
// last strip, or with no lines (and a non-null source, so no message). Each
// call is preceded by its size query; the destination holds exactly that
// much and a guard behind it.
template <typename Filter>
Output Feed(Filter& filter, const TestImage& image, const std::vector<uint32_t>& strips, bool lastCarries) {
  // The first strip is always fsFirst, so a single strip needs its own fsLast.
  lastCarries = lastCarries && strips.size() >= 2;
  Output output;
  uint32_t row = 0;
  for (size_t i = 0; i < strips.size(); ++i) {
    // Strips {4, 4, 2} with lastCarries go in as fsFirst, fsMiddle, fsLast. Without it they are
    // fsFirst, fsMiddle, fsMiddle, and the empty fsLast follows after the loop.
    const bool last = lastCarries && i + 1 == strips.size();
    const int stage = i == 0 ? fsFirst : last ? fsLast : fsMiddle;
    // The query has to come before the writing call: at fsFirst a query resets the line count and
    // the window, so asking afterwards would throw away the lines just taken. Feed expects strips
    // the filter accepts, as the answer is used directly as a size.
    const unsigned long query = filter.Apply(image.width, strips[i], image.bpp, image.Row(row),
                                             static_cast<FilterStage>(stage), nullptr);
    // Bytes that are not written keep 0xC3, in the guard and in the row padding, so a stray write
    // into the 16 bytes behind the announced size shows up.
    std::vector<uint8_t> dst(query + 16, 0xC3);
    const unsigned long result = filter.Apply(image.width, strips[i], image.bpp, image.Row(row),
                                              static_cast<FilterStage>(stage), dst.data());
    output.results.push_back(result);
    // A query that disagrees with the write adds a second entry, so the results no longer match
    // those of a run whose queries were right.
    if (result != query) output.results.push_back(query);
    for (size_t k = query; k < dst.size(); ++k) output.overran = output.overran || dst[k] != 0xC3;
    // The smaller of the two sizes keeps the copy inside dst even when a call answers more than
    // was announced, as a failure code would.
    output.bytes.insert(output.bytes.end(), dst.begin(), dst.begin() + std::min<size_t>(result, query));
    row += strips[i];
  }
  if (!lastCarries) {
    // With no lines of its own, fsLast writes what is still held back: three lines, or fewer for
    // an image shorter than that.
    const unsigned long query = filter.Apply(image.width, 0, image.bpp, image.Row(0), fsLast, nullptr);
    std::vector<uint8_t> dst(query + 16, 0xC3);
    const unsigned long result = filter.Apply(image.width, 0, image.bpp, image.Row(0), fsLast, dst.data());
    output.results.push_back(result);
    if (result != query) output.results.push_back(query);
    for (size_t k = query; k < dst.size(); ++k) output.overran = output.overran || dst[k] != 0xC3;
    output.bytes.insert(output.bytes.end(), dst.begin(), dst.begin() + std::min<size_t>(result, query));
  }
  return output;
}

// The pixel bytes of the output rows, padding dropped.
std::vector<uint8_t> Pixels(const Output& output, const TestImage& image) {
  // Pixel bytes in a row without its padding: 5 colour pixels use 15 of the 16 bytes of a row
  // aligned to 4.
  const size_t used = static_cast<size_t>(image.width) * image.bpp / 8;
  std::vector<uint8_t> pixels;
  // Steps by the padded row size but asks for the used bytes alone, so an incomplete row at the
  // end is left out and the result comes out shorter than expected.
  for (size_t offset = 0; offset + used <= output.bytes.size(); offset += image.rowBytes) {
    pixels.insert(pixels.end(), output.bytes.begin() + offset, output.bytes.begin() + offset + used);
  }
  return pixels;
}

// Wraps the source in an Output so that its padding is dropped by the same code as the filter's,
// and the two can be compared directly.
std::vector<uint8_t> Pixels(const TestImage& image) {
  Output whole;
  whole.bytes = image.pixels;
  return Pixels(whole, image);
}

// The state the library keeps between strips equals the model's.
void ExpectSameState(const DescreenProbe& probe, const ModelDescreen& model, unsigned bpp,
                     const std::string& where) {
  const size_t w = model.width;
  ASSERT_EQ(probe.m_nLinesWidth, w) << where;
  EXPECT_EQ(probe.m_nLine, model.line) << where;
  const unsigned char* lines[3] = {probe.m_pLinesY, probe.m_pLinesCb, probe.m_pLinesCr};
  for (int p = 0; p < (bpp == 24 ? 3 : 1); ++p) {
    EXPECT_EQ(std::vector<uint8_t>(lines[p], lines[p] + 7 * w), model.lines[p]) << where << " history " << p;
  }
  EXPECT_EQ(std::vector<uint8_t>(probe.m_pFlagsLow, probe.m_pFlagsLow + w), model.olderLow) << where;
  EXPECT_EQ(std::vector<uint8_t>(probe.m_pFlagsLow + w + 1, probe.m_pFlagsLow + 2 * w + 1), model.newerLow)
      << where;
  EXPECT_EQ(std::vector<uint8_t>(probe.m_pFlagsHigh, probe.m_pFlagsHigh + w), model.olderHigh) << where;
  EXPECT_EQ(std::vector<uint8_t>(probe.m_pFlagsHigh + w + 1, probe.m_pFlagsHigh + 2 * w + 1), model.newerHigh)
      << where;
  EXPECT_EQ(memcmp(probe.m_recentLow, model.recentLow, 2), 0) << where;
  EXPECT_EQ(memcmp(probe.m_recentHigh, model.recentHigh, 2), 0) << where;
  EXPECT_EQ(probe.m_bFlatHere, model.flatHere) << where;
  EXPECT_EQ(probe.m_bFlatNext, model.flatNext) << where;
  EXPECT_EQ(probe.m_nLastCb, model.lastCb) << where;
  EXPECT_EQ(probe.m_nLastCr, model.lastCr) << where;
  EXPECT_EQ(memcmp(probe.m_window, model.window, sizeof(model.window)), 0) << where;
}

// The output runs three lines behind the input. Strips of 4, 4 and 2 lines therefore give 1, 4 and
// 2 lines, and the final flush gives the remaining 3, which makes 100 bytes for ten rows of ten.
TEST(DescreenStrips, TenByTenInStripsOfFourFourTwo) {
  const TestImage image = Picture(10, 10, 8, 1, Content::kDocument, 1);
  CImageDescreen filter;
  filter.Create(300, 1);
  std::vector<uint8_t> dst(100, 0);
  unsigned long written = filter.Apply(10, 4, 8, image.Row(0), fsFirst, dst.data());
  EXPECT_EQ(written, 10ul);
  written += filter.Apply(10, 4, 8, image.Row(4), fsMiddle, dst.data() + written);
  EXPECT_EQ(written, 50ul);
  written += filter.Apply(10, 2, 8, image.Row(8), fsMiddle, dst.data() + written);
  EXPECT_EQ(written, 70ul);
  // A null source is accepted at the end: it is reported, but the three lines held back are still
  // written.
  EXPECT_EQ(filter.Apply(10, 0, 8, nullptr, fsLast, dst.data() + written), 30ul);
  EXPECT_EQ(TakeLogLines(), std::vector<std::string>{kNullSource});

  ModelDescreen model;
  model.Create(300, 1);
  // The model's run ends with a non-null source and no lines, which has to give the same bytes. At
  // alignment 1 there is no padding, so whole buffers can be compared.
  const Output expected = Feed(model, image, {4, 4, 2}, false);
  EXPECT_EQ(dst, expected.bytes);
}

// A query counts the lines taken so far plus those announced. Up to three are held back at fsFirst
// and fsMiddle, and fsLast adds the ones still held. A row here is 10 bytes.
TEST(DescreenStrips, SizeQueries) {
  const TestImage image = Picture(10, 8, 8, 1, Content::kNoise, 2);
  CImageDescreen filter;
  filter.Create(600, 1);
  // The number of lines held back, not a size in bytes.
  EXPECT_EQ(filter.GetBufferSize(), 3u);
  // Seven lines in, three held back: four rows of 10 bytes.
  EXPECT_EQ(filter.Apply(10, 7, 8, image.Row(0), fsFirst, nullptr), 40ul);
  EXPECT_EQ(filter.Apply(10, 3, 8, image.Row(0), fsFirst, nullptr), 0ul);
  std::vector<uint8_t> dst(100, 0);
  // A real call this time. It writes nothing but takes two lines, and the following queries build
  // on that.
  EXPECT_EQ(filter.Apply(10, 2, 8, image.Row(0), fsFirst, dst.data()), 0ul);
  // 2 lines taken + 5 announced - 3 held back = 4 lines. The next two queries repeat the sum with
  // 1 and 2 lines, giving 0 and 1. The same pointer can be passed each time because a query takes
  // no lines in.
  EXPECT_EQ(filter.Apply(10, 5, 8, image.Row(2), fsMiddle, nullptr), 40ul);
  EXPECT_EQ(filter.Apply(10, 1, 8, image.Row(2), fsMiddle, nullptr), 0ul);
  EXPECT_EQ(filter.Apply(10, 2, 8, image.Row(2), fsMiddle, nullptr), 10ul);
  // At fsLast nothing stays behind: the announced line and the two already taken are counted in
  // full.
  EXPECT_EQ(filter.Apply(10, 1, 8, image.Row(2), fsLast, nullptr), 30ul);
  EXPECT_EQ(filter.Apply(10, 0, 8, nullptr, fsLast, nullptr), 20ul);  // a query reports nothing
  // After three lines every line of fsMiddle is written, and fsLast adds the
  // three held back.
  EXPECT_EQ(filter.Apply(10, 1, 8, image.Row(2), fsMiddle, dst.data()), 0ul);
  EXPECT_EQ(filter.Apply(10, 4, 8, image.Row(3), fsMiddle, nullptr), 40ul);
  // Four new lines and three held back. The real flush below brings no new lines and so returns
  // 30.
  EXPECT_EQ(filter.Apply(10, 4, 8, image.Row(3), fsLast, nullptr), 70ul);
  EXPECT_EQ(filter.Apply(10, 0, 8, image.Row(3), fsLast, dst.data()), 30ul);
  EXPECT_EQ(TakeLogLines(), std::vector<std::string>{});
}

TEST(DescreenStrips, QueriesChangeNothingButTheReset) {
  // Feed() asks before every call; the same strips without asking give the
  // same bytes.
  const TestImage image = Picture(23, 17, 24, 4, Content::kDocument, 3);
  CImageDescreen asked;
  asked.Create(600, 4);
  const Output withQueries = Feed(asked, image, {5, 5, 7}, false);
  CImageDescreen plain;
  plain.Create(600, 4);
  // Rows are 69 pixel bytes padded to 72. The fill is the one Feed uses, so padding that neither
  // run writes compares equal as well.
  std::vector<uint8_t> bytes(image.pixels.size(), 0xC3);
  size_t written = plain.Apply(23, 5, 24, image.Row(0), fsFirst, bytes.data());
  written += plain.Apply(23, 5, 24, image.Row(5), fsMiddle, bytes.data() + written);
  written += plain.Apply(23, 7, 24, image.Row(10), fsMiddle, bytes.data() + written);
  // The offset is the sum of the earlier answers, so a wrong return value would misplace the flush
  // as well as spoil the total.
  written += plain.Apply(23, 0, 24, image.Row(0), fsLast, bytes.data() + written);
  EXPECT_EQ(written, image.pixels.size());
  bytes.resize(written);
  EXPECT_EQ(bytes, withQueries.bytes);
}

// Five colour pixels take 15 bytes, so each 16-byte row has one pad byte. Six lines come out as
// three at fsFirst and three at the flush, 48 bytes each time.
TEST(DescreenStrips, AlignmentFourLeavesThePadAlone) {
  const TestImage image = Picture(5, 6, 24, 4, Content::kNoise, 4);
  ASSERT_EQ(image.rowBytes, 16u);
  CImageDescreen filter;
  filter.Create(300, 4);
  EXPECT_EQ(filter.Apply(5, 6, 24, image.Row(0), fsFirst, nullptr), 48ul);
  std::vector<uint8_t> dst(96, 0x5A);
  const unsigned long first = filter.Apply(5, 6, 24, image.Row(0), fsFirst, dst.data());
  ASSERT_EQ(first, 48ul);
  ASSERT_EQ(filter.Apply(5, 0, 24, image.Row(0), fsLast, dst.data() + first), 48ul);
  // The pad byte of a row must still hold the fill, while the returned sizes count it.
  for (int row = 0; row < 6; ++row) EXPECT_EQ(dst[row * 16 + 15], 0x5A) << row;
}

TEST(DescreenStrips, At150DpiInnerPixelsBecomeTheThreeByThreeMean) {
  const uint32_t width = 12;
  const uint32_t height = 9;
  const TestImage image = Picture(width, height, 8, 1, Content::kNoise, 5);
  CImageDescreen filter;
  filter.Create(150, 1);
  // The strips do not line up with the three-line delay, so the neighbours of a pixel often arrive
  // in different calls.
  const std::vector<uint8_t> out = Pixels(Feed(filter, image, {4, 4, 1}, false), image);
  ASSERT_EQ(out.size(), static_cast<size_t>(width) * height);
  // The flush below an image that ends with an empty fsLast is white.
  const auto at = [&](int x, int y) { return y >= static_cast<int>(height) ? 255 : image.Row(y)[x]; };
  for (int y = 0; y < static_cast<int>(height); ++y) {
    for (int x = 0; x < static_cast<int>(width); ++x) {
      int expected = image.Row(y)[x];
      // Outside these limits pixels pass unchanged: the first three lines, the first four columns
      // and the last column. At width 12 the smoothed columns are 4 to 10, so x + 1 stays inside
      // the row.
      if (y >= 3 && x >= 4 && x <= static_cast<int>(width) - 2) {
        int sum = 0;
        for (int dy = -1; dy <= 1; ++dy) {
          // The centre is left out, so eight neighbours share the weight.
          for (int dx = -1; dx <= 1; ++dx) sum += dx == 0 && dy == 0 ? 0 : at(x + dx, y + dy);
        }
        // Adding half the divisor rounds to the nearest value, halves upward: a sum of 1004, or
        // 125.5 on average, gives 126.
        expected = (sum + 4) >> 3;
      }
      EXPECT_EQ(out[y * width + x], expected) << x << ", " << y;
    }
  }
}

// At 150 dpi smoothing covers columns 4 to width - 2, and a width of 5 or less leaves no such
// column. The higher resolutions are expected to leave narrow gray images alone too.
TEST(DescreenStrips, NarrowImagesKeepEveryGrayPixel) {
  for (const unsigned dpi : {150u, 300u, 600u}) {
    for (uint32_t width = 1; width <= 5; ++width) {
      for (const Content content : {Content::kNoise, Content::kLevels}) {
        const TestImage image = Picture(width, 11, 8, 4, content, width * 31 + dpi);
        CImageDescreen filter;
        filter.Create(dpi, 4);
        EXPECT_EQ(Pixels(Feed(filter, image, {3, 8}, false), image), Pixels(image)) << dpi << " " << width;
      }
    }
  }
}

// A width of one pixel leaves no chroma to carry through: the luminance survives and both chroma
// values become 128, so a coloured pixel comes out neutral.
TEST(DescreenStrips, OnePixelWideColourTakesNeutralChroma) {
  for (const unsigned dpi : {150u, 600u}) {
    const TestImage image = Picture(1, 9, 24, 1, Content::kNoise, 6);
    CImageDescreen filter;
    filter.Create(dpi, 1);
    const std::vector<uint8_t> out = Pixels(Feed(filter, image, {9}, false), image);
    ASSERT_EQ(out.size(), 27u);
    for (int y = 0; y < 9; ++y) {
      int ycc[3];
      // The expected luminance still comes from the full colour conversion of the source pixel;
      // only the chroma computed with it is dropped.
      ModelToYCbCr(image.Row(y)[0], image.Row(y)[1], image.Row(y)[2], ycc);
      int rgb[3];
      ModelToRgb(ycc[0], 128, 128, rgb);
      for (int c = 0; c < 3; ++c) EXPECT_EQ(out[3 * y + c], rgb[c]) << dpi << " line " << y;
    }
  }
}

TEST(DescreenStrips, UniformColourComesBackThroughTheConversion) {
  const int colours[][3] = {{200, 30, 90},  {0, 0, 0},       {255, 255, 255},
                            {12, 200, 140}, {128, 128, 128}, {255, 0, 0}};
  for (const unsigned dpi : {150u, 300u, 600u}) {
    for (const auto& colour : colours) {
      TestImage image = BlankImage(20, 16, 24, 1);
      for (uint32_t y = 0; y < 16; ++y) {
        for (uint32_t x = 0; x < 20; ++x) {
          for (int c = 0; c < 3; ++c) image.Row(y)[3 * x + c] = static_cast<uint8_t>(colour[c]);
        }
      }
      int ycc[3];
      ModelToYCbCr(colour[0], colour[1], colour[2], ycc);
      int rgb[3];
      ModelToRgb(ycc[0], ycc[1], ycc[2], rgb);
      CImageDescreen filter;
      filter.Create(dpi, 1);
      const std::vector<uint8_t> out = Pixels(Feed(filter, image, {16}, false), image);
      // The last three lines see the white flush below the image.
      for (int y = 0; y < 16 - 3; ++y) {
        for (int x = 0; x < 20; ++x) {
          for (int c = 0; c < 3; ++c) {
            ASSERT_EQ(out[(y * 20 + x) * 3 + c], rgb[c])
                << dpi << " " << colour[0] << " at " << x << ", " << y;
          }
        }
      }
    }
  }
}

// One image together with the way it is fed. lastCarries has no effect when the image makes a
// single strip, because Feed then adds an empty fsLast anyway.
struct Layout {
  uint32_t width;
  uint32_t height;
  uint32_t bpp;
  uint32_t alignment;
  unsigned dpi;
  Content content;
  uint32_t stripRows;
  bool lastCarries;
};

std::string Describe(const Layout& l) {
  return std::to_string(l.width) + "x" + std::to_string(l.height) + " " + std::to_string(l.bpp) +
         " bpp, align " + std::to_string(l.alignment) + ", " + std::to_string(l.dpi) + " dpi, content " +
         std::to_string(static_cast<int>(l.content)) + ", strips " + std::to_string(l.stripRows) +
         (l.lastCarries ? ", fsLast with lines" : "");
}

std::vector<Layout> Layouts() {
  std::vector<Layout> layouts = {
      {1, 1, 8, 1, 300, Content::kNoise, 1, false},      {1, 1, 24, 4, 600, Content::kNoise, 1, true},
      {2, 3, 24, 1, 600, Content::kLevels, 1, false},    {6, 4, 8, 1, 300, Content::kLevels, 2, true},
      {9, 12, 8, 4, 600, Content::kNoise, 5, false},     {33, 20, 24, 4, 300, Content::kDocument, 7, false},
      {40, 30, 8, 1, 600, Content::kDocument, 64, true}, {67, 21, 8, 1, 1200, Content::kLevels, 4, false},
      {31, 14, 24, 1, 150, Content::kNoise, 3, false},   {32, 9, 8, 4, 0, Content::kDocument, 2, false},
      {65, 25, 24, 1, 450, Content::kFlat, 6, true},     {70, 40, 8, 1, 599, Content::kDocument, 11, false},
      {13, 11, 24, 2, 600, Content::kDocument, 3, true}, {21, 10, 8, 8, 300, Content::kLevels, 4, false},
      {9, 9, 24, 8, 1200, Content::kNoise, 9, false},    {7, 12, 8, 2, 150, Content::kNoise, 5, true},
      {50, 16, 8, 1, 600, Content::kFlat, 5, false},
  };
  TestRandom random(77);
  const unsigned dpis[] = {0, 150, 299, 300, 301, 450, 599, 600, 1200};
  const Content contents[] = {Content::kNoise, Content::kLevels, Content::kDocument};
  for (int i = 0; i < 120; ++i) {
    Layout l;
    l.width = 1 + random.Below(i % 4 == 0 ? 70 : 14);
    l.height = 1 + random.Below(i % 5 == 0 ? 30 : 10);
    l.bpp = random.Below(2) != 0 ? 24 : 8;
    l.alignment = random.Below(2) != 0 ? 4 : 1;
    l.dpi = dpis[random.Below(9)];
    l.content = contents[random.Below(3)];
    l.stripRows = 1 + random.Below(8);
    l.lastCarries = random.Below(2) != 0;
    layouts.push_back(l);
  }
  return layouts;
}

TEST(DescreenStrips, MatchesTheModelPixelForPixel) {
  testsupport::AtEveryProcessorLevel([&] {
    uint32_t seed = 100;
    for (const Layout& l : Layouts()) {
      const TestImage image = Picture(l.width, l.height, l.bpp, l.alignment, l.content, ++seed);
      const std::vector<uint32_t> strips = StripHeights(l.height, l.stripRows);
      DescreenProbe filter;
      filter.Create(l.dpi, l.alignment);
      const Output got = Feed(filter, image, strips, l.lastCarries);
      ModelDescreen model;
      model.Create(l.dpi, l.alignment);
      const Output expected = Feed(model, image, strips, l.lastCarries);
      ASSERT_EQ(got.bytes.size(), static_cast<size_t>(image.rowBytes) * l.height) << Describe(l);
      EXPECT_EQ(got.results, expected.results) << Describe(l);
      EXPECT_FALSE(got.overran) << Describe(l);
      ASSERT_EQ(Pixels(got, image), Pixels(expected, image)) << Describe(l);
      ExpectSameState(filter, model, l.bpp, Describe(l));
    }
  });
}

TEST(DescreenStrips, StripDivisionDoesNotChangeTheOutput) {
  for (const unsigned dpi : {150u, 300u, 600u}) {
    for (const uint32_t bpp : {8u, 24u}) {
      for (const uint32_t alignment : {1u, 4u}) {
        const TestImage image = Picture(45, 70, bpp, alignment, Content::kDocument, dpi + bpp + alignment);
        // Ending with an empty fsLast flushes white lines; ending with a
        // strip flushes copies of its last line, which is the image's last
        // line however the image is divided.
        CImageDescreen whole;
        whole.Create(dpi, alignment);
        const Output reference = Feed(whole, image, {70}, false);
        CImageDescreen halves;
        halves.Create(dpi, alignment);
        const Output carried = Feed(halves, image, {35, 35}, true);
        ASSERT_EQ(reference.bytes.size(), image.pixels.size());
        ASSERT_EQ(carried.bytes.size(), image.pixels.size());
        for (const uint32_t rows : {1u, 2u, 3u, 5u, 64u}) {
          for (const bool lastCarries : {false, true}) {
            CImageDescreen filter;
            filter.Create(dpi, alignment);
            const Output got = Feed(filter, image, StripHeights(70, rows), lastCarries);
            EXPECT_EQ(Pixels(got, image), Pixels(lastCarries ? carried : reference, image))
                << dpi << " dpi " << bpp << " bpp align " << alignment << " strips " << rows << " "
                << lastCarries;
          }
        }
      }
    }
  }
}

// Drives the filter line by line through the probe and expects the bytes that Apply gives for the
// whole image.
TEST(DescreenStrips, PixelStepsComposeToApply) {
  for (const unsigned dpi : {150u, 300u, 600u}) {
    for (const uint32_t bpp : {8u, 24u}) {
      for (const uint32_t width : {1u, 7u, 38u}) {
        const TestImage image = Picture(width, 14, bpp, 1, Content::kDocument, width + dpi);
        CImageDescreen filter;
        filter.Create(dpi, 1);
        // With a single strip the final true has no effect, so this run ends with an empty fsLast
        // and its white flush, which the three null lines below reproduce.
        const Output applied = Feed(filter, image, {14}, true);

        DescreenProbe steps;
        steps.Create(dpi, 1);
        // This query stands in for the start of an image: at fsFirst it resets the line count and
        // the window, which the single steps rely on. It answers 14 - 3 = 11 lines.
        ASSERT_EQ(steps.Apply(width, 14, bpp, image.Row(0), fsFirst, nullptr), image.rowBytes * 11ul);
        std::vector<uint8_t> out(image.pixels.size());
        unsigned char* cursor = out.data();
        // The returned cursor is where the next line goes. The first lines fill the delay, so it
        // does not advance by one row per step; the total is checked after the flush.
        for (uint32_t y = 0; y < 14; ++y) cursor = steps.TakeLineByStep(image.Row(y), width, bpp, cursor);
        for (int i = 0; i < 3; ++i) cursor = steps.TakeLineByStep(nullptr, width, bpp, cursor);
        ASSERT_EQ(static_cast<size_t>(cursor - out.data()), out.size());
        EXPECT_EQ(out, applied.bytes) << dpi << " dpi " << bpp << " bpp W " << width;
      }
    }
  }
}

TEST(DescreenStrips, LaterImagesOnTheSameObjectMatchTheModel) {
  // The history, the flag stores and the last chroma carry over from one
  // image to the next, also across a change of width or resolution.
  const struct {
    uint32_t width;
    uint32_t height;
    unsigned dpi;
  } images[] = {{30, 12, 600}, {30, 9, 600}, {18, 10, 300}, {41, 8, 300},
                {1, 6, 600},   {12, 7, 150}, {12, 9, 600}};
  for (const uint32_t bpp : {8u, 24u}) {
    DescreenProbe filter;
    ModelDescreen model;
    uint32_t seed = 5;
    for (const auto& next : images) {
      filter.Create(next.dpi, 1);
      model.Create(next.dpi, 1);
      const TestImage image = Picture(next.width, next.height, bpp, 1, Content::kDocument, ++seed);
      const Output got = Feed(filter, image, StripHeights(next.height, 4), false);
      const Output expected = Feed(model, image, StripHeights(next.height, 4), false);
      const std::string where = std::to_string(bpp) + " bpp, image " + std::to_string(seed);
      ASSERT_EQ(Pixels(got, image), Pixels(expected, image)) << where;
      ExpectSameState(filter, model, bpp, where);
    }
  }
}

TEST(DescreenStrips, RecreatedForLowResolutionSmoothsLikeANewObject) {
  // A first image at 300 dpi ends on flat white paper, which leaves the
  // flatness flag of its last pixel set. Below 300 dpi nothing updates that
  // flag, so it must not survive Create.
  const TestImage paper = BlankImage(16, 12, 8, 1, 255);
  const TestImage image = Picture(16, 12, 8, 1, Content::kNoise, 8);
  CImageDescreen reused;
  reused.Create(300, 1);
  Feed(reused, paper, {12}, false);
  reused.Create(150, 1);
  const Output again = Feed(reused, image, {12}, false);
  CImageDescreen fresh;
  fresh.Create(150, 1);
  const Output expected = Feed(fresh, image, {12}, false);
  EXPECT_EQ(again.bytes, expected.bytes);
  EXPECT_NE(Pixels(expected, image), Pixels(image));  // it does smooth
  ModelDescreen model;
  model.Create(300, 1);
  Feed(model, paper, {12}, false);
  model.Create(150, 1);
  EXPECT_EQ(Feed(model, image, {12}, false).bytes, again.bytes);
}

// The depth is refused before any buffer exists: the history pointer stays null, the width stays 0
// and the destination keeps its bytes. The size query refuses in the same way, so each depth logs
// two messages.
TEST(DescreenFailures, DepthsOtherThanEightAndTwentyFourAreRefused) {
  const TestImage image = Picture(8, 8, 24, 1, Content::kNoise, 9);
  for (const unsigned bpp : {0u, 1u, 4u, 16u, 32u}) {
    DescreenProbe filter;
    filter.Create(300, 1);
    std::vector<uint8_t> dst(image.pixels.size(), 0x11);
    EXPECT_EQ(filter.Apply(8, 8, bpp, image.Row(0), fsFirst, dst.data()), c_ulApplyFailed) << bpp;
    EXPECT_EQ(filter.Apply(8, 8, bpp, image.Row(0), fsFirst, nullptr), c_ulApplyFailed) << bpp;
    EXPECT_EQ(TakeLogLines(), (std::vector<std::string>{kBadDepth, kBadDepth})) << bpp;
    EXPECT_EQ(dst, std::vector<uint8_t>(image.pixels.size(), 0x11));
    EXPECT_EQ(filter.m_pLinesY, nullptr);
    EXPECT_EQ(filter.m_nLinesWidth, 0u);
  }
}

TEST(DescreenFailures, BadSourcesAreRefusedAndChangeNothing) {
  const TestImage image = Picture(8, 8, 8, 1, Content::kDocument, 10);
  const struct {
    const char* what;
    unsigned long width;
    unsigned long height;
    bool source;
    FilterStage stage;
    unsigned alignment;
  } cases[] = {
      {"null source at fsFirst", 8, 4, false, fsFirst, 1},
      {"null source at fsMiddle", 8, 4, false, fsMiddle, 1},
      {"no lines at fsFirst", 8, 0, true, fsFirst, 1},
      {"no lines at fsMiddle", 8, 0, true, fsMiddle, 1},
      {"no width at fsFirst", 0, 4, true, fsFirst, 1},
      {"no width at fsMiddle", 0, 4, true, fsMiddle, 1},
      {"no width at fsLast", 0, 0, true, fsLast, 1},
      {"no width with no stage", 0, 4, true, static_cast<FilterStage>(7), 1},
      {"alignment 0", 8, 4, true, fsMiddle, 0},
      {"alignment 3", 8, 4, true, fsMiddle, 3},
      {"alignment 6 at fsLast", 8, 4, true, fsLast, 6},
  };
  for (const auto& c : cases) {
    // Half an image in, then the bad call, then the rest: the output is that
    // of an undisturbed run.
    DescreenProbe filter;
    filter.Create(600, 1);
    std::vector<uint8_t> out(64 + 16, 0);
    size_t written = filter.Apply(8, 4, 8, image.Row(0), fsFirst, out.data());
    filter.Create(600, c.alignment);
    const uint32_t line = filter.m_nLine;
    for (unsigned char* dst : {static_cast<unsigned char*>(nullptr), out.data() + written}) {
      EXPECT_EQ(filter.Apply(c.width, c.height, 8, c.source ? image.Row(4) : nullptr, c.stage, dst),
                c_ulApplyFailed)
          << c.what;
    }
    EXPECT_EQ(TakeLogLines(), (std::vector<std::string>{kBadSource, kBadSource})) << c.what;
    EXPECT_EQ(filter.m_nLine, line) << c.what;
    filter.Create(600, 1);
    written += filter.Apply(8, 4, 8, image.Row(4), fsMiddle, out.data() + written);
    written += filter.Apply(8, 0, 8, image.Row(0), fsLast, out.data() + written);
    ASSERT_EQ(written, 64u) << c.what;
    out.resize(64);
    CImageDescreen undisturbed;
    undisturbed.Create(600, 1);
    EXPECT_EQ(out, Feed(undisturbed, image, {4, 4}, false).bytes) << c.what;
  }
}

TEST(DescreenFailures, ANullSourceAtTheEndCountsAsNoLines) {
  // Whatever line count comes with it, a null source at fsLast flushes the
  // lines held back with white lines and writes nothing more, as an empty
  // last strip would. Only a size query counts the lines announced: for
  // 2^29 lines that is more than 32 bits can hold.
  for (const uint32_t bpp : {8u, 24u}) {
    for (const uint32_t taken : {1u, 2u, 3u, 7u}) {
      for (const unsigned long height : {0ul, 1ul, 5ul, 0x20000000ul}) {
        const TestImage image = Picture(11, taken, bpp, 4, Content::kDocument, taken + bpp);
        const std::string where = std::to_string(bpp) + " bpp, " + std::to_string(taken) + " lines in, " +
                                  std::to_string(height) + " announced";
        const unsigned long held = std::min(taken, 3u) * image.rowBytes;
        std::vector<uint8_t> got(image.pixels.size() + 64, 0xC3);
        CImageDescreen filter;
        filter.Create(600, 4);
        size_t written = filter.Apply(11, taken, bpp, image.Row(0), fsFirst, got.data());
        const uint64_t query = static_cast<uint64_t>(height) * image.rowBytes + held;
        const bool fits = query < c_ulApplyFailed;
        EXPECT_EQ(filter.Apply(11, height, bpp, nullptr, fsLast, nullptr), fits ? query : c_ulApplyFailed)
            << where;
        EXPECT_EQ(TakeLogLines(), fits ? std::vector<std::string>{} : std::vector<std::string>{kBadSource})
            << where;
        const unsigned long last = filter.Apply(11, height, bpp, nullptr, fsLast, got.data() + written);
        EXPECT_EQ(last, held) << where;
        EXPECT_EQ(TakeLogLines(), std::vector<std::string>{kNullSource}) << where;
        written += last;

        std::vector<uint8_t> expected(got.size(), 0xC3);
        CImageDescreen empty;
        empty.Create(600, 4);
        size_t expectedWritten = empty.Apply(11, taken, bpp, image.Row(0), fsFirst, expected.data());
        expectedWritten += empty.Apply(11, 0, bpp, image.Row(0), fsLast, expected.data() + expectedWritten);
        ASSERT_EQ(written, image.pixels.size()) << where;
        ASSERT_EQ(expectedWritten, image.pixels.size()) << where;
        EXPECT_EQ(got, expected) << where;  // also nothing written past the lines returned
      }
    }
  }
}

TEST(DescreenStrips, AQueryAtTheFirstStripResetsTheWindowAndTheRecentFlags) {
  const TestImage image = Picture(9, 8, 24, 1, Content::kNoise, 14);
  DescreenProbe filter;
  filter.Create(300, 1);
  std::vector<uint8_t> dst(image.pixels.size(), 0);
  ASSERT_EQ(filter.Apply(9, 8, 24, image.Row(0), fsFirst, dst.data()), 5ul * image.rowBytes);
  // Set by hand, because the noise image may have left these flags at 0 already and a missing
  // reset would then go unseen.
  filter.m_recentLow[0] = filter.m_recentLow[1] = 1;
  filter.m_recentHigh[0] = filter.m_recentHigh[1] = 1;
  // No destination, yet the object changes: at fsFirst the query itself starts the new image. Four
  // lines less the three held back is one row.
  ASSERT_EQ(filter.Apply(9, 4, 24, image.Row(0), fsFirst, nullptr), 1ul * image.rowBytes);
  EXPECT_EQ(filter.m_nLine, 0u);
  for (int p = 0; p < 3; ++p) {
    for (int r = 0; r < 7; ++r) {
      // White in YCbCr: full luminance with both chroma values at their neutral 128.
      for (int c = 0; c < 9; ++c) EXPECT_EQ(filter.m_window[p][r][c], p == 0 ? 255 : 128) << p << r << c;
    }
  }
  EXPECT_EQ(std::vector<int>(filter.m_recentLow, filter.m_recentLow + 2), std::vector<int>(2, 0));
  EXPECT_EQ(std::vector<int>(filter.m_recentHigh, filter.m_recentHigh + 2), std::vector<int>(2, 0));
}

TEST(DescreenFailures, StagesOutsideTheThreeAnswerZero) {
  const TestImage image = Picture(8, 8, 24, 1, Content::kNoise, 11);
  for (const int stage : {3, 4, -1, 1000}) {
    DescreenProbe filter;
    filter.Create(300, 1);
    std::vector<uint8_t> dst(image.pixels.size(), 0x22);
    ASSERT_EQ(filter.Apply(8, 5, 24, image.Row(0), fsFirst, dst.data()), 2ul * 24);
    std::fill(dst.begin(), dst.end(), 0x22);
    EXPECT_EQ(filter.Apply(8, 3, 24, image.Row(5), static_cast<FilterStage>(stage), dst.data()), 0ul)
        << stage;
    EXPECT_EQ(filter.Apply(8, 3, 24, image.Row(5), static_cast<FilterStage>(stage), nullptr), 0ul) << stage;
    EXPECT_EQ(filter.m_nLine, 5u) << stage;
    EXPECT_EQ(dst, std::vector<uint8_t>(image.pixels.size(), 0x22)) << stage;
  }
  EXPECT_EQ(TakeLogLines(), std::vector<std::string>{});
}

TEST(DescreenFailures, EveryMissingBlockIsReportedAndTheNextImageWorks) {
  TESTSUPPORT_REQUIRE_HEAP_SEAM();
  const TestImage image = Picture(20, 10, 24, 1, Content::kDocument, 12);
  CImageDescreen reference;
  reference.Create(600, 1);
  const Output expected = Feed(reference, image, {10}, false);
  for (long successes = 0; successes < 6; ++successes) {
    CImageDescreen filter;
    filter.Create(600, 1);
    std::vector<uint8_t> dst(image.pixels.size(), 0);
    {
      testsupport::ScopedHeapFailure failure(successes);
      EXPECT_EQ(filter.Apply(20, 10, 24, image.Row(0), fsFirst, dst.data()), c_ulApplyFailed) << successes;
    }
    EXPECT_EQ(TakeLogLines(), std::vector<std::string>{kNoMemory}) << successes;
    EXPECT_EQ(Feed(filter, image, {10}, false).bytes, expected.bytes) << successes;
  }
}

TEST(DescreenFailures, WidthsTooLargeToHoldAreRefused) {
  const TestImage image = Picture(8, 8, 8, 1, Content::kNoise, 13);
  const unsigned long widths[] = {
    0x7FFFFFFFul,
    0xFFFFFFFFul,
#if ULONG_MAX > 0xFFFFFFFFul  // widths that only a 64-bit unsigned long holds
    0x100000000ul,
    0xFFFFFFFFFFFFul
#endif
  };
  for (const unsigned long width : widths) {
    DescreenProbe filter;
    filter.Create(300, 1);
    EXPECT_EQ(filter.Apply(width, 4, 8, image.Row(0), fsFirst, nullptr), c_ulApplyFailed) << width;
    EXPECT_EQ(TakeLogLines(), std::vector<std::string>{kNoMemory}) << width;
    EXPECT_EQ(filter.m_pLinesY, nullptr) << width;
    CImageDescreen fresh;
    fresh.Create(300, 1);
    EXPECT_EQ(Feed(filter, image, {8}, false).bytes, Feed(fresh, image, {8}, false).bytes) << width;
  }
}

TEST(DescreenFailures, AnOutputBeyondThirtyTwoBitsIsRefused) {
  // 100000 colour pixels a row: 300000 bytes, so 20000 lines would be six
  // gigabytes.
  std::vector<uint8_t> line(300000, 7);
  CImageDescreen filter;
  filter.Create(300, 1);
  // Only one row exists behind the pointer, so these calls have to stay size queries.
  EXPECT_EQ(filter.Apply(100000, 20000, 24, line.data(), fsFirst, nullptr), c_ulApplyFailed);
  // 15000 rows are 4.5 thousand million bytes, above the 4294967296 that 32 bits can count.
  EXPECT_EQ(filter.Apply(100000, 15000, 24, line.data(), fsLast, nullptr), c_ulApplyFailed);
  EXPECT_EQ(TakeLogLines(), (std::vector<std::string>{kBadSource, kBadSource}));
  // The largest case that fits: 13997 rows of 300000 bytes are 4199100000. It also shows that the
  // refusals before it do not block a new image.
  EXPECT_EQ(filter.Apply(100000, 14000, 24, line.data(), fsFirst, nullptr), 13997ul * 300000);
}

TEST(DescreenResize, KeepsTheSharedCornerAndFillsTheRest) {
  const struct {
    unsigned long oldWidth, oldHeight, newWidth, newHeight;
  } cases[] = {
      {5, 3, 5, 3}, {5, 3, 8, 3}, {5, 3, 2, 3}, {5, 3, 5, 6}, {5, 3, 5, 1}, {5, 3, 2, 7},
      {4, 6, 6, 4}, {6, 4, 4, 6}, {7, 2, 3, 3}, {1, 1, 9, 9}, {9, 9, 1, 1}, {3, 7, 9, 2},
  };
  for (const auto& c : cases) {
    std::vector<uint8_t> old(c.oldWidth * c.oldHeight);
    for (size_t i = 0; i < old.size(); ++i) old[i] = static_cast<uint8_t>(i + 1);
    unsigned char* matrix = static_cast<unsigned char*>(HeapAlloc(GetProcessHeap(), 0, old.size()));
    memcpy(matrix, old.data(), old.size());
    DescreenProbe::resizeMatrix(&matrix, c.oldWidth, c.oldHeight, c.newWidth, c.newHeight, 0xEE);
    ASSERT_NE(matrix, nullptr);
    for (unsigned long r = 0; r < c.newHeight; ++r) {
      for (unsigned long k = 0; k < c.newWidth; ++k) {
        const int expected = r < c.oldHeight && k < c.oldWidth ? old[r * c.oldWidth + k] : 0xEE;
        EXPECT_EQ(matrix[r * c.newWidth + k], expected)
            << c.oldWidth << "x" << c.oldHeight << " to " << c.newWidth << "x" << c.newHeight << " at " << r
            << "," << k;
      }
    }
    HeapFree(GetProcessHeap(), 0, matrix);
  }
  unsigned char* fresh = nullptr;
  DescreenProbe::resizeMatrix(&fresh, 10, 7, 4, 3, 0x80);  // the old size of a missing matrix does not matter
  ASSERT_NE(fresh, nullptr);
  EXPECT_EQ(std::vector<uint8_t>(fresh, fresh + 12), std::vector<uint8_t>(12, 0x80));
  HeapFree(GetProcessHeap(), 0, fresh);
  EXPECT_EQ(TakeLogLines(), std::vector<std::string>{});
}

TEST(DescreenResize, MissingHandleAndFailedBlocks) {
  TESTSUPPORT_REQUIRE_HEAP_SEAM();
  DescreenProbe::resizeMatrix(nullptr, 1, 1, 2, 2, 0);
  EXPECT_EQ(TakeLogLines(),
            std::vector<std::string>{"resizeMatrix: can't allocate matrix because ppMatrix is NULL"});
  unsigned char* matrix = static_cast<unsigned char*>(HeapAlloc(GetProcessHeap(), 0, 4));
  {
    testsupport::ScopedHeapFailure failure(0);
    DescreenProbe::resizeMatrix(&matrix, 2, 2, 3, 3, 0);
  }
  EXPECT_EQ(matrix, nullptr);  // freed, not left at its old size
  DescreenProbe::resizeMatrix(&matrix, 3, 3, 0x10000, 0x10001, 0);
  EXPECT_EQ(matrix, nullptr);  // beyond 32 bits
}

TEST(DescreenColour, ConversionsAreEvaluatedAsWritten) {
  const auto check = [](int r, int g, int b) {
    unsigned char ycc[3];
    DescreenProbe::rgbToYCbCr(static_cast<unsigned char>(r), static_cast<unsigned char>(g),
                              static_cast<unsigned char>(b), ycc);
    int expected[3];
    ModelToYCbCr(r, g, b, expected);
    for (int k = 0; k < 3; ++k) ASSERT_EQ(ycc[k], expected[k]) << r << " " << g << " " << b;
    unsigned char rgb[3];
    DescreenProbe::yCbCrToRgb(static_cast<unsigned char>(r), static_cast<unsigned char>(g),
                              static_cast<unsigned char>(b), rgb);
    ModelToRgb(r, g, b, expected);
    for (int k = 0; k < 3; ++k) ASSERT_EQ(rgb[k], expected[k]) << "from " << r << " " << g << " " << b;
  };
  for (int r = 0; r < 256; r += 3) {
    for (int g = 0; g < 256; g += 3) {
      for (int b = 0; b < 256; b += 3) check(r, g, b);
    }
  }
  for (int v = 0; v < 256; ++v) {
    check(v, v, v);
    check(v, 255 - v, 0);
    check(0, v, 255);
    check(255, 0, v);
  }
  const struct {
    int in[3];
    int ycc[3];
  } known[] = {{{255, 255, 255}, {255, 128, 128}},
               {{0, 0, 0}, {0, 128, 128}},
               {{255, 0, 0}, {76, 85, 255}},
               {{0, 0, 255}, {29, 255, 107}}};
  for (const auto& k : known) {
    unsigned char ycc[3];
    DescreenProbe::rgbToYCbCr(static_cast<unsigned char>(k.in[0]), static_cast<unsigned char>(k.in[1]),
                              static_cast<unsigned char>(k.in[2]), ycc);
    EXPECT_EQ(std::vector<int>(ycc, ycc + 3), std::vector<int>(k.ycc, k.ycc + 3))
        << k.in[0] << k.in[1] << k.in[2];
  }
}

}  // namespace

// The smoothing of one window plane around cell (3, 3), written out from the
// weights: K7 doubles the cells where both offsets are odd, K5 those where
// both are even, K3 weighs all eight neighbours once.
int KernelMean(const int (&plane)[7][9], int kernel) {
  int sum = 0;
  for (int dy = -3; dy <= 3; ++dy) {
    for (int dx = -3; dx <= 3; ++dx) {
      if ((dx == 0 && dy == 0) || std::abs(dx) > kernel / 2 || std::abs(dy) > kernel / 2) continue;
      const bool twice = kernel == 7   ? (dx % 2 != 0 && dy % 2 != 0)
                         : kernel == 5 ? (dx % 2 == 0 && dy % 2 == 0)
                                       : false;
      sum += (twice ? 2 : 1) * plane[3 + dy][3 + dx];
    }
  }
  return kernel == 7 ? (sum + 32) >> 6 : kernel == 5 ? (sum + 16) >> 5 : (sum + 4) >> 3;
}

// Thresholds that tell the two tables apart: for an edge count of 0 the gray
// table chooses the 3 x 3 mean and the colour table the 7 x 7 mean.
const unsigned char kGrayTable[3] = {0, 0, 10};
const unsigned char kColourTable[3] = {10, 10, 10};

TEST(DescreenColour, SaturatedPixelsTakeTheColourThresholds) {
  // Saturation |Cb - 128| + |Cr - 128| above 15 for pixels brighter than 192,
  // above 20 for the others.
  const struct {
    int y, cb, cr;
    bool saturated;
  } cases[] = {
      {193, 136, 121, false}, {193, 136, 120, true},  {193, 120, 121, false}, {193, 112, 128, true},
      {192, 136, 120, false}, {192, 148, 128, false}, {192, 149, 128, true},  {192, 128, 107, true},
      {0, 108, 128, false},   {0, 107, 128, true},    {100, 118, 139, true},  {100, 118, 138, false},
      {255, 128, 144, true},  {255, 128, 143, false}, {40, 255, 0, true},     {250, 128, 128, false},
  };
  TestRandom random(41);
  for (const auto& c : cases) {
    DescreenProbe probe;
    probe.Create(150, 1);
    probe.m_pMonoThreshold = kGrayTable;
    probe.m_pColorThreshold = kColourTable;
    int planes[3][7][9];
    for (int p = 0; p < 3; ++p) {
      for (int r = 0; r < 7; ++r) {
        for (int k = 0; k < 9; ++k) planes[p][r][k] = static_cast<int>(random.Below(256));
      }
    }
    planes[0][3][3] = c.y;
    planes[1][3][3] = c.cb;
    planes[2][3][3] = c.cr;
    memcpy(probe.m_window, planes, sizeof(planes));
    unsigned char out[3] = {0, 0, 0};
    probe.imageEnhancementColor(0, 6, 9, out, 12);
    const int kernel = c.saturated ? 7 : 3;
    int rgb[3];
    ModelToRgb(KernelMean(planes[0], kernel), KernelMean(planes[1], kernel), KernelMean(planes[2], kernel),
               rgb);
    EXPECT_EQ(std::vector<int>(out, out + 3), std::vector<int>(rgb, rgb + 3))
        << "Y " << c.y << " Cb " << c.cb << " Cr " << c.cr;
    // The model that the strip comparisons rest on draws the same limits.
    ModelDescreen model;
    model.width = 12;
    model.line = 9;
    model.mono = kGrayTable;
    model.colour = kColourTable;
    memcpy(model.window, planes, sizeof(planes));
    unsigned char modelled[3] = {0, 0, 0};
    model.Smooth(0, 6, 24, modelled);
    EXPECT_EQ(std::vector<int>(modelled, modelled + 3), std::vector<int>(rgb, rgb + 3))
        << "model, Y " << c.y << " Cb " << c.cb << " Cr " << c.cr;
  }
}

TEST(DescreenColour, StripsUseTheColourThresholdsForSaturatedPixels) {
  // Near-gray pixels with small colour offsets, so that the saturation of
  // neighbouring pixels falls on either side of both limits, in dark areas
  // and round the luminance that divides bright from dark.
  for (const unsigned dpi : {150u, 300u, 600u}) {
    TestImage image = BlankImage(45, 20, 24, 4);
    TestRandom random(dpi);
    for (uint32_t y = 0; y < image.height; ++y) {
      for (uint32_t x = 0; x < image.width; ++x) {
        // Bands nine pixels wide alternate. Bright bases run from 186 to 197 and dark ones from 70
        // to 129. The offset of -12 to 12 per channel then gives 174 to 209 round the dividing
        // luminance of 192, and 58 to 141 well below it.
        const int base = (x / 9) % 2 == 0 ? 186 + static_cast<int>(random.Below(12))
                                          : 70 + static_cast<int>(random.Below(60));
        for (int k = 0; k < 3; ++k) {
          image.Row(y)[3 * x + k] = static_cast<uint8_t>(base + static_cast<int>(random.Below(25)) - 12);
        }
      }
    }
    DescreenProbe filter;
    filter.Create(dpi, 4);
    // Filter and model get the same pair of tables. With the gray and colour tables this far
    // apart, one pixel judged differently picks another kernel and shows in the comparison.
    filter.m_pMonoThreshold = kGrayTable;
    filter.m_pColorThreshold = kColourTable;
    ModelDescreen model;
    model.Create(dpi, 4);
    model.mono = kGrayTable;
    model.colour = kColourTable;
    const Output got = Feed(filter, image, StripHeights(20, 6), false);
    const Output expected = Feed(model, image, StripHeights(20, 6), false);
    // Each row of 45 colour pixels has 135 bytes and one pad byte, which is dropped before
    // comparing.
    EXPECT_EQ(Pixels(got, image), Pixels(expected, image)) << dpi;
  }
}
