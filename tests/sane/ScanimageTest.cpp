// SPDX-License-Identifier: MIT
// imgproc as a front end meets it: scanimage through the dll backend, with
// SANE's test backend wrapped. A scan processed by the backend must give the
// bytes that scanproc gives for the same scan afterwards.
#include <gtest/gtest.h>

#include <string>

#include "tests/sane/SaneTestSupport.h"

namespace {

using sanetest::ParsePnm;
using sanetest::Pnm;
using sanetest::SaneConfig;
using sanetest::Shell;
using sanetest::ShellRun;

// scanimage is not built with the sanitizers, so it cannot load the
// sanitized backend; there the direct tests (BackendTest.cpp) check it.
#define SKIP_WITHOUT_SCANIMAGE()                                                          \
  do {                                                                                    \
    if (IMGPROC_SANITIZED) GTEST_SKIP() << "scanimage cannot load the sanitized backend"; \
    std::string reason;                                                                   \
    if (!sanetest::ScanimageWorks(&reason)) GTEST_SKIP() << reason;                       \
  } while (false)

// A picture with edges and flat colour, cut small so that each case is quick.
const char kPicture[] = " --test-picture 'Color pattern' -x 60 -y 40";

TEST(ImgprocScanimage, ListsTheWrappedDevices) {
  SKIP_WITHOUT_SCANIMAGE();
  const SaneConfig config;
  const ShellRun run = Shell("scanimage -L", config.Path());
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find("`imgproc:test:0'"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("`imgproc:test:1'"), std::string::npos) << run.out;
}

TEST(ImgprocScanimage, ShowsTheWrappedOptionsAndTheProcessingGroup) {
  SKIP_WITHOUT_SCANIMAGE();
  const SaneConfig config;
  const ShellRun run = Shell("scanimage -d imgproc:test -A", config.Path());
  ASSERT_EQ(run.status, 0) << run.err;
  const char* expected[] = {
      "--mode Gray|Color [Gray]",
      "--resolution 1..1200dpi",
      "--test-picture Solid black|Solid white|Color pattern|Grid",
      "Image processing:",
      "--descreen[=(yes|no)] [no]",
      "--fringe-removal[=(yes|no)] [no]",
      "--background-auto[=(yes|no)] [no]",
      "--background-strength -100..100 (in steps of 1) [0]",
      "--sharpen None|Sharpen|Sharpen more|Sharpen 5x5 [None]",
      "--exposure Off|Automatic [Off]",
      "--colour-cast[=(yes|no)] [no]",
      "--auto-crop[=(yes|no)] [no]",
      "--crop-margin 0..25.4mm [inactive]",
  };
  for (const char* text : expected)
    EXPECT_NE(run.out.find(text), std::string::npos) << text << "\n" << run.out;
  // The group comes after every wrapped option.
  EXPECT_GT(run.out.find("Image processing:"), run.out.find("--test-picture"));
}

struct SameBytesCase {
  const char* backendOptions;  // imgproc's options for the processing
  const char* step;            // the scanproc step that does the same
};

// Each processing option against the scanproc step it matches, in gray and
// colour at several resolutions: the detection of the descreen, the window
// of the fringe removal and the kernels all depend on the resolution.
TEST(ImgprocScanimage, ProcessingGivesTheBytesOfScanproc) {
  SKIP_WITHOUT_SCANIMAGE();
  if (std::string(SCANPROC_PATH).empty()) GTEST_SKIP() << "scanproc is not built";
  const SaneConfig config;
  const SaneConfig plain("", "test\n");
  const SameBytesCase cases[] = {
      {"--descreen=yes", "descreen"},
      {"--fringe-removal=yes", "defringe"},
      {"--background-strength=60", "background:strength=60"},
      {"--background-auto=yes", "background:strength=auto"},
      {"--sharpen=Sharpen", "filter:kernel=sharpen"},
      {"--sharpen='Sharpen 5x5'", "filter:kernel=sharpen5"},
      {"--exposure=Automatic", "expcorr:auto"},
      {"--colour-cast=yes", "colorcast:auto"},
  };
  const char* modes[] = {"Gray", "Color"};
  const int resolutions[] = {150, 300, 600};
  int changed = 0;
  for (const SameBytesCase& c : cases) {
    for (const char* mode : modes) {
      // Fringe removal and the colour cast are for colour; gray passes.
      const bool colourOnly = std::string(c.step) == "defringe" || std::string(c.step) == "colorcast:auto";
      for (int dpi : resolutions) {
        const std::string scan =
            std::string(" --format=pnm --mode ") + mode + " --resolution " + std::to_string(dpi) + kPicture;
        const std::string label = std::string(c.backendOptions) + " " + mode + " " + std::to_string(dpi);
        const ShellRun processed =
            Shell("scanimage -d imgproc:test " + std::string(c.backendOptions) + scan, config.Path());
        ASSERT_EQ(processed.status, 0) << label << ": " << processed.err;
        const ShellRun raw = Shell("scanimage -d test" + scan, plain.Path());
        ASSERT_EQ(raw.status, 0) << label << ": " << raw.err;
        Pnm got, rawPnm;
        ASSERT_TRUE(ParsePnm(processed.out, &got)) << label;
        ASSERT_TRUE(ParsePnm(raw.out, &rawPnm)) << label;
        std::string expected = rawPnm.pixels;
        if (!(colourOnly && std::string(mode) == "Gray")) {
          const ShellRun reference =
              Shell("scanimage -d test" + scan + " | '" SCANPROC_PATH "' --quiet --dpi " +
                        std::to_string(dpi) + " --step " + c.step + " - -",
                    plain.Path());
          ASSERT_EQ(reference.status, 0) << label << ": " << reference.err;
          Pnm want;
          ASSERT_TRUE(ParsePnm(reference.out, &want)) << label;
          EXPECT_EQ(want.width, got.width) << label;
          EXPECT_EQ(want.height, got.height) << label;
          expected = want.pixels;
        }
        EXPECT_EQ(got.magic, rawPnm.magic) << label;
        EXPECT_TRUE(got.pixels == expected) << label << ": the pixels differ";
        changed += got.pixels != rawPnm.pixels ? 1 : 0;
      }
    }
  }
  // The comparison means something only if the processing changed scans.
  EXPECT_GT(changed, 20);
}

TEST(ImgprocScanimage, TwoFramesInABatchAreBothProcessed) {
  SKIP_WITHOUT_SCANIMAGE();
  const SaneConfig config;
  testsupport::TempFolder out;
  const ShellRun run = Shell(
      "cd " + out.Path() + " && scanimage -d imgproc:test --descreen=yes --mode Color --resolution 300" +
          kPicture + " --format=pnm --batch=page%d.pnm --batch-count=2",
      config.Path());
  ASSERT_EQ(run.status, 0) << run.err;
  Pnm first, second;
  ASSERT_TRUE(ParsePnm(out.Read("page1.pnm"), &first));
  ASSERT_TRUE(ParsePnm(out.Read("page2.pnm"), &second));
  EXPECT_EQ(first.pixels.size(), static_cast<size_t>(first.width) * first.height * 3);
  EXPECT_TRUE(first.pixels == second.pixels);
}

TEST(ImgprocScanimage, ThreePassIsRefusedWithProcessingAndPassedWithout) {
  SKIP_WITHOUT_SCANIMAGE();
  const SaneConfig config;
  const std::string scan = " --mode Color --three-pass=yes --resolution 50 --format=pnm";
  const ShellRun refused = Shell("scanimage -d imgproc:test --descreen=yes" + scan, config.Path());
  EXPECT_NE(refused.status, 0);
  EXPECT_NE(refused.err.find("Operation not supported"), std::string::npos) << refused.err;
  const ShellRun passed = Shell("scanimage -d imgproc:test" + scan, config.Path());
  ASSERT_EQ(passed.status, 0) << passed.err;
  Pnm pnm;
  ASSERT_TRUE(ParsePnm(passed.out, &pnm));
  EXPECT_EQ(pnm.magic, "P6");
}

}  // namespace
