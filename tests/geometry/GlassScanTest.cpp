// SPDX-License-Identifier: MIT
// The synthetic glass scans the automatic crop is measured on: their ground
// truth must match the pixels, or every figure measured on them is wrong.
// Checked against the pixels themselves: document colour just inside each
// true corner, lid just outside it, nothing but lid outside the true box,
// bands where they were asked for; and the same bytes from the same seed.
#include <cmath>
#include <cstdint>

#include <gtest/gtest.h>

#include "tests/support/GlassScan.h"

namespace {

using testsupport::BoxOverlap;
using testsupport::DocumentGap;
using testsupport::DocumentTruth;
using testsupport::GlassBox;
using testsupport::GlassDocument;
using testsupport::GlassDocumentKind;
using testsupport::GlassPoint;
using testsupport::GlassScan;
using testsupport::GlassScene;
using testsupport::RandomGlassScene;
using testsupport::RenderGlassScan;

constexpr double kPi = 3.14159265358979323846;

int Gray(const GlassScan& scan, long x, long y) {
  const uint8_t* p = scan.pixels.data() + (static_cast<size_t>(y) * scan.width + x) * scan.bytesPerPixel;
  return scan.bytesPerPixel == 1 ? p[0] : (p[0] + p[1] + p[2]) / 3;
}

// A point moved from `corner` by `distance` pixels along the diagonal from
// the document's centre (outward when positive).
GlassPoint Along(const testsupport::GlassDocumentTruth& truth, int corner, double distance) {
  double cx = 0, cy = 0;
  for (const GlassPoint& p : truth.corners) cx += p.x / 4, cy += p.y / 4;
  const GlassPoint& p = truth.corners[corner];
  const double length = std::hypot(p.x - cx, p.y - cy);
  return {p.x + (p.x - cx) / length * distance, p.y + (p.y - cy) / length * distance};
}

GlassScene PhotoScene() {
  GlassScene scene;
  scene.widthInches = 6;
  scene.heightInches = 5;
  scene.documents.push_back({GlassDocumentKind::Photograph, 2.5, 2.2, 3.0, 2.0, 12.0});
  scene.documents.push_back({GlassDocumentKind::Photograph, 4.9, 4.3, 1.6, 0.9, -9.0});
  scene.seed = 7;
  return scene;
}

TEST(GlassScan, CornersLieWhereThePhotographIs) {
  for (double dpi : {75.0, 150.0, 300.0}) {
    for (bool colour : {false, true}) {
      const GlassScan scan = RenderGlassScan(PhotoScene(), dpi, colour);
      ASSERT_GT(DocumentGap(PhotoScene().documents[0], PhotoScene().documents[1]), 0.2);
      ASSERT_EQ(scan.width, static_cast<uint32_t>(6 * dpi));
      ASSERT_EQ(scan.height, static_cast<uint32_t>(5 * dpi));
      ASSERT_EQ(scan.bytesPerPixel, colour ? 3u : 1u);
      ASSERT_EQ(scan.pixels.size(), static_cast<size_t>(scan.width) * scan.height * scan.bytesPerPixel);
      const auto& photo = scan.documents[0];
      for (int corner = 0; corner < 4; ++corner) {
        const GlassPoint in = Along(photo, corner, -3), out = Along(photo, corner, 3);
        EXPECT_LT(Gray(scan, std::lround(in.x), std::lround(in.y)), 170) << dpi << " dpi, corner " << corner;
        EXPECT_GT(Gray(scan, std::lround(out.x), std::lround(out.y)), 200)
            << dpi << " dpi, corner " << corner;
      }
      // The top side runs at the document's angle from the top-left corner.
      EXPECT_NEAR(
          std::atan2(photo.corners[1].y - photo.corners[0].y, photo.corners[1].x - photo.corners[0].x),
          12.0 * kPi / 180, 1e-9);
      EXPECT_DOUBLE_EQ(photo.degrees, 12.0);
      EXPECT_NEAR(
          std::hypot(photo.corners[2].x - photo.corners[1].x, photo.corners[2].y - photo.corners[1].y),
          2.0 * dpi, 1e-9);
    }
  }
}

// Outside the true box (by 2 pixels) there is only lid; each side of the box
// touches a document pixel.
TEST(GlassScan, TrueBoxHoldsEveryDocumentAndNothingElse) {
  const GlassScan scan = RenderGlassScan(PhotoScene(), 150, false);
  const GlassBox& box = scan.box;
  int darkest[4] = {255, 255, 255, 255};  // along left, top, right, bottom inside the box
  for (long y = 0; y < static_cast<long>(scan.height); ++y) {
    for (long x = 0; x < static_cast<long>(scan.width); ++x) {
      const int v = Gray(scan, x, y);
      const bool outside =
          x + 1 < box.left - 2 || x > box.right + 2 || y + 1 < box.top - 2 || y > box.bottom + 2;
      if (outside) {
        ASSERT_GT(v, 200) << x << ", " << y;
        continue;
      }
      if (std::fabs(x + 0.5 - box.left) < 2) darkest[0] = std::min(darkest[0], v);
      if (std::fabs(y + 0.5 - box.top) < 2) darkest[1] = std::min(darkest[1], v);
      if (std::fabs(x + 0.5 - box.right) < 2) darkest[2] = std::min(darkest[2], v);
      if (std::fabs(y + 0.5 - box.bottom) < 2) darkest[3] = std::min(darkest[3], v);
    }
  }
  for (int side = 0; side < 4; ++side) EXPECT_LT(darkest[side], 200) << "side " << side;
  // The box is that of the corners of both documents.
  double left = 1e9, right = -1e9;
  for (const auto& truth : scan.documents) {
    for (const GlassPoint& p : truth.corners) left = std::min(left, p.x), right = std::max(right, p.x);
  }
  EXPECT_DOUBLE_EQ(box.left, left);
  EXPECT_DOUBLE_EQ(box.right, right);
}

TEST(GlassScan, SameSeedSameBytesOtherSeedOtherScene) {
  for (uint32_t seed : {1u, 2u, 77u}) {
    const GlassScene scene = RandomGlassScene(seed);
    EXPECT_EQ(testsupport::DescribeGlassScene(scene),
              testsupport::DescribeGlassScene(RandomGlassScene(seed)));
    const GlassScan first = RenderGlassScan(scene, 50, true);
    EXPECT_EQ(first.pixels, RenderGlassScan(scene, 50, true).pixels) << seed;
    EXPECT_EQ(RenderGlassScan(scene, 50, false).pixels, testsupport::GrayGlassScan(first).pixels) << seed;
    EXPECT_NE(first.pixels, RenderGlassScan(RandomGlassScene(seed + 1), 50, true).pixels) << seed;
    // The truth scales with the resolution.
    const GlassScan twice = RenderGlassScan(scene, 100, false);
    EXPECT_NEAR(twice.box.left, 2 * first.box.left, 1e-9);
    EXPECT_NEAR(twice.box.bottom, 2 * first.box.bottom, 1e-9);
  }
}

TEST(GlassScan, BandsAreDarkAlongTheirBorderOnly) {
  GlassScene scene;
  scene.widthInches = 4;
  scene.heightInches = 3;
  scene.bands[0] = 0.3;  // left
  scene.bands[3] = 0.2;  // bottom
  const double dpi = 100;
  const GlassScan scan = RenderGlassScan(scene, dpi, true);
  EXPECT_TRUE(scan.documents.empty());
  for (long y = 0; y < static_cast<long>(scan.height); y += 7) {
    for (long x = 0; x < static_cast<long>(scan.width); x += 5) {
      const bool inBand = x + 3 < 0.3 * dpi || y - 3 > (3 - 0.2) * dpi;
      const bool clear = x - 3 > 0.3 * dpi && y + 3 < (3 - 0.2) * dpi;
      if (inBand) {
        EXPECT_LT(Gray(scan, x, y), 80) << x << ", " << y;
      }
      if (clear) {
        EXPECT_GT(Gray(scan, x, y), 200) << x << ", " << y;
      }
    }
  }
}

// Over many seeds: documents inside the glass, turned by at most 15 degrees,
// never overlapping; close scenes have a neighbour within a quarter inch.
TEST(GlassScan, RandomScenesKeepTheirPromises) {
  int closeScenes = 0, bandScenes = 0, counts[5] = {0, 0, 0, 0, 0};
  for (uint32_t seed = 1; seed <= 200; ++seed) {
    const GlassScene scene = RandomGlassScene(seed);
    ASSERT_GE(scene.documents.size(), 1u) << seed;
    ASSERT_LE(scene.documents.size(), 4u) << seed;
    ++counts[scene.documents.size()];
    closeScenes += scene.close ? 1 : 0;
    bandScenes += scene.bands[0] + scene.bands[1] + scene.bands[2] + scene.bands[3] > 0 ? 1 : 0;
    for (size_t i = 0; i < scene.documents.size(); ++i) {
      const GlassDocument& d = scene.documents[i];
      EXPECT_LE(std::fabs(d.degrees), 15.0) << seed;
      for (const GlassPoint& p : DocumentTruth(d, 1).corners) {
        EXPECT_TRUE(p.x > 0 && p.y > 0 && p.x < scene.widthInches && p.y < scene.heightInches) << seed;
      }
      double nearest = 1e9;
      for (size_t k = 0; k < scene.documents.size(); ++k) {
        if (k != i) nearest = std::min(nearest, DocumentGap(d, scene.documents[k]));
      }
      if (scene.documents.size() > 1) {
        EXPECT_GT(nearest, 0.05) << seed;
        if (!scene.close) {
          EXPECT_GE(nearest, 0.4) << seed;
        }
      }
      if (scene.close && i > 0) {
        EXPECT_LE(nearest, 0.25 + 1e-6) << seed;
      }
    }
  }
  for (int count = 1; count <= 4; ++count) EXPECT_GT(counts[count], 10) << count << " documents";
  EXPECT_GT(closeScenes, 20);
  EXPECT_GT(bandScenes, 20);
}

TEST(GlassScan, OverlapOfBoxes) {
  const struct {
    GlassBox a, b;
    double overlap;
  } cases[] = {
      {{0, 0, 10, 10}, {0, 0, 10, 10}, 1.0}, {{0, 0, 10, 10}, {5, 0, 15, 10}, 50.0 / 150.0},
      {{0, 0, 10, 10}, {2, 2, 8, 8}, 0.36},  {{0, 0, 10, 10}, {10, 0, 20, 10}, 0.0},  // touching
      {{0, 0, 10, 10}, {3, 3, 3, 9}, 0.0},                                            // empty
      {{0, 0, 10, 10}, {8, 8, 2, 2}, 0.0},                                            // inverted
  };
  for (const auto& c : cases) {
    EXPECT_DOUBLE_EQ(BoxOverlap(c.a, c.b), c.overlap);
    EXPECT_DOUBLE_EQ(BoxOverlap(c.b, c.a), c.overlap);
  }
}

}  // namespace
