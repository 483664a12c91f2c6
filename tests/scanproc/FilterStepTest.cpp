// SPDX-License-Identifier: MIT
// The "filter" step end to end: kernels by number, by name and given on the
// command line, in any strip height, and its refusals.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Include/ImageProcessing.h"
#include "tests/scanproc/ScanprocRunner.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempFolder.h"

namespace {

using scanproctest::PatternImage;
using scanproctest::PnmBytes;
using scanproctest::RunScanproc;
using testsupport::TempFolder;

// The image filtered with a predefined kernel sent as one strip.
scanproc::Image FilteredAtOnce(const scanproc::Image& image, int kernel) {
  // The copy gives the result its header and a pixel buffer of full size, which the two Apply
  // calls fill between them.
  scanproc::Image out = image;
  CImageFilter filter;
  EXPECT_EQ(filter.Create(static_cast<SystemFilter>(kernel), 1), 1);
  testsupport::TakeLogLines();
  const uint32_t rowBytes = image.info.RowBytes();
  // Rows the kernel reaches above and below its centre: 1 for a size of 3.
  const uint32_t half = (filter.GetFilterInfo()->size - 1) / 2;
  // Apply gets a copy, so the caller's image cannot change through the pointer it is handed.
  scanproc::Image source = image;
  // Although the whole image goes in, the last `half` rows do not come out yet, as they wait for
  // what follows them. With 30 rows and a size of 3, this call answers the bytes of 29 rows.
  EXPECT_EQ(filter.Apply(image.info.width, image.info.height, image.info.bpp, source.pixels.data(), fsFirst,
                         out.pixels.data()),
            static_cast<unsigned long>(image.info.height - half) * rowBytes);
  // No rows and no source: this call only brings out the rows held back by the first one, so it
  // must use the same filter object and come second. Its output starts right behind the rows
  // already written, and the two byte counts add up to the full height.
  EXPECT_EQ(filter.Apply(image.info.width, 0, image.info.bpp, nullptr, fsLast,
                         out.pixels.data() + static_cast<size_t>(image.info.height - half) * rowBytes),
            static_cast<unsigned long>(half) * rowBytes);
  return out;
}

TEST(FilterStep, PredefinedKernelsInAnyStripHeight) {
  struct Case {
    std::string option;
    int kernel;
  };
  // Number 4, the name "sharpen" and no option at all must lead to the same kernel, as must 32 and
  // "bell11".
  const Case cases[] = {
      {"kernel=4", 4},       {"kernel=sharpen", 4}, {"", 4},
      {"kernel=32", 32},     {"kernel=bell11", 32}, {"kernel=emboss", 14},
      {"kernel=laplace", 8}, {"kernel=45", 45},
  };
  TempFolder folder;
  for (uint32_t bpp : {8u, 24u}) {
    const scanproc::Image image = PatternImage(41, 30, bpp);
    const std::string in = folder.File(bpp == 8 ? "in.pgm" : "in.ppm");
    const std::string out = folder.File(bpp == 8 ? "out.pgm" : "out.ppm");
    folder.Write(bpp == 8 ? "in.pgm" : "in.ppm", PnmBytes(image));
    for (const Case& c : cases) {
      // The reference is made once per kernel, outside the strip loop, so the three strip heights
      // are held to the same bytes.
      const std::string expected = PnmBytes(FilteredAtOnce(image, c.kernel));
      // Strips of 1 row are lower than a kernel, so rows must be carried from strip to strip; 64
      // is more than the 30 rows and sends the image in one piece.
      for (const char* strip : {"1", "3", "64"}) {
        SCOPED_TRACE(c.option + " bpp " + std::to_string(bpp) + " strips of " + strip);
        // The empty option stands for the bare step name without a colon, which runs the default
        // kernel.
        const std::string step = c.option.empty() ? "filter" : "filter:" + c.option;
        const auto result = RunScanproc({"--quiet", "--strip-rows", strip, "--step", step, in, out});
        ASSERT_EQ(result.status, 0) << result.err;
        EXPECT_EQ(folder.Read(bpp == 8 ? "out.pgm" : "out.ppm"), expected);
      }
    }
  }
}

TEST(FilterStep, CustomKernels) {
  TempFolder folder;
  const scanproc::Image image = PatternImage(9, 7, 8);
  folder.Write("in.pgm", PnmBytes(image));
  // The identity leaves the image as it is.
  auto result = RunScanproc(
      {"--step", "filter:coefficients=0/0/0/0/1/0/0/0/0", folder.File("in.pgm"), folder.File("same.pgm")});
  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(folder.Read("same.pgm"), PnmBytes(image));
  // Twice the centre over weight 1, less 10: every inner sample 2v - 10,
  // clamped; the outer columns are copied.
  scanproc::Image doubled = image;
  // Rows 0 and 6 are computed like the others because only the centre coefficient is not zero, so
  // missing neighbours above or below add nothing. Columns 0 and 8 keep their values.
  for (uint32_t y = 0; y < 7; ++y) {
    for (uint32_t x = 1; x < 8; ++x) {
      // A sample of 3 gives -4 and becomes 0, 100 gives 190, and 200 gives 390 and becomes 255.
      const int v = 2 * image.Row(y)[x] - 10;
      doubled.Row(y)[x] = static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v);
    }
  }
  // The weight has to be given here: by default it would be the coefficients' sum, 2, which would
  // cancel the doubling.
  result = RunScanproc({"--step", "filter:coefficients=0/0/0/0/2/0/0/0/0,weight=1,add=-10",
                        folder.File("in.pgm"), folder.File("doubled.pgm")});
  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(folder.Read("doubled.pgm"), PnmBytes(doubled));
  // A custom kernel equal to a predefined one gives its result; the weight
  // defaults to the coefficients' sum (98).
  result = RunScanproc({"--verbose", "--step", "filter:coefficients=1/8/1/8/62/8/1/8/1,size=3",
                        folder.File("in.pgm"), folder.File("smooth.pgm")});
  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(folder.Read("smooth.pgm"), PnmBytes(FilteredAtOnce(image, 0)));
  // The kernel description is printed only as a note of --verbose and goes to standard error, so
  // that is where it is looked for.
  EXPECT_NE(result.err.find("custom kernel, 3 x 3, weight 98, add 0"), std::string::npos) << result.err;
}

