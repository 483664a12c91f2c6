// SPDX-License-Identifier: MIT
// threshold: black and white from gray or colour, at a given level, at
// Otsu's level, or dithered; 1-bit output, G4 in TIFF by default.
#include <algorithm>

#include <gtest/gtest.h>

#include <string>

#include <tiffio.h>

#include <vector>

#include "tests/scanproc/ScanprocRunner.h"
#include "tests/support/TempFolder.h"

namespace {

using scanproctest::BlankScan;
using scanproctest::PnmBytes;
using scanproctest::Result;
using scanproctest::RunScanproc;
using testsupport::TempFolder;

bool Black(const std::string& pbm, size_t header, uint32_t width, uint32_t x, uint32_t y) {
  const size_t rowBytes = (width + 7) / 8;
  return (static_cast<uint8_t>(pbm[header + y * rowBytes + x / 8]) & (0x80 >> (x % 8))) != 0;
}

TEST(ThresholdStep, FixedLevelMakesDarkerLevelsBlack) {
  TempFolder folder;
  // Gray levels 0..255 along a row of 256, and the same as colour.
  scanproc::Image gray = BlankScan(256, 2, 8);
  scanproc::Image colour = BlankScan(256, 2, 24);
  for (uint32_t y = 0; y < 2; ++y) {
    for (uint32_t x = 0; x < 256; ++x) {
      gray.Row(y)[x] = static_cast<uint8_t>(x);
      // Pure red: gray level 299 * x / 1000.
      colour.Row(y)[3 * x] = static_cast<uint8_t>(x);
    }
  }
  folder.Write("gray.pgm", PnmBytes(gray));
  folder.Write("colour.ppm", PnmBytes(colour));
  struct Case {
    const char* input;
    const char* step;
    uint32_t firstWhite;
  };
  const std::vector<Case> cases = {
      {"gray.pgm", "threshold:level=128", 128},
      {"gray.pgm", "threshold:level=1", 1},
      {"gray.pgm", "threshold:level=255", 255},
      {"colour.ppm", "threshold:level=30", 99},  // (299 * 99 + 500) / 1000 = 30
  };
  for (const Case& c : cases) {
    for (const char* rows : {"1", "64"}) {
      const Result result = RunScanproc({"--strip-rows", rows, "--step", c.step, folder.File(c.input), "-"});
      ASSERT_EQ(result.status, 0) << result.err;
      const std::string header = "P4\n256 2\n";
      ASSERT_EQ(result.out.size(), header.size() + 64) << c.step;
      ASSERT_EQ(result.out.rfind(header, 0), 0u);
      for (uint32_t y = 0; y < 2; ++y) {
        for (uint32_t x = 0; x < 256; ++x) {
          ASSERT_EQ(Black(result.out, header.size(), 256, x, y), x < c.firstWhite) << c.step << " at " << x;
        }
      }
    }
  }
}

TEST(ThresholdStep, AutomaticLevelSplitsTextFromPaper) {
  TempFolder folder;
  // Paper around 200 to 230, ink around 20 to 60, in a pattern of strokes;
  // every level from 61 to 200 separates them, and Otsu's finds one.
  scanproc::Image page = BlankScan(90, 70, 8);
  for (uint32_t y = 0; y < 70; ++y) {
    for (uint32_t x = 0; x < 90; ++x) {
      const bool ink = (x / 3 + y / 5) % 4 == 0;
      page.Row(y)[x] = static_cast<uint8_t>(ink ? 20 + (x * 7 + y) % 41 : 200 + (x + y * 3) % 31);
    }
  }
  folder.Write("page.pgm", PnmBytes(page));
  for (const char* rows : {"3", "1000"}) {
    const Result result = RunScanproc(
        {"--verbose", "--strip-rows", rows, "--step", "threshold:level=auto", folder.File("page.pgm"), "-"});
    ASSERT_EQ(result.status, 0) << result.err;
    const size_t at = result.err.find("threshold: ");
    ASSERT_NE(at, std::string::npos) << result.err;
    unsigned level = 0;
    ASSERT_NE(result.err.find("(Otsu's, over the whole image)"), std::string::npos) << result.err;
    ASSERT_EQ(sscanf(result.err.c_str() + result.err.find("level ", at), "level %u", &level), 1)
        << result.err;
    EXPECT_GT(level, 60u);
    EXPECT_LE(level, 200u);
    const std::string header = "P4\n90 70\n";
    ASSERT_EQ(result.out.size(), header.size() + 12u * 70u);
    for (uint32_t y = 0; y < 70; ++y) {
      for (uint32_t x = 0; x < 90; ++x) {
        ASSERT_EQ(Black(result.out, header.size(), 90, x, y), (x / 3 + y / 5) % 4 == 0) << x << ", " << y;
      }
    }
  }
}

TEST(ThresholdStep, DitherKeepsTheAverageGray) {
  TempFolder folder;
  // Five bands of flat gray, 40 columns each.
  const uint8_t levels[] = {0, 64, 128, 192, 255};
  scanproc::Image bands = BlankScan(200, 80, 8);
  for (uint32_t y = 0; y < 80; ++y) {
    for (uint32_t x = 0; x < 200; ++x) bands.Row(y)[x] = levels[x / 40];
  }
  folder.Write("bands.pgm", PnmBytes(bands));
  const Result result =
      RunScanproc({"--strip-rows", "7", "--step", "threshold:dither", folder.File("bands.pgm"), "-"});
  ASSERT_EQ(result.status, 0) << result.err;
  const std::string header = "P4\n200 80\n";
  ASSERT_EQ(result.out.size(), header.size() + 25u * 80u);
  for (uint32_t band = 0; band < 5; ++band) {
    uint32_t black = 0;
    // The inner columns, away from the edges the error crosses.
    for (uint32_t y = 0; y < 80; ++y) {
      for (uint32_t x = band * 40 + 4; x < band * 40 + 36; ++x)
        black += Black(result.out, header.size(), 200, x, y);
    }
    const double fraction = black / (80.0 * 32.0);
    EXPECT_NEAR(fraction, 1.0 - levels[band] / 255.0, 0.04) << "band of level " << int(levels[band]);
  }
}

TEST(ThresholdStep, TiffOutputIsG4ByDefault) {
  TempFolder folder;
  scanproc::Image page = BlankScan(64, 32, 8, 200);
  for (size_t i = 0; i < page.pixels.size(); ++i) page.pixels[i] = static_cast<uint8_t>(i * 13);
  folder.Write("page.pgm", PnmBytes(page));
  ASSERT_EQ(
      RunScanproc({"--step", "threshold:level=100", folder.File("page.pgm"), folder.File("bw.tif")}).status,
      0);
  TIFF* tiff = TIFFOpen(folder.File("bw.tif").c_str(), "r");
  ASSERT_NE(tiff, nullptr);
  uint16_t compression = 0, bits = 0;
  TIFFGetField(tiff, TIFFTAG_COMPRESSION, &compression);
  TIFFGetField(tiff, TIFFTAG_BITSPERSAMPLE, &bits);
  TIFFClose(tiff);
  EXPECT_EQ(compression, COMPRESSION_CCITTFAX4);
  EXPECT_EQ(bits, 1);
  const Result direct = RunScanproc({"--step", "threshold:level=100", folder.File("page.pgm"), "-"});
  const Result back = RunScanproc({folder.File("bw.tif"), "-"});
  EXPECT_TRUE(back.out == direct.out) << back.err;
}

TEST(ThresholdStep, RefusesWhatItCannotTake) {
  TempFolder folder;
  folder.Write("bits.pbm", PnmBytes(BlankScan(8, 2, 1)));
  folder.Write("gray.pgm", PnmBytes(BlankScan(8, 2, 8)));
  struct Case {
    const char* step;
    const char* input;
    int status;
    const char* message;
  };
  const std::vector<Case> cases = {
      {"threshold", "gray.pgm", 2, "threshold: needs level=N, level=auto or dither"},
      {"threshold:level=0", "gray.pgm", 2, "'level' must be an integer from 1 to 255, not '0' (or auto)"},
      {"threshold:level=256", "gray.pgm", 2, "from 1 to 255"},
      {"threshold:level=half", "gray.pgm", 2, "not 'half'"},
      {"threshold:halftone", "gray.pgm", 2, "the bare option is dither, not 'halftone'"},
      {"threshold:dither,level=5", "gray.pgm", 2, "needs level=N, level=auto or dither"},
      {"threshold:level=5,size=3", "gray.pgm", 2, "has no option 'size'"},
      {"threshold:level=5", "bits.pbm", 1,
       "threshold: needs an 8-bit gray or 24-bit colour image, not 1 bits"},
  };
  for (const Case& c : cases) {
    const Result result = RunScanproc({"--step", c.step, folder.File(c.input), folder.File("out.pbm")});
    EXPECT_EQ(result.status, c.status) << c.step;
    EXPECT_NE(result.err.find(c.message), std::string::npos) << c.step << ": " << result.err;
    EXPECT_FALSE(folder.Exists("out.pbm")) << c.step;
  }
}

}  // namespace
