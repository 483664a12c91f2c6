// SPDX-License-Identifier: MIT
// CImageDocumentCut at every processor level: random outlines on a random
// scan, turned any way, crossing the scan's border or not, gray and colour,
// every output width from 1 to past two runs of columns, give the plain
// level's bytes; so do outputs wider than one band of columns; so do documents turned a little, as scanned
// documents are, and just past where the near-upright builds give way, lying inside the scan or over its last
// rows and right columns, and on scans narrower than those builds' reads, where the hand-written builds'
// wider reads must give way.
#include <cmath>

#include <gtest/gtest.h>

#include <vector>

#include "Include/ImageProcessing.h"
#include "tests/support/ProcessorLevels.h"
#include "tests/support/TestImages.h"

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr unsigned long kScanWidth = 301;
constexpr unsigned long kScanHeight = 187;

TEST(CImageDocumentCutLevels, RandomOutlinesGiveThePlainBytesAtEveryLevel) {
  testsupport::TestRandom random(20261225);
  for (unsigned char bytesPerPixel : {1, 3}) {
    const std::vector<uint8_t> scan =
        testsupport::RandomBytes(kScanWidth * kScanHeight * bytesPerPixel, 77u + bytesPerPixel);
    // Every width up to 40 covers every remainder of the vector lengths, in
    // pixels and in bytes; the wider ones span several of the plain build's
    // runs of columns.
    std::vector<double> widths;
    for (int w = 1; w <= 40; ++w) widths.push_back(w);
    for (double w : {127.0, 128.0, 129.0, 255.0, 257.0, 290.0}) widths.push_back(w);
    for (double w : widths) {
      // Centres from outside the scan to well inside it, any turn.
      const double cx = -20.0 + random.Below(kScanWidth + 40);
      const double cy = -20.0 + random.Below(kScanHeight + 40);
      const double h = 1.0 + random.Below(60);
      const double degrees = -180.0 + random.Below(3600) / 10.0 + random.Below(1000) / 7919.0;
      const double a = degrees * kPi / 180, c = std::cos(a), s = std::sin(a);
      const double u[4] = {-w / 2, w / 2, w / 2, -w / 2}, v[4] = {-h / 2, -h / 2, h / 2, h / 2};
      double x[4], y[4];
      for (int k = 0; k < 4; ++k) {
        x[k] = cx + u[k] * c - v[k] * s;
        y[k] = cy + u[k] * s + v[k] * c;
      }
      SCOPED_TRACE(testing::Message() << int(bytesPerPixel) << " bytes, " << w << " x " << h << " at (" << cx
                                      << ", " << cy << "), " << degrees << " degrees");
      CImageDocumentCut cut;
      ASSERT_TRUE(cut.Create(bytesPerPixel, kScanWidth, kScanHeight, x, y));
      ASSERT_EQ(cut.getWidth(), static_cast<unsigned long>(w));
      testsupport::ExpectSameBytesAtEveryLevel([&] {
        std::vector<unsigned char> out(cut.getRowBytes() * cut.getHeight(), 7);
        EXPECT_EQ(cut.Apply(scan.data(), 0, cut.getHeight(), out.data()), out.size());
        return out;
      });
    }
  }
}

// The corners of a w x h rectangle centred on (cx, cy), turned by `degrees`.
void Corners(double cx, double cy, double w, double h, double degrees, double x[4], double y[4]) {
  const double a = degrees * kPi / 180, c = std::cos(a), s = std::sin(a);
  const double u[4] = {-w / 2, w / 2, w / 2, -w / 2}, v[4] = {-h / 2, -h / 2, h / 2, h / 2};
  for (int k = 0; k < 4; ++k) {
    x[k] = cx + u[k] * c - v[k] * s;
    y[k] = cy + u[k] * s + v[k] * c;
  }
}

