// SPDX-License-Identifier: MIT
// The fringe removal against a whole-image computation of its rules written
// in the tests: its window by resolution, the worked cases, single pixels at
// each window size, any division into strips, and its failures.
#include <climits>
#include <cmath>
#include <cstring>
#include <functional>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "filters/ImageFringeRemoval.h"
#include "tests/filters/FringeTestSupport.h"
#include "tests/support/LogCapture.h"
#include "tests/support/ProcessorLevels.h"
#include "tests/support/TempFolder.h"
#include "tests/support/TestImages.h"

namespace {

using fringetest::DifferingPixels;
using fringetest::FringedText;
using fringetest::LastCall;
using fringetest::Pixel;
using fringetest::PixelAt;
using fringetest::ReferenceImage;
using fringetest::ReferencePixel;
using fringetest::RunStrips;
using fringetest::SetPixel;
using fringetest::ShapeFor;
using testsupport::BlankImage;
using testsupport::StripHeights;
using testsupport::TakeLogLines;
using testsupport::TestImage;

// Reaches the protected members, as a class built on the filter would.
class Probe : public CImageFringeRemoval {
 public:
  using CImageFringeRemoval::calcOutputHeight;
  using CImageFringeRemoval::process;
  using CImageFringeRemoval::processBorder;
};

std::string CreateLine(unsigned dpi) {
  const auto shape = ShapeFor(dpi);
  return "CImageFringeRemoval::Create: DPI=" + std::to_string(dpi) +
         ", MaskSize=" + std::to_string(shape.mask) + ", HitThreshold=" + std::to_string(shape.threshold) +
         ", Incr=" + std::to_string(shape.step);
}

// Takes Create's line off the log, so that a later TakeLogLines sees what Apply wrote. The
// comparison is with exactly one line, so a test that calls Apply must empty the log before it
// comes here again.
void CreateFilter(CImageFringeRemoval& filter, unsigned dpi, unsigned align) {
  filter.Create(dpi, align);
  EXPECT_EQ(TakeLogLines(), std::vector<std::string>{CreateLine(dpi)});
}

// The sizes are compared first, and pixels are counted only when the sizes agree. The row
// alignment is left out of the comparison.
bool SameImage(const TestImage& a, const TestImage& b) {
  return a.width == b.width && a.height == b.height && DifferingPixels(a, b) == 0;
}

TEST(FringeRemoval, ChoosesItsWindowByResolution) {
  struct Case {
    unsigned dpi;
    const char* line;
    unsigned mask;
  };
  // Both sides of the two bounds are here, 299 and 300, 599 and 600, with the smallest and largest
  // value an unsigned can hold. The lines are written out instead of built by CreateLine, so this
  // test does not lean on ShapeFor.
  const Case cases[] = {
      {0, "CImageFringeRemoval::Create: DPI=0, MaskSize=3, HitThreshold=1, Incr=1", 3},
      {150, "CImageFringeRemoval::Create: DPI=150, MaskSize=3, HitThreshold=1, Incr=1", 3},
      {299, "CImageFringeRemoval::Create: DPI=299, MaskSize=3, HitThreshold=1, Incr=1", 3},
      {300, "CImageFringeRemoval::Create: DPI=300, MaskSize=5, HitThreshold=1, Incr=2", 5},
      {599, "CImageFringeRemoval::Create: DPI=599, MaskSize=5, HitThreshold=1, Incr=2", 5},
      {600, "CImageFringeRemoval::Create: DPI=600, MaskSize=9, HitThreshold=5, Incr=2", 9},
      {1200, "CImageFringeRemoval::Create: DPI=1200, MaskSize=9, HitThreshold=5, Incr=2", 9},
      {UINT_MAX, "CImageFringeRemoval::Create: DPI=4294967295, MaskSize=9, HitThreshold=5, Incr=2", 9},
  };
  // One object goes through the whole table, so each Create has to replace the window of the one
  // before. Until the first Create the buffer size is 0.
  CImageFringeRemoval filter;
  EXPECT_EQ(filter.GetBufferSize(), 0u);
  for (const Case& c : cases) {
    filter.Create(c.dpi, 1);
    EXPECT_EQ(filter.GetBufferSize(), c.mask) << c.dpi;
    EXPECT_EQ(TakeLogLines(), std::vector<std::string>{c.line});
  }
}

// A black-text neighbourhood round (cx, cy) at 150 dpi: the pixel itself,
// one black sample above it and paper elsewhere.
TestImage TextNeighbourhood(const Pixel& centre) {
  // Seven pixels a side leave two paper pixels round the 3 x 3 window of the centre. The zero fill
  // does not survive the loop below.
  TestImage image = BlankImage(7, 7, 24, 1, 0);
  for (uint32_t y = 0; y < 7; ++y) {
    for (uint32_t x = 0; x < 7; ++x) SetPixel(image, x, y, {240, 240, 240});
  }
  // This sample and the one to the left of the centre are dark, so the hit threshold of 1 at 150
  // dpi is met with one to spare. The nine samples are then six of paper, two dark and the centre.
  SetPixel(image, 3, 2, {20, 20, 20});
  SetPixel(image, 2, 3, {20, 20, 20});
  SetPixel(image, 3, 3, centre);
  return image;
}

TEST(FringeRemoval, WorkedCases) {
  struct Case {
    const char* name;
    unsigned dpi;
    TestImage image;
    std::vector<uint32_t> strips;
    std::vector<uint32_t> rowsPerCall;  // the strips' calls, then the empty fsLast
    std::function<void(const TestImage& source, const TestImage& output)> check;
  };
  auto unchanged = [](const TestImage& source, const TestImage& output) {
    EXPECT_TRUE(SameImage(source, output));
  };
  const Case cases[] = {
      {"150 dpi, one strip of 10 rows: one row of lag",
       150,
       FringedText(12, 10, 1, 1, 7),
       {10},
       {9, 1},
       [](const TestImage& source, const TestImage& output) {
         EXPECT_TRUE(SameImage(output, ReferenceImage(source, 150)));
       }},
      {"600 dpi, 10 rows with none in yet: 6 come out",
       600,
       FringedText(20, 10, 1, 2, 8),
       {10},
       {6, 4},
       [](const TestImage& source, const TestImage& output) {
         EXPECT_TRUE(SameImage(output, ReferenceImage(source, 600)));
       }},
      {"a white page passes unchanged",
       300,
       BlankImage(40, 30, 24, 1, 255),
       {16, 14},
       {14, 14, 2},
       unchanged},
      {"a white page at 600 dpi", 600, BlankImage(40, 30, 24, 4, 255), {30}, {26, 4}, unchanged},
      {"a gray pixel in text has no colour to remove",
       150,
       TextNeighbourhood({128, 128, 128}),
       {7},
       {6, 1},
       unchanged},
      {"a pure red pixel in black text becomes the gray of its brightness",
       150,
       TextNeighbourhood({255, 0, 0}),
       {7},
       {6, 1},
       [](const TestImage& source, const TestImage& output) {
         // Y of pure red is 76.245; the median I and Q of eight grays and one
         // red are those of a gray, about 0.
         EXPECT_EQ(PixelAt(output, 3, 3), (Pixel{76, 76, 76}));
         EXPECT_EQ(PixelAt(output, 3, 3), ReferencePixel(source, 150, 3, 3));
         EXPECT_EQ(DifferingPixels(source, output), 1u);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Probe filter;
    CreateFilter(filter, c.dpi, c.image.alignment);
    // Before any row has come in, the first call's rows as the filter counts them.
    EXPECT_EQ(filter.calcOutputHeight(c.strips[0], fsMiddle), c.rowsPerCall[0]);
    std::vector<uint32_t> rows;
    const TestImage output = RunStrips(filter, c.image, c.strips, LastCall::kNullSource, &rows);
    EXPECT_EQ(rows, c.rowsPerCall);
    c.check(c.image, output);
  }
}

TEST(FringeRemoval, FsLastWithoutASourceTakesNoRowsWhateverTheHeight) {
  const TestImage image = FringedText(24, 10, 1, 1, 4);
  CImageFringeRemoval filter;
  CreateFilter(filter, 300, 1);
  TestImage output = BlankImage(24, 10, 24, 1, 0);
  ASSERT_EQ(filter.Apply(24, 10, 24, image.Row(0), fsFirst, output.Row(0)), 8u * 72u);
  TakeLogLines();
  // Sized for the five rows it announces and the two it holds.
  EXPECT_EQ(filter.Apply(24, 5, 24, nullptr, fsLast, nullptr), 7u * 72u);
  EXPECT_EQ(filter.Apply(24, 5, 24, nullptr, fsLast, output.Row(8)), 2u * 72u);
  EXPECT_EQ(TakeLogLines(),
            (std::vector<std::string>{"CImageFringeRemoval::Apply: start fsLast",
                                      "CImageFringeRemoval::Apply: source is NULL, nSourceHeight --> 0"}));
  EXPECT_TRUE(SameImage(output, ReferenceImage(image, 300)));
}

TEST(FringeRemoval, CountsTheRowsEachCallEmits) {
  struct Case {
    unsigned dpi;
    uint32_t rowsIn;  // before the call
    unsigned long height;
    FilterStage stage;
    unsigned long rows;
  };
  const Case cases[] = {
      {600, 0, 10, fsMiddle, 6},
      {600, 0, 10, fsFirst, 6},
      {600, 0, 4, fsMiddle, 0},
      {600, 0, 5, fsMiddle, 1},
      {600, 3, 1, fsMiddle, 0},
      {600, 3, 2, fsMiddle, 1},
      {600, 4, 3, fsMiddle, 3},
      {600, 5, 3, fsMiddle, 3},
      {600, 5, 0, fsLast, 4},
      {600, 4, 0, fsLast, 4},
      {600, 2, 0, fsLast, 2},
      {600, 2, 3, fsLast, 5},
      {600, 7, 3, fsLast, 7},
      {150, 0, 1, fsMiddle, 0},
      {150, 0, 2, fsMiddle, 1},
      {150, 1, 1, fsMiddle, 1},
      {150, 1, 0, fsLast, 1},
      {150, 0, 0, fsLast, 0},
      {300, 9, 4, static_cast<FilterStage>(3), 0},
      {300, 0, 4, static_cast<FilterStage>(-1), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.dpi << " dpi, " << c.rowsIn << " rows in, " << c.height
                                    << " more with " << FilterStageName(c.stage));
    Probe filter;
    CreateFilter(filter, c.dpi, 1);
    const TestImage image = FringedText(12, 20, 1, 1, 3);
    std::vector<uint8_t> sink(image.pixels.size());
    if (c.rowsIn > 0) {
      ASSERT_NE(filter.Apply(12, c.rowsIn, 24, image.Row(0), fsFirst, sink.data()), c_ulApplyFailed);
      TakeLogLines();
    }
    EXPECT_EQ(filter.calcOutputHeight(c.height, c.stage), c.rows);
  }
}

// The kinds of sample of a test window.
enum Kind { kDark, kPaper, kColour, kExtra };

// A window round the centre of the image whose sampled pixels are of the
// kinds `kinds` gives, in rows then columns, `extra` standing for kExtra.
// Its unsampled pixels, where the step is 2, are saturated green: a filter
// that looked at them would count them as coloured.
TestImage Neighbourhood(unsigned dpi, const std::vector<Kind>& kinds, const Pixel& extra) {
  const auto shape = ShapeFor(dpi);
  const int size = static_cast<int>(shape.mask) + 4;
  const int centre = size / 2;
  const int half = static_cast<int>(shape.mask / 2);
  const int step = static_cast<int>(shape.step);
  // Samples along one side of the window: (9 - 1) / 2 + 1 = 5 at 600 dpi, and 3 at the two other
  // window sizes. `kinds` must therefore hold 25 or 9 entries.
  const int columns = (static_cast<int>(shape.mask) - 1) / step + 1;
  // Brightness 20.587 and 241.587, chroma below 1, so that their truncated
  // sum with the coloured sample's 102.57 is odd.
  const Pixel pixels[4] = {{20, 21, 20}, {241, 242, 241}, {210, 60, 40}, extra};
  TestImage image = BlankImage(static_cast<uint32_t>(size), static_cast<uint32_t>(size), 24, 1, 0);
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) SetPixel(image, x, y, pixels[kPaper]);
  }
  for (int dy = -half; dy <= half; ++dy) {
    for (int dx = -half; dx <= half; ++dx) {
      // Half the window is even where the step is 2, so the offsets that are multiples of the step
      // run from edge to edge and include the centre. A negative odd offset leaves a remainder of
      // -1, which is why the test is for non-zero and not for 1.
      if (dy % step != 0 || dx % step != 0) {
        SetPixel(image, centre + dx, centre + dy, {0, 255, 0});
        continue;
      }
      // Numbers the samples row by row from the top left. At 600 dpi the centre has dy = dx = 0,
      // so n = 4 / 2 * 5 + 4 / 2 = 12, the middle one of 25.
      const int n = (dy + half) / step * columns + (dx + half) / step;
      // A Kind is used directly as an index into `pixels`, so the order of the enumerators and of
      // that array must stay the same.
      SetPixel(image, centre + dx, centre + dy, pixels[kinds[static_cast<size_t>(n)]]);
    }
  }
  return image;
}

TEST(FringeRemoval, OnePixelAtEachWindowSize) {
  testsupport::AtEveryProcessorLevel([&] {
    struct Case {
      const char* name;
      unsigned dpi;
      int dark, coloured;  // samples of each kind besides paper; the centre is one of the coloured
      Pixel extra;         // one more sample, unless it is paper
      bool recoloured;
    };
    const Pixel kPaperPixel = {241, 242, 241};
    const Case cases[] = {
        {"3 x 3: one dark sample, four coloured", 150, 1, 4, kPaperPixel, true},
        {"3 x 3: five coloured samples are a picture", 150, 1, 5, kPaperPixel, false},
        {"3 x 3: no dark sample", 150, 0, 4, kPaperPixel, false},
        // Chroma 121 and 0 put the middle chroma at 60, a whole level; Y 241
        // and 102 the middle brightness at 171.
        {"3 x 3: a dark sample of chroma 59.6 is low-colour", 150, 0, 1, {0, 0, 94}, true},
        {"3 x 3: a dark sample of chroma 60.2 is not", 150, 0, 1, {0, 0, 95}, false},
        {"3 x 3: a gray sample of brightness 170.6 is dark", 150, 0, 1, {170, 171, 170}, true},
        {"3 x 3: a gray sample of brightness 171.1 is not", 150, 0, 1, {171, 171, 172}, false},
        {"5 x 5 every second pixel: one dark, four coloured", 300, 1, 4, kPaperPixel, true},
        {"5 x 5 every second pixel: five coloured", 300, 2, 5, kPaperPixel, false},
        {"9 x 9 every second pixel: five dark, twelve coloured", 600, 5, 12, kPaperPixel, true},
        {"9 x 9 every second pixel: four dark are too few", 600, 4, 12, kPaperPixel, false},
        {"9 x 9 every second pixel: thirteen coloured", 600, 6, 13, kPaperPixel, false},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      const auto shape = ShapeFor(c.dpi);
      const int columns = static_cast<int>((shape.mask - 1) / shape.step + 1);
      const int samples = columns * columns;
      // The centre, sample n / 2, is coloured; then the dark samples, the other
      // coloured ones and the extra one, skipping the centre.
      std::vector<Kind> kinds(static_cast<size_t>(samples), kPaper);
      kinds[static_cast<size_t>(samples / 2)] = kColour;
      int next = 0;
      auto place = [&](Kind kind, int count) {
        for (int placed = 0; placed < count; ++next) {
          if (next != samples / 2) kinds[static_cast<size_t>(next)] = kind, ++placed;
        }
      };
      place(kDark, c.dark);
      place(kColour, c.coloured - 1);
      place(kExtra, 1);
      const TestImage image = Neighbourhood(c.dpi, kinds, c.extra);
      const uint32_t centre = image.width / 2;
      const Pixel expected = ReferencePixel(image, c.dpi, centre, centre);
      EXPECT_EQ(expected != PixelAt(image, centre, centre), c.recoloured) << "the case is not what it says";

      CImageFringeRemoval filter;
      CreateFilter(filter, c.dpi, 1);
      const TestImage output = RunStrips(filter, image, {image.height});
      EXPECT_EQ(PixelAt(output, centre, centre), expected);
      if (c.recoloured) {
        // Recolouring keeps the brightness, give or take the truncation of
        // the three channels.
        const Pixel in = PixelAt(image, centre, centre), out = PixelAt(output, centre, centre);
        const double yIn = 0.299 * in[0] + 0.587 * in[1] + 0.114 * in[2];
        const double yOut = 0.299 * out[0] + 0.587 * out[1] + 0.114 * out[2];
        EXPECT_NEAR(yOut, yIn, 1.0);
      }
      // The other coloured samples are candidates of their own.
      EXPECT_TRUE(SameImage(output, ReferenceImage(image, c.dpi)));
    }
  });
}

// Each comparison of the per-pixel test on both sides of its bound, in a 3 x 3
// image at 150 dpi whose centre is the one pixel the window covers.
TEST(FringeRemoval, EachBoundLiesWhereTheRulesPutIt) {
  testsupport::AtEveryProcessorLevel([&] {
    struct Case {
      const char* name;
      Pixel pixels[9];  // rows then columns, the centre fifth
      bool recoloured;
    };
    const Pixel P = {240, 240, 240}, D = {20, 20, 20};   // paper, a dark stroke
    const Pixel R = {210, 60, 40}, L = {241, 242, 241};  // chroma 102.57; paper of chroma 0.797
    const Pixel G62 = {62, 62, 62}, G63 = {63, 63, 63}, G64 = {64, 64, 64};  // Y 62, 63 exactly, 63.99...
    const Case cases[] = {
        {"a centre of chroma 10.008 is coloured", {P, D, P, P, {62, 60, 77}, P, P, P, P}, true},
        {"a centre of chroma 9.985 is not", {P, D, P, P, {67, 60, 80}, P, P, P, P}, false},
        {"a light yellow of brightness 250.1 is not paper", {P, D, P, P, {255, 255, 212}, P, P, P, P}, true},
        // Four coloured samples with the centre, and one more of chroma near 10.
        {"a sample of chroma 10.008 is the fifth coloured one",
         {R, R, R, D, R, {62, 60, 77}, L, L, L},
         false},
        {"a sample of chroma 9.985 is not", {R, R, R, D, R, {67, 60, 80}, L, L, L}, true},
        // Brightness levels 63 and 64 put the middle at 63, chroma 16.24 and 0
        // the middle chroma at 8.
        {"a sample exactly as bright as the middle is not dark",
         {G64, G64, G64, G64, {80, 60, 50}, G64, G63, G64, G64},
         false},
        {"a sample a level darker is", {G64, G64, G64, G64, {80, 60, 50}, G64, G62, G64, G64}, true},
        // Chroma 98.73 and 0.797 put the middle chroma at 49.
        {"a dark sample of chroma exactly 49 is not low-colour",
         {L, L, L, L, {20, 120, 215}, L, {0, 12, 82}, L, L},
         false},
        {"a dark sample of chroma 48.7 is", {L, L, L, L, {20, 120, 215}, L, {0, 3, 78}, L, L}, true},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      TestImage image = BlankImage(3, 3, 24, 1, 0);
      for (uint32_t k = 0; k < 9; ++k) SetPixel(image, k % 3, k / 3, c.pixels[k]);
      const Pixel expected = ReferencePixel(image, 150, 1, 1);
      EXPECT_EQ(expected != c.pixels[4], c.recoloured) << "the case is not what it says";
      CImageFringeRemoval filter;
      CreateFilter(filter, 150, 1);
      const TestImage output = RunStrips(filter, image, {3});
      EXPECT_EQ(PixelAt(output, 1, 1), expected);
      EXPECT_EQ(DifferingPixels(image, output), c.recoloured ? 1u : 0u);
    }
  });
}

TEST(FringeRemoval, AnyDivisionIntoStripsGivesTheSameImage) {
  testsupport::AtEveryProcessorLevel([&] {
    for (unsigned dpi : {150u, 300u, 600u}) {
      for (uint32_t alignment : {1u, 4u}) {
        const TestImage image = FringedText(61, 70, alignment, dpi >= 600 ? 2 : 1, dpi + alignment);
        const TestImage expected = ReferenceImage(image, dpi);
        // The image must exercise the filter, not only its copying.
        ASSERT_GT(DifferingPixels(image, expected), 40u) << dpi << " dpi";
        for (uint32_t strip : {1u, 2u, 5u, 64u, 0u}) {
          for (LastCall last : {LastCall::kNullSource, LastCall::kEmptySource, LastCall::kCarriesRows}) {
            SCOPED_TRACE(testing::Message() << dpi << " dpi, alignment " << alignment << ", strips of "
                                            << strip << " rows, last call " << static_cast<int>(last));
            CImageFringeRemoval filter;
            CreateFilter(filter, dpi, alignment);
            const TestImage output = RunStrips(filter, image, StripHeights(image.height, strip), last);
            EXPECT_EQ(DifferingPixels(output, expected), 0u);
          }
        }
      }
    }
  });
}

// The sizes run from one pixel to just past the largest window of 9, in both directions. An image
// no higher than the lag stays in the filter until the end: at 600 dpi the rows of a 3-row image
// come out at fsLast.
TEST(FringeRemoval, ImagesSmallerThanTheWindow) {
  for (unsigned dpi : {150u, 300u, 600u}) {
    for (uint32_t width = 1; width <= 11; ++width) {
      for (uint32_t height = 1; height <= 11; ++height) {
        SCOPED_TRACE(testing::Message() << dpi << " dpi, " << width << " x " << height);
        const TestImage image = FringedText(width, height, 4, 1, width * 16 + height);
        CImageFringeRemoval filter;
        CreateFilter(filter, dpi, 4);
        const TestImage output = RunStrips(filter, image, StripHeights(height, 3));
        // An assertion and not an expectation, so that a broken filter stops at its first size
        // instead of reporting up to 363 of them.
        ASSERT_EQ(DifferingPixels(output, ReferenceImage(image, dpi)), 0u);
      }
    }
  }
}

// The second image is narrower and shorter than the first, so a width, a row count or held rows
// kept from the first would spoil it. The filter is not created again between the two.
TEST(FringeRemoval, OneObjectServesImageAfterImage) {
  CImageFringeRemoval filter;
  CreateFilter(filter, 300, 1);
  const TestImage first = FringedText(50, 40, 1, 1, 21);
  const TestImage second = FringedText(33, 25, 1, 1, 22);
  EXPECT_TRUE(SameImage(RunStrips(filter, first, StripHeights(40, 7)), ReferenceImage(first, 300)));
  EXPECT_TRUE(SameImage(RunStrips(filter, second, StripHeights(25, 4)), ReferenceImage(second, 300)));
  // Create again between images, with another resolution.
  CreateFilter(filter, 600, 1);
  EXPECT_TRUE(SameImage(RunStrips(filter, first, StripHeights(40, 9)), ReferenceImage(first, 600)));
}

// fsFirst has to drop whatever an unfinished image left in the window. Otherwise its held rows
// would come out ahead of the new image's, or be read at the wrong width.
TEST(FringeRemoval, AnImageLeftWithoutFsLastDoesNotReachTheNext) {
  for (unsigned dpi : {150u, 300u, 600u}) {
    SCOPED_TRACE(testing::Message() << dpi << " dpi");
    CImageFringeRemoval filter;
    CreateFilter(filter, dpi, 1);
    // An image abandoned after 20 of its rows, its window full.
    const TestImage abandoned = FringedText(80, 40, 1, 1, 31);
    // Large enough for each unfinished image below too: at most 5 rows of 90 pixels, against 40
    // rows of 80 here.
    std::vector<uint8_t> sink(abandoned.pixels.size());
    ASSERT_NE(filter.Apply(80, 20, 24, abandoned.Row(0), fsFirst, sink.data()), c_ulApplyFailed);
    TakeLogLines();
    // The next image, narrower and wider: it comes out as from a new object,
    // in exactly the rows each call announced.
    for (uint32_t width : {60u, 90u}) {
      const TestImage next = FringedText(width, 30, 1, 1, 32 + width);
      EXPECT_TRUE(SameImage(RunStrips(filter, next, StripHeights(30, 8)), ReferenceImage(next, dpi)));
      // Leaves this image unfinished in turn, so that the next width, 90 after 60, also starts
      // from a filter with rows still in it.
      ASSERT_NE(filter.Apply(width, 5, 24, next.Row(0), fsFirst, sink.data()), c_ulApplyFailed);
      TakeLogLines();
    }
  }
}

// Outside the protocol, a strip may follow fsLast without a new fsFirst; the
// window is empty then, and every size query must still answer exactly what
// its call writes, up to the fsLast that ends that run of strips.
TEST(FringeRemoval, SizeQueryAfterFsLastWithoutFsFirstAnswersWhatTheCallWrites) {
  for (unsigned dpi : {150u, 300u, 600u}) {
    SCOPED_TRACE(testing::Message() << dpi << " dpi");
    const uint32_t half = ShapeFor(dpi).mask / 2;
    CImageFringeRemoval filter;
    CreateFilter(filter, dpi, 4);
    const TestImage image = FringedText(22, 30, 4, 1, 41);
    std::vector<uint8_t> sink(image.pixels.size() + 4 * image.rowBytes);
    ASSERT_EQ(filter.Apply(22, 8, 24, image.Row(0), fsFirst, sink.data()), (8 - half) * image.rowBytes);
    ASSERT_EQ(filter.Apply(22, 0, 24, nullptr, fsLast, sink.data()), half * image.rowBytes);
    TakeLogLines();
    const struct {
      FilterStage stage;
      uint32_t rows;
      uint32_t written;
    } calls[] = {{fsMiddle, 11, 11 - half}, {fsMiddle, 3, 3}, {fsLast, 0, half}, {fsLast, 4, 4}};
    for (const auto& call : calls) {
      SCOPED_TRACE(testing::Message() << FilterStageName(call.stage) << " with " << call.rows << " rows");
      const uint8_t* source = call.rows == 0 ? nullptr : image.Row(8);
      const unsigned long announced = filter.Apply(22, call.rows, 24, source, call.stage, nullptr);
      EXPECT_EQ(announced, call.written * image.rowBytes);
      EXPECT_EQ(filter.Apply(22, call.rows, 24, source, call.stage, sink.data()), announced);
      TakeLogLines();
    }
  }
}

// Each refusal returns the failure value, logs one line and leaves the destination alone, whether
// the call is a size query or a real one. The depth is checked before the source.
TEST(FringeRemoval, RefusesWhatItCannotTake) {
  struct Case {
    const char* name;
    unsigned align;
    unsigned long width, height;
    unsigned bpp;
    bool source;
    int stage;
    const char* line;
  };
  const char* const kDepth = "CImageFringeRemoval::Apply: use fringe removal with 24 bpp image only!";
  const char* const kSource = "CImageFringeRemoval::Apply: bad source!";
  const char* const kLayout = "CImageFringeRemoval::Apply: bad row layout!";
  // In the strip beyond 4 GB, a row takes 24 bytes and 24 * 2^30 would wrap to 0 in 32 bits. In
  // the row beyond 4 GB, 0x60000000 * 3 is 0x120000000 and would wrap to 0x20000000. The buffer
  // behind these calls holds 4 rows of 8 pixels, so the filter must refuse before it reads a row.
  const Case cases[] = {
      {"8-bit strip", 1, 8, 4, 8, true, fsFirst, kDepth},
      {"1-bit strip", 1, 8, 4, 1, true, fsMiddle, kDepth},
      {"32-bit strip", 1, 8, 4, 32, true, fsLast, kDepth},
      {"8-bit and no source: the depth first", 1, 8, 4, 8, false, fsFirst, kDepth},
      {"no source at fsFirst", 1, 8, 4, 24, false, fsFirst, kSource},
      {"no source at fsMiddle", 1, 8, 4, 24, false, fsMiddle, kSource},
      {"no source at another stage", 1, 8, 4, 24, false, 7, kSource},
      {"no rows at fsFirst", 1, 8, 0, 24, true, fsFirst, kSource},
      {"no rows at fsMiddle", 1, 8, 0, 24, true, fsMiddle, kSource},
      {"no width", 1, 0, 4, 24, true, fsFirst, kSource},
      {"no width at fsLast", 1, 0, 0, 24, false, fsLast, kSource},
      {"a strip beyond 4 GB", 1, 8, 0x40000000ul, 24, true, fsMiddle, kSource},
      {"alignment 3", 3, 8, 4, 24, true, fsFirst, kLayout},
      {"alignment 0", 0, 8, 4, 24, true, fsFirst, kLayout},
      {"a row beyond 4 GB", 1, 0x60000000ul, 1, 24, true, fsFirst, kLayout},
  };
  const TestImage image = FringedText(8, 4, 1, 1, 5);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CImageFringeRemoval filter;
    // Create takes alignments 3 and 0 and logs its usual line for them. The refusal comes at the
    // first Apply.
    CreateFilter(filter, 300, c.align);
    std::vector<uint8_t> destination(256, 0x77);
    for (uint8_t* dst : {static_cast<uint8_t*>(nullptr), destination.data()}) {
      EXPECT_EQ(filter.Apply(c.width, c.height, c.bpp, c.source ? image.Row(0) : nullptr,
                             static_cast<FilterStage>(c.stage), dst),
                c_ulApplyFailed);
      EXPECT_EQ(TakeLogLines(), std::vector<std::string>{c.line});
    }
    EXPECT_EQ(destination, std::vector<uint8_t>(256, 0x77));
  }
}

