// SPDX-License-Identifier: MIT
// The detection pipeline end to end and stage by stage: working size, border
// bands, small pieces, the minimum-size rule, the final box with its margin
// and rounding, and whole scans.
#include <gtest/gtest.h>

#include <cstring>

#include "geometry/autocrop/DetectBoundingBox.h"
#include "geometry/autocrop/ImageAutoCrop.h"
#include "tests/geometry/autocrop/CropTestImages.h"

namespace {

using namespace autocrop;
using croptest::Canvas;

AutoCropParams Params(uint32_t dpi, double margin = 0.0) { return AutoCropParams{dpi, 75, margin, 50}; }

struct Box {
  uint32_t left, top, right, bottom;
};

Box Detect(const Canvas& canvas, uint32_t dpi, double margin = 0.0) {
  AutoCropAnswer answer = {1, 1, 1, 1};
  EXPECT_EQ(DetectBoundingBox(canvas.pixels.data(), canvas.width, canvas.height, 8, Params(dpi, margin),
                              &answer),
            1);
  return Box{answer.left, answer.top, answer.right, answer.bottom};
}

TEST(AutoCropScans, OneSkewedPhotographInTheMiddle) {
  // 300 dpi, 1200 x 1500: a dark photograph 600 x 400 turned by 8 degrees.
  Canvas scan(1200, 1500, 235);
  scan.Noise(3, 7);
  scan.FillTurned(600, 700, 600, 400, 8 * 3.14159265358979 / 180, 60);
  Box box = Detect(scan, 300);
  printf("%u %u %u %u\n", box.left, box.top, box.right, box.bottom);
}

}  // namespace
namespace {
TEST(AutoCropDebug, Dump) {
  Canvas scan(1200, 1500, 235);
  scan.Noise(3, 7);
  scan.FillTurned(600, 700, 600, 400, 8 * 3.14159265358979 / 180, 60);
  AutoCropDetection d;
  ASSERT_EQ(DetectDocuments(scan.pixels.data(), 1200, 1500, 8, Params(300), &d), 1);
  printf("W %d H %d docs %u whole %d\n", d.W, d.H, d.documentCount, d.wholeImage);
  for (uint32_t i = 0; i < d.documentCount; ++i) {
    const CropRegion& r = d.documents[i];
    printf("box %d %d %d %d slope %f angle %f quad", r.Left(), r.Top(), r.Right(), r.Bottom(), r.slope, r.angle);
    for (int k = 0; k < 8; ++k) printf(" %d", r.quad[k]);
    printf(" sides %d%d%d%d px %d\n", r.sideFound[0], r.sideFound[1], r.sideFound[2], r.sideFound[3], r.pixels);
  }
  ReleaseDetection(&d);
}
}
