// SPDX-License-Identifier: MIT
// The automatic background strength: worked pages whose answer follows by
// hand, the rejections with their reports, and random pages against a plain
// block-by-block evaluation written out here.
#include <functional>

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "tests/support/LogCapture.h"
#include "tests/support/ProcessorLevels.h"
#include "tests/support/TempFolder.h"
#include "tests/support/TestImages.h"
#include "tone/AutoBkgRemovalParams.h"
#include "tone/ImageBkgRemoval.h"

namespace {

using testsupport::BlankImage;
using testsupport::TakeLogLines;
using testsupport::TestImage;
using testsupport::TestRandom;
using Lines = std::vector<std::string>;

// The last line logged for each refusal. The test of refused arguments appends it to the more
// specific report that the parameter check logs first.
const char kWrongParameters[] = "CImageBkgRemoval::CalcAutoBackgroundLevel: wrong parameters!";

// A page whose pixel (x, y) has the luminance level(x, y): gray, or a colour
// pixel of that luminance (neutral, or tinted when `tint` is set).
TestImage Page(uint32_t width, uint32_t height, uint32_t bits, uint32_t alignment,
               const std::function<int(uint32_t, uint32_t)>& level, bool tint = false) {
  // The rows keep BlankImage's default padding of 0xA5 = 165. That is above the light limit of
  // 150, so padding taken for pixels inside a block could change the count.
  TestImage image = BlankImage(width, height, bits, alignment);
  for (uint32_t y = 0; y < height; ++y) {
    for (uint32_t x = 0; x < width; ++x) {
      const int v = level(x, y);
      if (bits == 8) {
        image.Row(y)[x] = static_cast<uint8_t>(v);
        continue;
      }
      uint8_t* pixel = image.Row(y) + 3 * x;
      pixel[0] = pixel[1] = pixel[2] = static_cast<uint8_t>(v);
      // Red up by 3 and blue down by 8 keeps 77 * 3 - 29 * 8 = -1 of 256: the
      // same luminance where there is room.
      if (tint && v >= 8 && v <= 252) {
        // For v = 200 the pixel is (203, 200, 192): 77 * 203 + 150 * 200 + 29 * 192 + 128 = 51327,
        // and 51327 / 256 is 200 again. The range 8..252 keeps v + 3 and v - 8 within a byte.
        pixel[0] = static_cast<uint8_t>(v + 3);
        pixel[2] = static_cast<uint8_t>(v - 8);
      }
    }
  }
  return image;
}

// The pixels of the image in a buffer that ends with the pixels of its last
// line, so that a read past them leaves the buffer.
std::vector<uint8_t> Tight(const TestImage& image) {
  const size_t used = (static_cast<size_t>(image.width) * image.bpp + 7) / 8;
  // The last line counts without its padding: 70 x 40 at 8 bits and alignment 4 has lines of 72
  // bytes, so 39 * 72 + 70 = 2878 of the 2880 bytes are copied. The height must be at least 1,
  // since height - 1 is unsigned.
  const size_t size = static_cast<size_t>(image.height - 1) * image.rowBytes + used;
  return std::vector<uint8_t>(image.pixels.begin(), image.pixels.begin() + static_cast<long>(size));
}

// Create gets the alignment of the image so that both sides agree on the line length. The log is
// emptied after Create, so lines logged by the estimate itself stay behind and fail the test when
// it ends.
int Estimate(const TestImage& image, uint32_t block, int midTone = 150) {
  CImageBkgRemoval removal;
  removal.Create(0, static_cast<unsigned char>(midTone), image.alignment);
  TakeLogLines();
  std::vector<uint8_t> pixels = Tight(image);
  return removal.CalcAutoBackgroundLevel(block, image.width, image.height, image.bpp, pixels.data());
}

// The estimate written out plainly: each block summed on its own in 64 bits.
int Reference(const TestImage& image, uint32_t block, int midTone) {
  const uint32_t across = image.width / block;
  const uint32_t down = image.height / block;
  uint64_t background = 0, meanSum = 0, lowest = 1000;
  for (uint32_t by = 0; by < down; ++by) {
    for (uint32_t bx = 0; bx < across; ++bx) {
      uint64_t count = 0, sum = 0, squares = 0;
      for (uint32_t y = by * block; y < (by + 1) * block; ++y) {
        for (uint32_t x = bx * block; x < (bx + 1) * block; ++x) {
          const uint8_t* p = image.Row(y) + x * image.bpp / 8;
          const uint64_t v = image.bpp == 8 ? p[0] : (77u * p[0] + 150u * p[1] + 29u * p[2] + 128u) / 256u;
          if (v < 150) continue;
          ++count;
          sum += v;
          squares += v * v;
        }
      }
      if (count < 512) continue;
      const uint64_t mean = (sum + count - 1) / count;
      const uint64_t meanOfSquares = (squares + count - 1) / count;
      const uint64_t variance = meanOfSquares > mean * mean ? meanOfSquares - mean * mean : 0;
      if (variance > 400) continue;
      ++background;
      meanSum += mean;
      if (mean < lowest) lowest = mean;
    }
  }
  const float share =
      static_cast<float>(static_cast<double>(background) / (static_cast<double>(across) * down));
  const int p = static_cast<int>(100.0 * share);
  int level = p > 75   ? static_cast<int>(lowest)
              : p > 40 ? static_cast<int>(meanSum / background) - p / 8
              : p > 15 ? 255 - p
                       : 255 - p / 2;
  if (level < 180) level = 180;
  if (midTone == 255) return 0;
  const double strength = 100.0 * (255 - level) / (255 - midTone) + 0.5;
  return strength > 100 ? 100 : static_cast<int>(strength);
}

// 10 x 10 blocks of 32: the first `count` blocks in reading order at the
// levels given in turn, the rest black.
std::function<int(uint32_t, uint32_t)> FirstBlocks(uint32_t count, std::vector<int> levels) {
  // Captures by value because the returned function outlives the arguments. The factor 10 ties it
  // to pages 320 pixels wide. With the levels {230, 210} even block numbers get 230 and odd ones
  // 210.
  return [count, levels](uint32_t x, uint32_t y) {
    const uint32_t index = (y / 32) * 10 + x / 32;
    return index < count ? levels[index % levels.size()] : 0;
  };
}

// The exported constants are the limits the estimate applies: each pair of
// pages lies on the two sides of one constant, and only the side within it
// counts, whatever value the constant has.
TEST(AutoBackgroundLevel, ExportedConstantsAreTheLimitsItApplies) {
  using R = CImageBkgRemoval;
  const uint32_t block = R::DEFAULT_BLOCK_SIZE;
  const int light = R::DEFAULT_HIGHLIGTH_THRESHOLD;
  const auto uniform = [](int v) { return [v](uint32_t, uint32_t) { return v; }; };
  const auto page = [](const std::function<int(uint32_t, uint32_t)>& level) {
    return Page(64, 64, 8, 1, level);
  };

  // Pixels count as light from the threshold on.
  EXPECT_GT(Estimate(page(uniform(light)), block), 0);
  EXPECT_EQ(Estimate(page(uniform(light - 1)), block), 0);

  // A block is examined with that many light pixels, not one fewer (the first
  // pixels of every block, line by line, are light).
  const auto lightFirst = [](uint32_t pixels) {
    return [pixels](uint32_t x, uint32_t y) { return (y % block) * block + x % block < pixels ? 200 : 0; };
  };
  EXPECT_GT(Estimate(page(lightFirst(R::HIGHLIGHT_PIXEL_THRESHOLD)), block), 0);
  EXPECT_EQ(Estimate(page(lightFirst(R::HIGHLIGHT_PIXEL_THRESHOLD - 1)), block), 0);

  // A light block is background up to that variance: columns alternating d
  // above and below a mean have the variance d * d.
  int d = 0;
  while (static_cast<uint32_t>((d + 1) * (d + 1)) <= R::BACKGROUND_LEVEL_STD_THRESHOLD2) ++d;
  ASSERT_EQ(static_cast<uint32_t>(d * d), R::BACKGROUND_LEVEL_STD_THRESHOLD2)
      << "the test needs a square limit";
  const auto alternating = [](int mean, int step) {
    return [mean, step](uint32_t x, uint32_t) { return x % 2 ? mean + step : mean - step; };
  };
  EXPECT_GT(Estimate(page(alternating(200, d)), block), 0);
  EXPECT_EQ(Estimate(page(alternating(200, d + 1)), block), 0);

  // Background levels below the floor are held at it.
  const int floor = R::DEFAULT_MIN_MONOABS_LEVEL;
  EXPECT_EQ(Estimate(page(uniform(light)), block), Estimate(page(uniform(floor)), block));
  EXPECT_NE(Estimate(page(uniform(floor)), block), Estimate(page(uniform(floor + 5)), block));

  // An object never created estimates with the default mid-tone.
  const TestImage paper = page(uniform(200));
  std::vector<uint8_t> pixels = Tight(paper);
  CImageBkgRemoval fresh;
  EXPECT_EQ(fresh.CalcAutoBackgroundLevel(block, 64, 64, 8, pixels.data()),
            Estimate(paper, block, R::DEFAULT_MIDTONE_VALUE));
  EXPECT_NE(Estimate(paper, block, R::DEFAULT_MIDTONE_VALUE),
            Estimate(paper, block, R::DEFAULT_MIDTONE_VALUE + 20));

  // Refused arguments answer the bad strength, and say so.
  EXPECT_EQ(fresh.CalcAutoBackgroundLevel(block, 64, 64, 1, pixels.data()), R::BAD_BACKGROUND_STRENGTH_VALUE);
  const Lines lines = TakeLogLines();
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back(), kWrongParameters);
}

