// SPDX-License-Identifier: MIT
// CImageConvertor against error diffusion written out step by step, with
// the noise of the error rows replaced by constants through the library's
// internal seam; the worked cases, the direction kept across calls, and
// what the object does with bad input and without memory.
#include <climits>

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "colour/ErrorNoise.h"
#include "colour/ImageConvertor.h"
#include "tests/colour/ColourReference.h"
#include "tests/support/ProcessorLevels.h"
#include "tests/support/TempFolder.h"
#include "tests/support/TestImages.h"

namespace {

using colourtest::Palette;
using colourtest::ReferenceConvertor;
using testsupport::ScopedHeapFailure;
using testsupport::TestRandom;

// Generators whose low 15 bits give the noise 0, 10 and -10.
int NoiseZero() { return 16384; }
int NoisePlusTen() { return INT_MAX; }
int NoiseMinusTen() { return 0x7FFF8000; }

class ScopedNoise {
 public:
  explicit ScopedNoise(int (*generator)()) { SetErrorNoiseGeneratorForTesting(generator); }
  ~ScopedNoise() { SetErrorNoiseGeneratorForTesting(nullptr); }
};

// Scan-like colour rows: flat areas, saturated colours, near-black and
// near-white pixels (whose carries leave 0..255) and noise.
std::vector<uint8_t> SourceRows(uint32_t width, uint32_t rows, uint32_t seed) {
  TestRandom random(seed);
  std::vector<uint8_t> pixels(static_cast<size_t>(width) * rows * 3);
  for (uint32_t y = 0; y < rows; ++y) {
    for (uint32_t x = 0; x < width; ++x) {
      uint8_t* p = &pixels[(static_cast<size_t>(y) * width + x) * 3];
      switch ((x / 5 + y / 3) % 5) {
        case 0:
          p[0] = 250;
          p[1] = 252;
          p[2] = 255;
          break;
        case 1:
          p[0] = static_cast<uint8_t>(random.Below(6));
          p[1] = 1;
          p[2] = 3;
          break;
        case 2:
          p[0] = 230;
          p[1] = 20;
          p[2] = 40;
          break;
        default:
          for (int k = 0; k < 3; ++k) p[k] = static_cast<uint8_t>(random.Below(256));
      }
    }
  }
  return pixels;
}

struct Output {
  std::vector<uint8_t> indexes;
  std::vector<uint8_t> colours;
};

// Converts in strips of the given heights, as indexes and, with a second
// object, as colours.
Output Library(const Palette& palette, uint32_t width, const std::vector<uint8_t>& source,
               const std::vector<uint32_t>& strips) {
  Output run;
  uint32_t rows = 0;
  for (uint32_t strip : strips) rows += strip;
  run.indexes.assign(static_cast<size_t>(width) * rows, 0xEE);
  run.colours.assign(static_cast<size_t>(width) * rows * 3, 0xEE);
  CImageConvertor indexes;
  CImageConvertor colours;
  indexes.Create(const_cast<RGBQUAD*>(palette.data()), width);
  colours.Create(const_cast<RGBQUAD*>(palette.data()), width);
  uint32_t done = 0;
  for (uint32_t strip : strips) {
    uint8_t* in = const_cast<uint8_t*>(source.data()) + static_cast<size_t>(done) * width * 3;
    EXPECT_EQ(indexes.Convert(strip, in, run.indexes.data() + static_cast<size_t>(done) * width),
              static_cast<unsigned long>(width) * strip);
    EXPECT_EQ(colours.Convert2RGB(strip, in, run.colours.data() + static_cast<size_t>(done) * width * 3),
              static_cast<unsigned long>(width) * strip);
    done += strip;
  }
  return run;
}

Output Reference(const Palette& palette, uint32_t width, int32_t noise, const std::vector<uint8_t>& source) {
  const uint32_t rows = static_cast<uint32_t>(source.size() / 3 / width);
  Output run;
  run.indexes.resize(static_cast<size_t>(width) * rows);
  run.colours.resize(static_cast<size_t>(width) * rows * 3);
  const std::vector<uint8_t> table = colourtest::NearestTable(palette);
  ReferenceConvertor indexes(palette, table, width, noise);
  ReferenceConvertor colours(palette, table, width, noise);
  indexes.Convert(rows, source.data(), run.indexes.data(), false);
  colours.Convert(rows, source.data(), run.colours.data(), true);
  return run;
}

TEST(ImageConvertor, MatchesStepByStepDiffusion) {
  testsupport::AtEveryProcessorLevel([&] {
    struct Case {
      const char* palette;
      uint32_t width;
      uint32_t rows;
      uint32_t stripRows;
      int (*noise)();
      int32_t noiseValue;
    };
    const Case cases[] = {
        {"halftone", 37, 20, 0, NoiseZero, 0},        {"halftone", 37, 20, 3, NoisePlusTen, 10},
        {"gray", 16, 25, 7, NoiseMinusTen, -10},      {"random", 1, 9, 2, NoiseZero, 0},
        {"random", 2, 9, 1, NoisePlusTen, 10},        {"black and white", 23, 30, 4, NoiseZero, 0},
        {"halftone", 64, 64, 64, NoiseMinusTen, -10},
    };
    for (const Case& c : cases) {
      const Palette palette = std::string(c.palette) == "halftone" ? colourtest::HalftonePalette()
                              : std::string(c.palette) == "gray"   ? colourtest::GrayPalette()
                              : std::string(c.palette) == "random" ? colourtest::RandomPalette(c.width)
                                                                   : colourtest::BlackAndWhitePalette();
      const std::vector<uint8_t> source = SourceRows(c.width, c.rows, c.width * 31 + c.rows);
      ScopedNoise noise(c.noise);
      const Output ours = Library(palette, c.width, source, testsupport::StripHeights(c.rows, c.stripRows));
      const Output expected = Reference(palette, c.width, c.noiseValue, source);
      const std::string what = std::string(c.palette) + ", width " + std::to_string(c.width) + ", noise " +
                               std::to_string(c.noiseValue);
      EXPECT_EQ(ours.indexes, expected.indexes) << what;
      EXPECT_EQ(ours.colours, expected.colours) << what;
    }
  });
}

TEST(ImageConvertor, SmallErrorsAreNotSpreadLargerOnesAre) {
  ScopedNoise noise(NoiseZero);
  Palette palette = colourtest::BlackAndWhitePalette();
  struct Case {
    uint8_t first;
    uint8_t second;
    uint8_t firstIndex;
    uint8_t secondIndex;
  };
  const Case cases[] = {
      // 250 becomes white with error -5: its carry -3 turns the 130 after it black.
      {250, 130, 255, 0},
      // 254 becomes white with error -1, which is kept: 128 stays white.
      {254, 128, 255, 255},
      // 1 becomes black with error 1, which is kept.
      {1, 130, 0, 255},
      {130, 130, 255, 0},
  };
  for (const Case& c : cases) {
    uint8_t source[6] = {c.first, c.first, c.first, c.second, c.second, c.second};
    uint8_t out[2] = {7, 7};
    CImageConvertor convertor;
    convertor.Create(palette.data(), 2);
    ASSERT_EQ(convertor.Convert(1, source, out), 2u);
    EXPECT_EQ(out[0], c.firstIndex) << int(c.first) << " then " << int(c.second);
    EXPECT_EQ(out[1], c.secondIndex) << int(c.first) << " then " << int(c.second);
  }
}

TEST(ImageConvertor, DirectionContinuesAcrossCalls) {
  ScopedNoise noise(NoiseZero);
  const Palette palette = colourtest::HalftonePalette();
  const uint32_t width = 11;
  const std::vector<uint8_t> source = SourceRows(width, 5, 3);
  const Output whole = Library(palette, width, source, {5});
  const Output split = Library(palette, width, source, {3, 2});
  EXPECT_EQ(split.indexes, whole.indexes);
  EXPECT_EQ(split.colours, whole.colours);
  EXPECT_EQ(whole.indexes, Reference(palette, width, 0, source).indexes);
  // Restarting every call from the left would differ from rows 3 and 4 on.
  const Output restarted = Library(palette, width, source, {1, 1, 1, 1, 1});
  EXPECT_EQ(restarted.indexes, whole.indexes);
}

TEST(ImageConvertor, NothingToWriteLeavesTheDirection) {
  ScopedNoise noise(NoiseZero);
  const Palette palette = colourtest::HalftonePalette();
  const uint32_t width = 9;
  std::vector<uint8_t> source = SourceRows(width, 4, 8);
  const Output expected = Reference(palette, width, 0, source);
  for (int nullSource = 0; nullSource < 2; ++nullSource) {
    CImageConvertor convertor;
    convertor.Create(const_cast<RGBQUAD*>(palette.data()), width);
    std::vector<uint8_t> out(width * 4, 0);
    ASSERT_EQ(convertor.Convert(1, source.data(), out.data()), width);
    uint8_t* in = nullSource != 0 ? nullptr : source.data() + width * 3;
    uint8_t* to = nullSource != 0 ? out.data() + width : nullptr;
    EXPECT_EQ(convertor.Convert(2, in, to), 2u * width);
    EXPECT_EQ(convertor.Convert2RGB(2, in, to == nullptr ? nullptr : out.data()), 2u * width);
    ASSERT_EQ(convertor.Convert(3, source.data() + width * 3, out.data() + width), 3u * width);
    EXPECT_EQ(out, expected.indexes) << (nullSource != 0 ? "null source" : "null destination");
  }
}

TEST(ImageConvertor, NarrowerCreateKeepsTheErrorsWiderOneReseeds) {
  const Palette palette = colourtest::RandomPalette(77);
  const std::vector<uint8_t> first = SourceRows(8, 3, 1);
  const std::vector<uint8_t> second = SourceRows(5, 2, 2);
  const std::vector<uint8_t> third = SourceRows(9, 3, 3);
  std::vector<uint8_t> out(27);
  std::vector<uint8_t> expected(27);

  const std::vector<uint8_t> table = colourtest::NearestTable(palette);
  CImageConvertor convertor;
  ReferenceConvertor reference(palette, table, 8, 0);
  {
    ScopedNoise noise(NoiseZero);
    convertor.Create(const_cast<RGBQUAD*>(palette.data()), 8);
  }
  convertor.Convert(3, const_cast<uint8_t*>(first.data()), out.data());
  reference.Convert(3, first.data(), expected.data(), false);
  EXPECT_EQ(out, expected);

  // Width 5 fits the rows: their errors stay, the direction restarts.
  {
    ScopedNoise noise(NoisePlusTen);
    convertor.Create(const_cast<RGBQUAD*>(palette.data()), 5);
  }
  reference.SetWidth(5);
  convertor.Convert(2, const_cast<uint8_t*>(second.data()), out.data());
  reference.Convert(2, second.data(), expected.data(), false);
  EXPECT_EQ(out, expected) << "errors kept for the narrower width";

  // Width 9 needs new rows, seeded afresh.
  {
    ScopedNoise noise(NoisePlusTen);
    convertor.Create(const_cast<RGBQUAD*>(palette.data()), 9);
  }
  ReferenceConvertor fresh(palette, table, 9, 10);
  convertor.Convert(3, const_cast<uint8_t*>(third.data()), out.data());
  fresh.Convert(3, third.data(), expected.data(), false);
  EXPECT_EQ(out, expected) << "new rows for the wider width";

  // ResetErrors reseeds every row of the current width and restarts the direction.
  {
    ScopedNoise noise(NoiseMinusTen);
    convertor.ResetErrors();
  }
  ReferenceConvertor reset(palette, table, 9, -10);
  convertor.Convert(3, const_cast<uint8_t*>(third.data()), out.data());
  reset.Convert(3, third.data(), expected.data(), false);
  EXPECT_EQ(out, expected) << "after ResetErrors";
}

// A colour the palette cannot give makes the errors of a channel grow row
// after row; the carries then leave 0..255 far enough that squared
// distances no longer fit 32 bits.
TEST(ImageConvertor, GrowingErrorsStillFindTheNearestEntry) {
  testsupport::AtEveryProcessorLevel([&] {
    ScopedNoise noise(NoiseZero);
    const Palette palette = colourtest::BlackAndWhitePalette();
    const uint32_t width = 3;
    const uint32_t rows = 2500;
    std::vector<uint8_t> source(static_cast<size_t>(width) * rows * 3);
    for (size_t i = 0; i < source.size(); i += 3) source[i] = 255;  // pure red
    const Output ours = Library(palette, width, source, {rows});
    const Output expected = Reference(palette, width, 0, source);
    EXPECT_EQ(ours.indexes, expected.indexes);
    EXPECT_EQ(ours.colours, expected.colours);
  });
}

TEST(ImageConvertor, ResultsThatDoNotDependOnTheNoise) {
  const uint32_t width = 40;
  const uint32_t rows = 12;
  // With black and white alone, noise of -10 to 10 cannot move a white or a
  // black pixel to the other entry, and their errors are 0: the page keeps
  // its pixels whatever noise the rows start with.
  const Palette blackAndWhite = colourtest::BlackAndWhitePalette();
  std::vector<uint8_t> page(width * rows * 3, 255);
  for (size_t i = 0; i < page.size(); i += 7 * 3) page[i] = page[i + 1] = page[i + 2] = 0;
  const Output run = Library(blackAndWhite, width, page, {5, 7});
  for (size_t i = 0; i < run.indexes.size(); ++i) ASSERT_EQ(run.indexes[i], page[3 * i] == 0 ? 0 : 255) << i;
  EXPECT_EQ(run.colours, page);

  // Every colour written is a palette entry.
  const Palette palette = colourtest::HalftonePalette();
  const std::vector<uint8_t> source = SourceRows(width, rows, 5);
  const Output mixed = Library(palette, width, source, {4, 4, 4});
  std::set<std::tuple<int, int, int>> entries;
  for (const RGBQUAD& entry : palette)
    entries.insert(std::make_tuple(entry.rgbRed, entry.rgbGreen, entry.rgbBlue));
  for (size_t i = 0; i < mixed.colours.size(); i += 3) {
    ASSERT_EQ(entries.count(std::make_tuple(mixed.colours[i], mixed.colours[i + 1], mixed.colours[i + 2])),
              1u)
        << i;
  }
}

TEST(ImageConvertor, NoiseStaysWithinTenEitherWay) {
  // The C library's generator answers up to 2^31 - 1 here; its low 15 bits
  // give the noise. Both extremes equal rows filled with 10 and -10.
  const Palette palette = colourtest::GrayPalette();
  const uint32_t width = 6;
  const std::vector<uint8_t> source = SourceRows(width, 4, 6);
  for (auto generator : {std::make_pair(NoisePlusTen, 10), std::make_pair(NoiseMinusTen, -10)}) {
    ScopedNoise noise(generator.first);
    const Output ours = Library(palette, width, source, {4});
    EXPECT_EQ(ours.indexes, Reference(palette, width, generator.second, source).indexes) << generator.second;
  }
}

// The noise of the three channels is drawn from one seeding of the C
// library's generator, so the channels do not start with copies of one
// another's errors. A mid gray among the eight colours one level either side
// of it is never diffused (errors of -1 and 1), so each pixel's colour shows,
// channel by channel, whether its error row started below 0 or not.
TEST(ImageConvertor, ChannelsStartWithTheirOwnNoise) {
  Palette palette(256, RGBQUAD{0, 0, 0, 0});
  for (int i = 0; i < 8; ++i) {
    palette[i] = RGBQUAD{static_cast<BYTE>(i & 4 ? 129 : 127), static_cast<BYTE>(i & 2 ? 129 : 127),
                         static_cast<BYTE>(i & 1 ? 129 : 127), 0};
  }
  const uint32_t width = 300;
  std::vector<uint8_t> source(width * 3, 128);
  std::vector<uint8_t> out(width * 3);
  CImageConvertor convertor;
  convertor.Create(palette.data(), width);
  for (const char* seeding : {"Create", "ResetErrors"}) {
    if (std::string(seeding) == "ResetErrors") convertor.ResetErrors();
    ASSERT_EQ(convertor.Convert2RGB(1, source.data(), out.data()), width);
    int redDiffers = 0;
    int greenDiffers = 0;
    for (uint32_t x = 0; x < width; ++x) {
      for (int k = 0; k < 3; ++k) ASSERT_TRUE(out[3 * x + k] == 127 || out[3 * x + k] == 129) << x;
      redDiffers += out[3 * x] != out[3 * x + 1] ? 1 : 0;
      greenDiffers += out[3 * x + 1] != out[3 * x + 2] ? 1 : 0;
    }
    EXPECT_GT(redDiffers, 0) << "red and green noise alike after " << seeding;
    EXPECT_GT(greenDiffers, 0) << "green and blue noise alike after " << seeding;
  }
}

TEST(ImageConvertor, BadInputConvertsNothing) {
  const Palette palette = colourtest::HalftonePalette();
  std::vector<uint8_t> source = SourceRows(4, 2, 1);
  std::vector<uint8_t> out(24, 0xEE);
  const std::vector<uint8_t> untouched(24, 0xEE);

  CImageConvertor before;
  EXPECT_EQ(before.Convert(2, source.data(), out.data()), 0u);
  EXPECT_EQ(before.Convert2RGB(2, source.data(), out.data()), 0u);
  before.ResetErrors();
  EXPECT_EQ(out, untouched) << "before Create";

  CImageConvertor zero;
  zero.Create(const_cast<RGBQUAD*>(palette.data()), 0);
  EXPECT_EQ(zero.Convert(2, source.data(), out.data()), 0u);
  zero.ResetErrors();
  EXPECT_EQ(out, untouched) << "width 0";

  const unsigned long widths[] = {
#if ULONG_MAX > 0xFFFFFFFFul  // a width that only a 64-bit unsigned long holds
    0x100000000ul,
#endif
    0xFFFFFFFFul,
    0x40000000ul
  };
  for (unsigned long width : widths) {
    CImageConvertor huge;
    huge.Create(const_cast<RGBQUAD*>(palette.data()), width);
    EXPECT_EQ(huge.Convert(2, source.data(), out.data()), 0u) << width;
    EXPECT_EQ(out, untouched) << width;
  }

  // A null palette keeps the zeroed one: every pixel takes entry 0.
  CImageConvertor noPalette;
  noPalette.Create(nullptr, 4);
  EXPECT_EQ(noPalette.Convert(2, source.data(), out.data()), 8u);
  EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.begin() + 8), std::vector<uint8_t>(8, 0));
}

TEST(ImageConvertor, WithoutMemoryConvertsNothing) {
  TESTSUPPORT_REQUIRE_HEAP_SEAM();
  const Palette palette = colourtest::HalftonePalette();
  std::vector<uint8_t> source = SourceRows(4, 2, 1);
  const std::vector<uint8_t> untouched(24, 0xEE);
  // 0: the palette and table of the constructor; 1: the error rows of Create.
  for (long successes : {0L, 1L}) {
    std::vector<uint8_t> out(24, 0xEE);
    ScopedHeapFailure failure(successes);
    CImageConvertor convertor;
    convertor.Create(const_cast<RGBQUAD*>(palette.data()), 4);
    convertor.ResetErrors();
    EXPECT_EQ(convertor.Convert(2, source.data(), out.data()), 0u) << successes;
    EXPECT_EQ(convertor.Convert2RGB(2, source.data(), out.data()), 0u) << successes;
    EXPECT_EQ(out, untouched) << successes;
  }
}

}  // namespace
