// SPDX-License-Identifier: MIT
// CImageDocumentCut: an upright outline on whole pixels copies them; a
// turned one matches a reference bilinear sampling with white outside the
// scan, gray and colour, also wider than a band of columns; any division
// into runs of rows gives the same bytes; a document over the border comes
// out white there; degenerate outlines and bad calls are refused with their
// log line.
#include <algorithm>
#include <cmath>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Include/ImageProcessing.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TestImages.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

struct Outline {
  double x[4];
  double y[4];
};

// A w x h rectangle centred on (cx, cy), turned by `degrees` (clockwise on
// the image), corners top-left, top-right, bottom-right, bottom-left.
Outline Turned(double cx, double cy, double w, double h, double degrees) {
  const double a = degrees * kPi / 180, c = std::cos(a), s = std::sin(a);
  const double u[4] = {-w / 2, w / 2, w / 2, -w / 2}, v[4] = {-h / 2, -h / 2, h / 2, h / 2};
  Outline o;
  for (int k = 0; k < 4; ++k) {
    o.x[k] = cx + u[k] * c - v[k] * s;
    o.y[k] = cy + u[k] * s + v[k] * c;
  }
  return o;
}

std::vector<uint8_t> Cut(const CImageDocumentCut& cut, const std::vector<uint8_t>& image) {
  std::vector<uint8_t> out(cut.getRowBytes() * cut.getHeight(), 7);
  EXPECT_EQ(cut.Apply(image.data(), 0, cut.getHeight(), out.data()), out.size());
  return out;
}

// The scan at (x, y) in pixel-centre coordinates, bilinear, white outside;
// weights in 1/256 as the class takes them.
double Reference(const std::vector<uint8_t>& image, long width, long height, int bytes, int channel, double x,
                 double y) {
  const double fx = std::floor(x * 256) / 256 - std::floor(x), fy = std::floor(y * 256) / 256 - std::floor(y);
  const long ix = static_cast<long>(std::floor(x)), iy = static_cast<long>(std::floor(y));
  auto at = [&](long px, long py) -> double {
    if (px < 0 || py < 0 || px >= width || py >= height) return 255;
    return image[(static_cast<size_t>(py) * width + px) * bytes + channel];
  };
  const double top = at(ix, iy) * (1 - fx) + at(ix + 1, iy) * fx;
  const double bottom = at(ix, iy + 1) * (1 - fx) + at(ix + 1, iy + 1) * fx;
  return top * (1 - fy) + bottom * fy;
}

TEST(CImageDocumentCut, UprightOutlineOnWholePixelsCopiesThem) {
  const long width = 41, height = 29;
  for (const int bytes : {1, 3}) {
    const std::vector<uint8_t> image = testsupport::RandomBytes(width * height * bytes, 5 + bytes);
    const Outline o = {{7, 30, 30, 7}, {4, 4, 21, 21}};
    CImageDocumentCut cut;
    ASSERT_TRUE(cut.Create(static_cast<unsigned char>(bytes), width, height, o.x, o.y));
    ASSERT_EQ(cut.getWidth(), 23ul);
    ASSERT_EQ(cut.getHeight(), 17ul);
    EXPECT_EQ(cut.getRowBytes(), 23ul * bytes);
    EXPECT_EQ(cut.getDegrees(), 0.0);
    const std::vector<uint8_t> out = Cut(cut, image);
    for (long r = 0; r < 17; ++r) {
      for (long c = 0; c < 23 * bytes; ++c) {
        ASSERT_EQ(out[r * 23 * bytes + c], image[((r + 4) * width + 7) * bytes + c])
            << bytes << " " << r << " " << c;
      }
    }
  }
}