TEST(AutoBackgroundLevel, WorkedPages) {
  testsupport::AtEveryProcessorLevel([&] {
    struct Case {
      const char* name;
      uint32_t width, height;
      std::function<int(uint32_t, uint32_t)> level;
      int midTone;
      int strength;
    };
    const auto uniform = [](int v) { return [v](uint32_t, uint32_t) { return v; }; };
    const Case cases[] = {
        // Four blocks of mean 200: level 200, 100 * 55 / 105 + 0.5.
        {"page of 200", 64, 64, uniform(200), 150, 52},
        {"page of 255", 64, 64, uniform(255), 150, 0},
        {"no light pixel", 64, 64, uniform(149), 150, 0},
        // p = 50: level 220 - 50 / 8 = 214.
        {"two of four blocks of 220", 64, 64,
         [](uint32_t x, uint32_t y) { return (x < 32) == (y < 32) ? 220 : 100; }, 150, 39},
        // Mean 200 and variance 2500: light, but never background.
        {"textured light blocks", 64, 64, [](uint32_t x, uint32_t) { return x % 2 ? 250 : 150; }, 150, 0},
        {"variance 400 is background", 64, 64, [](uint32_t x, uint32_t) { return x % 2 ? 220 : 180; }, 150,
         52},
        {"variance 441 is not", 64, 64, [](uint32_t x, uint32_t) { return x % 2 ? 221 : 179; }, 150, 0},
        {"512 light pixels a block", 64, 64, [](uint32_t x, uint32_t) { return x % 32 < 16 ? 200 : 0; }, 150,
         52},
        {"511 light pixels a block", 64, 64,
         [](uint32_t x, uint32_t y) { return x % 32 < 16 && (x % 32 != 0 || y % 32 != 0) ? 200 : 0; }, 150,
         0},
        // One pixel of 201 a block lifts the ceiling mean to 201.
        {"ceiling mean", 64, 64,
         [](uint32_t x, uint32_t y) { return x % 32 == 5 && y % 32 == 9 ? 201 : 200; }, 150, 51},
        // The share goes through single precision: 76 of 100 gives p = 75, so
        // the level is 220 - 75 / 8 = 211, not the lowest mean 220.
        {"76 of 100 blocks", 320, 320, FirstBlocks(76, {220}), 150, 42},
        {"77 of 100 blocks", 320, 320, FirstBlocks(77, {220}), 150, 33},
        {"90 of 100 take the lowest mean", 320, 320, FirstBlocks(90, {230, 210}), 150, 43},
        {"50 of 100 take the mean of means", 320, 320, FirstBlocks(50, {230, 210}), 150, 39},
        {"41 of 100 blocks: p = 40", 320, 320, FirstBlocks(41, {240}), 150, 38},
        {"29 of 100 blocks: p = 28", 320, 320, FirstBlocks(29, {220}), 150, 27},
        {"16 of 100 blocks: p = 15", 320, 320, FirstBlocks(16, {220}), 150, 7},
        {"10 of 100 blocks", 320, 320, FirstBlocks(10, {220}), 150, 5},
        // 185 - 60 / 8 = 178 is held at 180.
        {"level held at 180", 320, 320, FirstBlocks(60, {185}), 150, 71},
        {"mid-tone 100", 64, 64, uniform(200), 100, 35},
        {"mid-tone 0", 64, 64, uniform(200), 0, 22},
        {"mid-tone 250 is limited", 64, 64, uniform(200), 250, 100},
        {"mid-tone 255 removes nothing", 64, 64, uniform(200), 255, 0},
        // Columns 64..69 and lines 32..39 lie outside the two blocks.
        {"margins are not examined", 70, 40,
         [](uint32_t x, uint32_t y) { return x < 64 && y < 32 ? 200 : 255; }, 150, 52},
    };
    for (const Case& c : cases) {
      for (uint32_t bits : {8u, 24u}) {
        for (uint32_t alignment : {1u, 4u}) {
          const TestImage page = Page(c.width, c.height, bits, alignment, c.level, true);
          EXPECT_EQ(Estimate(page, 32, c.midTone), c.strength)
              << c.name << ", " << bits << " bits, alignment " << alignment;
          EXPECT_EQ(Reference(page, 32, c.midTone), c.strength) << c.name << " (reference)";
        }
      }
    }
  });
}

