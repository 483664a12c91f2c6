// SPDX-License-Identifier: MIT
// The scanproc program as a user meets it: its conventions for usage errors,
// failed processing and output files, the PNM formats and the demo.
#include <algorithm>

#include <gtest/gtest.h>

#include "tests/scanproc/ScanprocRunner.h"
#include "tests/support/TempFolder.h"

namespace {

using scanproctest::PatternImage;
using scanproctest::PnmBytes;
using scanproctest::RunScanproc;
using testsupport::TempFolder;

// What the user asked for goes to standard output and the error stream stays empty, so the text
// can be piped.
TEST(Scanproc, HelpListAndVersionSucceed) {
  for (const char* option : {"--help", "--list", "--version"}) {
    const auto result = RunScanproc({option});
    EXPECT_EQ(result.status, 0) << option;
    EXPECT_FALSE(result.out.empty()) << option;
    EXPECT_EQ(result.err, "") << option;
  }
  EXPECT_NE(RunScanproc({"--help"}).out.find("--strip-rows"), std::string::npos);
}

TEST(Scanproc, UsageErrorsExitWithTwoAndOneLine) {
  TempFolder folder;
  folder.Write("in.pgm", PnmBytes(PatternImage(4, 4, 8)));
  const std::string in = folder.File("in.pgm");
  const std::string out = folder.File("out.pgm");
  // The mistakes cover missing and surplus file names, unknown options and steps, bad numbers, an
  // option without its value and an output extension that names no known format.
  const std::vector<std::vector<std::string>> cases = {
      {},
      {in},
      {"--bogus", in, out},
      {"--step", "no-such-step", in, out},
      {"--strip-rows", "0", in, out},
      {"--strip-rows", "many", in, out},
      {"--dpi", "-3", in, out},
      {"--step"},
      {in, out, "extra"},
      {in, folder.File("out.unknown")},
      {"demo", "--bogus"},
  };
  for (const auto& arguments : cases) {
    std::string joined;
    for (const auto& argument : arguments) joined += argument + " ";
    const auto result = RunScanproc(arguments);
    EXPECT_EQ(result.status, 2) << joined;
    EXPECT_EQ(result.err.rfind("scanproc: ", 0), 0u) << joined << result.err;
    // Usage errors carry the usage line besides the message, unlike the failed inputs in the next
    // test, which print a single line.
    EXPECT_NE(result.err.find("usage: scanproc"), std::string::npos) << joined;
    // The folder is shared by the cases, so a file left by one of them would also fail those after
    // it.
    EXPECT_FALSE(folder.Exists("out.pgm")) << joined;
  }
}

TEST(Scanproc, UnreadableInputsFailWithOneLineAndNoOutput) {
  TempFolder folder;
  const std::string good = PnmBytes(PatternImage(16, 8, 24));
  // The two huge sides multiply to about 10^16 samples, so the header alone must lead to the
  // refusal. The 16-bit file has all of its 2 * 2 * 2 = 8 sample bytes and is refused for its
  // depth, not for being short.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"truncated rows", good.substr(0, good.size() - 5)},
      {"truncated header", "P6\n16 "},
      {"zero width", "P5\n0 4\n255\n"},
      {"huge", "P5\n99999999 99999999\n255\n"},
      {"16-bit samples", "P5\n2 2\n65535\n12345678"},
      {"not an image", "hello, world"},
      {"empty", ""},
  };
  for (const auto& c : cases) {
    folder.Write("bad.ppm", c.second);
    const auto result = RunScanproc({folder.File("bad.ppm"), folder.File("out.ppm")});
    EXPECT_EQ(result.status, 1) << c.first;
    EXPECT_EQ(result.err.rfind("scanproc: ", 0), 0u) << c.first;
    // Counting line ends proves there is one message and no usage text after it.
    EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << c.first << ": " << result.err;
    EXPECT_FALSE(folder.Exists("out.ppm")) << c.first;
  }
  const auto missing = RunScanproc({folder.File("missing.ppm"), folder.File("out.ppm")});
  EXPECT_EQ(missing.status, 1);
  // This is the system's own wording for a file that does not exist, so the program has to pass
  // the reason on.
  EXPECT_NE(missing.err.find("No such file"), std::string::npos);
}

