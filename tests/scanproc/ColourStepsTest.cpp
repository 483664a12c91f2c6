// SPDX-License-Identifier: MIT
// The histogram and reduce steps end to end: what the histogram prints
// against counts made here, the image passing through unchanged, the
// reduced image and the palette file beside it, and the options refused.
#include <cmath>
#include <cstdio>

#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <tuple>

#include "colour/ImagePalette.h"
#include "tests/scanproc/ScanprocRunner.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempFolder.h"

namespace {

using scanproctest::PatternImage;
using scanproctest::PnmBytes;
using scanproctest::RunScanproc;
using testsupport::TempFolder;

// Samples stay as raw chars, which may be signed, so the tests cast each one to uint8_t before
// using it as a colour value or a palette index.
struct Pnm {
  uint32_t width = 0;
  uint32_t height = 0;
  int channels = 0;
  std::string pixels;
};

// A binary PGM or PPM as scanproc writes it (no comments without a resolution).
Pnm ParsePnm(const std::string& bytes) {
  Pnm pnm;
  std::istringstream in(bytes);
  std::string magic;
  int maximum = 0;
  in >> magic >> pnm.width >> pnm.height >> maximum;
  // Exactly one whitespace byte separates the maximum from the samples. Skipping further
  // whitespace would swallow a first sample such as 10 or 32 and shift every pixel after it.
  in.get();
  // Any other magic gives 0 channels, so the size check below fails as soon as a single byte
  // follows the header.
  pnm.channels = magic == "P5" ? 1 : magic == "P6" ? 3 : 0;
  pnm.pixels = bytes.substr(static_cast<size_t>(in.tellg()));
  EXPECT_EQ(maximum, 255);
  EXPECT_EQ(pnm.pixels.size(), static_cast<size_t>(pnm.width) * pnm.height * pnm.channels);
  return pnm;
}

// Builds one channel's text from a count per level. Each sample must be below 256 because it
// indexes counts, and the list must not be empty because the mean divides by its size.
std::string Channel(const char* name, const std::vector<unsigned>& samples) {
  unsigned counts[256] = {};
  double sum = 0;
  for (unsigned v : samples) {
    ++counts[v];
    sum += v;
  }
  unsigned mode = 0;
  unsigned levels = 0;
  for (unsigned level = 0; level < 256; ++level) {
    // The strict comparison keeps the lowest level on a tie: if levels 10 and 20 both occur five
    // times and nothing occurs more often, the mode is 10.
    if (counts[level] > counts[mode]) mode = level;
    levels += counts[level] > 0 ? 1 : 0;
  }
  char text[120];
  snprintf(text, sizeof text, "%s: mean %.2f, mode %u, %u levels", name, sum / samples.size(), mode, levels);
  return text;
}

// What the histogram step should say about the image.
std::string ExpectedHistogram(const scanproc::Image& image) {
  const size_t pixels = static_cast<size_t>(image.info.width) * image.info.height;
  if (image.info.bpp == 8)
    return Channel("gray", std::vector<unsigned>(image.pixels.begin(), image.pixels.end()));
  std::vector<unsigned> channels[4];
  for (size_t i = 0; i < pixels; ++i) {
    const unsigned r = image.pixels[3 * i], g = image.pixels[3 * i + 1], b = image.pixels[3 * i + 2];
    channels[0].push_back((77 * r + 150 * g + 29 * b + 128) >> 8);
    channels[1].push_back(r);
    channels[2].push_back(g);
    channels[3].push_back(b);
  }
  return Channel("brightness", channels[0]) + "; " + Channel("red", channels[1]) + "; " +
         Channel("green", channels[2]) + "; " + Channel("blue", channels[3]);
}

TEST(HistogramStep, PrintsEachChannelAndPassesTheImageThrough) {
  TempFolder folder;
  for (uint32_t bpp : {8u, 24u}) {
    const scanproc::Image image = PatternImage(37, 29, bpp);
    const std::string bytes = PnmBytes(image);
    folder.Write("in.pnm", bytes);
    const auto result = RunScanproc(
        {"--strip-rows", "5", "--step", "histogram", folder.File("in.pnm"), folder.File("out.pnm")});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.err, "scanproc: histogram: " + ExpectedHistogram(image) + "\n") << bpp;
    EXPECT_EQ(folder.Read("out.pnm"), bytes) << bpp;

    const auto quiet =
        RunScanproc({"--quiet", "--step", "histogram", folder.File("in.pnm"), folder.File("q.pnm")});
    EXPECT_EQ(quiet.status, 0);
    EXPECT_EQ(quiet.err, "");
    const auto verbose =
        RunScanproc({"--verbose", "--step", "histogram", folder.File("in.pnm"), folder.File("v.pnm")});
    EXPECT_EQ(verbose.status, 0);
    EXPECT_NE(verbose.err.find("s, " + ExpectedHistogram(image) + "\n"), std::string::npos) << verbose.err;
    EXPECT_EQ(verbose.err.find("scanproc: histogram: brightness"), std::string::npos) << "printed twice";
  }
  folder.Write("bits.pbm", PnmBytes(PatternImage(16, 4, 1)));
  const auto bits = RunScanproc({"--step", "histogram", folder.File("bits.pbm"), folder.File("out.pbm")});
  EXPECT_EQ(bits.status, 1);
  EXPECT_FALSE(folder.Exists("out.pbm"));
  EXPECT_EQ(RunScanproc({"--step", "histogram:x=1", folder.File("bits.pbm"), folder.File("out.pbm")}).status,
            2);
}

