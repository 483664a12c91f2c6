// SPDX-License-Identifier: MIT
// The descreen step end to end: the program's output equals the filter's
// run on the same strips, at the resolution of the option, --dpi or the file.
#include <cmath>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Include/ImageProcessing.h"
#include "tests/scanproc/ScanprocRunner.h"
#include "tests/support/TempFolder.h"

namespace {

using scanproctest::PnmBytes;
using scanproctest::RunScanproc;
using testsupport::TempFolder;

// A screened tint with a dark bar across it.
scanproc::Image Halftone(uint32_t width, uint32_t height, uint32_t bpp, double dpi) {
  scanproc::Image image = scanproctest::BlankScan(width, height, bpp, dpi);
  const uint32_t channels = bpp / 8;
  for (uint32_t y = 0; y < height; ++y) {
    for (uint32_t x = 0; x < width; ++x) {
      for (uint32_t c = 0; c < channels; ++c) {
        // The product stays between -1 and 1, so the tint runs from 50 to 230 and fits a byte.
        // Adding c shifts the pattern from channel to channel, so mixed-up channels would show.
        const double dot = std::cos(x * 1.7 + c) * std::cos(y * 1.7);
        // Both comparisons are strict, so the bar is three rows thick: for a height of 30 it
        // covers rows 16 to 18.
        const int value = y > height / 2 && y < height / 2 + 4 ? 20 : static_cast<int>(140 + 90 * dot);
        image.Row(y)[x * channels + c] = static_cast<uint8_t>(value);
      }
    }
  }
  return image;
}

// Runs the library filter directly, cutting the image into strips as the program does. The row
// count passed in has to match the program's --strip-rows.
std::vector<uint8_t> Filtered(const scanproc::Image& image, unsigned dpi, uint32_t stripRows) {
  const uint32_t row = image.info.RowBytes();
  std::vector<uint8_t> out(image.pixels.size());
  CImageDescreen filter;
  filter.Create(dpi, 1);
  size_t written = 0;
  for (uint32_t y = 0; y < image.info.height; y += stripRows) {
    // The last strip takes what is left: 30 rows in strips of 7 give four full strips and one of
    // 2.
    const uint32_t rows = std::min(stripRows, image.info.height - y);
    // The output position advances by what the filter returns and not by y, because the filter may
    // hand rows back later than it receives them.
    written += filter.Apply(image.info.width, rows, image.info.bpp, image.Row(y), y == 0 ? fsFirst : fsMiddle,
                            out.data() + written);
  }
  // The closing call brings no new rows and collects those still held. Without it the end of the
  // image would be missing and the total below would fall short.
  written += filter.Apply(image.info.width, 0, image.info.bpp, image.Row(0), fsLast, out.data() + written);
  EXPECT_EQ(written, static_cast<size_t>(row) * image.info.height);
  return out;
}

// The pixel bytes at the end of a binary PNM file.
std::vector<uint8_t> PixelsOf(const std::string& file, size_t bytes) {
  // A file that is too short gives an empty list, so the comparison fails cleanly; otherwise the
  // iterator would point before the start of the string.
  if (file.size() < bytes) return {};
  return std::vector<uint8_t>(file.end() - static_cast<long>(bytes), file.end());
}

TEST(ScanprocDescreen, OutputEqualsTheFilterAtTheChosenResolution) {
  TempFolder folder;
  const struct {
    const char* what;
    double fileDpi;
    std::vector<std::string> arguments;
    unsigned dpi;
  } cases[] = {
      {"the file's resolution", 600, {"--step", "descreen"}, 600},
      {"--dpi over the file's", 600, {"--dpi", "300", "--step", "descreen"}, 300},
      {"the option over both", 600, {"--dpi", "300", "--step", "descreen:dpi=150"}, 150},
      {"the option alone", 0, {"--step", "descreen:dpi=600"}, 600},
  };
  for (const uint32_t bpp : {8u, 24u}) {
    for (const auto& c : cases) {
      const scanproc::Image image = Halftone(41, 30, bpp, c.fileDpi);
      std::string bytes = PnmBytes(image);
      if (c.fileDpi > 0)
        bytes.insert(3, "# resolution " + std::to_string(static_cast<int>(c.fileDpi)) + " dpi\n");
      folder.Write("in.pnm", bytes);
      std::vector<std::string> arguments = {"--strip-rows", "7"};
      arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
      arguments.push_back(folder.File("in.pnm"));
      arguments.push_back(folder.File(bpp == 8 ? "out.pgm" : "out.ppm"));
      const auto result = RunScanproc(arguments);
      ASSERT_EQ(result.status, 0) << c.what << ": " << result.err;
      const std::vector<uint8_t> expected = Filtered(image, c.dpi, 7);
      EXPECT_EQ(PixelsOf(folder.Read(bpp == 8 ? "out.pgm" : "out.ppm"), expected.size()), expected)
          << c.what << ", " << bpp << " bits";
      EXPECT_NE(expected, image.pixels) << c.what << ": the filter changes the picture";
    }
  }
}

TEST(ScanprocDescreen, RefusesWhatItCannotDo) {
  TempFolder folder;
  folder.Write("gray.pgm", PnmBytes(Halftone(12, 9, 8, 0)));
  folder.Write("bits.pbm", PnmBytes(scanproctest::PatternImage(16, 4, 1, 300)));
  const struct {
    std::vector<std::string> arguments;
    int status;
    const char* message;
  } cases[] = {
      {{"--step", "descreen", folder.File("gray.pgm"), folder.File("out.pgm")}, 2, "resolution is unknown"},
      {{"--step", "descreen:dpi=0", folder.File("gray.pgm"), folder.File("out.pgm")}, 2, "'dpi' must be"},
      {{"--step", "descreen:dpi=high", folder.File("gray.pgm"), folder.File("out.pgm")}, 2, "'dpi' must be"},
      {{"--step", "descreen:strength=3", folder.File("gray.pgm"), folder.File("out.pgm")},
       2,
       "no option 'strength'"},
      {{"--step", "descreen:dpi=300", folder.File("bits.pbm"), folder.File("out.pbm")},
       1,
       "8-bit gray or 24-bit colour"},
  };
  for (const auto& c : cases) {
    const auto result = RunScanproc(c.arguments);
    EXPECT_EQ(result.status, c.status) << c.arguments[1];
    EXPECT_NE(result.err.find(c.message), std::string::npos) << c.arguments[1] << ": " << result.err;
    EXPECT_FALSE(folder.Exists("out.pgm") || folder.Exists("out.pbm")) << c.arguments[1];
  }
}

TEST(ScanprocDescreen, ListedAndInTheDemo) {
  const auto list = RunScanproc({"--list"});
  EXPECT_NE(list.out.find("descreen[:dpi=N]"), std::string::npos);
  TempFolder folder;
  SCANPROC_REQUIRE_FORMATS();
  const auto demo = RunScanproc({"demo", folder.File("demo")});
  ASSERT_EQ(demo.status, 0) << demo.err;
  EXPECT_NE(demo.out.find("descreen"), std::string::npos) << demo.out;
  // The printed picture is a 200-dpi copy: smoothing without edge detection.
  EXPECT_NE(demo.out.find("200 dpi, no edge detection below 300 dpi"), std::string::npos) << demo.out;
}

}  // namespace