TEST(AutoBackgroundLevel, ColourPixelsCountByTheirLuminance) {
  // (210, 200, 180) has luminance 201, so the level is 201.
  TestImage page = BlankImage(64, 64, 24, 4);
  for (uint32_t y = 0; y < 64; ++y) {
    for (uint32_t x = 0; x < 64; ++x) {
      uint8_t* pixel = page.Row(y) + 3 * x;
      pixel[0] = 210;
      pixel[1] = 200;
      pixel[2] = 180;
    }
  }
  // The unequal channels also fix their order: with the first and third swapped the luminance
  // would be 195 and the strength 57 instead of 51.
  EXPECT_EQ(Estimate(page, 32), 51);
}

// A block of 300 x 300 pixels alternating 200 and 255 has variance 756, but
// its sum of squares (4.7e9) does not fit 32 bits; wrapped, it would look
// uniform and propose a strength of 26.
TEST(AutoBackgroundLevel, LargeBlocksSumInSixtyFourBits) {
  const TestImage textured = Page(300, 300, 8, 1, [](uint32_t x, uint32_t) { return x % 2 ? 255 : 200; });
  EXPECT_EQ(Estimate(textured, 300), 0);
  EXPECT_EQ(Reference(textured, 300, 150), 0);
  // The counterpart to the textured page: its sum of squares, 90000 * 62500, passes 32 bits as
  // well, yet the block is uniform and must count as background. Level 250 gives 100 * 5 / 105 +
  // 0.5, cut to 5.
  const TestImage uniform = Page(300, 300, 24, 1, [](uint32_t, uint32_t) { return 250; });
  EXPECT_EQ(Estimate(uniform, 300), 5);
}