TEST(FilterStep, ListedWithItsOptions) {
  const auto result = RunScanproc({"--list"});
  ASSERT_EQ(result.status, 0);
  for (const char* text : {"filter[:kernel=N|NAME]", "coefficients", "sharpen", "bell11", "emboss"}) {
    EXPECT_NE(result.out.find(text), std::string::npos) << text;
  }
}

TEST(FilterStep, BadOptionsAreUsageErrors) {
  TempFolder folder;
  folder.Write("in.pgm", PnmBytes(PatternImage(9, 7, 8)));
  // Refused before the image matters: numbers and names that select no kernel, 4 coefficients that
  // form no 3 x 3 kernel, 9 of them where size=5 needs 25, a coefficient that is no number,
  // kernel= mixed with the custom options, and an unknown key.
  const std::vector<std::string> steps = {
      "filter:kernel=50",
      "filter:kernel=-1",
      "filter:kernel=blur-everything",
      "filter:coefficients=1/2/3/4",
      "filter:coefficients=1/2/3/4/5/6/7/8/9,size=5",
      "filter:coefficients=1/2/x",
      "filter:kernel=4,coefficients=0/0/0/0/1/0/0/0/0",
      "filter:kernel=4,weight=3",
      "filter:strength=2",
  };
  for (const std::string& step : steps) {
    const auto result = RunScanproc({"--step", step, folder.File("in.pgm"), folder.File("out.pgm")});
    EXPECT_EQ(result.status, 2) << step;
    // rfind with position 0 can match only at the start, so this tests for a prefix.
    EXPECT_EQ(result.err.rfind("scanproc: filter: ", 0), 0u) << step << ": " << result.err;
    EXPECT_FALSE(folder.Exists("out.pgm")) << step;
  }
}

TEST(FilterStep, ImagesTheKernelCannotTake) {
  TempFolder folder;
  struct Case {
    const char* name;
    scanproc::Image image;
    const char* file;
    const char* step;
  };
  // The options are valid here and the image is what does not fit, hence status 1 instead of the 2
  // of a usage error. Kernel 32 is refused for 9 columns in one case and for 4 rows in the other.
  const Case cases[] = {
      {"1 bit", PatternImage(16, 8, 1), "in.pbm", "filter"},
      {"narrower than the kernel", PatternImage(9, 20, 8), "in.pgm", "filter:kernel=32"},
      {"fewer rows than half the kernel", PatternImage(20, 4, 8), "in.pgm", "filter:kernel=32"},
  };
  for (const Case& c : cases) {
    folder.Write(c.file, PnmBytes(c.image));
    const auto result = RunScanproc({"--step", c.step, folder.File(c.file), folder.File("out.pgm")});
    EXPECT_EQ(result.status, 1) << c.name;
    EXPECT_EQ(result.err.rfind("scanproc: filter: ", 0), 0u) << c.name << ": " << result.err;
    EXPECT_FALSE(folder.Exists("out.pgm")) << c.name;
  }
}

}  // namespace