// Keeps the file's order, so element k of the result is the colour that index k stands for. The
// bound i + 2 drops an incomplete entry at the end, and an empty strip gives an empty list.
std::vector<std::tuple<int, int, int>> PaletteOf(const Pnm& strip) {
  std::vector<std::tuple<int, int, int>> colours;
  for (size_t i = 0; i + 2 < strip.pixels.size(); i += 3) {
    colours.emplace_back(static_cast<uint8_t>(strip.pixels[i]), static_cast<uint8_t>(strip.pixels[i + 1]),
                         static_cast<uint8_t>(strip.pixels[i + 2]));
  }
  return colours;
}

TEST(ReduceStep, IndexesWithThePaletteBesideThem) {
  TempFolder folder;
  const scanproc::Image image = PatternImage(41, 23, 24);
  folder.Write("in.ppm", PnmBytes(image));

  // The palettes as the library gives them.
  RGBQUAD halftone[256];
  CImagePalette().GetPalette(halftone);
  testsupport::TakeLogLines();
  std::vector<std::tuple<int, int, int>> expectedHalftone;
  for (const RGBQUAD& entry : halftone)
    expectedHalftone.emplace_back(entry.rgbRed, entry.rgbGreen, entry.rgbBlue);

  for (const char* palette : {"halftone", "gray", "cube"}) {
    const std::string out = folder.File(std::string(palette) + ".pgm");
    const auto result =
        RunScanproc({"--step", std::string("reduce:palette=") + palette, folder.File("in.ppm"), out});
    ASSERT_EQ(result.status, 0) << result.err;
    const Pnm indexes = ParsePnm(folder.Read(std::string(palette) + ".pgm"));
    EXPECT_EQ(indexes.channels, 1);
    EXPECT_EQ(indexes.width, 41u);
    EXPECT_EQ(indexes.height, 23u);
    const Pnm strip = ParsePnm(folder.Read(std::string(palette) + ".pgm.palette.ppm"));
    ASSERT_EQ(strip.width, 256u);
    ASSERT_EQ(strip.height, 1u);
    const auto colours = PaletteOf(strip);
    if (std::string(palette) == "halftone") {
      EXPECT_EQ(colours, expectedHalftone);
    } else if (std::string(palette) == "gray") {
      for (int i = 0; i < 256; ++i) EXPECT_EQ(colours[i], std::make_tuple(i, i, i)) << i;
    } else {
      EXPECT_EQ(colours[0], std::make_tuple(0, 0, 0));
      EXPECT_EQ(colours[1], std::make_tuple(0, 0, 51));
      EXPECT_EQ(colours[6], std::make_tuple(51, 0, 0));
      EXPECT_EQ(colours[215], std::make_tuple(255, 255, 255));
      EXPECT_EQ(colours[216], std::make_tuple(6, 6, 6));
      EXPECT_EQ(colours[255], std::make_tuple(248, 248, 248));
    }
    // Diffusion keeps each channel's mean where the palette spans the
    // colours: the chosen colours average out to the source's.
    if (std::string(palette) == "gray") continue;
    for (int k = 0; k < 3; ++k) {
      double source = 0, reduced = 0;
      for (size_t i = 0; i < indexes.pixels.size(); ++i) {
        source += image.pixels[3 * i + k];
        const auto& colour = colours[static_cast<uint8_t>(indexes.pixels[i])];
        reduced += k == 0 ? std::get<0>(colour) : k == 1 ? std::get<1>(colour) : std::get<2>(colour);
      }
      const double pixels = static_cast<double>(indexes.pixels.size());
      EXPECT_NEAR(reduced / pixels, source / pixels, 3.0) << palette << " channel " << k;
    }
  }

  const auto named = RunScanproc({"--step", "reduce:palette-file=" + folder.File("p.ppm"),
                                  folder.File("in.ppm"), folder.File("named.pgm")});
  ASSERT_EQ(named.status, 0) << named.err;
  EXPECT_TRUE(folder.Exists("p.ppm"));
  EXPECT_FALSE(folder.Exists("named.pgm.palette.ppm"));
  EXPECT_EQ(PaletteOf(ParsePnm(folder.Read("p.ppm"))), expectedHalftone);
}

