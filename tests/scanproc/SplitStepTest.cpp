// SPDX-License-Identifier: MIT
// The split step end to end: one file per document in reading order, each
// the library's cut of that document, whatever the strip height; the margin
// and the minimum; the names with and without extension; a glass without
// documents; what --verbose says; and what the step refuses.
#include <cmath>
#include <cstdio>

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

// A 7 x 6 inch glass: two photographs side by side on top, their tops at
// different heights, and a third below them.
testsupport::GlassScan Glass(bool colour) {
  testsupport::GlassScene scene;
  scene.widthInches = 7;
  scene.heightInches = 6;
  scene.documents.push_back({GlassDocumentKind::Photograph, 5.2, 1.9, 2.4, 2.0, -6.0});  // top right
  scene.documents.push_back({GlassDocumentKind::Photograph, 1.8, 1.6, 2.6, 1.8, 4.0});   // top left
  scene.documents.push_back({GlassDocumentKind::Photograph, 3.5, 4.6, 3.4, 2.0, 9.0});   // below
  scene.seed = 4;
  return testsupport::RenderGlassScan(scene, 150, colour);
}

scanproc::Image ImageOf(const testsupport::GlassScan& scan) {
  scanproc::Image image = scanproctest::BlankScan(scan.width, scan.height, 8 * scan.bytesPerPixel);
  image.pixels = scan.pixels;
  return image;
}

// A PNM file without the comment that carries its resolution.
std::string WithoutComment(std::string file) {
  const size_t at = file.find("\n# ");
  if (at != std::string::npos) file.erase(at + 1, file.find('\n', at + 1) - at);
  return file;
}

// The library's cut along the refined outline of the finder's document
// whose outline starts nearest to (x, y); `degrees` is the turn it
// straightened.
scanproc::Image CutNear(const scanproc::Image& input, double x, double y, double* degrees) {
  const unsigned char bytes = static_cast<unsigned char>(input.info.bpp / 8);
  CImageDocumentFinder finder;
  EXPECT_TRUE(finder.Create(bytes, 150));
  EXPECT_NE(finder.Apply(input.pixels.data(), input.info.width, input.info.height), 0ul);
  const tagDOCUMENT_OUTLINE* best = nullptr;
  for (unsigned long i = 0; i < finder.getCount(); ++i) {
    const tagDOCUMENT_OUTLINE* d = finder.getRefinedDocument(i);
    if (best == nullptr || std::hypot(d->x[0] - x, d->y[0] - y) < std::hypot(best->x[0] - x, best->y[0] - y))
      best = d;
  }
  CImageDocumentCut cut;
  EXPECT_TRUE(best != nullptr && cut.Create(bytes, input.info.width, input.info.height, best->x, best->y));
  scanproc::Image out = scanproctest::BlankScan(cut.getWidth(), cut.getHeight(), input.info.bpp);
  EXPECT_EQ(cut.Apply(input.pixels.data(), 0, cut.getHeight(), out.pixels.data()), out.pixels.size());
  *degrees = cut.getDegrees();
  return out;
}

TEST(ScanprocSplit, OneFilePerDocumentInReadingOrder) {
  TempFolder folder;
  for (const bool colour : {false, true}) {
    const testsupport::GlassScan scan = Glass(colour);
    const scanproc::Image input = ImageOf(scan);
    folder.Write("in.pnm", PnmBytes(input));
    // Reading order: top left, top right, below; the truth's order is top
    // right, top left, below.
    const int truth[3] = {1, 0, 2};
    const char* pattern = colour ? "scan.ppm" : "scan.pgm";
    for (const char* rows : {"1", "64"}) {
      const auto result = RunScanproc({"--quiet", "--dpi", "150", "--strip-rows", rows, "--step", "split",
                                       folder.File("in.pnm"), folder.File(pattern)});
      ASSERT_EQ(result.status, 0) << result.err;
      EXPECT_FALSE(folder.Exists(pattern)) << "OUTPUT is only the pattern of the names";
      EXPECT_FALSE(folder.Exists(colour ? "scan-4.ppm" : "scan-4.pgm"));
      for (int n = 0; n < 3; ++n) {
        const std::string name = std::string("scan-") + std::to_string(n + 1) + (colour ? ".ppm" : ".pgm");
        ASSERT_TRUE(folder.Exists(name)) << name;
        const testsupport::GlassDocumentTruth& t = scan.documents[truth[n]];
        double degrees = 0;
        const scanproc::Image expected = CutNear(input, t.corners[0].x, t.corners[0].y, &degrees);
        // Each file is the library's cut of its document, and that cut is as
        // large as the document and turned truly upright.
        EXPECT_TRUE(WithoutComment(folder.Read(name)) == PnmBytes(expected))
            << name << ", strips of " << rows;
        const double w = std::hypot(t.corners[1].x - t.corners[0].x, t.corners[1].y - t.corners[0].y);
        const double h = std::hypot(t.corners[3].x - t.corners[0].x, t.corners[3].y - t.corners[0].y);
        EXPECT_NEAR(expected.info.width, w, 8) << name;
        EXPECT_NEAR(expected.info.height, h, 8) << name;
        EXPECT_NEAR(degrees, t.degrees, 0.05) << name;
      }
    }
  }
}