TEST(AutoBackgroundLevel, RefusedArgumentsAnswer101WithTheirReports) {
  struct Case {
    const char* name;
    unsigned long width, height;
    unsigned bits;
    bool source;
    uint32_t block, alignment;
    Lines lines;
  };
  const std::string check = "CImageBkgRemoval::checkParameters: ";
  const Case cases[] = {
      {"null source", 64, 64, 8, false, 32, 1, {check + "src is empty, bits = 8, width = 64, height = 64"}},
      {"zero width", 0, 64, 24, true, 32, 1, {check + "src is empty, bits = 24, width = 0, height = 64"}},
      {"zero height", 64, 0, 1, true, 32, 1, {check + "src is empty, bits = 1, width = 64, height = 0"}},
      {"1 bit",
       64,
       64,
       1,
       true,
       32,
       1,
       {check + "bits per pixel (= 1) must be BPP_256 (= 8) or BPP_RGB (= 24)"}},
      {"32 bits",
       64,
       64,
       32,
       true,
       32,
       1,
       {check + "bits per pixel (= 32) must be BPP_256 (= 8) or BPP_RGB (= 24)"}},
      {"block size 0",
       64,
       64,
       8,
       true,
       0,
       1,
       {"SAutoBkgRemovalParams:check: block size is equal to zero", check + "parameters is wrong!"}},
      {"block size 33, 32 lines",
       64,
       32,
       8,
       true,
       33,
       1,
       {check + "block size (= 33) is greater than size of image (= 64 x 32)!"}},
      {"block size 65, 64 columns",
       64,
       100,
       24,
       true,
       65,
       1,
       {check + "block size (= 65) is greater than size of image (= 64 x 100)!"}},
      {"alignment 3",
       64,
       64,
       8,
       true,
       32,
       3,
       {check + "no valid line length for width = 64, height = 64, bits = 8, alignment = 3"}},
      {"image beyond 32 bits",
       0x10000ul,
       0x10000ul,
       24,
       true,
       32,
       1,
       {check + "no valid line length for width = 65536, height = 65536, bits = 24, alignment = 1"}},
  };
  for (const Case& c : cases) {
    CImageBkgRemoval removal;
    removal.Create(40, 150, c.alignment);
    TakeLogLines();
    std::vector<uint8_t> pixels(64 * 100 * 3, 200);
    Lines expected = c.lines;
    expected.push_back(kWrongParameters);
    SAutoBkgRemovalParams params;
    params.blockSize = c.block;
    EXPECT_EQ(removal.CalcAutoBackgroundLevel(params, c.width, c.height, c.bits,
                                              c.source ? pixels.data() : nullptr),
              101)
        << c.name;
    EXPECT_EQ(TakeLogLines(), expected) << c.name;
    EXPECT_EQ(removal.CalcAutoBackgroundLevel(c.block, c.width, c.height, c.bits,
                                              c.source ? pixels.data() : nullptr),
              CImageBkgRemoval::BAD_BACKGROUND_STRENGTH_VALUE)
        << c.name;
    EXPECT_EQ(TakeLogLines(), expected) << c.name;
    EXPECT_EQ(removal.getBackgroundStrength(), 40) << c.name;
  }
}

