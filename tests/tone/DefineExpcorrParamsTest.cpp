// SPDX-License-Identifier: MIT
// The exposure estimate: its worked cases, the limits of the end searches,
// one hand-built histogram for each branch of the shadow decision, a large
// scan, and a plain re-computation of the whole estimate over random images.
#include <cmath>
#include <cstring>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/TestImages.h"
#include "tone/DefineExpcorrParams.h"
#include "tone/ToneCurve.h"

namespace {

using testsupport::StripHeights;
using testsupport::TestRandom;

// `count` pixels at each of `levels` levels first, first + step, ...
struct LevelRun {
  int first;
  uint32_t count;
  int levels;
  int step;
};

LevelRun At(int level, uint32_t count) { return LevelRun{level, count, 1, 1}; }
// Every(20, 40, 18, 10) stands for 40 pixels at each of 20, 30, ... 190, which is 720 pixels. With
// 40 more at each of two end levels, many cases reach exactly the 800 pixels an estimate needs.
LevelRun Every(int first, uint32_t count, int levels, int step) {
  return LevelRun{first, count, levels, step};
}

// Runs that name the same level add up: Every(200, 5, 11, 5) followed by At(250, 300) leaves 305
// pixels at 250. A run must stay within 0..255, because the conversion to a byte would wrap a
// higher level round to a dark one.
std::vector<uint8_t> GrayLevels(const std::vector<LevelRun>& runs) {
  std::vector<uint8_t> pixels;
  for (const LevelRun& run : runs) {
    for (int i = 0; i < run.levels; ++i)
      pixels.insert(pixels.end(), run.count, uint8_t(run.first + i * run.step));
  }
  return pixels;
}

// The format codes used with it are 5 for one gray byte, 3 for three channel bytes, 0 for an
// ignored byte followed by three channels, and 1 for three channels followed by an ignored byte.
// The line length is passed in, since lines may carry padding.
tagECIMAGEINFO Layout(int32_t format, uint32_t width, uint32_t height, uint32_t bytesPerLine) {
  tagECIMAGEINFO info;
  info.nFormat = format;
  info.dwWidth = width;
  info.dwHeight = height;
  info.dwBytesPerLine = bytesPerLine;
  return info;
}

tagECFILTERINFO Neutral() {
  tagECFILTERINFO info;
  // Clears the whole structure, not just the named fields, because Same compares raw bytes.
  memset(&info, 0, sizeof info);
  for (double& gamma : info.dGamma) gamma = 1.0;
  return info;
}

// Sets the first entry of each array and leaves the other three at 0. Through Same, the cases
// thereby also demand that an estimate leaves those entries, the gammas and the highlights
// neutral.
tagECFILTERINFO Proposal(int brightness, int contrast, int shadow) {
  tagECFILTERINFO info = Neutral();
  info.nBrightness[0] = brightness;
  info.nContrast[0] = contrast;
  info.nShadow[0] = shadow;
  return info;
}

// Prints all four entries of each array, since a mismatch may lie in one that the cases never set.
std::string Describe(const tagECFILTERINFO& info) {
  std::string text;
  auto list = [&text](const char* name, const int32_t* values) {
    text += std::string(name) + " " + std::to_string(values[0]) + "/" + std::to_string(values[1]) + "/" +
            std::to_string(values[2]) + "/" + std::to_string(values[3]) + " ";
  };
  list("brightness", info.nBrightness);
  list("contrast", info.nContrast);
  text += "gamma " + std::to_string(info.dGamma[0]) + "/" + std::to_string(info.dGamma[1]) + "/" +
          std::to_string(info.dGamma[2]) + "/" + std::to_string(info.dGamma[3]) + " ";
  list("shadow", info.nShadow);
  list("highlight", info.nHighlight);
  return text + "invert " + std::to_string(info.bInvert) + " reserved " + std::to_string(info.dwReserved);
}

::testing::AssertionResult Same(const tagECFILTERINFO& actual, const tagECFILTERINFO& expected) {
  // A byte comparison demands exact equality, including the gammas, and both structures must be
  // filled completely before they get here.
  if (memcmp(&actual, &expected, sizeof actual) == 0) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure()
         << "\n  actual   " << Describe(actual) << "\n  expected " << Describe(expected);
}

// Feeds the lines of `pixels` in strips of `stripRows` (0: one strip) and
// answers the proposal.
tagECFILTERINFO Estimate(tagECIMAGEINFO layout, std::vector<uint8_t> pixels, uint32_t stripRows = 0,
                         int preBrightness = 0, int preContrast = 0) {
  CDefineExpcorrParams estimator;
  EXPECT_EQ(estimator.Create(&layout, preBrightness, preContrast), 1);
  uint32_t y = 0;
  for (uint32_t rows : StripHeights(layout.dwHeight, stripRows)) {
    // The first strip has to carry fsFirst, which starts a new image; the later ones add to it. No
    // fsLast is sent, so the proposal must be available without it.
    EXPECT_EQ(estimator.AddData(rows, pixels.data() + size_t(y) * layout.dwBytesPerLine,
                                y == 0 ? fsFirst : fsMiddle),
              1);
    y += rows;
  }
  tagECFILTERINFO info;
  // The pattern shows up in Same's comparison wherever GetFilterInfo leaves a byte unwritten.
  memset(&info, 0x5A, sizeof info);
  estimator.GetFilterInfo(&info);
  return info;
}

// A gray image as one line.
tagECFILTERINFO EstimateGray(const std::vector<uint8_t>& gray) {
  const uint32_t width = uint32_t(gray.size());
  return Estimate(Layout(5, width, 1, width), gray);
}

// The same levels in every colour channel of a colour layout; the byte that
// is not a channel holds values that would change the estimate if counted.
tagECFILTERINFO EstimateAsColour(const std::vector<uint8_t>& gray, int32_t format) {
  const uint32_t width = uint32_t(gray.size());
  const uint32_t bytes = format == 3 ? 3 : 4;
  std::vector<uint8_t> pixels(size_t(width) * bytes);
  for (uint32_t i = 0; i < width; ++i) {
    uint8_t* pixel = &pixels[size_t(i) * bytes];
    // 97 is odd, so the low byte of i * 97 runs through all 256 values before it repeats. If
    // counted, these bytes would occupy each level, 0 and 255 among them, and turn the image into
    // a full-range one.
    const uint8_t junk = uint8_t(i * 97);
    if (format == 0) {
      pixel[0] = junk;
      pixel[1] = pixel[2] = pixel[3] = gray[i];
    } else if (format == 1) {
      pixel[0] = pixel[1] = pixel[2] = gray[i];
      pixel[3] = junk;
    } else {
      pixel[0] = pixel[1] = pixel[2] = gray[i];
    }
  }
  // With equal channels the three histograms are the same and their mean is exactly the gray
  // histogram, so the gray image's expected proposal also holds for the colour layouts.
  return Estimate(Layout(format, width, 1, width * bytes), pixels);
}

// With lo 10 and hi 240 the brightness is (256 - 240 - 10) / 2 = 3 and the contrast (255 - 240 +
// 10) * 100 / 255 + 0.5 = 10.3, cut to 10. In the last case lo is 2 and hi 19: the brightness
// would be 117 and is held at 100, and the contrast is 93.
TEST(DefineExpcorrParams, WorkedCases) {
  struct Case {
    const char* name;
    std::vector<LevelRun> runs;
    tagECFILTERINFO expected;
  };
  const std::vector<Case> cases = {
      {"799 pixels are too few",
       {At(10, 40), At(240, 40), Every(20, 40, 8, 10), At(100, 39), Every(110, 40, 9, 10)},
       Neutral()},
      {"800 pixels, lo 10 and hi 240", {At(10, 40), At(240, 40), Every(20, 40, 18, 10)}, Proposal(3, 10, 0)},
      {"lo 10 and hi 250", {At(10, 40), At(250, 40), Every(20, 40, 18, 10)}, Proposal(-2, 6, 0)},
      {"16 levels are too few", {At(10, 100), At(240, 100), Every(20, 100, 14, 10)}, Neutral()},
      {"17 levels", {At(10, 100), At(240, 100), Every(20, 100, 15, 10)}, Proposal(3, 10, 0)},
      {"full range at 0 and 255", {At(0, 40), At(255, 40), Every(20, 40, 18, 10)}, Proposal(0, 0, 0)},
      {"full range at 1 and 254", {At(1, 40), At(254, 40), Every(20, 40, 18, 10)}, Proposal(0, 0, 0)},
      {"2 and 253 are the widest ends", {At(2, 40), At(253, 40), Every(20, 40, 18, 10)}, Proposal(0, 2, 0)},
      {"0 without 254 or 255 is no full range",
       {At(0, 40), At(240, 40), Every(20, 40, 18, 10)},
       Proposal(3, 10, 0)},
      {"the brightness is limited to 100", {At(2, 100), Every(3, 50, 17, 1)}, Proposal(100, 93, 70)},
  };
  for (const Case& c : cases) {
    const std::vector<uint8_t> gray = GrayLevels(c.runs);
    EXPECT_TRUE(Same(EstimateGray(gray), c.expected)) << c.name;
    for (int32_t format : {0, 1, 3})
      EXPECT_TRUE(Same(EstimateAsColour(gray, format), c.expected)) << c.name << ", code " << format;
  }
}

// Colour pixels: channel values per pixel, filled up with a body that fixes
// both ends' searches apart from what the case puts at the dark end.
struct ColourCase {
  const char* name;
  std::vector<std::vector<uint8_t>> darkPixels;  // channel 1, 2, 3 of extra pixels
  int brightness;
  int contrast;
};

TEST(DefineExpcorrParams, EndSearchesStopOnlyAboveTheirLimits) {
  // A body of 800 pixels over 20..200 with more than 30 pixels at 240: hi is
  // 240, and lo is where the extra pixels stop the search (10 if nowhere).
  std::vector<std::vector<uint8_t>> body;
  // The 19 levels from 20 to 200 get 40 pixels each in the first and third channel, while the
  // second stays at 128. Nothing of the body lies in the searched dark range 2..9, so a case's
  // extra pixels alone decide lo.
  for (int i = 0; i < 760; ++i) body.push_back({uint8_t(20 + i % 19 * 10), 128, uint8_t(200 - i % 19 * 10)});
  for (int i = 0; i < 40; ++i) body.push_back({240, 128, 128});
  auto repeat = [](std::vector<uint8_t> pixel, int times) {
    return std::vector<std::vector<uint8_t>>(times, pixel);
  };
  auto join = [](std::vector<std::vector<std::vector<uint8_t>>> parts) {
    std::vector<std::vector<uint8_t>> all;
    for (auto& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
  };
  // lo = 10 gives (3, 10); each lower lo widens the stretch.
  const std::vector<ColourCase> cases = {
      {"nothing below 10", {}, 3, 10},
      {"30 pixels at one level are stray", repeat({5, 128, 128}, 30), 3, 10},
      {"31 pixels at one level stop", repeat({5, 128, 128}, 31), 5, 8},
      {"31 pixels at level 2 stop there", repeat({128, 2, 128}, 31), 7, 7},
      {"levels 0 and 1 are not searched", repeat({1, 128, 0}, 200), 3, 10},
      {"a running sum of 60 is stray",
       join({repeat({2, 128, 128}, 20), repeat({4, 128, 128}, 20), repeat({9, 128, 128}, 20)}), 3, 10},
      {"a running sum of 61 stops where it passes 60",
       join({repeat({2, 128, 128}, 20), repeat({4, 128, 128}, 20), repeat({8, 128, 128}, 21)}), 4, 9},
      {"each channel sums on its own",
       join({repeat({3, 128, 128}, 30), repeat({128, 4, 128}, 30), repeat({128, 128, 5}, 30)}), 3, 10},
  };
  for (const ColourCase& c : cases) {
    // The values of 128 in the extra pixels fill the channels a case does not test with a mid
    // level that neither end search can stop at early.
    const std::vector<std::vector<uint8_t>> all = join({body, c.darkPixels});
    const uint32_t width = uint32_t(all.size());
    std::vector<uint8_t> pixels;
    for (const auto& pixel : all) pixels.insert(pixels.end(), pixel.begin(), pixel.end());
    const tagECFILTERINFO info = Estimate(Layout(3, width, 1, width * 3), pixels);
    // Shadow is left out of the comparison, because the extra pixels serve the end searches and
    // not the classification.
    EXPECT_EQ(info.nBrightness[0], c.brightness) << c.name;
    EXPECT_EQ(info.nContrast[0], c.contrast) << c.name;
  }

  // The bright end, searched downward from 253 under the same limits.
  struct BrightCase {
    const char* name;
    std::vector<LevelRun> runs;
    int brightness;
    int contrast;
  };
  // Three levels of 20 pixels add up to 60, so the search passes them and stops at the 40 pixels
  // of level 200: brightness (256 - 210) / 2 = 23. One pixel more makes 61 and stops it at 251. In
  // the last case levels 12 to 28 hold just 51 pixels together, and a stop at 11 leaves a distance
  // of 1 from lo, too small to stretch.
  const std::vector<BrightCase> bright = {
      {"30 pixels at 250 are stray", {At(10, 40), Every(20, 40, 18, 10), At(250, 30), At(245, 31)}, 0, 8},
      {"31 pixels at 250 stop", {At(10, 40), Every(20, 40, 18, 10), At(250, 31), At(245, 31)}, -2, 6},
      {"a running sum of 60 is stray",
       {At(10, 40), Every(20, 40, 18, 10), Every(251, 20, 3, 1), At(200, 40)},
       23,
       25},
      {"a running sum of 61 stops where it passes 60",
       {At(10, 40), Every(20, 40, 18, 10), At(251, 21), At(252, 20), At(253, 20), At(200, 40)},
       -2,
       5},
      {"nothing above lo + 1 stops: hi = lo keeps the stretch",
       {At(10, 400), At(11, 400), Every(12, 3, 17, 1)},
       0,
       0},
  };
  for (const BrightCase& c : bright) {
    const tagECFILTERINFO info = EstimateGray(GrayLevels(c.runs));
    EXPECT_EQ(info.nBrightness[0], c.brightness) << c.name;
    EXPECT_EQ(info.nContrast[0], c.contrast) << c.name;
  }
}

// Full-range gray histograms (pixels at 0 and at 255), so that the proposal
// keeps brightness and contrast at 0 and the mean histogram is classified
// as it is. Regions: dark 0..84 (lower 0..42, upper 43..84), middle 85..170,
// bright 171..255.
TEST(DefineExpcorrParams, ShadowClassOfEachDecisionBranch) {
  struct Case {
    const char* branch;
    std::vector<LevelRun> runs;
    // The expected value, not the class number at the end of each branch text: class 0 stands for
    // 0, and classes 1, 2 and 3 for 30, 50 and 70.
    int shadow;
  };
  // The numbers in the branch texts are whole percentages of all pixels, rounded down. The first
  // case has 920 pixels, 395 of them dark (42), 345 in the lower dark part (37), 50 in the upper
  // (5) and 100 in the middle (10). Changing a count in a run shifts all of them, so a case has to
  // be worked out again after an edit.
  const std::vector<Case> cases = {
      // The bright peak dominates and lies at 250 or above.
      {"bright peak at 250, dark peak below 30, dark/middle 42/10 above 1.3, lower dark 37 > upper 5: 3",
       {At(0, 5), At(10, 200), At(20, 100), At(30, 40), At(50, 50), At(100, 50), Every(150, 10, 10, 5),
        Every(200, 5, 11, 5), At(250, 300), At(255, 20)},
       70},
      {"bright peak at 255, lower dark 15 <= upper 31, dark peak over middle peak, dark/middle 47/15 above "
       "3: 2",
       {At(0, 5), At(20, 150), Every(45, 40, 8, 5), At(100, 60), Every(110, 10, 10, 5), Every(180, 5, 14, 5),
        At(255, 300)},
       50},
      {"bright peak at 255, dark peak at 30 is not below 30, lower/upper dark 24/5 above 1.3: 1",
       {At(0, 5), At(30, 200), At(50, 50), At(100, 50), Every(110, 10, 10, 5), Every(180, 10, 14, 5),
        At(255, 300)},
       30},
      {"bright peak at 255, dark peak at 60, lower/upper dark 0/29: 0",
       {At(0, 5), At(60, 200), At(50, 50), At(100, 50), Every(110, 10, 10, 5), Every(180, 10, 14, 5),
        At(255, 300)},
       0},
      // The bright peak dominates and lies below 250.
      {"bright peak at 249, dark peak below 30, dark/middle 25/18 above 1.3: 2",
       {At(0, 5), At(10, 200), At(100, 50), Every(110, 10, 10, 5), Every(180, 10, 14, 5), At(249, 300),
        At(255, 5)},
       50},
      {"bright peak at 200, dark peak below 30, dark/middle 25/31, lower dark 11 <= upper 13, dark peak over "
       "middle peak: 1",
       {At(0, 5), At(10, 100), At(50, 60), At(60, 60), At(100, 80), At(110, 80), At(120, 80),
        Every(130, 10, 4, 5), Every(180, 5, 14, 5), At(200, 300), At(255, 5)},
       30},
      {"bright peak at 200, dark peak at 30, dark/middle 36/10 above 3: 1",
       {At(0, 5), At(30, 200), At(50, 100), At(100, 50), Every(110, 10, 4, 5), Every(180, 10, 14, 5),
        At(200, 300), At(255, 5)},
       30},
      {"bright peak at 200, dark peak at 35, dark/middle 24/23: 0",
       {At(0, 5), At(35, 100), At(50, 100), At(100, 80), At(110, 80), Every(120, 10, 4, 5),
        Every(180, 10, 14, 5), At(200, 300), At(255, 5)},
       0},
      // The dark peak dominates.
      {"dark peak at 60, lower dark 6 <= upper 49: 0",
       {At(0, 5), At(60, 400), At(20, 50), At(100, 50), Every(110, 10, 10, 5), Every(180, 20, 10, 5),
        At(255, 5)},
       0},
      {"dark peaks at 10 and 35 (the lower counts), dark/middle 64/14 above 1.3: 3",
       {At(0, 5), At(10, 300), At(35, 300), At(60, 50), At(100, 50), Every(110, 10, 10, 5),
        Every(180, 20, 10, 5), At(255, 5)},
       70},
      {"dark peak at 35, dark 52 over middle 23 and bright 23: 2",
       {At(0, 5), At(35, 400), At(60, 50), At(100, 100), Every(110, 10, 10, 5), Every(180, 20, 10, 5),
        At(255, 5)},
       50},
      {"dark peak at 35, dark 31 not over middle 63: 1",
       {At(0, 5), At(35, 300), At(60, 50), Every(90, 100, 7, 10), Every(180, 5, 10, 5), At(255, 5)},
       30},
      // No single dominant peak.
      {"three equal peaks, lower/upper dark 22/21 not above 1.3: 0",
       {At(0, 5), At(20, 200), At(60, 200), At(128, 200), At(200, 200), Every(110, 10, 5, 5),
        Every(180, 5, 10, 2), At(255, 5)},
       0},
      {"middle peak, lower/upper dark 60/1, dark/middle 62/32 above 1.3: 1",
       {At(0, 5), Every(5, 80, 8, 5), At(60, 20), At(128, 300), Every(110, 10, 5, 5), Every(180, 5, 10, 5),
        At(255, 5)},
       30},
      {"middle peak, lower/upper dark 12/3, dark/middle 15/72 and bright/middle 12/72: 0",
       {At(0, 5), At(20, 100), At(60, 30), At(128, 300), Every(90, 40, 8, 5), Every(180, 10, 10, 5),
        At(255, 5)},
       0},
      // Strict comparisons and zero denominators.
      {"bright peak at 200, dark/middle exactly 26/20 = 1.3 is not above: 1, not 2",
       {At(0, 5), At(10, 100), At(50, 80), At(60, 75), At(100, 70), At(110, 70), At(120, 60),
        Every(181, 10, 14, 5), Every(181, 10, 10, 7), At(200, 295), At(255, 5)},
       30},
      {"equal dark and bright peaks, upper dark 0 and middle 0: 47/0 is above every threshold: 1",
       {At(0, 5), At(10, 300), At(20, 100), At(200, 300), Every(181, 10, 14, 5), At(255, 5)},
       30},
      {"equal middle and bright peaks, lower and upper dark 0: 0/0 is above none: 0",
       {At(0, 5), At(128, 300), Every(100, 10, 4, 5), At(200, 300), Every(181, 20, 15, 5), At(255, 5)},
       0},
  };
  for (const Case& c : cases) {
    const std::vector<uint8_t> gray = GrayLevels(c.runs);
    // Below 800 pixels the answer is neutral with shadow 0, so a case expecting 0 would pass
    // without ever reaching its branch.
    ASSERT_GE(gray.size(), 800u) << c.branch;
    EXPECT_TRUE(Same(EstimateGray(gray), Proposal(0, 0, c.shadow))) << c.branch;
    for (int32_t format : {0, 1, 3}) {
      EXPECT_TRUE(Same(EstimateAsColour(gray, format), Proposal(0, 0, c.shadow)))
          << c.branch << ", code " << format;
    }
  }
}

// A large scan: the same lines fed again and again until the dark region
// holds so many pixels that its percentage no longer fits 32-bit arithmetic.
TEST(DefineExpcorrParams, LargeScanIsClassifiedAsTheSameImageAtASmallerSize) {
  // Dark peak at 10 dominating with dark/middle 64/14: class 3 at any size.
  const std::vector<uint8_t> line = GrayLevels({At(0, 5), At(10, 300), At(35, 300), At(60, 50), At(100, 50),
                                                Every(110, 10, 10, 5), Every(180, 20, 10, 5), At(255, 5)});
  const uint32_t width = uint32_t(line.size());
  const uint32_t stripRows = 600;
  const uint32_t strips = 110;  // 66,000 lines, 66,660,000 pixels
  // One strip of 600 equal lines is fed 110 times, which keeps the buffer near 600 KB instead of
  // holding all 66 million pixels.
  std::vector<uint8_t> strip;
  for (uint32_t y = 0; y < stripRows; ++y) strip.insert(strip.end(), line.begin(), line.end());

  // Each line has 655 dark pixels, so 66,000 lines have 43,230,000. Times 100 that is
  // 4,323,000,000, just above the 32-bit limit of 4,294,967,295. A shorter line or fewer strips
  // could fall below it, which the assertion after this count catches.
  uint64_t dark = 0;
  for (uint8_t level : line) dark += level <= 84 ? 1 : 0;
  dark *= uint64_t(stripRows) * strips;
  ASSERT_GT(dark * 100, 0xFFFFFFFFull) << "the dark region's sum x 100 must pass 32 bits";

  tagECIMAGEINFO layout = Layout(5, width, stripRows * strips, width);
  CDefineExpcorrParams small;
  ASSERT_EQ(small.SetImageInfo(&layout), 1);
  // A single line of the tall layout is enough here: the percentages must come from the pixels
  // fed, not from the height in the layout.
  ASSERT_EQ(small.AddData(1, const_cast<uint8_t*>(line.data()), fsFirst), 1);
  tagECFILTERINFO smallInfo;
  small.GetFilterInfo(&smallInfo);
  EXPECT_TRUE(Same(smallInfo, Proposal(0, 0, 70)));

  CDefineExpcorrParams large;
  ASSERT_EQ(large.SetImageInfo(&layout), 1);
  for (uint32_t i = 0; i < strips; ++i)
    ASSERT_EQ(large.AddData(stripRows, strip.data(), i == 0 ? fsFirst : fsMiddle), 1);
  tagECFILTERINFO largeInfo;
  large.GetFilterInfo(&largeInfo);
  // A percentage that wrapped at 32 bits would come out near 0 for the dark region and change the
  // class, while the small image stays at 64 dark against 14 middle.
  EXPECT_TRUE(Same(largeInfo, smallInfo));
}

// Random images as a scan might give them: a paper level, some text, and
// occupied ranges that often stop short of 0 and 255.
std::vector<uint8_t> RandomLevels(TestRandom& random, size_t count) {
  // Low lies in 0..39 and high in 216..255, so there are always at least 178 levels between them
  // and the range passed to Below stays positive.
  const int low = int(random.Below(40));
  const int high = 255 - int(random.Below(40));
  const int paper = high - int(random.Below(30));
  const int ink = low + int(random.Below(60));
  const uint32_t paperShare = random.Below(90);
  std::vector<uint8_t> levels(count);
  for (uint8_t& level : levels) {
    const uint32_t pick = random.Below(100);
    int value;
    // With a paper share of 60, picks 0..59 give paper, 60..79 ink, and 80..99 any level of the
    // range. Half of what the paper leaves goes to the ink.
    if (pick < paperShare) {
      value = paper + int(random.Below(11)) - 5;
    } else if (pick < paperShare + (100 - paperShare) / 2) {
      value = ink + int(random.Below(21)) - 10;
    } else {
      value = low + int(random.Below(uint32_t(high - low + 1)));
    }
    // Holding the values within low..high keeps the levels outside unoccupied, so the end searches
    // have something to find.
    level = uint8_t(value < low ? low : value > high ? high : value);
  }
  return levels;
}

// The estimate written out from its description, on histograms the test
// counts itself.
tagECFILTERINFO PlainEstimate(const uint64_t (&h)[3][256], uint64_t pixels) {
  tagECFILTERINFO info = Neutral();
  auto occupied = [&h](int k) { return h[0][k] + h[1][k] + h[2][k] > 0; };
  int levels = 0;
  for (int k = 0; k < 256; ++k) levels += occupied(k) ? 1 : 0;
  // Too few pixels or levels end the estimate before anything is set, so the shadow stays 0 as
  // well.
  if (pixels < 800 || levels < 17) return info;
  // Full range needs an occupied level at both ends. Pixels at 0 without any at 254 or 255 still
  // lead to the searches, which themselves skip these four levels.
  if (!((occupied(0) || occupied(1)) && (occupied(254) || occupied(255)))) {
    // Walks from one level up to, but not including, the other. A channel stops the walk with more
    // than 30 pixels at one level or more than 60 seen so far. The sums are kept per channel, so
    // 30 stray pixels in each of the three do not add up to a stop.
    auto search = [&h](int from, int to, int by, int none) {
      uint64_t sums[3] = {0, 0, 0};
      for (int k = from; k != to; k += by) {
        bool stop = false;
        for (int c = 0; c < 3; ++c) {
          sums[c] += h[c][k];
          if (h[c][k] > 30 || sums[c] > 60) stop = true;
        }
        if (stop) return k;
      }
      return none;
    };
    const int lo = search(2, 10, 1, 10);
    // The bright search goes down to lo + 1 and depends on lo, so the dark search has to run
    // first. Without a stop it answers lo, which leaves no stretch.
    const int hi = search(253, lo, -1, lo);
    if (hi - lo > 1) {
      // The division cuts towards zero: hi 251 and lo 10 give -5 / 2 = -2, not -3.
      info.nBrightness[0] = std::max(-100, std::min(100, (256 - hi - lo) / 2));
      info.nContrast[0] = int(std::trunc((255.0 - hi + lo) * 100.0 / 255.0 + 0.5));
    }
  }
  uint64_t mean[256];
  // Divides after adding the three channels, so a remainder is lost once per level and not once
  // per channel.
  for (int k = 0; k < 256; ++k) mean[k] = (h[0][k] + h[1][k] + h[2][k]) / 3;
  const int b = info.nBrightness[0];
  const int c = info.nContrast[0];
  // The shadow is judged on the image as it would look after the proposed stretch. Without a
  // stretch the mean histogram is used as it stands.
  if (b != 0 || c != 0) {
    const int lo = 128 * c / 100;
    // Contrast 10 gives the window 12..243. With brightness 3, level 10 maps to 1 and level 240 to
    // 255, so the ends found move close to the ends of the scale. At contrast 100 both limits
    // would be 128, and lo + 1 keeps the divisor from being zero.
    const int hi = 255 - 127 * c / 100 == lo ? lo + 1 : 255 - 127 * c / 100;
    uint64_t mapped[256] = {};
    for (int i = 0; i < 256; ++i) {
      const double x = double(i + b - lo) / double(hi - lo);
      const int j = x < 0 ? 0 : std::min(255, int(std::trunc(255.0 * x + 0.5)));
      // Several levels can land on one target, above all at 0 and 255, so the counts are added. A
      // separate array is needed because mean is still being read.
      mapped[j] += mean[i];
    }
    memcpy(mean, mapped, sizeof mean);
  }
  auto sum = [&mean](int from, int to) {
    uint64_t s = 0;
    for (int k = from; k <= to; ++k) s += mean[k];
    return s;
  };
  auto peak = [&mean](int from, int to, int* at) {
    *at = from;
    // The strict comparison keeps the first of equal peaks, so with 300 pixels at both 10 and 35
    // the dark peak is at 10. That matters for the tests of its position against 30.
    for (int k = from; k <= to; ++k) *at = mean[k] > mean[*at] ? k : *at;
    return mean[*at];
  };
  auto above = [](uint64_t p, uint64_t q, double limit) {
    // A zero denominator counts as an infinite ratio, above every limit, unless the numerator is
    // zero too; 0/0 is above none.
    return q == 0 ? p != 0 : double(p) / double(q) > limit;
  };
  // Shares are whole percentages of all pixels, rounded down before they are compared, so 25.9
  // against 25.1 counts as equal. Because of the rounding, the lower and upper dark shares may add
  // up to one less than the whole dark share. The sums are 64 bits wide, since a large scan times
  // 100 passes 32 bits.
  const uint64_t pD = sum(0, 84) * 100 / pixels, pD1 = sum(0, 42) * 100 / pixels,
                 pD2 = sum(43, 84) * 100 / pixels;
  const uint64_t pM = sum(85, 170) * 100 / pixels, pB = sum(171, 255) * 100 / pixels;
  int posD, posM, posB;
  const uint64_t maxD = peak(0, 84, &posD), maxM = peak(85, 170, &posM), maxB = peak(171, 255, &posB);
  int cls = -1;
  // The bright peak must beat both others strictly. Equal peaks fall through to the last branch,
  // which treats them like a dominant middle peak.
  if (maxB > maxD && maxB > maxM) {
    if (posB >= 250) {
      // The order counts: class 3 is tried before class 2, and a dark peak at 30 or above skips
      // both.
      if (posD < 30 && above(pD, pM, 1.3) && pD1 > pD2)
        cls = 3;
      else if (posD < 30 && maxD > maxM && above(pD, pM, 3.0))
        cls = 2;
      // Reached with no class set, when the dark peak is not far enough down or the dark share too
      // small; the balance within the dark region then decides between 0 and 1.
      if (cls < 0) cls = above(pD1, pD2, 1.3) ? 1 : 0;
    } else {
      // A bright peak below 250 has no way to class 3. Here either a high dark share or a heavier
      // lower dark part is enough for class 2, where the branch above asks for both to reach its
      // highest class.
      if (posD < 30 && (above(pD, pM, 1.3) || pD1 > pD2))
        cls = 2;
      else if (posD < 30 && maxD > maxM)
        cls = 1;
      if (cls < 0) cls = above(pD, pM, 3.0) ? 1 : 0;
    }
  } else if (maxD > maxM && maxD > maxB) {
    // A dark peak whose pixels lie mainly in the upper dark part needs no shadow correction, and
    // this is settled before any ratio is looked at.
    if (pD1 <= pD2)
      cls = 0;
    else if (above(pD, pM, 1.3) && posD < 30)
      cls = 3;
    else
      cls = pD > pM && pD > pB ? 2 : 1;
  } else {
    // Reads as a chain: without a clear surplus in the lower dark part the class is 0; with one it
    // is 1 if the dark or the bright share exceeds the middle by the limit, and 0 otherwise.
    cls = !above(pD1, pD2, 1.3) ? 0 : above(pD, pM, 1.3) || above(pB, pM, 1.3) ? 1 : 0;
  }
  // Classes 0, 1, 2 and 3 become 0, 30, 50 and 70.
  info.nShadow[0] = cls * 20 + (cls > 0 ? 10 : 0);
  return info;
}

TEST(DefineExpcorrParams, MatchesAPlainComputationOnRandomImages) {
  TestRandom random(2024);
  int stretched = 0;
  int shadows[4] = {0, 0, 0, 0};
  for (int round = 0; round < 400; ++round) {
    const int32_t format = round % 4 == 0 ? 5 : round % 4 == 1 ? 0 : round % 4 == 2 ? 1 : 3;
    const uint32_t bytes = format == 5 ? 1 : format == 3 ? 3 : 4;
    // Sizes run from 20 x 5 to 79 x 64, so some images fall below the 800 pixels and check the
    // neutral answer too.
    const uint32_t width = 20 + random.Below(60);
    const uint32_t height = 5 + random.Below(60);
    const uint32_t bytesPerLine = width * bytes + random.Below(5);
    std::vector<uint8_t> pixels(size_t(bytesPerLine) * height);
    for (uint8_t& byte : pixels) byte = uint8_t(random.Next());  // padding and the unread byte
    const std::vector<uint8_t> gray = RandomLevels(random, size_t(width) * height);
    // Colour channels: the gray level, nudged a little per channel.
    uint64_t h[3][256] = {};
    for (uint32_t y = 0; y < height; ++y) {
      for (uint32_t x = 0; x < width; ++x) {
        uint8_t* pixel = &pixels[size_t(y) * bytesPerLine + size_t(x) * bytes];
        const uint8_t level = gray[size_t(y) * width + x];
        if (format == 5) {
          pixel[0] = level;
          // A gray level counts in all three histograms, so that their mean is the gray count
          // itself.
          for (auto& channel : h) ++channel[level];
          continue;
        }
        uint8_t channel[3];
        for (int c = 0; c < 3; ++c) {
          // A nudge of -2 to 2 makes the three histograms differ. The count uses the value after
          // the limit to 0..255, the same one that is stored in the pixel.
          const int value = int(level) + int(random.Below(5)) - 2;
          channel[c] = uint8_t(value < 0 ? 0 : value > 255 ? 255 : value);
          ++h[c][channel[c]];
        }
        // Byte positions of channels 1 to 3, indexed by the format code. Row 2 just fills the gap,
        // as that code is never drawn, and code 5 has left the loop body before this point.
        const int at[4][3] = {{1, 2, 3}, {2, 1, 0}, {0, 0, 0}, {0, 1, 2}};
        const int* offsets = at[format];
        for (int c = 0; c < 3; ++c) pixel[offsets[c]] = channel[c];
      }
    }
    const uint32_t stripRows = random.Below(8);
    // The strip height, 0 to 7 lines, does not enter the expected value: the division into strips
    // must not change the estimate.
    const tagECFILTERINFO expected = PlainEstimate(h, uint64_t(width) * height);
    EXPECT_TRUE(Same(Estimate(Layout(format, width, height, bytesPerLine), pixels, stripRows), expected))
        << "round " << round << ", code " << format << ", " << width << " x " << height;
    stretched += expected.nContrast[0] != 0 ? 1 : 0;
    // Dividing by 20 turns the shadows 0, 30, 50 and 70 back into the classes 0 to 3.
    ++shadows[expected.nShadow[0] / 20];
  }
  // The random images reach the stretch and every shadow class.
  EXPECT_GT(stretched, 100);
  // Without these counts a change of the seed or of RandomLevels could leave a class untested
  // while the comparison still passed.
  for (int count : shadows) EXPECT_GT(count, 10);
}

TEST(DefineExpcorrParams, PreAdjustmentCountsTheMappedLevels) {
  TestRandom random(77);
  const uint32_t width = 61, height = 40;
  const std::vector<uint8_t> gray = RandomLevels(random, size_t(width) * height);
  const int pairs[][2] = {{20, 0}, {-35, 0}, {0, 30}, {0, -40}, {12, 25}, {-8, -20}, {0, 100}};
  for (const auto& pair : pairs) {
    unsigned char curve[256];
    // Builds the curve for the same brightness and contrast that the estimator gets as its
    // pre-adjustment. Applying it to the pixels beforehand and estimating without adjustment must
    // give the same proposal.
    BuildToneCurve(pair[0], pair[1], 1.0, 0, curve);
    std::vector<uint8_t> mapped(gray.size());
    for (size_t i = 0; i < gray.size(); ++i) mapped[i] = curve[gray[i]];
    const tagECFILTERINFO expected = Estimate(Layout(5, width, height, width), mapped);
    EXPECT_TRUE(Same(Estimate(Layout(5, width, height, width), gray, 7, pair[0], pair[1]), expected))
        << "brightness " << pair[0] << ", contrast " << pair[1];
    std::vector<uint8_t> colour, mappedColour;
    for (size_t i = 0; i < gray.size(); ++i) {
      // Inverting the second channel and halving the third gives each channel its own histogram,
      // so a curve applied to one of them alone would be noticed.
      colour.insert(colour.end(), {gray[i], uint8_t(255 - gray[i]), uint8_t(gray[i] / 2)});
      mappedColour.insert(mappedColour.end(), {curve[gray[i]], curve[255 - gray[i]], curve[gray[i] / 2]});
    }
    EXPECT_TRUE(Same(Estimate(Layout(3, width, height, width * 3), colour, 9, pair[0], pair[1]),
                     Estimate(Layout(3, width, height, width * 3), mappedColour)))
        << "colour, brightness " << pair[0] << ", contrast " << pair[1];
  }
}

TEST(DefineExpcorrParams, UnreadableLayoutsAndStagesCountNothing) {
  const std::vector<uint8_t> gray = GrayLevels({At(10, 40), At(240, 40), Every(20, 40, 18, 10)});
  std::vector<uint8_t> pixels;
  // Four bytes per pixel make the buffer large enough for the widest layout in use, whatever the
  // unknown code might be taken for.
  for (uint8_t level : gray) pixels.insert(pixels.end(), {level, level, level, level});
  for (int32_t format : {2, 4, 6, -1, 1000}) {
    tagECIMAGEINFO layout = Layout(format, uint32_t(gray.size()), 1, uint32_t(pixels.size()));
    CDefineExpcorrParams estimator;
    // Create accepts an unknown format; it is AddData that refuses it, for each stage and even for
    // a strip of no lines.
    ASSERT_EQ(estimator.Create(&layout, 0, 0), 1);
    EXPECT_EQ(estimator.AddData(1, pixels.data(), fsFirst), 0) << format;
    EXPECT_EQ(estimator.AddData(1, pixels.data(), fsMiddle), 0) << format;
    EXPECT_EQ(estimator.AddData(0, pixels.data(), fsLast), 0) << format;
    tagECFILTERINFO info;
    estimator.GetFilterInfo(&info);
    EXPECT_TRUE(Same(info, Neutral())) << format;
  }

  // A column of 799 pixels, one per line: a strip of no stage is refused,
  // one more line makes the estimate.
  std::vector<uint8_t> column(gray.begin(), gray.end() - 1);
  tagECIMAGEINFO layout = Layout(5, 1, 800, 1);
  CDefineExpcorrParams estimator;
  ASSERT_EQ(estimator.SetImageInfo(&layout), 1);
  ASSERT_EQ(estimator.AddData(799, column.data(), fsFirst), 1);
  // 100 counted pixels would lift the total of 799 over the limit of 800, so the neutral proposal
  // checked below proves that a refused strip adds nothing.
  for (int stage : {3, -1, 100})
    EXPECT_EQ(estimator.AddData(100, column.data(), FilterStage(stage)), 0) << stage;
  // A null pointer is refused when lines are announced, but accepted with 0 lines, where there is
  // nothing to read.
  EXPECT_EQ(estimator.AddData(5, nullptr, fsMiddle), 0);
  EXPECT_EQ(estimator.AddData(0, nullptr, fsMiddle), 1);
  tagECFILTERINFO info;
  estimator.GetFilterInfo(&info);
  EXPECT_TRUE(Same(info, Neutral()));
  uint8_t last = gray.back();
  // The 800th pixel tips the estimate, which also shows that a strip marked fsLast is counted and
  // that the 799 earlier pixels survived the refused calls.
  ASSERT_EQ(estimator.AddData(1, &last, fsLast), 1);
  estimator.GetFilterInfo(&info);
  EXPECT_TRUE(Same(info, Proposal(3, 10, 0)));
}

TEST(DefineExpcorrParams, EachImageStartsFromTheNeutralProposal) {
  // Columns of one pixel per line, so that images of any size share a layout.
  std::vector<uint8_t> image = GrayLevels({At(10, 40), At(240, 40), Every(20, 40, 18, 10)});
  tagECIMAGEINFO layout = Layout(5, 1, 100000, 1);
  CDefineExpcorrParams estimator;
  ASSERT_EQ(estimator.Create(&layout, 0, 0), 1);
  ASSERT_EQ(estimator.AddData(uint32_t(image.size()), image.data(), fsFirst), 1);
  tagECFILTERINFO info;
  estimator.GetFilterInfo(&info);
  EXPECT_TRUE(Same(info, Proposal(3, 10, 0)));
  // Asking again must not stretch a second time or add to the stored values.
  estimator.GetFilterInfo(&info);
  EXPECT_TRUE(Same(info, Proposal(3, 10, 0))) << "asked again";

  // A later strip that reaches 0 and 255 makes the image full range: the
  // stretch stored by the last call stays, as it would not for the whole
  // image gathered afresh.
  std::vector<uint8_t> ends = GrayLevels({At(0, 10), At(255, 10)});
  ASSERT_EQ(estimator.AddData(uint32_t(ends.size()), ends.data(), fsMiddle), 1);
  estimator.GetFilterInfo(&info);
  EXPECT_EQ(info.nBrightness[0], 3);
  EXPECT_EQ(info.nContrast[0], 10);
  std::vector<uint8_t> whole = image;
  whole.insert(whole.end(), ends.begin(), ends.end());
  const tagECFILTERINFO afresh = Estimate(Layout(5, 1, uint32_t(whole.size()), 1), whole);
  EXPECT_EQ(afresh.nBrightness[0], 0);
  EXPECT_EQ(afresh.nContrast[0], 0);

  // A new first strip forgets both the counts and the proposal.
  ASSERT_EQ(estimator.AddData(799, image.data(), fsFirst), 1);
  // 799 pixels alone give the neutral answer. Pixels left from the earlier strips would lift the
  // count over 800, and a kept proposal would show its brightness of 3.
  estimator.GetFilterInfo(&info);
  EXPECT_TRUE(Same(info, Neutral()));
  // So does Create, which also takes the new pre-adjustment.
  ASSERT_EQ(estimator.AddData(uint32_t(image.size()), image.data(), fsMiddle), 1);
  // By now 1599 pixels are counted, enough for a proposal, so the neutral answer can come only
  // from Create having cleared them.
  ASSERT_EQ(estimator.Create(&layout, 0, 0), 1);
  estimator.GetFilterInfo(&info);
  EXPECT_TRUE(Same(info, Neutral()));
  EXPECT_EQ(estimator.GetImageInfo()->dwHeight, 100000u);
}

TEST(DefineExpcorrParams, NullArgumentsChangeNothing) {
  std::vector<uint8_t> image = GrayLevels({At(10, 40), At(240, 40), Every(20, 40, 18, 10)});
  tagECIMAGEINFO layout = Layout(5, 1, 1000, 1);
  CDefineExpcorrParams estimator;
  ASSERT_EQ(estimator.SetImageInfo(&layout), 1);
  ASSERT_EQ(estimator.AddData(uint32_t(image.size()), image.data(), fsFirst), 1);
  EXPECT_EQ(estimator.Create(nullptr, 5, 5), 0);
  EXPECT_EQ(estimator.SetImageInfo(nullptr), 0);
  // The call with null has no result to check; it must simply return without effect on the next
  // one.
  estimator.GetFilterInfo(nullptr);
  tagECFILTERINFO info;
  estimator.GetFilterInfo(&info);
  // The proposal of the strip fed before is still there, so neither the refused Create nor the
  // refused SetImageInfo has cleared the counts.
  EXPECT_TRUE(Same(info, Proposal(3, 10, 0)));
}

}  // namespace
