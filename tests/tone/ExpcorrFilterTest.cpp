// SPDX-License-Identifier: MIT
// The exposure-correction filter: the worked values of its curves and of its
// local correction, byte-exact agreement with the plain computation on random
// strips of every layout, and its answers to bad input and exhausted memory.
#include <climits>
#include <cstddef>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/PlatformTestHooks.h"
#include "tests/support/ProcessorLevels.h"
#include "tests/support/TempFolder.h"
#include "tests/support/TestImages.h"
#include "tests/tone/ExpcorrReference.h"
#include "tone/ExpcorrFilter.h"

namespace {

using testsupport::RandomBytes;

using testsupport::ScopedHeapFailure;
using testsupport::TestRandom;

// Gamma has to be set apart from the zeroed fields: zero means no change for brightness, contrast,
// shadow, highlight and invert, while the gamma that changes nothing is 1.0.
tagECFILTERINFO Neutral() {
  tagECFILTERINFO info = {};
  for (double& gamma : info.dGamma) gamma = 1.0;
  return info;
}

// Formats 0 to 2 take four bytes a pixel, 3 and 4 take three, and 5 takes one. There is no range
// check: -1 would give 4 and 6 would give 1, so a test of an unknown format builds its layout with
// a known one and then overwrites nFormat.
uint32_t PixelBytes(int format) { return format <= 2 ? 4 : format <= 4 ? 3 : 1; }

// The height stays 0 because the number of lines goes to Apply with the strip. Padding is counted
// in bytes, not pixels: Layout(3, 12, 5) has 12 * 3 + 5 = 41 bytes per line.
tagECIMAGEINFO Layout(int format, uint32_t width, uint32_t padding = 0) {
  tagECIMAGEINFO info = {};
  info.nFormat = format;
  info.dwWidth = width;
  info.dwHeight = 0;
  info.dwBytesPerLine = width * PixelBytes(format) + padding;
  return info;
}

// Corrects one strip with a fresh filter; the destination starts as 0xEE.
std::vector<uint8_t> Correct(tagECFILTERINFO info, tagECIMAGEINFO layout, const std::vector<uint8_t>& source,
                             uint32_t lines, int preBrightness = 0, int preContrast = 0,
                             unsigned long* result = nullptr) {
  // Both records arrive by value and the source is copied below, so Create and Apply work on
  // private data and a test can use its own records and strip again for the reference.
  CExpcorrFilter filter;
  EXPECT_EQ(filter.Create(&info, &layout, preBrightness, preContrast), 1);
  std::vector<uint8_t> in = source;
  std::vector<uint8_t> out(source.size(), 0xEE);
  const unsigned long answer = filter.Apply(lines, in.data(), fsFirst, out.data());
  if (result != nullptr) *result = answer;
  // Success is the requested line count. This check runs even when the caller asks for the answer
  // through result, so a test that expects a failure has to call the filter directly.
  EXPECT_EQ(answer, lines);
  return out;
}

// The reference output starts from the same 0xEE fill as the filter's output. Bytes that neither
// side writes, such as line padding after a tone pass, then compare equal, and a stray write on
// one side shows up.
std::vector<uint8_t> Expected(const tagECFILTERINFO& info, const tagECIMAGEINFO& layout,
                              const std::vector<uint8_t>& source, uint32_t lines, int preBrightness = 0,
                              int preContrast = 0) {
  std::vector<uint8_t> out(source.size(), 0xEE);
  EXPECT_TRUE(reference::Apply(info, layout, preBrightness, preContrast, source.data(), lines, out.data()));
  return out;
}

// A gray line holding every level once: the output is the main curve.
std::vector<uint8_t> GrayCurve(const tagECFILTERINFO& info, int preBrightness = 0, int preContrast = 0) {
  // Format 5 has one byte per pixel, so level i sits at index i and the result at index i is the
  // curve's value for i. A single line is enough because the tone curve looks at one pixel at a
  // time.
  std::vector<uint8_t> levels(256);
  for (int i = 0; i < 256; ++i) levels[i] = static_cast<uint8_t>(i);
  return Correct(info, Layout(5, 256), levels, 1, preBrightness, preContrast);
}

TEST(ExpcorrFilter, RecordsHaveTheirWordLayout) {
  EXPECT_EQ(sizeof(tagECIMAGEINFO), 16u);
  // The offsets follow from four entries per setting: four ints at 0 and four at 16, four doubles
  // from 32 to 64, four ints at 64 and four at 80, then two words. That ends at 104, a multiple of
  // 8, so the doubles call for no tail padding.
  EXPECT_EQ(sizeof(tagECFILTERINFO), 104u);
  EXPECT_EQ(offsetof(tagECFILTERINFO, nContrast), 16u);
  EXPECT_EQ(offsetof(tagECFILTERINFO, dGamma), 32u);
  EXPECT_EQ(offsetof(tagECFILTERINFO, nShadow), 64u);
  EXPECT_EQ(offsetof(tagECFILTERINFO, nHighlight), 80u);
  EXPECT_EQ(offsetof(tagECFILTERINFO, bInvert), 96u);
  EXPECT_EQ(offsetof(tagECFILTERINFO, dwReserved), 100u);
  EXPECT_EQ(offsetof(tagECIMAGEINFO, dwBytesPerLine), 12u);
}

// The caller's records are changed after Create, and the stored ones must still show the old
// values. A filter that merely kept the pointers would report brightness 0 and width 1.
TEST(ExpcorrFilter, KeepsItsOwnCopiesOfTheRecords) {
  tagECFILTERINFO info = Neutral();
  info.nBrightness[2] = 7;
  info.dGamma[3] = 2.5;
  info.nHighlight[1] = 30;
  info.bInvert = 1;
  info.dwReserved = 0xC0FFEE;
  tagECIMAGEINFO layout = Layout(3, 5);
  layout.dwHeight = 77;
  CExpcorrFilter filter;
  ASSERT_EQ(filter.Create(&info, &layout, 0, 0), 1);
  // The copy is first built with other values and then assigned, so that assignment is exercised
  // and not just construction. It is taken before info changes, which is why it still holds 7
  // below.
  tagECFILTERINFO copy = Neutral();
  copy = info;
  info.nBrightness[2] = 0;
  layout.dwWidth = 1;
  const tagECFILTERINFO* stored = filter.GetFilterInfo();
  EXPECT_EQ(stored->nBrightness[2], 7);
  EXPECT_EQ(stored->dGamma[3], 2.5);
  EXPECT_EQ(stored->nHighlight[1], 30);
  EXPECT_EQ(stored->bInvert, 1);
  EXPECT_EQ(stored->dwReserved, 0xC0FFEEu);
  EXPECT_EQ(filter.GetImageInfo()->dwWidth, 5u);
  EXPECT_EQ(filter.GetImageInfo()->dwHeight, 77u);
  EXPECT_EQ(copy.nBrightness[2], 7);
  EXPECT_EQ(copy.dwReserved, 0xC0FFEEu);
  tagECIMAGEINFO layoutCopy = {};
  layoutCopy = *filter.GetImageInfo();
  EXPECT_EQ(layoutCopy.nFormat, 3);
  EXPECT_EQ(layoutCopy.dwBytesPerLine, 15u);
}

TEST(ExpcorrFilter, CurvesHaveTheirWorkedValues) {
  tagECFILTERINFO info = Neutral();
  info.dGamma[0] = 2.0;
  // Gamma enters as the exponent 1/gamma on the level scaled to 0..1: 255 * sqrt(64 / 255) is
  // 127.7, which rounds to 128. The opposite convention, squaring, would give 16.
  EXPECT_EQ(GrayCurve(info)[64], 128);

  info = Neutral();
  info.nContrast[0] = 100;
  std::vector<uint8_t> curve = GrayCurve(info);
  // Full contrast turns the curve into a step between 127 and 128, with no gray level left on
  // either side.
  for (int i = 0; i < 256; ++i) EXPECT_EQ(curve[i], i <= 127 ? 0 : 255) << i;

  info.nContrast[0] = -100;
  curve = GrayCurve(info);
  // The lowest contrast flattens the curve to mid-gray, and the rounding of that middle is pinned
  // at 128 and not 127.
  for (int i = 0; i < 256; ++i) EXPECT_EQ(curve[i], 128) << i;

  for (int b : {1, 20, 100}) {
    info = Neutral();
    info.nBrightness[0] = b;
    curve = GrayCurve(info);
    for (int i = 0; i < 256; ++i) {
      // Brightness is a plain addition that saturates. With b = 20, level 234 becomes 254, 235
      // reaches 255 exactly, and 236 and above are held there instead of wrapping round.
      EXPECT_EQ(curve[i], i >= 255 - b ? 255 : i + b) << b << " " << i;
    }
  }

  info = Neutral();
  info.bInvert = 1;
  curve = GrayCurve(info);
  for (int i = 0; i < 256; ++i) EXPECT_EQ(curve[i], 255 - i) << i;
}

TEST(ExpcorrFilter, InvertAloneKeepsThePassThroughByte) {
  tagECFILTERINFO info = Neutral();
  info.bInvert = 1;
  const std::vector<uint8_t> source = RandomBytes(4 * 40, 3);
  const std::vector<uint8_t> out = Correct(info, Layout(0, 10), source, 4);
  for (size_t i = 0; i < source.size(); ++i) {
    // In format 0 the first byte of a pixel is not a colour and has to come through unchanged. The
    // lines are 40 bytes with no padding, so i % 4 finds that byte across line ends too.
    EXPECT_EQ(out[i], i % 4 == 0 ? source[i] : 255 - source[i]) << i;
  }
}

// The value 2 makes inversion conditional: with the other settings neutral the strip comes back
// unchanged, and once brightness is set the curve is inverted as well.
TEST(ExpcorrFilter, InvertTwoInvertsOnlyWithAnotherMainSetting) {
  tagECFILTERINFO info = Neutral();
  info.bInvert = 2;
  const std::vector<uint8_t> source = RandomBytes(64, 4);
  EXPECT_EQ(Correct(info, Layout(5, 64), source, 1), source);
  info.nBrightness[0] = 10;
  EXPECT_EQ(Correct(info, Layout(5, 64), source, 1), Expected(info, Layout(5, 64), source, 1));
  // Brightness is applied before the inversion: level 0 becomes 10 and then 255 - 10 = 245. In the
  // other order it would be 255.
  EXPECT_EQ(GrayCurve(info)[0], 245);
}

TEST(ExpcorrFilter, NeutralSettingsCopyEveryByte) {
  for (int format = 0; format <= 5; ++format) {
    // The three padding bytes are part of the comparison. With neutral settings whole lines are
    // copied, padding included, whereas a tone pass leaves the destination's padding as it was.
    const tagECIMAGEINFO layout = Layout(format, 13, 3);
    const std::vector<uint8_t> source = RandomBytes(layout.dwBytesPerLine * 7, 5 + format);
    EXPECT_EQ(Correct(Neutral(), layout, source, 7), source) << format;
  }
}

TEST(ExpcorrFilter, TonePassLeavesLinePaddingAlone) {
  tagECFILTERINFO info = Neutral();
  info.nContrast[0] = 30;
  info.nShadow[0] = 40;
  for (int format = 0; format <= 5; ++format) {
    const tagECIMAGEINFO layout = Layout(format, 12, 5);
    const std::vector<uint8_t> source = RandomBytes(layout.dwBytesPerLine * 11, 9 + format);
    const std::vector<uint8_t> out = Correct(info, layout, source, 11);
    EXPECT_EQ(out, Expected(info, layout, source, 11)) << format;
    // The padding is also checked directly, because the comparison above would pass if the filter
    // and the reference both wrote there.
    for (uint32_t y = 0; y < 11; ++y) {
      for (uint32_t i = 12 * PixelBytes(format); i < layout.dwBytesPerLine; ++i) {
        EXPECT_EQ(out[y * layout.dwBytesPerLine + i], 0xEE) << format;
      }
    }
  }
}

TEST(ExpcorrFilter, LocalCorrectionOfFlatAreasHasItsWorkedValues) {
  struct Case {
    int shadow, highlight, level, expected;
  };
  // In a flat area the neighbours equal the pixel, so smoothing changes nothing and the result
  // depends only on level and strength. Shadow 50 lifts 50 to 76, and highlight 50 lowers 200 to
  // 173.
  const Case cases[] = {{50, 0, 50, 76}, {0, 50, 200, 173}};
  for (const Case& c : cases) {
    tagECFILTERINFO info = Neutral();
    info.nShadow[0] = c.shadow;
    info.nHighlight[0] = c.highlight;
    // One gray format, one of three bytes and one of four must agree on the same numbers, since a
    // pixel with equal colour bytes is itself gray.
    for (int format : {5, 3, 0}) {
      const tagECIMAGEINFO layout = Layout(format, 20);
      std::vector<uint8_t> source(layout.dwBytesPerLine * 20, static_cast<uint8_t>(c.level));
      const std::vector<uint8_t> out = Correct(info, layout, source, 20);
      for (size_t i = 0; i < out.size(); ++i) {
        const bool passThrough = format == 0 && i % 4 == 0;
        ASSERT_EQ(out[i], passThrough ? c.level : c.expected) << format << " byte " << i;
      }
    }
  }
}

TEST(ExpcorrFilter, BlackPixelsStayBlackUnderAnyShadow) {
  for (int shadow : {1, 50, 100}) {
    tagECFILTERINFO info = Neutral();
    info.nShadow[0] = shadow;
    // Gray is left out because the loop below clears three bytes per pixel. With one-byte pixels
    // the last black pixel, number 255, would write at 256 and 257, past the end of the strip.
    for (int format = 0; format <= 4; ++format) {
      const tagECIMAGEINFO layout = Layout(format, 16);
      std::vector<uint8_t> source = RandomBytes(layout.dwBytesPerLine * 16, 20 + format);
      std::vector<size_t> black;
      // A step of 3 over lines of 16 pixels moves the black pixels to other columns from line to
      // line, so they meet different random neighbours.
      for (size_t pixel = 0; pixel < 16 * 16; pixel += 3) {
        // Formats 0 and 2 carry the extra byte first, so their colours start one byte later. Pixel
        // 3 starts at byte 12 and its colours are bytes 13 to 15; in format 3 they are bytes 9 to
        // 11.
        const size_t first = pixel * PixelBytes(format) + (format == 0 || format == 2 ? 1 : 0);
        for (size_t c = 0; c < 3; ++c) source[first + c] = 0;
        black.push_back(first);
      }
      const std::vector<uint8_t> out = Correct(info, layout, source, 16);
      for (size_t first : black) {
        for (size_t c = 0; c < 3; ++c)
          ASSERT_EQ(out[first + c], 0) << shadow << " " << format << " " << first;
      }
      EXPECT_EQ(out, Expected(info, layout, source, 16));
    }
  }
}

// A line corrected by itself has no neighbours above or below, so joining such lines gives the
// result of horizontal smoothing alone. The whole strip must equal that at 9 lines and differ from
// it at 10.
TEST(ExpcorrFilter, StripsOfNineLinesAreSmoothedOnlyAlongTheLines) {
  tagECFILTERINFO info = Neutral();
  info.nShadow[0] = 60;
  info.nHighlight[0] = 40;
  const tagECIMAGEINFO layout = Layout(5, 40);
  for (uint32_t lines : {9u, 10u}) {
    const std::vector<uint8_t> source = RandomBytes(40 * lines, 31);
    const std::vector<uint8_t> whole = Correct(info, layout, source, lines);
    std::vector<uint8_t> byLine;
    for (uint32_t y = 0; y < lines; ++y) {
      const std::vector<uint8_t> line(source.begin() + y * 40, source.begin() + (y + 1) * 40);
      const std::vector<uint8_t> out = Correct(info, layout, line, 1);
      byLine.insert(byLine.end(), out.begin(), out.end());
    }
    if (lines == 9) {
      EXPECT_EQ(whole, byLine);
    } else {
      EXPECT_NE(whole, byLine) << "the vertical pass joins in above 9 lines";
    }
    EXPECT_EQ(whole, Expected(info, layout, source, lines));
  }
}

// The same border in the other direction: a strip one pixel wide has no horizontal neighbours, so
// the columns corrected separately and put back together show what vertical smoothing alone gives.
TEST(ExpcorrFilter, PlanesNineWideAreSmoothedOnlyDownTheColumns) {
  tagECFILTERINFO info = Neutral();
  info.nShadow[0] = 60;
  for (uint32_t width : {9u, 10u}) {
    const tagECIMAGEINFO layout = Layout(5, width);
    const std::vector<uint8_t> source = RandomBytes(width * 30, 41);
    const std::vector<uint8_t> whole = Correct(info, layout, source, 30);
    // Each column alone, as a strip of one-pixel lines.
    std::vector<uint8_t> byColumn(source.size());
    for (uint32_t x = 0; x < width; ++x) {
      std::vector<uint8_t> column(30);
      for (uint32_t y = 0; y < 30; ++y) column[y] = source[y * width + x];
      // The column needs its own layout of width 1. Thirty lines are well above the border of 9,
      // so the vertical pass does run on it.
      const std::vector<uint8_t> out = Correct(info, Layout(5, 1), column, 30);
      for (uint32_t y = 0; y < 30; ++y) byColumn[y * width + x] = out[y];
    }
    if (width == 9) {
      EXPECT_EQ(whole, byColumn);
    } else {
      EXPECT_NE(whole, byColumn) << "the horizontal pass joins in above 9 columns";
    }
    EXPECT_EQ(whole, Expected(info, layout, source, 30));
  }
}

// Random settings within the documented ranges; neutral ones often, so that
// every combination of the four stages (pre, main, channel, local) occurs.
tagECFILTERINFO RandomSettings(TestRandom& random, int* preBrightness, int* preContrast) {
  tagECFILTERINFO info = Neutral();
  const double gammas[] = {1.0, 1.0, 0.45, 0.8, 1.6, 2.2, 3.0};
  // The three bits of mode switch the stages independently: 1 for the tone settings, 2 for shadow
  // and highlight, 4 for the pre-correction. Mode 5, for example, gives tone and pre-correction
  // without local correction.
  const int mode = static_cast<int>(random.Below(8));
  for (int k = 0; k < 4; ++k) {
    // Entry 0 holds the main settings and 1 to 3 the channels. When a stage is on, the main entry
    // is drawn for certain, while a channel is drawn half the time for tone and a third of the
    // time for local correction.
    const bool main = k == 0;
    if ((mode & 1) != 0 && (main || random.Below(2) == 0)) {
      // Below(n) yields 0 to n - 1, so subtracting 60 from Below(121) covers -60 to 60 with both
      // ends included. The ranges below are built the same way.
      info.nBrightness[k] = static_cast<int>(random.Below(121)) - 60;
      info.nContrast[k] = static_cast<int>(random.Below(201)) - 100;
      info.dGamma[k] = gammas[random.Below(7)];
    }
    if ((mode & 2) != 0 && (main || random.Below(3) == 0)) {
      info.nShadow[k] = static_cast<int>(random.Below(101));
      info.nHighlight[k] = random.Below(2) == 0 ? 0 : static_cast<int>(random.Below(101));
    }
  }
  info.bInvert = random.Below(4) == 0 ? 1 : 0;
  *preBrightness = (mode & 4) != 0 ? static_cast<int>(random.Below(81)) - 40 : 0;
  *preContrast = (mode & 4) != 0 ? static_cast<int>(random.Below(101)) - 50 : 0;
  return info;
}

void CheckRandomStrips() {
  struct Size {
    uint32_t width, lines, padding;
  };
  // Narrow and short planes, the 9/10 borders of both passes, and widths
  // past the blocks of columns the kernels take at a time (16 to 512).
  const Size sizes[] = {{1, 1, 0},    {3, 14, 1},   {9, 9, 0},   {10, 10, 2},  {11, 23, 0}, {37, 12, 3},
                        {131, 17, 0}, {300, 13, 1}, {64, 64, 0}, {270, 11, 2}, {530, 12, 0}};
  TestRandom random(2024);
  for (int format = 0; format <= 5; ++format) {
    for (const Size& size : sizes) {
      for (int trial = 0; trial < 6; ++trial) {
        int preBrightness = 0, preContrast = 0;
        const tagECFILTERINFO info = RandomSettings(random, &preBrightness, &preContrast);
        const tagECIMAGEINFO layout = Layout(format, size.width, size.padding);
        const std::vector<uint8_t> source = RandomBytes(layout.dwBytesPerLine * size.lines, random.Next());
        ASSERT_EQ(Correct(info, layout, source, size.lines, preBrightness, preContrast),
                  Expected(info, layout, source, size.lines, preBrightness, preContrast))
            << "format " << format << " size " << size.width << " x " << size.lines << " trial " << trial
            << " shadow " << info.nShadow[0] << " highlight " << info.nHighlight[0] << " pre "
            << preBrightness << "/" << preContrast;
      }
    }
  }
}

TEST(ExpcorrFilter, MatchesThePlainComputationOnRandomStrips) { CheckRandomStrips(); }

// The same at every processor level below the best: the plain builds of the
// kernels, and the AVX2 ones on a processor with AVX-512.
TEST(ExpcorrFilter, MatchesThePlainComputationAtEveryLowerLevel) {
  const std::vector<ProcessorLevel> levels = testsupport::ProcessorLevelsToTest();
  for (size_t i = 0; i + 1 < levels.size(); ++i) {
    SCOPED_TRACE(testsupport::LevelName(levels[i]));
    testsupport::ScopedProcessorLevel level(levels[i]);
    CheckRandomStrips();
  }
}

TEST(ExpcorrFilter, SmoothImagesWithEdgesMatchThePlainComputation) {
  // Random noise makes most weights small; ramps and steps exercise the
  // large weights and the exact quotients of near-flat windows.
  tagECFILTERINFO info = Neutral();
  info.nShadow[0] = 70;
  info.nHighlight[0] = 35;
  const uint32_t w = 200, h = 40;
  std::vector<uint8_t> source(w * h * 3);
  TestRandom random(7);
  for (uint32_t y = 0; y < h; ++y) {
    for (uint32_t x = 0; x < w; ++x) {
      // Three zones across the line: a ramp from 0 to 59, a plateau at 200, then a ramp down the
      // lines from 20 to 137. The steps at columns 60 and 120 are the edges. Noise and channel
      // offset add at most 4, so 204 is the peak and nothing wraps.
      const int base = x < 60 ? static_cast<int>(x) : x < 120 ? 200 : 20 + static_cast<int>(y) * 3;
      for (uint32_t c = 0; c < 3; ++c) {
        source[(y * w + x) * 3 + c] = static_cast<uint8_t>(base + static_cast<int>(random.Below(3)) + c);
      }
    }
  }
  EXPECT_EQ(Correct(info, Layout(3, w), source, h), Expected(info, Layout(3, w), source, h));
}

TEST(ExpcorrFilter, ChannelShadowAloneStartsTheLocalCorrection) {
  tagECFILTERINFO info = Neutral();
  // The main shadow and highlight stay 0 here, so a filter that looked only at entry 0 to decide
  // whether to run the local correction would skip it.
  info.nShadow[2] = 80;
  info.nHighlight[3] = 10;
  const tagECIMAGEINFO layout = Layout(3, 30);
  const std::vector<uint8_t> source = RandomBytes(90 * 12, 55);
  const std::vector<uint8_t> out = Correct(info, layout, source, 12);
  // Agreement with the reference alone would not show that anything was corrected, so a change
  // from the source is demanded too.
  EXPECT_NE(out, source);
  EXPECT_EQ(out, Expected(info, layout, source, 12));
}

TEST(ExpcorrFilter, EveryStripAfterOneCreateIsCorrectedAlike) {
  tagECFILTERINFO info = Neutral();
  info.nContrast[0] = 20;
  info.nShadow[0] = 30;
  tagECIMAGEINFO layout = Layout(3, 25);
  CExpcorrFilter filter;
  ASSERT_EQ(filter.Create(&info, &layout, 15, -10), 1);
  std::vector<uint8_t> source = RandomBytes(75 * 16, 66);
  const std::vector<uint8_t> expected = Expected(info, layout, source, 16, 15, -10);
  // The stage must not influence the pixels, even for the cast value 7. One filter takes all five
  // strips in turn, so anything carried over from one Apply to the next would show as a
  // difference.
  const FilterStage stages[] = {fsFirst, fsMiddle, fsMiddle, fsLast, static_cast<FilterStage>(7)};
  for (FilterStage stage : stages) {
    std::vector<uint8_t> out(source.size(), 0xEE);
    ASSERT_EQ(filter.Apply(16, source.data(), stage, out.data()), 16u);
    EXPECT_EQ(out, expected) << FilterStageName(stage);
  }
}

TEST(ExpcorrFilter, CreateAgainReplacesEveryTable) {
  TestRandom random(99);
  CExpcorrFilter filter;
  // One filter object lives through all rounds. Settings often fall back to neutral, and the
  // format changes as well, so a table or flag left from the previous round would spoil the next
  // result.
  for (int round = 0; round < 12; ++round) {
    int preBrightness = 0, preContrast = 0;
    tagECFILTERINFO info = RandomSettings(random, &preBrightness, &preContrast);
    tagECIMAGEINFO layout = Layout(static_cast<int>(random.Below(6)), 21);
    ASSERT_EQ(filter.Create(&info, &layout, preBrightness, preContrast), 1);
    std::vector<uint8_t> source = RandomBytes(layout.dwBytesPerLine * 14, random.Next());
    std::vector<uint8_t> out(source.size(), 0xEE);
    ASSERT_EQ(filter.Apply(14, source.data(), fsFirst, out.data()), 14u);
    EXPECT_EQ(out, Expected(info, layout, source, 14, preBrightness, preContrast)) << round;
  }
}

TEST(ExpcorrFilter, ApplyBeforeCreateFails) {
  CExpcorrFilter filter;
  std::vector<uint8_t> source(64, 9), out(64, 0xEE);
  EXPECT_EQ(filter.Apply(1, source.data(), fsFirst, out.data()), c_ulApplyFailed);
  // The failure has to come before the first write, so the fill is still intact.
  EXPECT_EQ(out, std::vector<uint8_t>(64, 0xEE));
}

// The order of the calls matters: failed Creates on a fresh filter, then a successful one, then
// another failure. The last step shows that a failed Create also ends the use of the earlier,
// valid setup.
TEST(ExpcorrFilter, MissingBuffersAndRecords) {
  tagECFILTERINFO info = Neutral();
  info.nShadow[0] = 20;
  tagECIMAGEINFO layout = Layout(5, 8);
  CExpcorrFilter filter;
  EXPECT_EQ(filter.Create(nullptr, &layout, 0, 0), -1);
  EXPECT_EQ(filter.Create(&info, nullptr, 0, 0), -1);
  std::vector<uint8_t> source(32, 9), out(32, 0xEE);
  EXPECT_EQ(filter.Apply(4, source.data(), fsFirst, out.data()), c_ulApplyFailed) << "no Create succeeded";
  ASSERT_EQ(filter.Create(&info, &layout, 0, 0), 1);
  EXPECT_EQ(filter.Apply(4, source.data(), fsFirst, nullptr), 4u) << "nothing to write is success";
  EXPECT_EQ(filter.Apply(4, nullptr, fsFirst, out.data()), c_ulApplyFailed);
  EXPECT_EQ(out, std::vector<uint8_t>(32, 0xEE));
  EXPECT_EQ(filter.Create(nullptr, &layout, 0, 0), -1);
  EXPECT_EQ(filter.Apply(4, source.data(), fsFirst, out.data()), c_ulApplyFailed) << "the last Create failed";
}

TEST(ExpcorrFilter, UnknownFormatsFailWhereaPixelLoopWouldRun) {
  struct Case {
    const char* name;
    int brightness, shadow;
    bool fails;
    bool copied;  // the destination holds the plain copy afterwards
  };
  // Neutral settings need only a copy of whole lines, which works for an unknown format. A tone
  // curve fails before writing. Local correction alone copies the source first and fails
  // afterwards, so the copy remains; with both set, the tone pass fails first and nothing is
  // written.
  const Case cases[] = {
      {"neutral", 0, 0, false, true},
      {"tone curve", 10, 0, true, false},
      {"local correction", 0, 30, true, true},
      {"both", 10, 30, true, false},
  };
  for (int format : {6, 100, -1, INT_MIN}) {
    for (const Case& c : cases) {
      tagECFILTERINFO info = Neutral();
      info.nBrightness[0] = c.brightness;
      info.nShadow[0] = c.shadow;
      // The layout is built for format 5 so that a line has 8 bytes whatever the format number is,
      // and the buffers of 8 * 12 bytes fit.
      tagECIMAGEINFO layout = Layout(5, 8);
      layout.nFormat = format;
      CExpcorrFilter filter;
      ASSERT_EQ(filter.Create(&info, &layout, 0, 0), 1);
      std::vector<uint8_t> source = RandomBytes(8 * 12, 12), out(8 * 12, 0xEE);
      const unsigned long answer = filter.Apply(12, source.data(), fsFirst, out.data());
      EXPECT_EQ(answer, c.fails ? c_ulApplyFailed : 12u) << c.name << " " << format;
      EXPECT_EQ(out, c.copied ? source : std::vector<uint8_t>(out.size(), 0xEE)) << c.name << " " << format;
    }
  }
}

TEST(ExpcorrFilter, LinesShorterThanTheirPixelsAreRefused) {
  tagECFILTERINFO info = Neutral();
  info.nContrast[0] = 10;
  for (int format = 0; format <= 5; ++format) {
    tagECIMAGEINFO layout = Layout(format, 10);
    // One byte less than the pixels need: format 3 with 10 pixels gets 29 bytes instead of 30.
    // Create accepts such a layout, and the refusal comes from Apply.
    layout.dwBytesPerLine -= 1;
    CExpcorrFilter filter;
    ASSERT_EQ(filter.Create(&info, &layout, 0, 0), 1);
    std::vector<uint8_t> source(layout.dwBytesPerLine * 3, 40), out(source.size(), 0xEE);
    EXPECT_EQ(filter.Apply(3, source.data(), fsFirst, out.data()), c_ulApplyFailed) << format;
    EXPECT_EQ(out, std::vector<uint8_t>(source.size(), 0xEE)) << format;
  }
}

TEST(ExpcorrFilter, ZeroLinesAndZeroWidth) {
  tagECFILTERINFO info = Neutral();
  info.nContrast[0] = 10;
  info.nShadow[0] = 10;
  for (int format = 0; format <= 5; ++format) {
    tagECIMAGEINFO layout = Layout(format, 6);
    CExpcorrFilter filter;
    ASSERT_EQ(filter.Create(&info, &layout, 0, 0), 1);
    // The initialiser sets only out[0] to 0xEE and the rest to zero, which is why the check below
    // looks at that byte alone.
    uint8_t source[32] = {1, 2, 3}, out[32] = {0xEE};
    // Zero lines give the answer 0, which is the success value here because the answer equals the
    // lines asked for.
    EXPECT_EQ(filter.Apply(0, source, fsFirst, out), 0u) << format;
    // Lines of zero pixels still have 4 bytes of padding, so five lines span 20 bytes and stay
    // inside the 32-byte buffers. All five count as done although no pixel was corrected.
    layout = Layout(format, 0, 4);
    ASSERT_EQ(filter.Create(&info, &layout, 0, 0), 1);
    EXPECT_EQ(filter.Apply(5, source, fsFirst, out), 5u) << format;
    EXPECT_EQ(out[0], 0xEE);
  }
}

TEST(ExpcorrFilter, OutOfContractSettingsStayWithinTheTables) {
  const int extremes[] = {INT_MIN, -100000, -1, 101, 250, 100000, INT_MAX};
  TestRandom random(8);
  for (int extreme : extremes) {
    for (int which = 0; which < 2; ++which) {
      tagECFILTERINFO info = Neutral();
      (which == 0 ? info.nShadow : info.nHighlight)[random.Below(4)] = extreme;
      // When the highlight is the extreme one, the main shadow is set to 20 so that both
      // corrections take part. Otherwise the entry keeps its value, which may itself be the
      // extreme.
      info.nShadow[0] = which == 0 ? info.nShadow[0] : 20;
      const tagECIMAGEINFO layout = Layout(3, 23);
      const std::vector<uint8_t> source = RandomBytes(69 * 15, random.Next());
      EXPECT_EQ(Correct(info, layout, source, 15), Expected(info, layout, source, 15))
          << extreme << " " << which;
    }
  }
  for (double gamma : {0.0, -1.0, -1e300, 1e-300}) {
    tagECFILTERINFO info = Neutral();
    info.dGamma[0] = gamma;
    // The main curve and one channel curve both get the unusual gamma, and shadow 50 makes the
    // local correction run in the same strip.
    info.dGamma[2] = gamma;
    info.nShadow[0] = 50;
    const tagECIMAGEINFO layout = Layout(3, 16);
    const std::vector<uint8_t> source = RandomBytes(48 * 12, 13);
    unsigned long answer = 0;
    const std::vector<uint8_t> out = Correct(info, layout, source, 12, 0, 0, &answer);
    EXPECT_EQ(answer, 12u) << gamma;
    // The curves saturate: the formulas' limits, held to 0..255.
    EXPECT_EQ(out, Expected(info, layout, source, 12)) << gamma;
  }
}

TEST(ExpcorrFilter, LocalTableThatCannotBeAllocatedStopsApply) {
  TESTSUPPORT_REQUIRE_HEAP_SEAM();
  tagECFILTERINFO info = Neutral();
  info.nShadow[0] = 50;
  tagECIMAGEINFO layout = Layout(5, 20);
  CExpcorrFilter filter;
  {
    ScopedHeapFailure failure(0);
    EXPECT_EQ(filter.Create(&info, &layout, 0, 0), -1);
  }
  std::vector<uint8_t> source(400, 50), out(400, 0xEE);
  EXPECT_EQ(filter.Apply(20, source.data(), fsFirst, out.data()), c_ulApplyFailed);
  EXPECT_EQ(out, std::vector<uint8_t>(400, 0xEE));
  ASSERT_EQ(filter.Create(&info, &layout, 0, 0), 1);
  EXPECT_EQ(filter.Apply(20, source.data(), fsFirst, out.data()), 20u);
  EXPECT_EQ(out, std::vector<uint8_t>(400, 76));
  // The table is kept: a later Create needs no memory for it.
  ScopedHeapFailure failure(0);
  EXPECT_EQ(filter.Create(&info, &layout, 0, 0), 1);
}

TEST(ExpcorrFilter, WorkingPlanesThatCannotBeAllocatedLeaveTheTonePass) {
  TESTSUPPORT_REQUIRE_HEAP_SEAM();
  struct Case {
    int format, contrast;
    uint32_t padding;
  };
  // With and without a tone curve; gray and colour; padded lines.
  const Case cases[] = {{3, 40, 0}, {5, 40, 2}, {0, 40, 1}, {5, 0, 3}, {3, 0, 0}};
  for (const Case& c : cases) {
    tagECFILTERINFO info = Neutral();
    info.nContrast[0] = c.contrast;
    info.nShadow[0] = 50;
    tagECIMAGEINFO layout = Layout(c.format, 30, c.padding);
    const std::vector<uint8_t> source = RandomBytes(layout.dwBytesPerLine * 12, 77);
    tagECFILTERINFO toneOnly = info;
    toneOnly.nShadow[0] = 0;
    const std::vector<uint8_t> tone = Expected(toneOnly, layout, source, 12);
    CExpcorrFilter filter;
    ASSERT_EQ(filter.Create(&info, &layout, 0, 0), 1);
    // Value plane, smoothed plane, the smoothing's working copy.
    for (long successes = 0; successes < 3; ++successes) {
      std::vector<uint8_t> in = source, out(source.size(), 0xEE);
      {
        ScopedHeapFailure failure(successes);
        EXPECT_EQ(filter.Apply(12, in.data(), fsFirst, out.data()), c_ulApplyFailed) << successes;
      }
      EXPECT_EQ(out, tone) << "format " << c.format << " contrast " << c.contrast << " after " << successes;
    }
    std::vector<uint8_t> in = source, out(source.size(), 0xEE);
    ScopedHeapFailure failure(3);
    EXPECT_EQ(filter.Apply(12, in.data(), fsFirst, out.data()), 12u);
    EXPECT_EQ(out, Expected(info, layout, source, 12)) << c.format;
  }
}

}  // namespace