// The sizes written for each document, from the PNM headers.
std::vector<std::pair<unsigned, unsigned>> Sizes(const TempFolder& folder, const std::string& stem,
                                                 const std::string& extension) {
  std::vector<std::pair<unsigned, unsigned>> sizes;
  for (int n = 1; folder.Exists(stem + "-" + std::to_string(n) + extension); ++n) {
    const std::string bytes = WithoutComment(folder.Read(stem + "-" + std::to_string(n) + extension));
    unsigned w = 0, h = 0;
    EXPECT_EQ(sscanf(bytes.c_str(), "P%*d\n%u %u", &w, &h), 2);
    sizes.push_back({w, h});
  }
  return sizes;
}

TEST(ScanprocSplit, MarginWidensEachDocumentAndMinimumLeavesOutSmallOnes) {
  TempFolder folder;
  folder.Write("in.pgm", PnmBytes(ImageOf(Glass(false))));
  ASSERT_EQ(
      RunScanproc({"--quiet", "--dpi", "150", "--step", "split", folder.File("in.pgm"), folder.File("a.pgm")})
          .status,
      0);
  // 4.234 mm at 150 dpi is 25 pixels.
  ASSERT_EQ(RunScanproc({"--quiet", "--dpi", "150", "--step", "split:margin=4.234", folder.File("in.pgm"),
                         folder.File("b.pgm")})
                .status,
            0);
  const auto plain = Sizes(folder, "a", ".pgm"), wide = Sizes(folder, "b", ".pgm");
  ASSERT_EQ(plain.size(), 3u);
  ASSERT_EQ(wide.size(), 3u);
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_NEAR(wide[i].first, plain[i].first + 50.0, 1.0) << i;
    EXPECT_NEAR(wide[i].second, plain[i].second + 50.0, 1.0) << i;
  }
  // The top photographs are 1.8 and 2.0 inches high, the one below 2.0: a
  // minimum of 48 mm (1.89 inches) leaves out the top-left one.
  const auto result =
      RunScanproc({"--dpi", "150", "--step", "split:min=48", folder.File("in.pgm"), folder.File("c.pgm")});
  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_NE(result.err.find("below the minimum of 48 mm, skipped"), std::string::npos) << result.err;
  const auto kept = Sizes(folder, "c", ".pgm");
  ASSERT_EQ(kept.size(), 2u);
  EXPECT_EQ(kept[0], plain[1]);
  EXPECT_EQ(kept[1], plain[2]);
  // A minimum above every document keeps none: the whole image is written.
  const auto none =
      RunScanproc({"--dpi", "150", "--step", "split:min=500", folder.File("in.pgm"), folder.File("d.pgm")});
  ASSERT_EQ(none.status, 0) << none.err;
  EXPECT_NE(none.err.find("no document kept, the whole image written to " + folder.File("d-1.pgm")),
            std::string::npos)
      << none.err;
  EXPECT_TRUE(WithoutComment(folder.Read("d-1.pgm")) == WithoutComment(folder.Read("in.pgm")));
  EXPECT_FALSE(folder.Exists("d-2.pgm"));
}

TEST(ScanprocSplit, NameWithoutExtensionIsNumberedAtItsEndAsPnm) {
  TempFolder folder;
  const scanproc::Image input = ImageOf(Glass(true));
  folder.Write("in.ppm", PnmBytes(input));
  folder.Write("dir.d/other", "");
  const auto result = RunScanproc(
      {"--quiet", "--dpi", "150", "--step", "split", folder.File("in.ppm"), folder.File("dir.d/scan")});
  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(Sizes(folder, "dir.d/scan", "").size(), 3u);
  EXPECT_EQ(folder.Read("dir.d/scan-1").substr(0, 2), "P6");
  EXPECT_FALSE(folder.Exists("dir-1.d/scan"));
}

