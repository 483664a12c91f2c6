// SPDX-License-Identifier: MIT
// The colorcast step end to end: the proposal over the image or a
// rectangle, given offsets, and the refusals of the command line.
#include <algorithm>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/scanproc/ScanprocRunner.h"
#include "tests/support/TempFolder.h"

namespace {

using scanproctest::PatternImage;
using scanproctest::PnmBytes;
using scanproctest::RunScanproc;
using testsupport::TempFolder;

// A colour image whose pixels come from fill(x, y) as red, green, blue.
template <typename Fill>
scanproc::Image ColourImage(uint32_t width, uint32_t height, Fill fill) {
  // Three bytes per pixel at 24 bits, which is why the copy below places a pixel at x * 3 within
  // its row.
  scanproc::Image image = scanproctest::BlankScan(width, height, 24);
  for (uint32_t y = 0; y < height; ++y) {
    for (uint32_t x = 0; x < width; ++x) {
      // fill has to return exactly three values; more would run into the next pixel or past the
      // row.
      const std::vector<uint8_t> rgb = fill(x, y);
      std::copy(rgb.begin(), rgb.end(), image.Row(y) + x * 3);
    }
  }
  return image;
}

// The image with the offsets added to red, green and blue, within 0..255.
std::string Shifted(scanproc::Image image, int red, int green, int blue) {
  // The image was passed by value, so the caller's original stays usable for the next case.
  const int offsets[3] = {red, green, blue};
  for (size_t i = 0; i < image.pixels.size(); ++i) {
    // i % 3 picks the channel, which holds only while rows have no padding. The sum is made as an
    // int and limited before the cast: 250 + 10 gives 255, where a byte would wrap to 4.
    image.pixels[i] = uint8_t(std::max(0, std::min(255, image.pixels[i] + offsets[i % 3])));
  }
  return PnmBytes(image);
}

TEST(ColorCastStep, AutoProposesAndAppliesTheOffsets) {
  TempFolder folder;
  // Means red 140, green 120, blue 100 over varying pixels.
  const scanproc::Image tinted = ColourImage(10, 7, [](uint32_t x, uint32_t y) {
    // The 70 pixels split evenly into 35 with -9 and 35 with +9, so the variation cancels out and
    // the channel means are exact.
    const int d = (x + y) % 2 == 0 ? -9 : 9;
    return std::vector<uint8_t>{uint8_t(140 + d), uint8_t(120 - d), uint8_t(100 + d)};
  });
  folder.Write("tinted.ppm", PnmBytes(tinted));
  struct Case {
    std::string step;
    int red, green, blue;
    std::string summary;
  };
  // The expected offsets are c times the distance of a channel's mean from 120, the average of the
  // three means. Red at 140 gives 0.5 * (120 - 140) = -10, and c = 1 gives -20. Without c the step
  // reports 0.5.
  const Case cases[] = {
      {"colorcast:auto", -10, 0, 10, "offsets r -10, g 0, b +10 (proposed with c=0.5)"},
      {"colorcast:auto,c=1", -20, 0, 20, "offsets r -20, g 0, b +20 (proposed with c=1)"},
      {"colorcast:auto,c=0.25", -5, 0, 5, "offsets r -5, g 0, b +5 (proposed with c=0.25)"},
  };
  for (const Case& c : cases) {
    // Seven rows in strips of 3 leave a last strip of one row. The proposal must rest on the whole
    // image, not on the strip at hand.
    const auto result = RunScanproc({"--verbose", "--strip-rows", "3", "--step", c.step,
                                     folder.File("tinted.ppm"), folder.File("out.ppm")});
    ASSERT_EQ(result.status, 0) << c.step << ": " << result.err;
    EXPECT_NE(result.err.find("scanproc: colorcast: "), std::string::npos) << result.err;
    EXPECT_NE(result.err.find(c.summary), std::string::npos) << c.step << ": " << result.err;
    EXPECT_EQ(folder.Read("out.ppm"), Shifted(tinted, c.red, c.green, c.blue)) << c.step;
  }
}

TEST(ColorCastStep, AutoOverARectangle) {
  TempFolder folder;
  // Columns 0..5 gray, 6..11 tinted (red 140, green 120, blue 100).
  const scanproc::Image half = ColourImage(12, 5, [](uint32_t x, uint32_t) {
    return x < 6 ? std::vector<uint8_t>{90, 90, 90} : std::vector<uint8_t>{140, 120, 100};
  });
  folder.Write("half.ppm", PnmBytes(half));
  struct Case {
    std::string step;
    int red, green, blue;
  };
  // The right and bottom edges are exclusive. 0/0/6/5 covers columns 0 to 5 and finds pure gray;
  // taking in column 6 as well would give offsets other than zero.
  const Case cases[] = {
      {"colorcast:auto,rect=0/0/6/5", 0, 0, 0},
      {"colorcast:auto,rect=6/1/12/4", -10, 0, 10},
      {"colorcast:auto,rect=6/0/12/5,c=1", -20, 0, 20},
  };
  for (const Case& c : cases) {
    const auto result = RunScanproc({"--step", c.step, folder.File("half.ppm"), folder.File("out.ppm")});
    ASSERT_EQ(result.status, 0) << c.step << ": " << result.err;
    // The rectangle limits only what is measured. The offsets are applied to the whole image, so
    // with -10, 0, +10 the gray columns change from 90, 90, 90 to 80, 90, 100.
    EXPECT_EQ(folder.Read("out.ppm"), Shifted(half, c.red, c.green, c.blue)) << c.step;
  }
  const auto outside = RunScanproc(
      {"--step", "colorcast:auto,rect=6/0/13/5", folder.File("half.ppm"), folder.File("outside.ppm")});
  // A right edge of 12 was accepted above and 13 is one too far. The option is well formed and
  // only conflicts with the size of the loaded image, so the status is 1 and not the 2 of a usage
  // error.
  EXPECT_EQ(outside.status, 1);
  EXPECT_NE(outside.err.find("rect 6/0/13/5 reaches outside the 12 x 5 image"), std::string::npos)
      << outside.err;
  EXPECT_FALSE(folder.Exists("outside.ppm"));
}

TEST(ColorCastStep, GivenOffsetsAreAddedToEveryStrip) {
  TempFolder folder;
  const scanproc::Image pattern = PatternImage(13, 11, 24);
  folder.Write("in.ppm", PnmBytes(pattern));
  struct Case {
    std::string step;
    int red, green, blue;
    std::string summary;
  };
  // Channels that are left out get 0, and the order on the command line is free while the summary
  // keeps red, green, blue. Positive offsets are printed with a plus sign and zero without one.
  // Offsets of 100 either way drive dark and bright pixels into the limits.
  const Case cases[] = {
      {"colorcast:r=100,g=-100,b=7", 100, -100, 7, "offsets r +100, g -100, b +7"},
      {"colorcast:g=12", 0, 12, 0, "offsets r 0, g +12, b 0"},
      {"colorcast:b=-1,r=-55", -55, 0, -1, "offsets r -55, g 0, b -1"},
  };
  for (const Case& c : cases) {
    // The 11 rows are run as single rows, as strips of 4, 4 and 3, and as one strip when 64
    // exceeds the height. The output must not depend on the split.
    for (const char* rows : {"1", "4", "64"}) {
      const auto result = RunScanproc({"--verbose", "--strip-rows", rows, "--step", c.step,
                                       folder.File("in.ppm"), folder.File("out.ppm")});
      ASSERT_EQ(result.status, 0) << c.step << ": " << result.err;
      EXPECT_NE(result.err.find(c.summary), std::string::npos) << c.step << ": " << result.err;
      EXPECT_EQ(folder.Read("out.ppm"), Shifted(pattern, c.red, c.green, c.blue))
          << c.step << ", strips of " << rows;
    }
  }
}

TEST(ColorCastStep, RefusalsOfTheCommandLine) {
  TempFolder folder;
  folder.Write("in.ppm", PnmBytes(PatternImage(6, 4, 24)));
  folder.Write("gray.pgm", PnmBytes(PatternImage(6, 4, 8)));
  // Pairs of a step and the beginning of its message. The rectangle 4/0/4/3 has no width and
  // 0/3/4/1 has its bottom above its top; both are refused with the same text as one with a
  // missing number.
  const std::vector<std::pair<std::string, std::string>> usage = {
      {"colorcast", "needs 'auto' or offsets r=,g=,b="},
      {"colorcast:manual", "takes 'auto' or offsets r=,g=,b=, not 'manual'"},
      {"colorcast:auto,r=3", "takes either 'auto' or offsets r=,g=,b=, not both"},
      {"colorcast:auto,c=1.5", "'c' must be a number from"},
      {"colorcast:auto,rect=1/2/3", "'rect' must be LEFT/TOP/RIGHT/BOTTOM"},
      {"colorcast:auto,rect=4/0/4/3", "'rect' must be LEFT/TOP/RIGHT/BOTTOM"},
      {"colorcast:auto,rect=0/3/4/1", "'rect' must be LEFT/TOP/RIGHT/BOTTOM"},
      {"colorcast:r=101", "'r' must be an integer from -100 to 100"},
      {"colorcast:g=1,c=0.2", "'c' and 'rect' belong to 'auto'"},
      {"colorcast:auto,gain=2", "step 'colorcast' has no option 'gain'"},
  };
  for (const auto& c : usage) {
    const auto result = RunScanproc({"--step", c.first, folder.File("in.ppm"), folder.File("out.ppm")});
    // These faults lie in the option text alone, so they count as usage errors although the image
    // would suit the step.
    EXPECT_EQ(result.status, 2) << c.first;
    EXPECT_NE(result.err.find("scanproc: colorcast: " + c.second), std::string::npos)
        << c.first << ": " << result.err;
    EXPECT_FALSE(folder.Exists("out.ppm")) << c.first;
  }
  // Both forms of the step are tried on a gray image, because offsets given by hand need three
  // channels just as the proposal does. The options are valid here, so the status is 1.
  for (const char* step : {"colorcast:auto", "colorcast:r=1"}) {
    const auto result = RunScanproc({"--step", step, folder.File("gray.pgm"), folder.File("out.pgm")});
    EXPECT_EQ(result.status, 1) << step;
    EXPECT_NE(result.err.find("needs a 24-bit colour image, not 8 bits"), std::string::npos) << result.err;
    EXPECT_FALSE(folder.Exists("out.pgm")) << step;
  }
  const auto list = RunScanproc({"--list"});
  EXPECT_NE(list.out.find("colorcast:auto[,c=C][,rect=L/T/R/B] | colorcast:r=R,g=G,b=B"), std::string::npos);
}

TEST(ColorCastStep, ProposesAnOffsetForTheDemosTintedPage) {
  TempFolder folder;
  SCANPROC_REQUIRE_FORMATS();
  const auto demo = RunScanproc({"demo", "--quiet", folder.File("demo")});
  ASSERT_EQ(demo.status, 0) << demo.err;
  const auto result = RunScanproc(
      {"--verbose", "--step", "colorcast:auto", folder.File("demo/text-sample.png"), folder.File("out.png")});
  ASSERT_EQ(result.status, 0) << result.err;
  // The yellowish paper: blue is raised.
  EXPECT_NE(result.err.find("(proposed with c=0.5)"), std::string::npos) << result.err;
  EXPECT_NE(result.err.find(", b "), std::string::npos) << result.err;
  EXPECT_EQ(result.err.find(", b 0 "), std::string::npos) << result.err;
}

}  // namespace