TEST(Scanproc, PnmFilesRoundTripByteForByte) {
  TempFolder folder;
  struct Case {
    const char* name;
    uint32_t width, height, bpp;
  };
  // The sizes reach the awkward spots: 13 one-bit pixels fill two bytes with 3 bits to spare, 5
  // rows in strips of 3 end in a strip of 2, and 130 rows make 43 full strips and a single row.
  const Case cases[] = {{"a.pbm", 13, 5, 1}, {"b.pgm", 7, 9, 8}, {"c.ppm", 5, 130, 24}};
  for (const Case& c : cases) {
    const std::string bytes = PnmBytes(PatternImage(c.width, c.height, c.bpp));
    folder.Write(c.name, bytes);
    const std::string out = std::string("out-") + c.name;
    const auto result = RunScanproc({"--strip-rows", "3", folder.File(c.name), folder.File(out)});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(folder.Read(out), bytes) << c.name;
    // Through the standard streams as well.
    const auto piped = RunScanproc({"-", "-"}, bytes);
    EXPECT_EQ(piped.status, 0) << piped.err;
    EXPECT_EQ(piped.out, bytes) << c.name;
  }
}

TEST(Scanproc, ResolutionTravelsThroughPnmComments) {
  TempFolder folder;
  const std::string bytes = "P5\n# resolution 600 dpi\n2 1\n255\nab";
  folder.Write("in.pgm", bytes);
  ASSERT_EQ(RunScanproc({folder.File("in.pgm"), folder.File("out.pgm")}).status, 0);
  EXPECT_EQ(folder.Read("out.pgm"), bytes);
  ASSERT_EQ(RunScanproc({"--dpi", "150", folder.File("in.pgm"), folder.File("150.pgm")}).status, 0);
  EXPECT_EQ(folder.Read("150.pgm"), "P5\n# resolution 150 dpi\n2 1\n255\nab")
      << "the resolution the steps used is written";
}

TEST(Scanproc, DemoWritesTheSamplesTheResultsAndAPictureOfEachStep) {
  TempFolder folder;
  SCANPROC_REQUIRE_FORMATS();
  const auto result = RunScanproc({"demo", folder.File("demo")});
  ASSERT_EQ(result.status, 0) << result.err;
  struct File {
    const char* name;
    const char* header;  // of the PNM scanproc reads it as
  };
  const std::vector<File> files = {
      {"demo/text-sample.png", "P6\n# resolution 300 dpi\n1600 1500\n255\n"},
      {"demo/text-output.png", "P6\n# resolution 300 dpi\n1600 1500\n255\n"},
      {"demo/halftone-sample.png", "P6\n# resolution 200 dpi\n1000 950\n255\n"},
      {"demo/halftone-output.png", "P6\n# resolution 200 dpi\n1000 950\n255\n"},
      {"demo/text-1-defringe.png", "P6\n"},
      {"demo/text-2-background.png", "P6\n"},
      {"demo/text-3-filter.png", "P6\n"},
      {"demo/halftone-1-descreen.png", "P6\n"},
      {"demo/halftone-2-background.png", "P6\n"},
      {"demo/text-histogram.png", "P6\n"},
      {"demo/halftone-histogram.png", "P6\n"},
  };
  for (const File& file : files) {
    const auto read = RunScanproc({folder.File(file.name), "-"});
    ASSERT_EQ(read.status, 0) << file.name << ": " << read.err;
    EXPECT_EQ(read.out.rfind(file.header, 0), 0u) << file.name;
    EXPECT_NE(result.out.find(file.name + 5), std::string::npos) << file.name << " is not reported";
  }
  // Each step's picture differs between its two halves: the step acted
  // where the picture looks.
  for (const char* picture : {"demo/text-1-defringe.png", "demo/halftone-1-descreen.png"}) {
    const std::string pnm = RunScanproc({folder.File(picture), "-"}).out;
    unsigned width = 0, height = 0;
    ASSERT_EQ(sscanf(pnm.c_str(), "P6\n%u %u\n255\n", &width, &height), 2) << picture;
    const size_t pixels = pnm.size() - 3u * width * height;
    const size_t row = static_cast<size_t>(height) / 3;
    const std::string line = pnm.substr(pixels + row * 3u * width, 3u * width);
    EXPECT_NE(line.substr(0, line.size() / 2), line.substr(line.size() - line.size() / 2)) << picture;
  }
}

}  // namespace