TEST(ScanprocSplit, VerboseGivesEachDocumentsCornersAngleAndSize) {
  TempFolder folder;
  folder.Write("in.pgm", PnmBytes(ImageOf(Glass(false))));
  const auto result = RunScanproc(
      {"--verbose", "--dpi", "150", "--step", "split", folder.File("in.pgm"), folder.File("s.pgm")});
  ASSERT_EQ(result.status, 0) << result.err;
  for (int n = 1; n <= 3; ++n) {
    const std::string head = "scanproc: split: document " + std::to_string(n) + ": corners (";
    const size_t at = result.err.find(head);
    ASSERT_NE(at, std::string::npos) << result.err;
    const std::string line = result.err.substr(at, result.err.find('\n', at) - at);
    double x[4], y[4], degrees, w, h;
    char name[200];
    ASSERT_EQ(
        sscanf(
            line.c_str() + head.size() - 1,
            "(%lf, %lf) (%lf, %lf) (%lf, %lf) (%lf, %lf), angle %lf degrees, %lf x %lf mm, written to %199s",
            &x[0], &y[0], &x[1], &y[1], &x[2], &y[2], &x[3], &y[3], &degrees, &w, &h, name),
        12)
        << line;
    EXPECT_EQ(std::string(name), folder.File("s-" + std::to_string(n) + ".pgm"));
    // The sizes of the scene in millimetres, the angles in degrees.
    const double sizes[3][3] = {{66.0, 45.7, 4.0}, {61.0, 50.8, -6.0}, {86.4, 50.8, 9.0}};
    EXPECT_NEAR(w, sizes[n - 1][0], 2.0) << line;
    EXPECT_NEAR(h, sizes[n - 1][1], 2.0) << line;
    EXPECT_NEAR(degrees, sizes[n - 1][2], 0.5) << line;
  }
  EXPECT_NE(result.err.find("scanproc: split: "), std::string::npos);
  EXPECT_NE(result.err.find("3 documents written"), std::string::npos) << result.err;
}

TEST(ScanprocSplit, EmptyGlassIsWrittenWholeAsNumberOne) {
  TempFolder folder;
  const scanproc::Image input = scanproctest::BlankScan(300, 200, 8);
  scanproc::Image lid = input;
  std::fill(lid.pixels.begin(), lid.pixels.end(), 235);
  folder.Write("in.pgm", PnmBytes(lid));
  const auto result =
      RunScanproc({"--dpi", "100", "--step", "split", folder.File("in.pgm"), folder.File("out.pgm")});
  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_NE(result.err.find("no document found, the whole image written to " + folder.File("out-1.pgm")),
            std::string::npos)
      << result.err;
  EXPECT_TRUE(WithoutComment(folder.Read("out-1.pgm")) == PnmBytes(lid));
  EXPECT_FALSE(folder.Exists("out-2.pgm"));
}

TEST(ScanprocSplit, RefusesWhatItCannotDo) {
  TempFolder folder;
  folder.Write("gray.pgm", PnmBytes(ImageOf(Glass(false))));
  folder.Write("bits.pbm", PnmBytes(scanproctest::PatternImage(16, 4, 1, 300)));
  const std::string in = folder.File("gray.pgm");
  const struct {
    std::vector<std::string> arguments;
    int status;
    const char* message;
  } cases[] = {
      {{"--step", "split", in, folder.File("out.pgm")}, 2, "split: the resolution is unknown: give --dpi N"},
      {{"--dpi", "150", "--step", "split", in, "-"}, 2, "OUTPUT must be a file name, not '-'"},
      {{"--dpi", "150", "--step", "split", in, folder.File("out.xyz")}, 2, "cannot tell the format of"},
      {{"--dpi", "150", "--step", "split", "--step", "flip", in, folder.File("out.pgm")},
       2,
       "split must be the last step"},
      {{"--dpi", "150", "--step", "split:margin=wide", in, folder.File("out.pgm")},
       2,
       "'margin' must be a number"},
      {{"--dpi", "150", "--step", "split:min=-1", in, folder.File("out.pgm")}, 2, "'min' must be a number"},
      {{"--dpi", "150", "--step", "split:size=3", in, folder.File("out.pgm")}, 2, "no option 'size'"},
      {{"--dpi", "300", "--step", "split", folder.File("bits.pbm"), folder.File("out.pbm")},
       1,
       "8-bit gray or 24-bit colour"},
  };
  for (const auto& c : cases) {
    const auto result = RunScanproc(c.arguments);
    EXPECT_EQ(result.status, c.status) << c.message;
    EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
    for (const char* name : {"out.pgm", "out-1.pgm", "out.pbm", "out-1.pbm", "out-1.xyz"}) {
      EXPECT_FALSE(folder.Exists(name)) << c.message << ": " << name;
    }
  }
}

TEST(ScanprocSplit, ListedAndInTheDemo) {
  const auto list = RunScanproc({"--list"});
  EXPECT_NE(list.out.find("split[:margin=MM][,min=MM]"), std::string::npos) << list.out;
  TempFolder folder;
  SCANPROC_REQUIRE_FORMATS();
  const auto demo = RunScanproc({"demo", folder.File("demo")});
  ASSERT_EQ(demo.status, 0) << demo.err;
  EXPECT_NE(demo.out.find("2 documents straightened and cut"), std::string::npos) << demo.out;
  EXPECT_TRUE(folder.Exists("demo/glass-split-1.png"));
  EXPECT_TRUE(folder.Exists("demo/glass-split-2.png"));
  EXPECT_FALSE(folder.Exists("demo/glass-split-3.png"));
}

}  // namespace