TEST(CImageDocumentCut, TurnedOutlinesMatchTheReference) {
  const long width = 97, height = 83;
  const struct {
    double cx, cy, w, h, degrees;
  } cases[] = {
      {48, 41, 50, 30, 7.5},       // inside the scan
      {48, 41, 40, 60, -13.0},     // the other sense
      {48, 41, 31.4, 22.6, 90.0},  // a quarter turn
      {20, 15, 60, 40, 30.0},      // over the top-left border
      {90, 75, 40, 30, -3.0},      // over the bottom-right border
      {48, 41, 200, 150, 1.0},     // larger than the scan
  };
  for (const int bytes : {1, 3}) {
    const std::vector<uint8_t> image = testsupport::RandomBytes(width * height * bytes, 11 + bytes);
    for (const auto& c : cases) {
      const Outline o = Turned(c.cx, c.cy, c.w, c.h, c.degrees);
      CImageDocumentCut cut;
      ASSERT_TRUE(cut.Create(static_cast<unsigned char>(bytes), width, height, o.x, o.y));
      ASSERT_EQ(cut.getWidth(), static_cast<unsigned long>(std::lround(c.w)));
      ASSERT_EQ(cut.getHeight(), static_cast<unsigned long>(std::lround(c.h)));
      EXPECT_NEAR(cut.getDegrees(), c.degrees, 1e-9);
      const std::vector<uint8_t> out = Cut(cut, image);
      const double a = c.degrees * kPi / 180, cs = std::cos(a), sn = std::sin(a);
      const double w = double(cut.getWidth()), h = double(cut.getHeight());
      int off = 0;
      for (unsigned long r = 0; r < cut.getHeight(); ++r) {
        for (unsigned long col = 0; col < cut.getWidth(); ++col) {
          const double u = col + 0.5 - w / 2, v = r + 0.5 - h / 2;
          const double x = c.cx + u * cs - v * sn - 0.5, y = c.cy + u * sn + v * cs - 0.5;
          for (int ch = 0; ch < bytes; ++ch) {
            const double want = Reference(image, width, height, bytes, ch, x, y);
            const int got = out[(r * cut.getWidth() + col) * bytes + ch];
            // The fixed-point position may fall on the other side of a
            // 1/256 step than the exact one.
            ASSERT_NEAR(got, want, 2.5) << bytes << " " << c.degrees << " at " << col << ", " << r;
            off += std::fabs(got - want) > 0.5 ? 1 : 0;
          }
        }
      }
      EXPECT_LT(off, int(out.size() / 20)) << bytes << " " << c.degrees;
    }
  }
}

TEST(CImageDocumentCut, OutputsWiderThanOneBandOfColumnsMatchTheReference) {
  // Widths at and past the 1024 output columns cut down all rows before the
  // next ones, turned a little; the widest runs past the scan's sides.
  const long width = 1300, height = 40;
  for (const int bytes : {1, 3}) {
    const std::vector<uint8_t> image = testsupport::RandomBytes(width * height * bytes, 17 + bytes);
    for (const double w : {1023.0, 1024.0, 1025.0, 2100.0}) {
      for (const double degrees : {0.4, -2.0}) {
        const double cx = width / 2.0, cy = height / 2.0;
        const Outline o = Turned(cx, cy, w, 20, degrees);
        CImageDocumentCut cut;
        ASSERT_TRUE(cut.Create(static_cast<unsigned char>(bytes), width, height, o.x, o.y));
        ASSERT_EQ(cut.getWidth(), static_cast<unsigned long>(w));
        const std::vector<uint8_t> out = Cut(cut, image);
        const double a = degrees * kPi / 180, cs = std::cos(a), sn = std::sin(a);
        const double h = double(cut.getHeight());
        int off = 0;
        for (unsigned long r = 0; r < cut.getHeight(); ++r) {
          for (unsigned long col = 0; col < cut.getWidth(); ++col) {
            const double u = col + 0.5 - w / 2, v = r + 0.5 - h / 2;
            const double x = cx + u * cs - v * sn - 0.5, y = cy + u * sn + v * cs - 0.5;
            for (int ch = 0; ch < bytes; ++ch) {
              const double want = Reference(image, width, height, bytes, ch, x, y);
              const int got = out[(r * cut.getWidth() + col) * bytes + ch];
              ASSERT_NEAR(got, want, 2.5)
                  << bytes << " " << w << " " << degrees << " at " << col << ", " << r;
              off += std::fabs(got - want) > 0.5 ? 1 : 0;
            }
          }
        }
        EXPECT_LT(off, int(out.size() / 20)) << bytes << " " << w << " " << degrees;
      }
    }
  }
}

TEST(CImageDocumentCut, AnyDivisionIntoRowsGivesTheSameBytes) {
  const long width = 120, height = 90;
  const std::vector<uint8_t> image = testsupport::RandomBytes(width * height * 3, 3);
  const Outline o = Turned(55, 50, 90, 70, -11.0);
  CImageDocumentCut cut;
  ASSERT_TRUE(cut.Create(3, width, height, o.x, o.y));
  const std::vector<uint8_t> whole = Cut(cut, image);
  for (const unsigned long strip : {1ul, 7ul, 64ul}) {
    std::vector<uint8_t> pieces(whole.size(), 0);
    for (unsigned long row = 0; row < cut.getHeight(); row += strip) {
      const unsigned long rows = std::min(strip, cut.getHeight() - row);
      ASSERT_EQ(cut.Apply(image.data(), row, rows, pieces.data() + row * cut.getRowBytes()),
                rows * cut.getRowBytes());
    }
    EXPECT_EQ(pieces, whole) << strip;
  }
  // A copy cuts alike.
  const CImageDocumentCut copy(cut);
  EXPECT_EQ(Cut(copy, image), whole);
}

