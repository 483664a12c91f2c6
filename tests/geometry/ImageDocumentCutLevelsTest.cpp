// SPDX-License-Identifier: MIT
// CImageDocumentCut at every processor level: random outlines on a random
// scan, turned any way, crossing the scan's border or not, gray and colour,
// every output width from 1 to past two column bands, give the plain
// level's bytes.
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
    // pixels and in bytes; the wider ones span several bands of columns.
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

}  // namespace
