// SPDX-License-Identifier: MIT
// The background step end to end: fixed strengths against the table's closed
// form written out here, the automatic strength with --verbose, and the
// step's usage and processing errors.
#include <gtest/gtest.h>

#include "tests/scanproc/ScanprocRunner.h"
#include "tests/support/TempFolder.h"

namespace {

using scanproctest::PatternImage;
using scanproctest::PnmBytes;
using scanproctest::RunScanproc;
using testsupport::TempFolder;

// Runs scanproc on images written to a temporary folder and compares the output file byte for byte
// with an expectation computed here. TableEntry maps one brightness level, Removed applies that
// map to a whole gray or colour image, and Uniform makes flat pages for the automatic estimate.
// The failing runs separate exit status 2 for bad options from 1 for images the step cannot
// handle, and in both cases no output file may appear.
int TableEntry(int level, int a, int strength) {
  // b is the level from which everything turns white. With a = 150 and strength 50 it is 255 -
  // (105 * 50 + 50) / 100 = 202.
  int b = 255 - ((255 - a) * strength + 50) / 100;
  // Negative strengths push b past the range: a = 150 with -40 gives 296, held to 255, and the
  // formula below then returns levels unchanged.
  b = b < 0 ? 0 : b > 255 ? 255 : b;
  // Strength 100 makes b equal to a. The slope below would then divide by zero, so the table
  // becomes a plain threshold at a.
  if (b == a) return level < a ? level : 255;
  if (level <= a) return level;
  if (level >= b) return 255;
  // Stretches the levels between a and b over a to 255. With a = 150 and b = 202, level 180
  // becomes 150 + 30 * 105 / 52 = 210.
  return a + (level - a) * (255 - a) / (b - a);
}

scanproc::Image Removed(const scanproc::Image& image, int a, int strength) {
  scanproc::Image out = image;
  // The early return matters for colour. A pixel of (0, 0, 4) has brightness (116 + 128) / 256 = 0
  // and would be turned black below, though strength 0 must change nothing.
  if (strength == 0) return out;
  // Advances by one pixel of 1 or 3 bytes, which relies on rows without padding.
  for (size_t i = 0; i < image.pixels.size(); i += image.info.bpp / 8) {
    const uint8_t* in = &image.pixels[i];
    if (image.info.bpp == 8) {
      out.pixels[i] = static_cast<uint8_t>(TableEntry(in[0], a, strength));
      continue;
    }
    // The weights add up to 256 and 128 rounds the division, so a gray pixel keeps its own value
    // as brightness.
    const int y = (77 * in[0] + 150 * in[1] + 29 * in[2] + 128) / 256;
    const int t = TableEntry(y, a, strength);
    for (int c = 0; c < 3; ++c) {
      // All three channels move by the same amount, which keeps their differences. With a = 150
      // and b = 202, (200, 180, 160) has brightness 184, mapped to 218, and becomes (234, 214,
      // 194). The table does not lower levels for the strengths used here, so only the upper bound
      // is checked.
      const int moved = in[c] + t - y;
      out.pixels[i + c] = static_cast<uint8_t>(t == 255 ? 255 : t == 0 ? 0 : moved > 255 ? 255 : moved);
    }
  }
  return out;
}

scanproc::Image Uniform(uint32_t width, uint32_t height, uint32_t bpp, uint8_t value) {
  scanproc::Image image = PatternImage(width, height, bpp);
  for (uint8_t& byte : image.pixels) byte = value;
  return image;
}

TEST(BackgroundStep, FixedStrengthsFollowTheTable) {
  TempFolder folder;
  struct Case {
    uint32_t bpp;
    int strength, midTone;
  };
  const Case cases[] = {{8, 50, 150}, {24, 50, 150}, {8, 100, 120}, {24, -40, 150}, {24, 0, 150}, {8, 7, 30}};
  for (const Case& c : cases) {
    const scanproc::Image input = PatternImage(37, 23, c.bpp);
    const char* name = c.bpp == 8 ? "in.pgm" : "in.ppm";
    const std::string out = c.bpp == 8 ? "out.pgm" : "out.ppm";
    folder.Write(name, PnmBytes(input));
    const std::string step =
        "background:strength=" + std::to_string(c.strength) + ",midtone=" + std::to_string(c.midTone);
    // Strips of 5 rows split the 23 rows into four full strips and one of 3, so a short last strip
    // is covered too.
    const auto result =
        RunScanproc({"--quiet", "--strip-rows", "5", "--step", step, folder.File(name), folder.File(out)});
    ASSERT_EQ(result.status, 0) << step << ": " << result.err;
    EXPECT_EQ(folder.Read(out), PnmBytes(Removed(input, c.midTone, c.strength))) << step << ", " << c.bpp;
  }
}

TEST(BackgroundStep, AutomaticStrengthIsEstimatedAndReported) {
  TempFolder folder;
  // A page of 200 gives strength 52 and so the background level 200: white.
  for (uint32_t bpp : {8u, 24u}) {
    const scanproc::Image page = Uniform(64, 64, bpp, 200);
    folder.Write("page.pnm", PnmBytes(page));
    const auto result = RunScanproc({"--verbose", "--strip-rows", "7", "--step", "background:strength=auto",
                                     folder.File("page.pnm"), folder.File("out.pnm")});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_NE(result.err.find("background: "), std::string::npos) << result.err;
    EXPECT_NE(result.err.find("automatic strength 52 (mid-tone 150, blocks of 32)"), std::string::npos)
        << result.err;
    EXPECT_EQ(folder.Read("out.pnm"), PnmBytes(Uniform(64, 64, bpp, 255)));
  }
  // The mid-tone steers the estimate (100 * 55 / 155 + 0.5 gives 35), the
  // block size the blocks.
  const scanproc::Image page = Uniform(40, 40, 8, 200);
  folder.Write("page.pgm", PnmBytes(page));
  const auto result = RunScanproc({"--verbose", "--step", "background:strength=auto,midtone=100,block=40",
                                   folder.File("page.pgm"), folder.File("out.pgm")});
  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_NE(result.err.find("automatic strength 35 (mid-tone 100, blocks of 40)"), std::string::npos)
      << result.err;
  EXPECT_EQ(folder.Read("out.pgm"), PnmBytes(Removed(page, 100, 35)));
}

TEST(BackgroundStep, BadOptionsAreUsageErrors) {
  TempFolder folder;
  folder.Write("in.pgm", PnmBytes(PatternImage(40, 40, 8)));
  // The input image is a good one, so only the options can be at fault. A block size is refused
  // beside a fixed strength even though it is a valid number, because only the estimate uses
  // blocks.
  for (const char* step : {"background", "background:strength=101", "background:strength=light",
                           "background:strength=20,block=16", "background:strength=auto,block=0",
                           "background:strength=auto,midtone=256", "background:strength=5,colour=1"}) {
    const auto result = RunScanproc({"--step", step, folder.File("in.pgm"), folder.File("out.pgm")});
    EXPECT_EQ(result.status, 2) << step;
    // Searching backwards from position 0 can only match at the start, so the message must begin
    // with the program and step name.
    EXPECT_EQ(result.err.rfind("scanproc: background: ", 0), 0u) << step << ": " << result.err;
    EXPECT_FALSE(folder.Exists("out.pgm")) << step;
  }
}

TEST(BackgroundStep, UnsuitableImagesFailProcessing) {
  TempFolder folder;
  folder.Write("in.pbm", PnmBytes(PatternImage(40, 40, 1)));
  folder.Write("small.pgm", PnmBytes(PatternImage(40, 20, 8)));
  const struct {
    const char* step;
    const char* input;
    const char* message;
  } cases[] = {
      {"background:strength=30", "in.pbm",
       "scanproc: background: needs an 8-bit gray or 24-bit colour image, not 1 bits\n"},
      {"background:strength=auto", "in.pbm",
       "scanproc: background: needs an 8-bit gray or 24-bit colour image, not 1 bits\n"},
      {"background:strength=auto", "small.pgm",
       "scanproc: background: cannot estimate the background of a 40 x 20 image in blocks of 32 pixels\n"},
  };
  for (const auto& c : cases) {
    const auto result = RunScanproc({"--step", c.step, folder.File(c.input), folder.File("out.pgm")});
    EXPECT_EQ(result.status, 1) << c.step << " " << c.input;
    EXPECT_EQ(result.err, c.message);
    EXPECT_FALSE(folder.Exists("out.pgm"));
  }
}

TEST(BackgroundStep, ListedWithItsOptions) {
  const auto result = RunScanproc({"--list"});
  EXPECT_NE(result.out.find("  background:strength=N|auto[,midtone=M,block=S]\n"), std::string::npos);
  EXPECT_NE(result.out.find("midtone=M"), std::string::npos);
  EXPECT_NE(result.out.find("block=S"), std::string::npos);
}

TEST(BackgroundStep, DemoReportsTheStrengthItUses) {
  TempFolder folder;
  SCANPROC_REQUIRE_FORMATS();
  const auto result = RunScanproc({"demo", folder.File("demo")});
  ASSERT_EQ(result.status, 0) << result.err;
  // A fixed strength that lifts the paper but spares the light colours.
  EXPECT_NE(result.out.find("background:strength=20"), std::string::npos) << result.out;
  EXPECT_NE(result.out.find("strength 20, mid-tone 150"), std::string::npos) << result.out;
}

}  // namespace