TEST(CImageDocumentCutLevels, SmallTurnsInsideAndOverTheLastRowsGiveThePlainBytesAtEveryLevel) {
  // Near upright either way, up to and past 19.47 degrees (3 |sin| = 1),
  // and upside down.
  const double turns[] = {0.0,   0.3,  -0.3,  3.0,  -3.0,  7.0,   -7.0,  12.5,
                          -12.5, 19.4, -19.4, 19.6, -19.6, 179.0, -176.5};
  struct Place {
    const char* name;
    double cx, cy;  // shares of the scan's width and height
    double dy;      // then moved down, pixels
  };
  // Bottom edges from a few rows above the scan's last to past it.
  const Place places[] = {{"inside", 0.5, 0.5, 0.0},
                          {"bottom, 4 rows up", 0.5, 1.0, -4.0},
                          {"bottom, 2 rows up", 0.5, 1.0, -2.0},
                          {"bottom, 1 row up", 0.5, 1.0, -1.0},
                          {"bottom, on it", 0.5, 1.0, 0.0},
                          {"bottom, past it", 0.5, 1.0, 1.5},
                          {"right", 1.0, 0.5, 0.0},
                          {"bottom right", 1.0, 1.0, -2.5}};
  for (unsigned char bytesPerPixel : {1, 3}) {
    const std::vector<uint8_t> scan =
        testsupport::RandomBytes(kScanWidth * kScanHeight * bytesPerPixel, 91u + bytesPerPixel);
    for (double degrees : turns) {
      for (const Place& place : places) {
        for (double w : {19.0, 61.0, 140.0}) {
          const double h = 23.0;
          const double a = std::fabs(std::sin(degrees * kPi / 180)) * w / 2 +
                           std::fabs(std::cos(degrees * kPi / 180)) * h / 2;
          // Placed by the outline's lowest point for the bottom edge.
          const double cx = place.cx * kScanWidth - (place.cx == 1.0 ? w / 3 : 0.0);
          const double cy = place.cy == 1.0 ? kScanHeight - a + place.dy : place.cy * kScanHeight;
          double x[4], y[4];
          Corners(cx, cy, w, h, degrees, x, y);
          SCOPED_TRACE(testing::Message() << int(bytesPerPixel) << " bytes, " << w << " x " << h << ", "
                                          << degrees << " degrees, " << place.name);
          CImageDocumentCut cut;
          ASSERT_TRUE(cut.Create(bytesPerPixel, kScanWidth, kScanHeight, x, y));
          testsupport::ExpectSameBytesAtEveryLevel([&] {
            std::vector<unsigned char> out(cut.getRowBytes() * cut.getHeight(), 7);
            EXPECT_EQ(cut.Apply(scan.data(), 0, cut.getHeight(), out.data()), out.size());
            return out;
          });
        }
      }
    }
  }
}

TEST(CImageDocumentCutLevels, OutputsOverSeveralBandsGiveThePlainBytesAtEveryLevel) {
  // Widths at and past the 1024 output columns cut down all rows before the
  // next ones; the widest run past the scan's sides.
  const unsigned long width = 1300, height = 64;
  for (unsigned char bytesPerPixel : {1, 3}) {
    const std::vector<uint8_t> scan =
        testsupport::RandomBytes(width * height * bytesPerPixel, 5u + bytesPerPixel);
    for (double w : {1023.0, 1024.0, 1025.0, 2100.0}) {
      for (double degrees : {0.4, -2.0, 12.0, -100.0}) {
        double x[4], y[4];
        Corners(width / 2.0, height / 2.0, w, 30.0, degrees, x, y);
        SCOPED_TRACE(testing::Message()
                     << int(bytesPerPixel) << " bytes, " << w << " wide, " << degrees << " degrees");
        CImageDocumentCut cut;
        ASSERT_TRUE(cut.Create(bytesPerPixel, width, height, x, y));
        ASSERT_EQ(cut.getWidth(), static_cast<unsigned long>(w));
        testsupport::ExpectSameBytesAtEveryLevel([&] {
          std::vector<unsigned char> out(cut.getRowBytes() * cut.getHeight(), 7);
          EXPECT_EQ(cut.Apply(scan.data(), 0, cut.getHeight(), out.data()), out.size());
          return out;
        });
      }
    }
  }
}

TEST(CImageDocumentCutLevels, NarrowScansGiveThePlainBytesAtEveryLevel) {
  // Rows of fewer bytes than the 16 the near-upright builds read at once,
  // and a few more; the whole scan cut, turned a little.
  for (unsigned char bytesPerPixel : {1, 3}) {
    for (unsigned long width = 8; width <= 20; ++width) {
      const unsigned long height = 40;
      const std::vector<uint8_t> scan = testsupport::RandomBytes(width * height * bytesPerPixel, 7u + width);
      for (double degrees : {0.0, 2.0, -2.0, 6.0}) {
        double x[4], y[4];
        Corners(width / 2.0, height / 2.0, width * 1.5, height - 2.0, degrees, x, y);
        SCOPED_TRACE(testing::Message()
                     << int(bytesPerPixel) << " bytes, " << width << " wide, " << degrees << " degrees");
        CImageDocumentCut cut;
        ASSERT_TRUE(cut.Create(bytesPerPixel, width, height, x, y));
        testsupport::ExpectSameBytesAtEveryLevel([&] {
          std::vector<unsigned char> out(cut.getRowBytes() * cut.getHeight(), 7);
          EXPECT_EQ(cut.Apply(scan.data(), 0, cut.getHeight(), out.data()), out.size());
          return out;
        });
      }
    }
  }
}

}  // namespace
