// SPDX-License-Identifier: MIT
#include "tests/filters/FringeTestSupport.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "tests/support/LogCapture.h"

namespace fringetest {
namespace {

struct Yiq {
  double y, i, q;
};

// The conversion written out as the rules give it.
Yiq ToYiq(const uint8_t* p) {
  const double r = p[0], g = p[1], b = p[2];
  return {0.299 * r + 0.587 * g + 0.114 * b, 0.596 * r - 0.274 * g - 0.322 * b,
          0.211 * r - 0.523 * g + 0.312 * b};
}

// Fractions are cut off, not rounded: 254.9 becomes 254.
uint8_t Level(double value) { return value <= 0 ? 0 : value >= 255 ? 255 : static_cast<uint8_t>(value); }

Pixel ToRgb(double y, double i, double q) {
  return {Level(y + 0.956 * i + 0.621 * q), Level(y - 0.272 * i - 0.647 * q),
          Level(y - 1.106 * i + 1.703 * q)};
}

}  // namespace

// mask is the window's side, step the distance between samples and threshold the number of hits
// needed. From 600 dpi on, offsets -4 to 4 in steps of 2 give 25 samples; the two lower cases give
// 9.
WindowShape ShapeFor(unsigned dpi) {
  if (dpi < 300) return {3, 1, 1};
  if (dpi < 600) return {5, 2, 1};
  return {9, 2, 5};
}

Pixel PixelAt(const TestImage& image, uint32_t x, uint32_t y) {
  const uint8_t* p = image.Row(y) + 3 * x;
  return {p[0], p[1], p[2]};
}

void SetPixel(TestImage& image, uint32_t x, uint32_t y, const Pixel& pixel) {
  memcpy(image.Row(y) + 3 * x, pixel.data(), 3);
}

Pixel ReferencePixel(const TestImage& image, unsigned dpi, uint32_t x, uint32_t y) {
  const WindowShape shape = ShapeFor(dpi);
  const int half = static_cast<int>(shape.mask / 2);
  const Pixel source = PixelAt(image, x, y);
  const int ix = static_cast<int>(x), iy = static_cast<int>(y);
  // The window must lie wholly inside the image, so a border half pixels wide passes unchanged and
  // the reads below stay in range.
  if (iy < half || iy + half >= static_cast<int>(image.height) || ix < half ||
      ix + half >= static_cast<int>(image.width)) {
    return source;
  }
  const Yiq centre = ToYiq(source.data());
  // Near-white and near-grey centres are left alone before any window is read.
  if (centre.y >= 254.0 || std::fabs(centre.i) + std::fabs(centre.q) < 10.0) return source;

  std::vector<double> is, qs, cs, ys;
  int coloured = 0;
  // The start values also bound the results: if every sample's colour is 100 or more, smallestC
  // stays at 100.
  int largestC = 0, smallestC = 100, largestY = 0, smallestY = 255;
  for (int dy = -half; dy <= half; dy += static_cast<int>(shape.step)) {
    for (int dx = -half; dx <= half; dx += static_cast<int>(shape.step)) {
      const Yiq s = ToYiq(image.Row(static_cast<uint32_t>(iy + dy)) + 3 * (ix + dx));
      const double c = std::fabs(s.i) + std::fabs(s.q);
      is.push_back(s.i);
      qs.push_back(s.q);
      cs.push_back(c);
      ys.push_back(s.y);
      if (c >= 10.0) ++coloured;
      // Each extreme is kept as a whole level and replaced by a value
      // strictly beyond it.
      if (c > largestC) largestC = static_cast<int>(c);
      if (c < smallestC) smallestC = static_cast<int>(c);
      if (s.y > largestY) largestY = static_cast<int>(s.y);
      if (s.y < smallestY) smallestY = static_cast<int>(s.y);
    }
  }
  const int n = static_cast<int>(is.size());
  const int midC = (largestC + smallestC) / 2;
  const int midY = (largestY + smallestY) / 2;
  int hits = 0;
  // A hit is a sample both less coloured and darker than the middle of the window's range. A
  // window of one even colour has none: at 30.5 midC is 30, and no sample is below it.
  for (int k = 0; k < n; ++k) hits += cs[k] < midC && ys[k] < midY ? 1 : 0;
  // With 9 samples, five coloured ones are already more than n / 2 = 4 and keep the pixel, however
  // many hits there are.
  if (hits < shape.threshold || coloured > n / 2) return source;
  std::sort(is.begin(), is.end());
  std::sort(qs.begin(), qs.end());
  // The centre keeps its luminance; i and q are separate medians and may come from different
  // samples. The sample count is odd, so n / 2 is the true middle, index 4 of 9 or 12 of 25.
  return ToRgb(centre.y, is[n / 2], qs[n / 2]);
}

TestImage ReferenceImage(const TestImage& image, unsigned dpi) {
  TestImage result = image;
  for (uint32_t y = 0; y < image.height; ++y) {
    // Reads the untouched source and writes to the copy, so no result feeds into a neighbour's
    // window.
    for (uint32_t x = 0; x < image.width; ++x) SetPixel(result, x, y, ReferencePixel(image, dpi, x, y));
  }
  return result;
}

uint32_t DifferingPixels(const TestImage& a, const TestImage& b) {
  uint32_t count = 0;
  for (uint32_t y = 0; y < a.height; ++y) {
    for (uint32_t x = 0; x < a.width; ++x) count += PixelAt(a, x, y) != PixelAt(b, x, y) ? 1 : 0;
  }
  return count;
}

TestImage FringedText(uint32_t width, uint32_t height, uint32_t alignment, uint32_t shift, uint32_t seed) {
  testsupport::TestRandom random(seed);
  std::vector<uint8_t> ink(static_cast<size_t>(width) * height, 0);
  const uint32_t strokes = width * height / 60 + 1;
  for (uint32_t s = 0; s < strokes; ++s) {
    const uint32_t w = 1 + random.Below(6), h = 2 + random.Below(9);
    const uint32_t left = random.Below(width), top = random.Below(height);
    for (uint32_t y = top; y < std::min(height, top + h); ++y) {
      for (uint32_t x = left; x < std::min(width, left + w); ++x) ink[static_cast<size_t>(y) * width + x] = 1;
    }
  }
  auto inked = [&](long x, long y) {
    return x >= 0 && y >= 0 && x < static_cast<long>(width) && y < static_cast<long>(height) &&
           ink[static_cast<size_t>(y) * width + static_cast<size_t>(x)] != 0;
  };
  TestImage image = testsupport::BlankImage(width, height, 24, alignment);
  const Pixel paper = {238, 236, 228}, dark = {30, 28, 34}, patch = {40, 70, 200};
  for (uint32_t y = 0; y < height; ++y) {
    for (uint32_t x = 0; x < width; ++x) {
      // Signed, since lx - d may fall below 0, where inked answers false and the paper shows. With
      // a shift of 1, a stroke's left column has dark green but paper red, a red fringe.
      const long lx = x, ly = y, d = shift;
      Pixel p = {inked(lx - d, ly) ? dark[0] : paper[0], inked(lx, ly) ? dark[1] : paper[1],
                 inked(lx, ly - d) ? dark[2] : paper[2]};
      // Replaces any strokes in the corner beyond three quarters of the width and height, so that
      // windows inside it are coloured throughout.
      if (x >= width * 3 / 4 && y >= height * 3 / 4) p = patch;
      for (uint8_t& channel : p) channel = static_cast<uint8_t>(channel - 2 + random.Below(5));
      SetPixel(image, x, y, p);
    }
  }
  return image;
}

TestImage RunStrips(CImageFringeRemoval& filter, const TestImage& image, const std::vector<uint32_t>& strips,
                    LastCall last, std::vector<uint32_t>* rowsPerCall) {
  constexpr uint8_t kPadding = 0xC3;
  TestImage output = testsupport::BlankImage(image.width, image.height, 24, image.alignment, 0x5A, kPadding);
  std::vector<std::string> expectedLog;
  uint32_t rowsOut = 0;
  uint32_t rowsIn = 0;
  // A failed ASSERT returns from this lambda only, so the strip loop has to look for a fatal
  // failure itself.
  auto call = [&](const uint8_t* source, uint32_t height, FilterStage stage) {
    const unsigned long query = filter.Apply(image.width, height, 24, source, stage, nullptr);
    // A size query is expected to log one line at fsFirst and none at the other stages; the
    // writing call then adds its own lines.
    if (stage == fsFirst) expectedLog.push_back("CImageFringeRemoval::Apply: start fsFirst");
    ASSERT_NE(query, c_ulApplyFailed);
    ASSERT_EQ(query % image.rowBytes, 0u);
    // Exactly the queried size: a byte written beyond it is a heap overflow.
    std::unique_ptr<uint8_t[]> exact(new uint8_t[query]);
    // Preset so that the padding check below can tell whether the filter wrote there.
    memset(exact.get(), kPadding, query);
    const unsigned long written = filter.Apply(image.width, height, 24, source, stage, exact.get());
    if (stage == fsFirst) expectedLog.push_back("CImageFringeRemoval::Apply: start fsFirst");
    expectedLog.push_back(stage == fsLast ? "CImageFringeRemoval::Apply: start fsLast"
                                          : "CImageFringeRemoval::Apply: start fsMiddle");
    if (stage == fsLast && source == nullptr) {
      expectedLog.push_back("CImageFringeRemoval::Apply: source is NULL, nSourceHeight --> 0");
    }
    ASSERT_EQ(written, query) << FilterStageName(stage) << " with " << height << " rows";
    const uint32_t rows = static_cast<uint32_t>(written / image.rowBytes);
    // Checked before the copy, which would otherwise run past the last row of output.
    ASSERT_LE(rowsOut + rows, image.height);
    for (uint32_t r = 0; r < rows; ++r) {
      const uint8_t* row = exact.get() + static_cast<size_t>(r) * image.rowBytes;
      memcpy(output.Row(rowsOut + r), row, 3 * image.width);
      for (uint32_t b = 3 * image.width; b < image.rowBytes; ++b) {
        ASSERT_EQ(row[b], kPadding) << "padding byte " << b << " of output row " << rowsOut + r;
      }
    }
    rowsOut += rows;
    rowsIn += stage == fsLast && source == nullptr ? 0 : height;
    if (rowsPerCall != nullptr) rowsPerCall->push_back(rows);
  };
  // A single strip cannot be both first and last: it is followed by an
  // empty fsLast.
  const bool lastCarries = last == LastCall::kCarriesRows && strips.size() > 1;
  for (size_t s = 0; s < strips.size(); ++s) {
    const FilterStage stage = s == 0 ? fsFirst : lastCarries && s + 1 == strips.size() ? fsLast : fsMiddle;
    call(image.Row(rowsIn), strips[s], stage);
    if (testing::Test::HasFatalFailure()) return output;
  }
  // An empty source still passes a pointer to row 0, so the log line about a null source is not
  // expected for it.
  if (!lastCarries) call(last == LastCall::kEmptySource ? image.Row(0) : nullptr, 0, fsLast);
  EXPECT_EQ(rowsOut, image.height);
  EXPECT_EQ(testsupport::TakeLogLines(), expectedLog);
  return output;
}

}  // namespace fringetest