TEST(CImageDocumentCut, DocumentOverTheBorderIsWhiteBeyondIt) {
  // A dark scan; the outline's left third lies left of the scan.
  const long width = 60, height = 40;
  const std::vector<uint8_t> image(width * height, 20);
  const Outline o = {{-15, 30, 30, -15}, {5, 5, 35, 35}};
  CImageDocumentCut cut;
  ASSERT_TRUE(cut.Create(1, width, height, o.x, o.y));
  ASSERT_EQ(cut.getWidth(), 45ul);
  const std::vector<uint8_t> out = Cut(cut, image);
  for (unsigned long r = 0; r < cut.getHeight(); ++r) {
    for (unsigned long c = 0; c < 45; ++c) {
      // Column 15 samples scan column 0 at its centre, column 14 the white
      // beyond it.
      const int want = c < 15 ? 255 : 20;
      ASSERT_EQ(out[r * 45 + c], want) << r << " " << c;
    }
  }
}

TEST(CImageDocumentCut, RefusesDegenerateOutlinesAndBadScans) {
  const double inf = INFINITY;
  const struct {
    unsigned char bytes;
    unsigned long width, height;
    Outline o;
    const char* message;
  } cases[] = {
      {1,
       100,
       100,
       {{10, 50, 90, 10}, {10, 10, 10, 60}},
       "the outline is degenerate: three corners lie on one line"},
      {3,
       100,
       100,
       {{10, 10, 10, 10}, {10, 10, 60, 60}},
       "the outline is degenerate: three corners lie on one line"},
      {1,
       100,
       100,
       {{10, 10.2, 10.2, 10}, {10, 10, 60, 60}},
       "the outline is degenerate: no width or height"},
      {1, 100, 100, {{10, 50, 50, inf}, {10, 10, 60, 60}}, "a corner lies too far outside the scan"},
      {1, 100, 100, {{10, 50, 50, 10}, {10, 10, 60, NAN}}, "a corner lies too far outside the scan"},
      {1, 100, 100, {{-5e6, 50, 50, 10}, {10, 10, 60, 60}}, "a corner lies too far outside the scan"},
      {2, 100, 100, {{10, 50, 50, 10}, {10, 10, 60, 60}}, "bytes per pixel must be 1 or 3"},
      {1, 0, 100, {{10, 50, 50, 10}, {10, 10, 60, 60}}, "the scan is empty or too large"},
      {3, 100, 5000000, {{10, 50, 50, 10}, {10, 10, 60, 60}}, "the scan is empty or too large"},
  };
  for (const auto& c : cases) {
    CImageDocumentCut cut;
    const Outline good = {{1, 9, 9, 1}, {1, 1, 9, 9}};
    ASSERT_TRUE(cut.Create(1, 10, 10, good.x, good.y));
    EXPECT_FALSE(cut.Create(c.bytes, c.width, c.height, c.o.x, c.o.y)) << c.message;
    EXPECT_EQ(cut.getWidth(), 0ul);
    EXPECT_EQ(cut.getHeight(), 0ul);
    EXPECT_EQ(testsupport::TakeLogLines(),
              std::vector<std::string>{std::string("CImageDocumentCut::Create: ") + c.message});
  }
}

TEST(CImageDocumentCut, ApplyRefusesBadCallsWritingNothing) {
  const std::vector<uint8_t> image(50 * 40, 90);
  std::vector<uint8_t> out(4000, 7);
  const Outline o = {{5, 35, 35, 5}, {5, 5, 25, 25}};
  CImageDocumentCut unused;
  EXPECT_EQ(unused.Apply(image.data(), 0, 1, out.data()), c_ulApplyFailed);
  CImageDocumentCut cut;
  ASSERT_TRUE(cut.Create(1, 50, 40, o.x, o.y));
  ASSERT_EQ(cut.getHeight(), 20ul);
  EXPECT_EQ(cut.Apply(nullptr, 0, 1, out.data()), c_ulApplyFailed);
  EXPECT_EQ(cut.Apply(image.data(), 0, 1, nullptr), c_ulApplyFailed);
  EXPECT_EQ(cut.Apply(image.data(), 15, 6, out.data()), c_ulApplyFailed);
  EXPECT_EQ(cut.Apply(image.data(), 21, 0, out.data()), c_ulApplyFailed);
  EXPECT_EQ(cut.Apply(image.data(), ~0ul, 2, out.data()), c_ulApplyFailed);
  EXPECT_EQ(std::count(out.begin(), out.end(), 7), 4000);
  const std::vector<std::string> lines = testsupport::TakeLogLines();
  ASSERT_EQ(lines.size(), 6u);
  for (size_t i = 0; i < 6; ++i) EXPECT_EQ(lines[i], "CImageDocumentCut::Apply: invalid input parameters");
  EXPECT_EQ(cut.Apply(image.data(), 20, 0, out.data()), 0ul);
  EXPECT_EQ(cut.Apply(image.data(), 15, 5, out.data()), 5ul * 30);
}

}  // namespace