TEST(ReduceStep, ColoursAreEntriesOfThePalette) {
  TempFolder folder;
  struct Case {
    const char* palette;
    uint32_t bpp;
  };
  for (const Case& c : {Case{"gray", 24}, Case{"gray", 8}, Case{"halftone", 8}, Case{"cube", 24}}) {
    const scanproc::Image image = PatternImage(30, 17, c.bpp);
    folder.Write("in.pnm", PnmBytes(image));
    const auto result =
        RunScanproc({"--strip-rows", "4", "--step", std::string("reduce:output=rgb,palette=") + c.palette,
                     folder.File("in.pnm"), folder.File("out.ppm")});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_FALSE(folder.Exists("out.ppm.palette.ppm"));
    const Pnm colours = ParsePnm(folder.Read("out.ppm"));
    ASSERT_EQ(colours.channels, 3);
    EXPECT_EQ(colours.width, 30u);
    std::set<std::tuple<int, int, int>> seen;
    for (size_t i = 0; i < colours.pixels.size(); i += 3) {
      seen.emplace(static_cast<uint8_t>(colours.pixels[i]), static_cast<uint8_t>(colours.pixels[i + 1]),
                   static_cast<uint8_t>(colours.pixels[i + 2]));
    }
    for (const auto& colour : seen) {
      if (std::string(c.palette) == "gray") {
        EXPECT_TRUE(std::get<0>(colour) == std::get<1>(colour) && std::get<1>(colour) == std::get<2>(colour));
      } else if (std::string(c.palette) == "cube") {
        const int r = std::get<0>(colour), g = std::get<1>(colour), b = std::get<2>(colour);
        bool ramp = false;
        for (int j = 0; j < 40; ++j) ramp = ramp || (r == g && g == b && r == 255 * (j + 1) / 41);
        EXPECT_TRUE((r % 51 == 0 && g % 51 == 0 && b % 51 == 0) || ramp) << r << ", " << g << ", " << b;
      }
    }
    if (c.bpp == 8 && std::string(c.palette) == "halftone") {
      RGBQUAD halftone[256];
      CImagePalette().GetPalette(halftone);
      testsupport::TakeLogLines();
      std::set<std::tuple<int, int, int>> entries;
      for (const RGBQUAD& entry : halftone) entries.emplace(entry.rgbRed, entry.rgbGreen, entry.rgbBlue);
      for (const auto& colour : seen) EXPECT_EQ(entries.count(colour), 1u);
    }
  }
}

TEST(ReduceStep, RefusesBadOptionsAndInput) {
  TempFolder folder;
  folder.Write("in.ppm", PnmBytes(PatternImage(8, 8, 24)));
  const std::string in = folder.File("in.ppm");
  // Besides unknown values and names, two combinations are refused: a palette file together with
  // rgb output, and index output to the standard stream without a palette file, as there is no
  // output name to derive one from.
  const std::vector<std::vector<std::string>> usage = {
      {"--step", "reduce:palette=web", in, folder.File("out.pgm")},
      {"--step", "reduce:output=gif", in, folder.File("out.pgm")},
      {"--step", "reduce:output=rgb,palette-file=" + folder.File("p.ppm"), in, folder.File("out.ppm")},
      {"--step", "reduce:colours=16", in, folder.File("out.pgm")},
      {"--step", "reduce", in, "-"},
  };
  for (const auto& arguments : usage) {
    const auto result = RunScanproc(arguments);
    EXPECT_EQ(result.status, 2) << arguments[1] << ": " << result.err;
    // rfind with position 0 can only match at the very start, so this tests for a prefix.
    EXPECT_EQ(result.err.rfind("scanproc: reduce: ", 0), 0u) << result.err;
  }
  // The counterpart of the last refused case: once the palette file is named, the indexes may go
  // to the standard stream.
  const auto piped = RunScanproc({"--step", "reduce:palette-file=" + folder.File("p.ppm"), in, "-"});
  EXPECT_EQ(piped.status, 0) << piped.err;
  EXPECT_EQ(piped.out.rfind("P5\n8 8\n255\n", 0), 0u);
  EXPECT_TRUE(folder.Exists("p.ppm"));

  folder.Write("bits.pbm", PnmBytes(PatternImage(16, 4, 1)));
  const auto bits = RunScanproc({"--step", "reduce", folder.File("bits.pbm"), folder.File("out.pgm")});
  EXPECT_EQ(bits.status, 1);
  EXPECT_FALSE(folder.Exists("out.pgm"));
  // The palette file must be absent as well, so a refused image leaves neither of the step's two
  // files.
  EXPECT_FALSE(folder.Exists("out.pgm.palette.ppm"));
}

}  // namespace
