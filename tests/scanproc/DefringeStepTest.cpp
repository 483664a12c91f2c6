// SPDX-License-Identifier: MIT
// The defringe step run through the scanproc program: its output is the
// fringe removal's in one strip whatever strips the program feeds, its
// resolution comes from the option, --dpi or the file, and it refuses what it
// cannot take.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Include/ImageProcessing.h"
#include "tests/scanproc/ScanprocRunner.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempFolder.h"
#include "tests/support/TestImages.h"

namespace {

using scanproctest::PnmBytes;
using scanproctest::RunScanproc;
using testsupport::TempFolder;

// Dark strokes on paper with the red channel one pixel right of green and
// blue one row lower.
scanproc::Image FringedScan(uint32_t width, uint32_t height) {
  scanproc::Image image = scanproctest::BlankScan(width, height, 24);
  testsupport::TestRandom random(77);
  // Strokes cover x from 8 to 15, then 32 to 39, in rows 0 to 13, then 28 to 41. The sign tests
  // matter for the shifted channels: row -1 divided by 14 is 0, which would otherwise count as an
  // inked band.
  auto ink = [](long x, long y) { return x >= 0 && y >= 0 && (x / 8) % 3 == 1 && (y / 14) % 2 == 0; };
  for (uint32_t y = 0; y < height; ++y) {
    for (uint32_t x = 0; x < width; ++x) {
      // Signed copies let the shifted lookups below reach -1 at the left and top edges; unsigned
      // coordinates would wrap round to a huge value.
      const long lx = x, ly = y;
      uint8_t* p = image.Row(y) + 3 * x;
      // At x = 8 red still sees paper while green is already ink, and at x = 16 it is the other
      // way round. These one-pixel edges are the fringes to remove.
      p[0] = static_cast<uint8_t>((ink(lx - 1, ly) ? 30 : 238) + random.Below(3));
      p[1] = static_cast<uint8_t>((ink(lx, ly) ? 28 : 236) + random.Below(3));
      p[2] = static_cast<uint8_t>((ink(lx, ly - 1) ? 34 : 228) + random.Below(3));
    }
  }
  return image;
}

// The fringe removal of the whole image in one strip, as a caller of the
// library would run it.
std::string Defringed(const scanproc::Image& image, unsigned dpi) {
  CImageFringeRemoval filter;
  filter.Create(dpi, 1);
  scanproc::Image result = image;
  const uint32_t rowBytes = image.info.RowBytes();
  const unsigned long first = filter.Apply(image.info.width, image.info.height, 24, image.pixels.data(),
                                           fsFirst, result.pixels.data());
  filter.Apply(image.info.width, 0, 24, nullptr, fsLast, result.pixels.data() + first);
  EXPECT_EQ(first + static_cast<unsigned long>(filter.GetBufferSize() / 2) * rowBytes, image.pixels.size());
  testsupport::TakeLogLines();
  return PnmBytes(result);
}

// Rebuilds the header by cutting off the three bytes of the magic line and putting the comment
// behind a new one. The input must be a P6 file without a resolution comment.
std::string WithResolution(const std::string& pnm, unsigned dpi) {
  return "P6\n# resolution " + std::to_string(dpi) + " dpi\n" + pnm.substr(3);
}

TEST(DefringeStep, GivesTheFilterOutputWhateverTheStrips) {
  TempFolder folder;
  const scanproc::Image scan = FringedScan(60, 50);
  folder.Write("in.ppm", PnmBytes(scan));
  for (unsigned dpi : {150u, 300u, 600u}) {
    const std::string expected = Defringed(scan, dpi);
    // If the filter left the scan alone, a step that merely copied its input would pass the
    // comparisons below.
    ASSERT_TRUE(expected != PnmBytes(scan)) << "the scan must have fringes to remove at " << dpi << " dpi";
    // Strips of 1 row are smaller than the filter's window, 5 leaves every strip needing its
    // neighbours, and 64 takes all 50 rows at once.
    for (const char* strip : {"1", "5", "64"}) {
      SCOPED_TRACE(testing::Message() << dpi << " dpi, strips of " << strip);
      const auto result = RunScanproc({"--strip-rows", strip, "--step", "defringe:dpi=" + std::to_string(dpi),
                                       folder.File("in.ppm"), folder.File("out.ppm")});
      ASSERT_EQ(result.status, 0) << result.err;
      // Compared as a plain truth value so that a failure does not print some 9000 bytes of
      // pixels.
      EXPECT_TRUE(folder.Read("out.ppm") == expected);
    }
  }
}

TEST(DefringeStep, TakesTheResolutionFromTheOptionDpiOrTheFile) {
  TempFolder folder;
  const scanproc::Image scan = FringedScan(40, 40);
  folder.Write("plain.ppm", PnmBytes(scan));
  folder.Write("600.ppm", WithResolution(PnmBytes(scan), 600));
  const std::string at150 = Defringed(scan, 150), at600 = Defringed(scan, 600);
  ASSERT_TRUE(at150 != at600);
  struct Case {
    std::vector<std::string> arguments;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {{"--step", "defringe", folder.File("plain.ppm")}, at150},  // unknown: the smallest window
      {{"--dpi", "600", "--step", "defringe", folder.File("plain.ppm")}, WithResolution(at600, 600)},
      {{"--step", "defringe", folder.File("600.ppm")}, WithResolution(at600, 600)},
      {{"--step", "defringe:dpi=150", folder.File("600.ppm")}, WithResolution(at150, 600)},
  };
  for (const Case& c : cases) {
    std::vector<std::string> arguments = c.arguments;
    arguments.push_back(folder.File("out.ppm"));
    const auto result = RunScanproc(arguments);
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_TRUE(folder.Read("out.ppm") == c.expected) << arguments[arguments.size() - 2];
  }
}

TEST(DefringeStep, ReportsItsWindowAndWhatItChanged) {
  TempFolder folder;
  const scanproc::Image scan = FringedScan(40, 30);
  folder.Write("in.ppm", PnmBytes(scan));
  const std::string expected = Defringed(scan, 300);
  size_t changed = 0;
  for (size_t p = 0; p < scan.pixels.size() / 3; ++p) {
    const size_t at = expected.size() - scan.pixels.size() + 3 * p;
    changed += expected.compare(at, 3, reinterpret_cast<const char*>(&scan.pixels[3 * p]), 3) != 0 ? 1 : 0;
  }
  ASSERT_GT(changed, 0u);
  const auto result =
      RunScanproc({"--verbose", "--step", "defringe:dpi=300", folder.File("in.ppm"), folder.File("out.ppm")});
  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_NE(result.err.find("defringe: "), std::string::npos) << result.err;
  EXPECT_NE(result.err.find(", 5 x 5 window for 300 dpi, " + std::to_string(changed) + " pixels recoloured"),
            std::string::npos)
      << result.err;
  EXPECT_NE(RunScanproc({"--list"}).out.find("defringe[:dpi=N]"), std::string::npos);
}

TEST(DefringeStep, RefusesWhatItCannotTake) {
  TempFolder folder;
  folder.Write("gray.pgm", PnmBytes(scanproctest::PatternImage(8, 8, 8)));
  folder.Write("colour.ppm", PnmBytes(FringedScan(8, 8)));
  const auto gray = RunScanproc({"--step", "defringe", folder.File("gray.pgm"), folder.File("out.pgm")});
  EXPECT_EQ(gray.status, 1);
  EXPECT_EQ(gray.err, "scanproc: defringe: needs a 24-bit colour image, not 8 bits\n");
  EXPECT_FALSE(folder.Exists("out.pgm"));
  for (const char* step :
       {"defringe:dpi=0", "defringe:dpi=many", "defringe:dpi=100001", "defringe:size=3", "defringe:300"}) {
    const auto result = RunScanproc({"--step", step, folder.File("colour.ppm"), folder.File("out.ppm")});
    EXPECT_EQ(result.status, 2) << step;
    EXPECT_EQ(result.err.rfind("scanproc: defringe: ", 0), 0u) << step << ": " << result.err;
    EXPECT_FALSE(folder.Exists("out.ppm")) << step;
  }
}

}  // namespace
