// SPDX-License-Identifier: MIT
// The rotate, flip and resample steps run through the program on PNM files,
// against the mappings written out in the test, for several strip heights.
#include <functional>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/scanproc/ScanprocRunner.h"
#include "tests/support/TempFolder.h"

namespace {

using scanproc::Image;
using scanproc::ImageInfo;
using scanproctest::PatternImage;
using scanproctest::PnmBytes;
using scanproctest::RunScanproc;
using testsupport::TempFolder;

// Runs the geometry steps on PNM files and compares the output bytes with images computed pixel by
// pixel in the test. Make builds an expected image from a function that names, for each output
// position, the value it should have; Sample and SetSample hide the difference between 1-bit and
// byte samples. RunStep writes the input, runs one step at a chosen strip height and returns the
// output file. Where the exact samples are not worked out, a test compares the header, or small
// strips against one whole strip.
uint32_t Channels(const Image& image) { return image.info.bpp == 24 ? 3 : 1; }

uint32_t Sample(const Image& image, uint32_t x, uint32_t y, uint32_t c) {
  const uint8_t* row = image.Row(y);
  // The leftmost pixel is the top bit, so x = 10 is read from byte 1 after a shift by 5; `c` has
  // no meaning at 1 bit.
  if (image.info.bpp == 1) return (row[x / 8] >> (7 - x % 8)) & 1u;
  return row[x * Channels(image) + c];
}

void SetSample(Image* image, uint32_t x, uint32_t y, uint32_t c, uint32_t value) {
  uint8_t* row = image->Row(y);
  if (image->info.bpp == 1) {
    // A zero is skipped, not written, so a pixel can be set but not cleared; the image must start
    // out zero.
    if (value != 0) row[x / 8] = static_cast<uint8_t>(row[x / 8] | (0x80u >> (x % 8)));
    return;
  }
  row[x * Channels(*image) + c] = static_cast<uint8_t>(value);
}

// An image of `width` x `height` whose sample (x, y, c) is made by `sample`.
Image Make(const Image& source, uint32_t width, uint32_t height,
           const std::function<uint32_t(uint32_t, uint32_t, uint32_t)>& sample) {
  Image image;
  // Starting from the source's info keeps its bit depth and other fields; only the size is
  // replaced, and that must happen before Allocate.
  ImageInfo info = source.info;
  info.width = width;
  info.height = height;
  image.Allocate(info);
  for (uint32_t y = 0; y < height; ++y) {
    for (uint32_t x = 0; x < width; ++x) {
      for (uint32_t c = 0; c < Channels(source); ++c) SetSample(&image, x, y, c, sample(x, y, c));
    }
  }
  return image;
}

// Runs one step on `input` with the given strip height; answers the output
// file's bytes, or "" when the program failed.
std::string RunStep(const std::string& step, const Image& input, uint32_t stripRows) {
  // A new folder for each call means that an output file can only come from this run.
  TempFolder folder;
  const char* extension = input.info.bpp == 1 ? ".pbm" : input.info.bpp == 8 ? ".pgm" : ".ppm";
  folder.Write(std::string("in") + extension, PnmBytes(input));
  const std::string out = folder.File(std::string("out") + extension);
  const auto result = RunScanproc({"--quiet", "--strip-rows", std::to_string(stripRows), "--step", step,
                                   folder.File(std::string("in") + extension), out});
  EXPECT_EQ(result.status, 0) << step << ": " << result.err;
  // With --quiet a successful run has to leave standard error empty.
  EXPECT_EQ(result.err, "") << step;
  return result.status == 0 ? folder.Read(std::string("out") + extension) : std::string();
}

TEST(GeometrySteps, TurnsAndFlipsMoveEveryPixel) {
  for (uint32_t bpp : {1u, 8u, 24u}) {
    // The sides differ, and neither is a multiple of 8, so swapped dimensions or misplaced padding
    // bits change the result.
    const Image s = PatternImage(13, 7, bpp);
    const uint32_t w = s.info.width, h = s.info.height;
    struct Case {
      const char* step;
      Image expected;
    };
    // Each function goes from an output position back to its source. For rotate:90, output (0, 0)
    // is source (12, 0), the top right corner, so the turn is counterclockwise; rotate:270 starts
    // from the bottom left. The flips name the axis: flip:vertical swaps left and right.
    const Case cases[] = {
        {"rotate:90",
         Make(s, h, w, [&](uint32_t x, uint32_t y, uint32_t c) { return Sample(s, w - 1 - y, x, c); })},
        {"rotate:180",
         Make(s, w, h,
              [&](uint32_t x, uint32_t y, uint32_t c) { return Sample(s, w - 1 - x, h - 1 - y, c); })},
        {"rotate:270",
         Make(s, h, w, [&](uint32_t x, uint32_t y, uint32_t c) { return Sample(s, y, h - 1 - x, c); })},
        {"flip:vertical",
         Make(s, w, h, [&](uint32_t x, uint32_t y, uint32_t c) { return Sample(s, w - 1 - x, y, c); })},
        {"flip:horizontal",
         Make(s, w, h, [&](uint32_t x, uint32_t y, uint32_t c) { return Sample(s, x, h - 1 - y, c); })},
    };
    for (const Case& c : cases) {
      // Seven rows in strips of 3 leave a last strip of 1 row.
      EXPECT_EQ(RunStep(c.step, s, 3), PnmBytes(c.expected)) << c.step << " at " << bpp;
    }
  }
}

// Colour and 1-bit reductions round alike in every strip, so any strip height
// gives the same image.
TEST(GeometrySteps, TwoThirdsOfColourAndBlackAndWhite) {
  for (uint32_t bpp : {1u, 24u}) {
    const Image s = PatternImage(14, 11, bpp);
    // Every 3 x 3 block becomes 2 x 2 and what is left over is dropped: 14 x 11 has 4 x 3 whole
    // blocks, which gives 8 x 6 and leaves out 2 columns and 2 rows.
    const Image expected = Make(s, 8, 6, [&](uint32_t x, uint32_t y, uint32_t c) {
      // Output columns 0, 1, 2, 3 have the outer columns 0, 2, 3, 5 and the middle columns 1, 1,
      // 4, 4. The lines follow the same rule.
      const uint32_t outer = x / 2 * 3 + (x % 2) * 2, middle = x / 2 * 3 + 1;
      const uint32_t l0 = y / 2 * 3 + (y % 2) * 2, l1 = y / 2 * 3 + 1;
      // Bits are not mixed: the outer pixel is taken and the middle column and line are left out.
      if (bpp == 1) return Sample(s, outer, l0, 0);
      const auto across = [&](uint32_t line) {
        // The outer sample counts twice and the sum is divided once, so 10 and 20 give 40 / 3 =
        // 13. The two line results are then mixed the same way, with a second rounding.
        return (2 * Sample(s, outer, line, c) + Sample(s, middle, line, c)) / 3;
      };
      return (2 * across(l0) + across(l1)) / 3;
    });
    // Strips of 1, 2 and 4 rows cut through the groups of three lines, so lines must be kept
    // between strips.
    for (uint32_t rows : {1u, 2u, 4u, 64u}) {
      EXPECT_EQ(RunStep("resample:twothirds", s, rows), PnmBytes(expected))
          << bpp << " bits, strips of " << rows;
    }
  }
}

TEST(GeometrySteps, TwoThirdsOfGrayInOneStripAndInMany) {
  const Image s = PatternImage(10, 9, 8);
  // One strip rounds split both ways: floor(2a / 3) + floor(b / 3).
  const auto split = [](uint32_t a, uint32_t b) { return 2 * a / 3 + b / 3; };
  const Image expected = Make(s, 6, 6, [&](uint32_t x, uint32_t y, uint32_t) {
    const uint32_t outer = x / 2 * 3 + (x % 2) * 2, middle = x / 2 * 3 + 1;
    const uint32_t l0 = y / 2 * 3 + (y % 2) * 2, l1 = y / 2 * 3 + 1;
    return split(split(Sample(s, outer, l0, 0), Sample(s, middle, l0, 0)),
                 split(Sample(s, outer, l1, 0), Sample(s, middle, l1, 0)));
  });
  EXPECT_EQ(RunStep("resample:twothirds", s, 64), PnmBytes(expected));
  for (uint32_t rows : {1u, 2u, 5u}) {
    // The formula above is for one strip, so for smaller strips only the type and size in the
    // header are checked.
    EXPECT_EQ(RunStep("resample:twothirds", s, rows).rfind("P5\n6 6\n255\n", 0), 0u) << rows;
  }
}

TEST(GeometrySteps, ArbitrarySizeOfTheSourceGivesItBack) {
  for (uint32_t bpp : {1u, 8u, 24u}) {
    const Image s = PatternImage(19, 9, bpp);
    for (uint32_t rows : {1u, 4u, 64u}) {
      // Scaling to the size the image already has must change no sample, in whatever strips it
      // arrives.
      EXPECT_EQ(RunStep("resample:width=19,height=9", s, rows), PnmBytes(s)) << bpp << ", " << rows;
    }
    // For a real enlargement only the header is compared: the type for this depth and the new
    // size.
    EXPECT_EQ(RunStep("resample:width=40,height=20", s, 3)
                  .rfind(std::string("P") +
                             (bpp == 1   ? "4"
                              : bpp == 8 ? "5"
                                         : "6") +
                             "\n40 20\n",
                         0),
              0u)
        << bpp;
  }
}

TEST(GeometrySteps, PowerOfTwoWhateverTheStrips) {
  for (uint32_t bpp : {1u, 8u, 24u}) {
    const Image s = PatternImage(9, 6, bpp);
    struct Case {
      const char* step;
      uint32_t width, height;
    };
    // pow2=K multiplies a side by 2^K, and without an axis both sides: K = 3 takes 9 x 6 to 72 x
    // 48. With axis=h or axis=v the other side stays as it is.
    const Case cases[] = {{"resample:pow2=1", 18, 12},
                          {"resample:pow2=2,axis=h", 36, 6},
                          {"resample:pow2=1,axis=v", 9, 12},
                          {"resample:pow2=3,axis=both", 72, 48}};
    for (const Case& c : cases) {
      // 64 is more than the 6 rows, so this is the result of one strip, and it becomes the
      // reference for the smaller strips.
      const std::string whole = RunStep(c.step, s, 64);
      const char magic = bpp == 1 ? '4' : bpp == 8 ? '5' : '6';
      EXPECT_EQ(whole.rfind(std::string("P") + magic + "\n" + std::to_string(c.width) + " " +
                                std::to_string(c.height) + "\n",
                            0),
                0u)
          << c.step;
      for (uint32_t rows : {1u, 2u, 5u}) EXPECT_EQ(RunStep(c.step, s, rows), whole) << c.step << ", " << rows;
    }
    // 2^0 is 1, so the step must give the image back on each axis.
    for (const char* axis : {"both", "h", "v"}) {
      EXPECT_EQ(RunStep(std::string("resample:pow2=0,axis=") + axis, s, 2), PnmBytes(s))
          << axis << ", " << bpp;
    }
  }
  // Across, each sample ramps toward the next and the last repeats.
  Image gray = PatternImage(3, 1, 8);
  gray.pixels = {10, 20, 30};
  Image wide = gray;
  // Size and samples are set by hand and have to agree: one row of 6.
  wide.info.width = 6;
  // 15 lies halfway between 10 and 20, and 25 between 20 and 30; after 30 there is no next sample.
  wide.pixels = {10, 15, 20, 25, 30, 30};
  EXPECT_EQ(RunStep("resample:pow2=1,axis=h", gray, 1), PnmBytes(wide));
}

TEST(GeometrySteps, ListedWithTheirOptions) {
  const auto result = RunScanproc({"--list"});
  ASSERT_EQ(result.status, 0);
  for (const char* text : {"rotate:90|180|270", "flip:vertical|horizontal", "resample:twothirds",
                           "resample:width=W,height=H", "resample:pow2=K[,axis=both|h|v]"}) {
    EXPECT_NE(result.out.find(text), std::string::npos) << text;
  }
}

TEST(GeometrySteps, BadOptionsAndImagesTheyCannotTake) {
  TempFolder folder;
  folder.Write("in.pgm", PnmBytes(PatternImage(8, 8, 8)));
  folder.Write("row.pgm", PnmBytes(PatternImage(8, 1, 8)));
  folder.Write("tiny.pgm", PnmBytes(PatternImage(2, 2, 8)));
  // These fail on the option text alone: missing or unknown values, half a size, a zero width, an
  // axis without pow2, and two methods at once. The image itself would fit, so status 2 comes from
  // the options.
  const std::vector<std::string> usage = {
      "rotate:45",
      "rotate",
      "rotate:90,fast=1",
      "flip:diagonal",
      "flip",
      "resample",
      "resample:twothirds,pow2=1",
      "resample:width=5",
      "resample:width=0,height=5",
      "resample:pow2=9",
      "resample:pow2=1,axis=z",
      "resample:axis=h",
      "resample:bogus=1",
      "resample:other",
  };
  for (const std::string& step : usage) {
    const auto result = RunScanproc({"--step", step, folder.File("in.pgm"), folder.File("out.pgm")});
    EXPECT_EQ(result.status, 2) << step << ": " << result.err;
    EXPECT_FALSE(folder.Exists("out.pgm")) << step;
  }
  // Here the option is valid but the image is too small. One row has no second row to ramp toward,
  // so doubling in height fails, though axis=h accepted a single row above; 2 x 2 holds no block
  // of 3 x 3.
  const std::vector<std::pair<std::string, std::string>> unfit = {{"resample:pow2=1", "row.pgm"},
                                                                  {"resample:pow2=1,axis=v", "row.pgm"},
                                                                  {"resample:twothirds", "tiny.pgm"}};
  for (const auto& c : unfit) {
    const auto result = RunScanproc({"--step", c.first, folder.File(c.second), folder.File("out.pgm")});
    EXPECT_EQ(result.status, 1) << c.first << ": " << result.err;
    EXPECT_NE(result.err.find("resample: "), std::string::npos) << result.err;
    EXPECT_FALSE(folder.Exists("out.pgm")) << c.first;
  }
}

}  // namespace