TEST(FringeRemoval, RefusesToRunBeforeCreate) {
  CImageFringeRemoval filter;
  const TestImage image = FringedText(8, 4, 1, 1, 5);
  std::vector<uint8_t> destination(image.pixels.size());
  EXPECT_EQ(filter.Apply(8, 4, 24, image.Row(0), fsFirst, destination.data()), c_ulApplyFailed);
  EXPECT_EQ(TakeLogLines(), std::vector<std::string>{"CImageFringeRemoval::Apply: Create was not called!"});
}

TEST(FringeRemoval, AnotherStageAnswersZeroAndTakesNoRows) {
  CImageFringeRemoval filter;
  CreateFilter(filter, 150, 1);
  const TestImage image = FringedText(16, 12, 1, 1, 9);
  std::vector<uint8_t> destination(image.pixels.size(), 0x77);
  for (int stage : {3, -1, 1000}) {
    EXPECT_EQ(filter.Apply(16, 12, 24, image.Row(0), static_cast<FilterStage>(stage), destination.data()),
              0u);
    EXPECT_EQ(filter.Apply(16, 12, 24, image.Row(0), static_cast<FilterStage>(stage), nullptr), 0u);
  }
  EXPECT_EQ(destination, std::vector<uint8_t>(image.pixels.size(), 0x77));
  EXPECT_TRUE(TakeLogLines().empty());
  EXPECT_TRUE(SameImage(RunStrips(filter, image, {5, 7}), ReferenceImage(image, 150)));
}