TEST(AutoBackgroundLevel, MissingMemoryAnswers101) {
  TESTSUPPORT_REQUIRE_HEAP_SEAM();
  const TestImage page = Page(64, 64, 8, 1, [](uint32_t, uint32_t) { return 200; });
  CImageBkgRemoval removal;
  std::vector<uint8_t> pixels = page.pixels;
  int strength = 0;
  {
    testsupport::ScopedHeapFailure failure(0);
    strength = removal.CalcAutoBackgroundLevel(32, 64, 64, 8, pixels.data());
  }
  EXPECT_EQ(strength, 101);
  EXPECT_EQ(TakeLogLines(),
            Lines{"CImageBkgRemoval::CalcAutoBackgroundLevel: out of memory for the statistics of 2 blocks"});
  EXPECT_EQ(removal.CalcAutoBackgroundLevel(32, 64, 64, 8, pixels.data()), 52) << "and works again after";
}

TEST(AutoBackgroundLevel, TheEstimateLeavesTheStrength) {
  const TestImage page = Page(64, 64, 8, 1, [](uint32_t, uint32_t) { return 200; });
  CImageBkgRemoval removal;
  ASSERT_TRUE(removal.Create(-20, 150, 1));
  const unsigned char* table = removal.contrastTable();
  // Empties the log after Create, so that the later comparison with no lines covers the estimate
  // alone. The table address was taken after Create for the same reason.
  TakeLogLines();
  std::vector<uint8_t> pixels = page.pixels;
  EXPECT_EQ(removal.CalcAutoBackgroundLevel(32, 64, 64, 8, pixels.data()), 52);
  EXPECT_EQ(removal.getBackgroundStrength(), -20);
  EXPECT_EQ(removal.contrastTable(), table);
  EXPECT_EQ(TakeLogLines(), Lines{}) << "the table is not rebuilt";
  EXPECT_EQ(pixels, page.pixels) << "the page is only read";
}

