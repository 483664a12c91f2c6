// SPDX-License-Identifier: MIT
// The autocrop step end to end: the output is the input cut to the box that
// CImageAutoCrop gives for the same image at the resolution of --dpi or the
// file, with the margin of the option, whatever the strip height; and what
// the step refuses.
#include <cmath>
#include <cstring>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Include/ImageProcessing.h"
#include "tests/scanproc/ScanprocRunner.h"
#include "tests/support/GlassScan.h"
#include "tests/support/TempFolder.h"

namespace {

using scanproctest::PnmBytes;
using scanproctest::RunScanproc;
using testsupport::GlassDocumentKind;
using testsupport::TempFolder;

// A 4 x 3 inch glass with a photograph turned by 7 degrees in the middle.
testsupport::GlassScan Glass(double dpi, bool colour) {
  testsupport::GlassScene scene;
  scene.widthInches = 4;
  scene.heightInches = 3;
  scene.documents.push_back({GlassDocumentKind::Photograph, 2.1, 1.4, 2.2, 1.5, 7.0});
  scene.seed = 3;
  return testsupport::RenderGlassScan(scene, dpi, colour);
}

scanproc::Image ImageOf(const testsupport::GlassScan& scan, double fileDpi) {
  scanproc::Image image = scanproctest::BlankScan(scan.width, scan.height, 8 * scan.bytesPerPixel, fileDpi);
  image.pixels = scan.pixels;
  return image;
}

// The input cut to the box the class finds at `dpi` with `margin`.
scanproc::Image Expected(const scanproc::Image& input, unsigned dpi, double margin) {
  CImageAutoCrop crop;
  EXPECT_TRUE(crop.Create(static_cast<unsigned char>(input.info.bpp / 8), dpi, margin));
  EXPECT_NE(crop.Apply(input.pixels.data(), input.info.width, input.info.height), 0u);
  const uint32_t bytes = input.info.bpp / 8;
  scanproc::Image out = scanproctest::BlankScan(crop.getRight() - crop.getLeft(),
                                                crop.getBottom() - crop.getTop(), input.info.bpp);
  for (uint32_t y = 0; y < out.info.height; ++y) {
    memcpy(out.Row(y), input.Row(crop.getTop() + y) + crop.getLeft() * bytes, out.info.RowBytes());
  }
  return out;
}

// A PNM file without the comment that carries its resolution.
std::string WithoutComment(std::string file) {
  const size_t at = file.find("\n# ");
  if (at != std::string::npos) file.erase(at + 1, file.find('\n', at + 1) - at);
  return file;
}

std::string WithResolution(const scanproc::Image& image, double dpi) {
  std::string bytes = PnmBytes(image);
  if (dpi > 0) bytes.insert(3, "# resolution " + std::to_string(static_cast<int>(dpi)) + " dpi\n");
  return bytes;
}

TEST(ScanprocAutoCrop, OutputIsTheInputCutToTheClassBox) {
  TempFolder folder;
  const struct {
    const char* what;
    double fileDpi;
    std::vector<std::string> arguments;
    unsigned dpi;
    double margin;
  } cases[] = {
      {"the file's resolution", 150, {"--step", "autocrop"}, 150, 0},
      {"--dpi over the file's", 300, {"--dpi", "150", "--step", "autocrop"}, 150, 0},
      {"--dpi alone, a margin", 0, {"--dpi", "150", "--step", "autocrop:margin=25.4"}, 150, 25.4},
      {"a negative margin", 150, {"--step", "autocrop:margin=-3.5"}, 150, -3.5},
  };
  for (const bool colour : {false, true}) {
    const scanproc::Image input = ImageOf(Glass(150, colour), 0);
    const char* out = colour ? "out.ppm" : "out.pgm";
    for (const auto& c : cases) {
      folder.Write("in.pnm", WithResolution(input, c.fileDpi));
      for (const char* rows : {"1", "64"}) {
        std::vector<std::string> arguments = {"--quiet", "--strip-rows", rows};
        arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
        arguments.push_back(folder.File("in.pnm"));
        arguments.push_back(folder.File(out));
        const auto result = RunScanproc(arguments);
        ASSERT_EQ(result.status, 0) << c.what << ": " << result.err;
        // Compared as a whole, not printed: the files are large.
        EXPECT_TRUE(WithoutComment(folder.Read(out)) == PnmBytes(Expected(input, c.dpi, c.margin)))
            << c.what << ", colour " << colour << ", strips of " << rows;
      }
    }
  }
}

// The box holds the photograph and little else, and the margin widens it by
// 75 pixels on each side whatever the resolution.
TEST(ScanprocAutoCrop, BoxFitsThePhotographAndTheMarginWidensIt) {
  TempFolder folder;
  const testsupport::GlassScan scan = Glass(300, true);
  folder.Write("in.ppm", WithResolution(ImageOf(scan, 0), 300));
  uint32_t sizes[2][2] = {};
  for (int withMargin = 0; withMargin < 2; ++withMargin) {
    const auto result = RunScanproc({"--quiet", "--step", withMargin ? "autocrop:margin=25.4" : "autocrop",
                                     folder.File("in.ppm"), folder.File("out.ppm")});
    ASSERT_EQ(result.status, 0) << result.err;
    const std::string bytes = WithoutComment(folder.Read("out.ppm"));
    ASSERT_EQ(sscanf(bytes.c_str(), "P6\n%u %u", &sizes[withMargin][0], &sizes[withMargin][1]), 2);
  }
  EXPECT_NEAR(sizes[0][0], scan.box.right - scan.box.left, 0.03 * scan.width);
  EXPECT_NEAR(sizes[0][1], scan.box.bottom - scan.box.top, 0.03 * scan.height);
  EXPECT_EQ(sizes[1][0], sizes[0][0] + 150);
  EXPECT_EQ(sizes[1][1], sizes[0][1] + 150);
}

TEST(ScanprocAutoCrop, VerboseGivesTheBoxAndTheWorkingSize) {
  TempFolder folder;
  const scanproc::Image input = ImageOf(Glass(150, true), 0);
  folder.Write("in.ppm", PnmBytes(input));
  const auto result = RunScanproc(
      {"--verbose", "--dpi", "150", "--step", "autocrop", folder.File("in.ppm"), folder.File("out.ppm")});
  ASSERT_EQ(result.status, 0) << result.err;
  CImageAutoCrop crop;
  crop.Create(3, 150, 0);
  crop.Apply(input.pixels.data(), input.info.width, input.info.height);
  const std::string box = "box " + std::to_string(crop.getLeft()) + ", " + std::to_string(crop.getTop()) +
                          " to " + std::to_string(crop.getRight()) + ", " + std::to_string(crop.getBottom()) +
                          " of 600 x 450, working size 300 x 225 at 75 dpi";
  EXPECT_NE(result.err.find("scanproc: autocrop: "), std::string::npos) << result.err;
  EXPECT_NE(result.err.find(box), std::string::npos) << result.err;
}

// Nothing on the lid: the whole image comes out unchanged.
TEST(ScanprocAutoCrop, EmptyGlassGivesTheWholeImage) {
  TempFolder folder;
  testsupport::GlassScene scene;
  scene.widthInches = 3;
  scene.heightInches = 2;
  const scanproc::Image input = ImageOf(testsupport::RenderGlassScan(scene, 100, false), 0);
  folder.Write("in.pgm", PnmBytes(input));
  const auto result = RunScanproc(
      {"--quiet", "--dpi", "100", "--step", "autocrop", folder.File("in.pgm"), folder.File("out.pgm")});
  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_TRUE(WithoutComment(folder.Read("out.pgm")) == PnmBytes(input));
}

TEST(ScanprocAutoCrop, RefusesWhatItCannotDo) {
  TempFolder folder;
  folder.Write("gray.pgm", PnmBytes(ImageOf(Glass(75, false), 0)));
  folder.Write("bits.pbm", PnmBytes(scanproctest::PatternImage(16, 4, 1, 300)));
  const struct {
    std::vector<std::string> arguments;
    int status;
    const char* message;
  } cases[] = {
      {{"--step", "autocrop", folder.File("gray.pgm"), folder.File("out.pgm")},
       2,
       "autocrop: the resolution is unknown: give --dpi N"},
      {{"--dpi", "75", "--step", "autocrop:margin=wide", folder.File("gray.pgm"), folder.File("out.pgm")},
       2,
       "'margin' must be a number"},
      {{"--dpi", "75", "--step", "autocrop:margin=5000", folder.File("gray.pgm"), folder.File("out.pgm")},
       2,
       "'margin' must be a number"},
      {{"--dpi", "75", "--step", "autocrop:size=3", folder.File("gray.pgm"), folder.File("out.pgm")},
       2,
       "no option 'size'"},
      {{"--dpi", "75", "--step", "autocrop:margin=-1000", folder.File("gray.pgm"), folder.File("out.pgm")},
       1,
       "the margin leaves an empty box"},
      {{"--dpi", "300", "--step", "autocrop", folder.File("bits.pbm"), folder.File("out.pbm")},
       1,
       "8-bit gray or 24-bit colour"},
  };
  for (const auto& c : cases) {
    const auto result = RunScanproc(c.arguments);
    EXPECT_EQ(result.status, c.status) << c.message;
    EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
    EXPECT_FALSE(folder.Exists("out.pgm") || folder.Exists("out.pbm")) << c.message;
  }
}

TEST(ScanprocAutoCrop, ListedAndInTheDemo) {
  const auto list = RunScanproc({"--list"});
  EXPECT_NE(list.out.find("autocrop[:margin=M]"), std::string::npos) << list.out;
  TempFolder folder;
  SCANPROC_REQUIRE_FORMATS();
  const auto demo = RunScanproc({"demo", folder.File("demo")});
  ASSERT_EQ(demo.status, 0) << demo.err;
  EXPECT_NE(demo.out.find("autocrop"), std::string::npos) << demo.out;
  EXPECT_TRUE(folder.Exists("demo/glass-autocrop.png"));
}

}  // namespace