// A strip one pixel wider than the image begun at fsFirst is refused, since its rows of 93 bytes
// would not fit a window set up for 90.
TEST(FringeRemoval, RefusesAStripWiderThanItsImage) {
  CImageFringeRemoval filter;
  CreateFilter(filter, 300, 1);
  const TestImage image = FringedText(30, 20, 1, 1, 11);
  const TestImage wide = FringedText(31, 20, 1, 1, 12);
  std::vector<uint8_t> destination(wide.pixels.size(), 0x77);
  ASSERT_NE(filter.Apply(30, 10, 24, image.Row(0), fsFirst, destination.data()), c_ulApplyFailed);
  TakeLogLines();
  // The first call has already written 8 rows, so the refused strip is compared with this copy and
  // not with the fill value.
  const std::vector<uint8_t> before = destination;
  EXPECT_EQ(filter.Apply(31, 10, 24, wide.Row(0), fsMiddle, destination.data()), c_ulApplyFailed);
  EXPECT_EQ(TakeLogLines(), std::vector<std::string>{"CImageFringeRemoval::Apply: bad source!"});
  EXPECT_EQ(destination, before);
}

TEST(FringeRemoval, FailsCleanlyWhenMemoryRunsOut) {
  TESTSUPPORT_REQUIRE_HEAP_SEAM();
  const TestImage image = FringedText(40, 30, 4, 1, 13);
  const TestImage expected = ReferenceImage(image, 600);
  // The window, the delay and the two work arrays: six allocations.
  for (long successes = 0; successes < 6; ++successes) {
    SCOPED_TRACE(testing::Message() << successes << " allocations succeed");
    CImageFringeRemoval filter;
    CreateFilter(filter, 600, 4);
    std::vector<uint8_t> destination(image.pixels.size(), 0x77);
    {
      testsupport::ScopedHeapFailure failure(successes);
      EXPECT_EQ(filter.Apply(40, 30, 24, image.Row(0), fsFirst, destination.data()), c_ulApplyFailed);
    }
    EXPECT_EQ(TakeLogLines(), std::vector<std::string>{"CImageFringeRemoval::Apply: out of memory!"});
    EXPECT_EQ(destination, std::vector<uint8_t>(image.pixels.size(), 0x77));
    // The same object works once memory is back.
    EXPECT_TRUE(SameImage(RunStrips(filter, image, StripHeights(30, 8)), expected));
  }
}