TEST(AutoBackgroundLevel, ParametersAndTheirCheck) {
  SAutoBkgRemovalParams params;
  EXPECT_EQ(params.highlightThreshold, 150);
  EXPECT_EQ(params.backgroundStdThreshold, 5000u);
  EXPECT_EQ(params.backgroundOffset, 10);
  EXPECT_EQ(params.minMonoAbsLevel, 180);
  EXPECT_EQ(params.blockSize, 32u);
  EXPECT_TRUE(params.checkparams());
  EXPECT_EQ(TakeLogLines(), Lines{});
  params.blockSize = 0;
  EXPECT_FALSE(params.checkparams());
  EXPECT_EQ(TakeLogLines(), Lines{"SAutoBkgRemovalParams:check: block size is equal to zero"});

  // Only the block size steers the estimate; the carried fields do not.
  const TestImage page = Page(96, 64, 8, 1, [](uint32_t x, uint32_t) { return 190 + x % 3; });
  // The carried fields are set far from their defaults while the block size stays 32. Both
  // overloads must then agree, and the plain evaluation confirms the shared answer.
  CImageBkgRemoval removal;
  SAutoBkgRemovalParams carried;
  carried.highlightThreshold = 10;
  carried.backgroundStdThreshold = 0;
  carried.backgroundOffset = -50;
  carried.minMonoAbsLevel = 250;
  std::vector<uint8_t> pixels = page.pixels;
  const int expected = removal.CalcAutoBackgroundLevel(32, 96, 64, 8, pixels.data());
  EXPECT_EQ(expected, Reference(page, 32, 150));
  EXPECT_EQ(removal.CalcAutoBackgroundLevel(carried, 96, 64, 8, pixels.data()), expected);
}

// Pages of tiles at random levels with some noise, of random sizes, depths,
// alignments, block sizes and mid-tones, against the plain evaluation.
TEST(AutoBackgroundLevel, RandomPagesMatchThePlainEvaluation) {
  testsupport::AtEveryProcessorLevel([&] {
    TestRandom random(5);
    std::set<int> answers;
    for (int round = 0; round < 120; ++round) {
      const uint32_t width = 24 + random.Below(180);
      const uint32_t height = 24 + random.Below(140);
      const uint32_t bits = random.Below(2) ? 24 : 8;
      const uint32_t alignment = 1u << random.Below(4);
      const uint32_t smaller = width < height ? width : height;
      const uint32_t block =
          random.Below(4) == 0 ? 1 + random.Below(smaller) : 22 + random.Below(smaller - 21);
      const int midTone = static_cast<int>(random.Below(4) ? 150 : random.Below(256));
      const uint32_t tile = 4 + random.Below(30);
      const uint32_t noise = random.Below(25);
      std::vector<int> tiles((width / tile + 1) * (height / tile + 1));
      for (int& level : tiles)
        level = random.Below(5) == 0 ? static_cast<int>(random.Below(150)) : 150 + random.Below(106);
      TestRandom pixels(static_cast<uint32_t>(round) + 100);
      const TestImage page = Page(
          width, height, bits, alignment,
          [&](uint32_t x, uint32_t y) {
            const int v = tiles[(y / tile) * (width / tile + 1) + x / tile] +
                          static_cast<int>(pixels.Below(noise + 1)) - static_cast<int>(noise / 2);
            return v < 0 ? 0 : v > 255 ? 255 : v;
          },
          random.Below(2) != 0);
      const int strength = Estimate(page, block, midTone);
      EXPECT_EQ(strength, Reference(page, block, midTone))
          << width << " x " << height << " at " << bits << ", alignment " << alignment << ", block " << block
          << ", mid-tone " << midTone << ", tiles " << tile << ", noise " << noise;
      answers.insert(strength);
    }
    EXPECT_GE(answers.size(), 10u) << "the pages cover many answers";
  });
}

}  // namespace
