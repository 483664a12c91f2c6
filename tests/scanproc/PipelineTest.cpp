// SPDX-License-Identifier: MIT
// A chain of steps gives the same bytes however the image is cut into strips,
// and whatever format carries it.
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

TEST(Pipeline, StripSizeDoesNotChangeTheResult) {
  TempFolder folder;
  folder.Write("in.ppm", PnmBytes(PatternImage(53, 97, 24)));
  folder.Write("in.pgm", PnmBytes(PatternImage(53, 97, 8)));
  // Every step that streams, chained; this list grows with the steps. The
  // exposure correction's shadow and highlight smoothing sees one strip at a
  // time, so only its tone curves are strip-independent; so do adjust's
  // shadow and highlight, which use that smoothing. The arbitrary-factor
  // resampling and the two-thirds reduction at 8 bits depend on the strip
  // division by their rules; the two-thirds reduction runs here on colour
  // and, after the threshold, at 1 bit. The dithers (reduce, threshold:dither) start from
  // noise that differs from run to run.
  const std::vector<std::string> steps = {"descreen:dpi=300",
                                          "defringe:dpi=300",
                                          "background:strength=40",
                                          "colorcast:r=5,g=0,b=-7",
                                          "expcorr:nBrightness=5,nContrast=10",
                                          "filter:kernel=sharpen5",
                                          "adjust:brightness=4,contrast=8,gamma=120",
                                          "resample:pow2=1",
                                          "resample:pow2=1,axis=h",
                                          "resample:pow2=2,axis=v",
                                          "resample:twothirds",
                                          "histogram",
                                          "threshold:level=100",
                                          "resample:twothirds",
                                          "resample:pow2=1"};
  for (const char* input : {"in.ppm", "in.pgm"}) {
    std::string reference;
    for (const char* rows : {"1", "2", "7", "64", "1000"}) {
      std::vector<std::string> arguments = {"--strip-rows", rows};
      bool bilevel = false;
      for (const std::string& step : steps) {
        // The two-thirds reduction of gray depends on the strips; of colour
        // and black and white it does not.
        const bool colourOnly = step.rfind("colorcast", 0) == 0 || step.rfind("defringe", 0) == 0 ||
                                (step == "resample:twothirds" && !bilevel);
        bilevel = bilevel || step.rfind("threshold", 0) == 0;
        if (std::string(input) == "in.pgm" && colourOnly) continue;
        arguments.push_back("--step");
        arguments.push_back(step);
      }
      arguments.push_back(folder.File(input));
      arguments.push_back("-");
      const auto result = RunScanproc(arguments);
      ASSERT_EQ(result.status, 0) << input << " in strips of " << rows << ": " << result.err;
      if (reference.empty()) {
        reference = result.out;
        EXPECT_NE(reference, folder.Read(input)) << "the steps change the image";
      } else {
        EXPECT_TRUE(result.out == reference) << input << " in strips of " << rows << " differs";
      }
    }
  }
}

}  // namespace