TEST(FringeRemoval, BorderProcessingDelaysRowsUnchanged) {
  for (unsigned dpi : {150u, 300u, 600u}) {
    SCOPED_TRACE(testing::Message() << dpi << " dpi");
    Probe filter;
    CreateFilter(filter, dpi, 1);
    const uint32_t half = ShapeFor(dpi).mask / 2;
    const TestImage image = FringedText(20, 15, 1, 1, dpi);
    // The filter would change this image. Without that, an unchanged output below would not show
    // that processBorder leaves the pixels alone.
    ASSERT_GT(DifferingPixels(image, ReferenceImage(image, dpi)), 0u);
    // Without its buffers there is nothing to process.
    std::vector<uint8_t> row(60, 0x77);
    EXPECT_FALSE(filter.processBorder(image.Row(0), row.data(), 20));
    EXPECT_FALSE(filter.process(image.Row(0), row.data(), 20));
    EXPECT_EQ(row, std::vector<uint8_t>(60, 0x77));
    // A size query makes them.
    ASSERT_EQ(filter.Apply(20, 15, 24, image.Row(0), fsFirst, nullptr), (15 - half) * 60ul);
    TakeLogLines();
    std::vector<uint32_t> emitted;  // source row of each emitted row
    TestImage output = BlankImage(20, 15, 24, 1, 0);
    uint32_t out = 0;
    // After the 15 rows come `half` calls without a source, which push out the rows still held. At
    // 600 dpi calls 0 to 3 emit nothing, call 4 gives row 0 and call 18 gives row 14.
    for (uint32_t y = 0; y < 15 + half; ++y) {
      // Once 15 rows are out, the target stays at the last row, so a row too many fails the count
      // below instead of writing past the image.
      if (filter.processBorder(y < 15 ? image.Row(y) : nullptr, output.Row(out < 15 ? out : 14), 20)) {
        emitted.push_back(y);
        ++out;
      }
    }
    EXPECT_EQ(out, 15u);
    EXPECT_EQ(emitted.front(), half);
    EXPECT_TRUE(SameImage(output, image));
  }
}

}  // namespace
