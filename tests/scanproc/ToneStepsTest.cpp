// SPDX-License-Identifier: MIT
// The adjust and expcorr steps end to end: the program's output against the
// library classes driven strip by strip in the test, and their option errors.
#include <algorithm>

#include <gtest/gtest.h>

#include "Include/ImageProcessing.h"
#include "tests/scanproc/ScanprocRunner.h"
#include "tests/support/TempFolder.h"

namespace {

using scanproctest::PatternImage;
using scanproctest::PnmBytes;
using scanproctest::RunScanproc;
using testsupport::TempFolder;

// Checks the adjust and expcorr steps by running the program on generated images and comparing its
// files byte for byte with what the library classes give for the same settings. RunStep produces
// the program's side and ByStrips the library's; both cut the image into kStripRows rows, which
// they must share because shadow and highlight smoothing sees one strip at a time. Other tests
// check fixed pixel values, messages on standard error, the --list text and exit statuses: 2 for
// bad options, 1 for an unsuitable image.
constexpr uint32_t kStripRows = 16;

// The image corrected strip by strip by `correct(rows, count, source, destination)`.
template <typename Correct>
scanproc::Image ByStrips(const scanproc::Image& image, Correct correct) {
  // The copy supplies size and layout; its pixels are then replaced strip by strip.
  scanproc::Image result = image;
  const uint32_t rowBytes = image.info.RowBytes();
  for (uint32_t y = 0; y < image.info.height; y += kStripRows) {
    // The last strip may be shorter: 41 rows are cut into 16, 16 and 9.
    const uint32_t count = std::min(kStripRows, image.info.height - y);
    // The callback gets its own writable copy of the rows, so it cannot change the input image,
    // and source and destination never overlap.
    std::vector<uint8_t> strip(image.Row(y), image.Row(y) + static_cast<size_t>(count) * rowBytes);
    correct(count, strip.data(), result.Row(y));
  }
  return result;
}

std::string RunStep(const TempFolder& folder, const scanproc::Image& image, const std::string& step,
                    const std::string& name) {
  folder.Write("in-" + name, PnmBytes(image));
  const auto result = RunScanproc({"--quiet", "--strip-rows", std::to_string(kStripRows), "--step", step,
                                   folder.File("in-" + name), folder.File(name)});
  // EXPECT rather than ASSERT, because ASSERT returns without a value and cannot be used in a
  // function that returns a string. After a failure the caller still compares whatever was
  // written.
  EXPECT_EQ(result.status, 0) << step << ": " << result.err;
  return folder.Read(name);
}

TEST(ToneSteps, AdjustMatchesTheAdjustmentStripByStrip) {
  TempFolder folder;
  struct Case {
    const char* step;
    int channels;
    int brightness[4], contrast[4], gamma[4], highlight[4], shadow[4];
    int invert, preBrightness, preContrast;
  };
  // Each row pairs an option string with the arrays it should amount to. A single value sets entry
  // 0 only, so contrast=10 with four entries is 10, 0, 0, 0. Options left out are neutral: gamma
  // 100, highlight 255 and the rest 0, which also fills the fourth highlight of 200/255/180.
  const Case cases[] = {
      {"adjust:brightness=10,contrast=20,gamma=120,shadow=60", 1, {10}, {20}, {120}, {255}, {60}, 0, 0, 0},
      {"adjust:brightness=0/5/-5/12,contrast=10,highlight=200/255/"
       "180,invert=1,prebrightness=6,precontrast=-12",
       4,
       {0, 5, -5, 12},
       {10, 0, 0, 0},
       {100, 100, 100, 100},
       {200, 255, 180, 255},
       {0, 0, 0, 0},
       1,
       6,
       -12},
      {"adjust", 1, {0}, {0}, {100}, {255}, {0}, 0, 0, 0},
  };
  for (const Case& c : cases) {
    for (uint32_t bpp : {8u, 24u}) {
      const scanproc::Image image = PatternImage(37, 41, bpp);
      CImageAdjustment adjustment;
      int brightness[4], contrast[4], gamma[4], highlight[4], shadow[4];
      // Create gets writable copies, so the table stays as it is for the second depth.
      std::copy(c.brightness, c.brightness + 4, brightness);
      std::copy(c.contrast, c.contrast + 4, contrast);
      std::copy(c.gamma, c.gamma + 4, gamma);
      std::copy(c.highlight, c.highlight + 4, highlight);
      std::copy(c.shadow, c.shadow + 4, shadow);
      ASSERT_EQ(adjustment.Create(c.channels, brightness, contrast, gamma, c.invert, highlight, shadow,
                                  c.preBrightness, c.preContrast),
                1);
      const scanproc::Image expected = ByStrips(image, [&](uint32_t count, uint8_t* source, uint8_t* out) {
        // Apply answers the bytes written: a full strip of 16 rows, 37 pixels wide at 24 bits,
        // gives 1776. A failed ASSERT here leaves only the lambda, not the test.
        ASSERT_EQ(adjustment.Apply(37, count, bpp, source, out),
                  static_cast<unsigned long>(count) * 37 * bpp / 8);
      });
      const std::string out = RunStep(folder, image, c.step, bpp == 8 ? "out.pgm" : "out.ppm");
      EXPECT_EQ(out, PnmBytes(expected)) << c.step << " " << bpp;
      // Comparing with the library alone would also pass if both sides altered the image, so the
      // step without options is held against the input too.
      if (std::string(c.step) == "adjust") {
        EXPECT_EQ(out, PnmBytes(image)) << "neutral settings copy";
      }
    }
  }
}

TEST(ToneSteps, ExpcorrMatchesTheFilterStripByStrip) {
  TempFolder folder;
  const char* step =
      "expcorr:nBrightness=4/0/-6,nContrast=15,dGamma=1.4/1/0.8/1.1,nShadow=40,nHighlight=0/0/0/25,"
      "bInvert=0,preBrightness=3,preContrast=5";
  for (uint32_t bpp : {8u, 24u}) {
    const scanproc::Image image = PatternImage(45, 50, bpp);
    // Zeroing the structure stands for the entries the step string leaves out or gives as 0, so
    // only the others are assigned below. Gamma is the exception: all four values are copied,
    // since its neutral value is 1.
    tagECFILTERINFO info = {};
    info.nBrightness[0] = 4;
    info.nBrightness[2] = -6;
    info.nContrast[0] = 15;
    const double gammas[4] = {1.4, 1, 0.8, 1.1};
    std::copy(gammas, gammas + 4, info.dGamma);
    info.nShadow[0] = 40;
    info.nHighlight[3] = 25;
    tagECIMAGEINFO layout = {};
    layout.nFormat = bpp == 8 ? 5 : 3;
    layout.dwWidth = 45;
    // Rows are packed without padding: 45 bytes for gray and 135 for colour.
    layout.dwBytesPerLine = 45 * bpp / 8;
    CExpcorrFilter filter;
    // The 3 and 5 are the step's preBrightness and preContrast, which are passed apart from the
    // filter structure.
    ASSERT_EQ(filter.Create(&info, &layout, 3, 5), 1);
    const scanproc::Image expected = ByStrips(image, [&](uint32_t count, uint8_t* source, uint8_t* out) {
      // This Apply answers rows, not bytes as the adjustment does. Every strip is passed as
      // fsMiddle, the first and last included.
      ASSERT_EQ(filter.Apply(count, source, fsMiddle, out), count);
    });
    EXPECT_EQ(RunStep(folder, image, step, bpp == 8 ? "out.pgm" : "out.ppm"), PnmBytes(expected)) << bpp;
  }
}

TEST(ToneSteps, AutomaticExposureCorrectsWithTheEstimatorsProposal) {
  TempFolder folder;
  for (uint32_t bpp : {8u, 24u}) {
    // The 24 levels 10, 20, .. 240, each in more than 30 pixels: the dark end
    // is 10 and the bright end 240, so brightness 3 and contrast 10.
    scanproc::Image image = PatternImage(60, 45, bpp);
    for (size_t i = 0; i < image.pixels.size(); ++i)
      image.pixels[i] = static_cast<uint8_t>(10 + 10 * (i * 7 % 24));
    const std::string name = "auto-" + std::to_string(bpp) + ".pnm";
    folder.Write("in-" + name, PnmBytes(image));
    const auto result = RunScanproc({"--verbose", "--strip-rows", std::to_string(kStripRows), "--step",
                                     "expcorr:auto", folder.File("in-" + name), folder.File(name)});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_NE(result.err.find("proposed nBrightness 3, nContrast 10"), std::string::npos) << result.err;

    // The same proposal from the library classes, applied strip by strip.
    tagECIMAGEINFO layout = {bpp == 8 ? 5 : 3, image.info.width, image.info.height, image.info.RowBytes()};
    CDefineExpcorrParams estimator;
    ASSERT_EQ(estimator.Create(&layout, 0, 0), 1);
    for (uint32_t y = 0; y < image.info.height; y += kStripRows) {
      const uint32_t count = std::min(kStripRows, image.info.height - y);
      ASSERT_EQ(estimator.AddData(count, image.Row(y), y == 0 ? fsFirst : fsMiddle), 1);
    }
    tagECFILTERINFO proposal;
    estimator.GetFilterInfo(&proposal);
    EXPECT_EQ(proposal.nBrightness[0], 3);
    EXPECT_EQ(proposal.nContrast[0], 10);
    CExpcorrFilter filter;
    ASSERT_EQ(filter.Create(&proposal, &layout, 0, 0), 1);
    const scanproc::Image expected = ByStrips(image, [&](uint32_t count, uint8_t* source, uint8_t* out) {
      ASSERT_EQ(filter.Apply(count, source, fsMiddle, out), count);
    });
    EXPECT_EQ(folder.Read(name), PnmBytes(expected)) << bpp;
  }
  const auto bad = RunScanproc({"--step", "expcorr:auto,nShadow=3", "-", "-"}, "P5\n1 1\n255\n\x01");
  EXPECT_EQ(bad.status, 2);
}

TEST(ToneSteps, ShadowLiftOfAFlatGrayImage) {
  TempFolder folder;
  scanproc::Image image = PatternImage(30, 20, 8);
  std::fill(image.pixels.begin(), image.pixels.end(), 50);
  scanproc::Image lifted = image;
  // The expected result is uniform: 50 becomes 76 in every pixel, also at the image edges and on
  // both sides of the strip boundary at row 16.
  std::fill(lifted.pixels.begin(), lifted.pixels.end(), 76);
  EXPECT_EQ(RunStep(folder, image, "expcorr:nShadow=50", "flat.pgm"), PnmBytes(lifted));
  // Shadow level 128 of the adjustment is the same 50 percent.
  EXPECT_EQ(RunStep(folder, image, "adjust:shadow=128", "flat2.pgm"), PnmBytes(lifted));
}

TEST(ToneSteps, VerboseSaysWhatWasSet) {
  TempFolder folder;
  folder.Write("in.ppm", PnmBytes(PatternImage(12, 12, 24)));
  const auto expcorr = RunScanproc({"--verbose", "--step", "expcorr:nShadow=30,dGamma=1.2/1/1/0.9",
                                    folder.File("in.ppm"), folder.File("out.ppm")});
  ASSERT_EQ(expcorr.status, 0) << expcorr.err;
  // The text is matched across the comma, so the two settings must be printed next to each other,
  // a list with its slashes and a single value without.
  EXPECT_NE(expcorr.err.find("nShadow 30, dGamma 1.2/1/1/0.9"), std::string::npos) << expcorr.err;
  const auto adjust = RunScanproc({"--verbose", "--step", "adjust:contrast=10/0/0,invert=1",
                                   folder.File("in.ppm"), folder.File("out.ppm")});
  ASSERT_EQ(adjust.status, 0) << adjust.err;
  // The three contrast values set the entry count, and invert=1 shows up as a word.
  EXPECT_NE(adjust.err.find("3 entries, contrast 10/0/0, inverted"), std::string::npos) << adjust.err;
}

TEST(ToneSteps, BadOptionsAreUsageErrors) {
  TempFolder folder;
  folder.Write("in.pgm", PnmBytes(PatternImage(8, 8, 8)));
  // The list mixes values outside the range, such as 101 or -1, lists of five, empty or
  // non-numeric entries, and unknown names, including expcorr given adjust's spelling of
  // brightness.
  const char* steps[] = {
      "adjust:brightness=300",
      "adjust:contrast=1/2/3/4/5",
      "adjust:gamma=0",
      "adjust:shadow=-1",
      "adjust:highlight=256",
      "adjust:invert=2",
      "adjust:sharpness=3",
      "adjust:precontrast=101",
      "expcorr:nContrast=101",
      "expcorr:dGamma=0",
      "expcorr:dGamma=1/1/1/1/1",
      "expcorr:dGamma=fast",
      "expcorr:dGamma=1//1",
      "expcorr:nShadow=101",
      "expcorr:nHighlight=-1",
      "expcorr:bInvert=2",
      "expcorr:brightness=3",
      "expcorr:preBrightness=256",
      "expcorr:nBrightness=1/2/3/4/5",
  };
  for (const char* step : steps) {
    const auto result = RunScanproc({"--step", step, folder.File("in.pgm"), folder.File("out.pgm")});
    EXPECT_EQ(result.status, 2) << step;
    // Searching backwards from position 0 can only match at the start, so this checks that the
    // message begins with the program's name.
    EXPECT_EQ(result.err.rfind("scanproc: ", 0), 0u) << step << ": " << result.err;
    // The folder is shared by all the steps, so an output file left by any one of them would show
    // here.
    EXPECT_FALSE(folder.Exists("out.pgm")) << step;
  }
}

TEST(ToneSteps, BiLevelImagesAreRefused) {
  TempFolder folder;
  folder.Write("in.pbm", PnmBytes(PatternImage(16, 4, 1)));
  for (const char* step : {"adjust:contrast=10", "expcorr:nContrast=10"}) {
    const auto result = RunScanproc({"--step", step, folder.File("in.pbm"), folder.File("out.pbm")});
    // The options are well formed and only the image is unsuitable, hence status 1 and not the
    // usage status 2.
    EXPECT_EQ(result.status, 1) << step;
    EXPECT_NE(result.err.find("needs an 8-bit gray or 24-bit colour image, not 1 bits"), std::string::npos)
        << result.err;
    EXPECT_FALSE(folder.Exists("out.pbm"));
  }
}

TEST(ToneSteps, ListDocumentsBothSteps) {
  const auto result = RunScanproc({"--list"});
  ASSERT_EQ(result.status, 0);
  for (const char* text : {"adjust:brightness=", "highlight=H", "prebrightness=", "expcorr:nBrightness=",
                           "dGamma=", "nHighlight=", "bInvert=", "preContrast="}) {
    // The search is case-sensitive, which keeps adjust's prebrightness apart from the mixed-case
    // names of expcorr.
    EXPECT_NE(result.out.find(text), std::string::npos) << text;
  }
}

}  // namespace
