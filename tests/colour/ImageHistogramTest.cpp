// SPDX-License-Identifier: MIT
// CImageHistogram: the channel rule at depths 8 and 24, the statistics
// against counts made here, and the answers without counters.
#include <array>

#include <gtest/gtest.h>

#include <vector>

#include "colour/ImageHistogram.h"
#include "tests/support/TempFolder.h"
#include "tests/support/TestImages.h"

namespace {

using testsupport::ScopedHeapFailure;
using testsupport::TestRandom;

// Indexed by channel, then by level. At depth 24 channel 0 holds the weighted gray and 1, 2 and 3
// hold red, green and blue; at depth 8 CountBlocks fills channel 0 alone.
typedef std::array<std::array<unsigned int, 256>, 4> Counts;

// What the histogram should hold after `blocks`, counted plainly.
Counts CountBlocks(const std::vector<std::vector<unsigned char>>& blocks, unsigned int depth) {
  // The empty braces zero the counters; without them the increments would start from indeterminate
  // values.
  Counts counts{};
  for (const std::vector<unsigned char>& block : blocks) {
    if (depth == 8) {
      for (unsigned char value : block) ++counts[0][value];
      continue;
    }
    // The bound drops one or two bytes left at the end of a block and does not join them to the
    // next block, so the blocks must be counted one by one and not as one long run.
    for (size_t i = 0; i + 3 <= block.size(); i += 3) {
      const unsigned blue = block[i], green = block[i + 1], red = block[i + 2];
      // The weights add up to 256 and 128 rounds to nearest. Pure red gives (77 * 255 + 128) >> 8
      // = 77, and white gives exactly 255, so the index stays inside the table.
      ++counts[0][(77 * red + 150 * green + 29 * blue + 128) >> 8];
      ++counts[1][red];
      ++counts[2][green];
      ++counts[3][blue];
    }
  }
  return counts;
}

TEST(ImageHistogram, WorkedCases) {
  CImageHistogram gray;
  ASSERT_TRUE(gray.Create(8));
  std::vector<unsigned char> sevens(10, 7);
  ASSERT_TRUE(gray.AddStatistics(sevens.data(), sevens.size()));
  unsigned char level = 0;
  EXPECT_EQ(gray.GetMaxCount(0, &level), 10u);
  EXPECT_EQ(level, 7);
  // GetCount answers how many levels have a counter above the threshold, not how many samples: ten
  // sevens are one level.
  EXPECT_EQ(gray.GetCount(0, 0), 1u);
  unsigned long total = 0;
  EXPECT_EQ(gray.GetMean(0, &total), 7.0);
  EXPECT_EQ(total, 10u);
  // Create(16) fails and keeps depth 8: the queries still read channel 0.
  EXPECT_FALSE(gray.Create(16));
  EXPECT_EQ(gray.GetHistogram(3), gray.GetHistogram(0));
  ASSERT_TRUE(gray.AddStatistics(sevens.data(), 3));
  // Three and not thirteen: the refused Create(16) kept the depth but cleared the ten samples
  // counted before it.
  EXPECT_EQ(gray.GetMaxCount(2, &level), 3u);

  CImageHistogram colour;
  ASSERT_TRUE(colour.Create(24));
  unsigned char pixel[] = {0, 0, 255};  // blue 0, green 0, red 255
  ASSERT_TRUE(colour.AddStatistics(pixel, 3));
  struct Case {
    int channel;
    int level;
  };
  // One red pixel reaches every channel: gray at 77, red at 255, and green and blue at level 0,
  // which is counted like any other level.
  for (const Case& c : {Case{0, 77}, Case{1, 255}, Case{2, 0}, Case{3, 0}}) {
    EXPECT_EQ(colour.GetHistogram(c.channel)[c.level], 1u) << c.channel;
    EXPECT_EQ(colour.GetCount(c.channel, 0), 1u) << c.channel;
  }
  EXPECT_EQ(colour.GetHistogram(4), nullptr);
  EXPECT_EQ(colour.GetHistogram(-1), nullptr);
}

TEST(ImageHistogram, MatchesPlainCountsInBlocksOfAnySize) {
  for (unsigned int depth : {8u, 24u}) {
    TestRandom random(depth);
    CImageHistogram histogram;
    ASSERT_TRUE(histogram.Create(depth));
    std::vector<std::vector<unsigned char>> blocks;
    for (int b = 0; b < 40; ++b) {
      std::vector<unsigned char> block(random.Below(700));
      // Runs of one value, as paper and text give, among noise.
      for (size_t i = 0; i < block.size(); ++i) {
        block[i] = random.Below(3) == 0 ? static_cast<unsigned char>(random.Below(256)) : 236;
      }
      ASSERT_TRUE(histogram.AddStatistics(block.data(), block.size()));
      blocks.push_back(block);
    }
    const Counts expected = CountBlocks(blocks, depth);
    const int channels = depth == 8 ? 1 : 4;
    for (int channel = 0; channel < channels; ++channel) {
      const unsigned int* counts = histogram.GetHistogram(channel);
      ASSERT_NE(counts, nullptr);
      double sum = 0;
      unsigned long samples = 0;
      unsigned int largest = 0;
      int mode = 0;
      unsigned long above[3] = {0, 0, 0};
      for (int level = 0; level < 256; ++level) {
        ASSERT_EQ(counts[level], expected[channel][level]) << depth << "/" << channel << "/" << level;
        sum += static_cast<double>(level) * expected[channel][level];
        samples += expected[channel][level];
        if (expected[channel][level] > largest) {
          largest = expected[channel][level];
          mode = level;
        }
        for (int t = 0; t < 3; ++t)
          above[t] += expected[channel][level] > static_cast<unsigned>(t * 5) ? 1 : 0;
      }
      unsigned long total = 0;
      EXPECT_EQ(histogram.GetMean(channel, &total), sum / static_cast<double>(samples)) << channel;
      EXPECT_EQ(total, samples);
      unsigned char level = 0;
      EXPECT_EQ(histogram.GetMaxCount(channel, &level), largest);
      EXPECT_EQ(level, mode);
      for (int t = 0; t < 3; ++t)
        EXPECT_EQ(histogram.GetCount(channel, static_cast<unsigned long>(t * 5)), above[t]);
    }
  }
}

TEST(ImageHistogram, CreateZeroesAndTheLowestLevelWinsATie) {
  CImageHistogram histogram;
  ASSERT_TRUE(histogram.Create(8));
  // Levels 3 and 200 both occur twice and 9 once, so the largest count is a tie although 200 comes
  // first in the data.
  unsigned char data[] = {200, 3, 200, 3, 9};
  ASSERT_TRUE(histogram.AddStatistics(data, sizeof data));
  unsigned char level = 0;
  EXPECT_EQ(histogram.GetMaxCount(0, &level), 2u);
  EXPECT_EQ(level, 3);
  EXPECT_EQ(histogram.GetCount(0, 1), 2u);  // strictly above the threshold
  EXPECT_EQ(histogram.GetCount(0, 2), 0u);

  // Create on a used object changes the depth and starts all four channels from zero.
  ASSERT_TRUE(histogram.Create(24));
  for (int channel = 0; channel < 4; ++channel) {
    // The 99 shows that an empty histogram does write its outputs, unlike a channel out of range,
    // which leaves them alone.
    level = 99;
    EXPECT_EQ(histogram.GetMaxCount(channel, &level), 0u);
    EXPECT_EQ(level, 0) << "an empty histogram answers level 0";
    unsigned long total = 99;
    EXPECT_EQ(histogram.GetMean(channel, &total), 0.0);
    EXPECT_EQ(total, 0u);
    EXPECT_EQ(histogram.GetCount(channel, 0), 0u);
  }
  // A trailing partial pixel is not counted, in each block.
  unsigned char pixels[] = {1, 2, 3, 4, 5};
  // Bytes 4 and 5 are dropped here, and the next call has no whole pixel. Were the rest carried
  // over, seven bytes would make two pixels and the total would be 2.
  ASSERT_TRUE(histogram.AddStatistics(pixels, 5));
  ASSERT_TRUE(histogram.AddStatistics(pixels, 2));
  unsigned long total = 0;
  histogram.GetMean(1, &total);
  EXPECT_EQ(total, 1u);
  EXPECT_EQ(histogram.GetHistogram(1)[3], 1u);
}

TEST(ImageHistogram, ChannelsOutsideTheRuleAnswerNothing) {
  CImageHistogram gray;
  ASSERT_TRUE(gray.Create(8));
  unsigned char data[] = {5, 5, 6};
  ASSERT_TRUE(gray.AddStatistics(data, 3));
  // At depth 8 the channel number is ignored, even a negative one. The count of 2 stands for
  // levels 5 and 6.
  for (int channel : {-1, 1, 3, 4, 1000}) {
    EXPECT_EQ(gray.GetHistogram(channel), gray.GetHistogram(0)) << channel;
    EXPECT_EQ(gray.GetCount(channel, 0), 2u) << channel;
  }

  CImageHistogram colour;
  ASSERT_TRUE(colour.Create(24));
  ASSERT_TRUE(colour.AddStatistics(data, 3));
  // At depth 24 only 0 to 3 are channels. For others the outputs keep their old value, so a caller
  // must set them beforehand or check the channel.
  for (int channel : {-1, 4, 1000}) {
    unsigned long total = 77;
    unsigned char level = 77;
    EXPECT_EQ(colour.GetHistogram(channel), nullptr) << channel;
    EXPECT_EQ(colour.GetMean(channel, &total), 0.0) << channel;
    EXPECT_EQ(total, 77u) << "the total is not written for channel " << channel;
    EXPECT_EQ(colour.GetMaxCount(channel, &level), 0u) << channel;
    EXPECT_EQ(level, 77);
    EXPECT_EQ(colour.GetCount(channel, 0), 0u) << channel;
  }
}

TEST(ImageHistogram, RefusesDataWithoutDepthOrCounters) {
  TESTSUPPORT_REQUIRE_HEAP_SEAM();
  unsigned char data[] = {1, 2, 3};
  CImageHistogram fresh;
  EXPECT_FALSE(fresh.AddStatistics(data, 3));
  EXPECT_FALSE(fresh.Create(16));
  EXPECT_FALSE(fresh.AddStatistics(data, 3));
  EXPECT_FALSE(fresh.Create(0));
  ASSERT_TRUE(fresh.Create(8));
  EXPECT_FALSE(fresh.AddStatistics(nullptr, 3));
  EXPECT_TRUE(fresh.AddStatistics(nullptr, 0));

  ScopedHeapFailure failure(0);
  CImageHistogram starved;
  EXPECT_FALSE(starved.Create(8));
  EXPECT_FALSE(starved.AddStatistics(data, 3));
  unsigned long total = 5;
  unsigned char level = 5;
  EXPECT_EQ(starved.GetHistogram(0), nullptr);
  EXPECT_EQ(starved.GetMean(0, &total), 0.0);
  EXPECT_EQ(total, 5u);
  EXPECT_EQ(starved.GetMaxCount(0, &level), 0u);
  EXPECT_EQ(level, 5);
  EXPECT_EQ(starved.GetCount(0, 0), 0u);
}

// More than 2^32 / 255 samples at level 255: a 32-bit product of level and
// count would wrap and give a mean near 2.
TEST(ImageHistogram, MeanOfAVeryLargeWhitePage) {
  std::vector<unsigned char> white(17000000, 255);
  // One black sample puts the mean just below 255, and the total still has to include it.
  white[0] = 0;
  CImageHistogram histogram;
  ASSERT_TRUE(histogram.Create(8));
  ASSERT_TRUE(histogram.AddStatistics(white.data(), white.size()));
  unsigned long total = 0;
  EXPECT_EQ(histogram.GetMean(0, &total), 255.0 * 16999999.0 / 17000000.0);
  EXPECT_EQ(total, 17000000u);
}

}  // namespace
