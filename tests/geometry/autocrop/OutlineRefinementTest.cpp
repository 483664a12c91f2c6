// SPDX-License-Identifier: MIT
// RefineOutline: outlines displaced and turned as the detection's are come
// back on the ground truth of synthetic glass scans, for every kind of
// document, gray and colour; sides without an edge (beyond the image's
// border, along a dark band, on the bare lid) keep the given line, and an
// outline beyond the search's reach is answered unchanged.
#include <cmath>

#include <gtest/gtest.h>

#include <string>

#include "geometry/autocrop/OutlineRefinement.h"
#include "tests/support/GlassScan.h"

namespace {

using testsupport::GlassDocument;
using testsupport::GlassDocumentKind;
using testsupport::GlassScan;
using testsupport::GlassScene;

constexpr double kPi = 3.14159265358979323846;

tagDOCUMENT_OUTLINE TruthOutline(const testsupport::GlassDocumentTruth& truth) {
  tagDOCUMENT_OUTLINE o;
  for (int k = 0; k < 4; ++k) o.x[k] = truth.corners[k].x, o.y[k] = truth.corners[k].y;
  o.degrees = truth.degrees;
  return o;
}

// The outline turned by `degrees` about its centre, moved by (dx, dy), and
// its right and bottom sides pushed out by `grow` (as the detection puts
// them on a page's shadow), all in pixels.
tagDOCUMENT_OUTLINE Displaced(const tagDOCUMENT_OUTLINE& o, double degrees, double dx, double dy,
                              double grow) {
  double cx = 0, cy = 0;
  for (int k = 0; k < 4; ++k) cx += o.x[k] / 4, cy += o.y[k] / 4;
  const double a = degrees * kPi / 180, c = std::cos(a), s = std::sin(a);
  const double t = o.degrees * kPi / 180;
  const double alongX = std::cos(t), alongY = std::sin(t), downX = -alongY, downY = alongX;
  const double right[4] = {0, 1, 1, 0}, down[4] = {0, 0, 1, 1};
  tagDOCUMENT_OUTLINE d;
  for (int k = 0; k < 4; ++k) {
    const double x = o.x[k] + grow * (right[k] * alongX + down[k] * downX) - cx;
    const double y = o.y[k] + grow * (right[k] * alongY + down[k] * downY) - cy;
    d.x[k] = cx + dx + x * c - y * s;
    d.y[k] = cy + dy + x * s + y * c;
  }
  d.degrees = o.degrees + degrees;
  return d;
}

// Every corner at the outline's centre.
tagDOCUMENT_OUTLINE Collapsed(const tagDOCUMENT_OUTLINE& o) {
  tagDOCUMENT_OUTLINE d = o;
  for (int k = 0; k < 4; ++k) d.x[k] = d.y[k] = 0;
  for (int k = 0; k < 4; ++k) {
    for (int m = 0; m < 4; ++m) d.x[k] += o.x[m] / 4, d.y[k] += o.y[m] / 4;
  }
  return d;
}

uint32_t Refine(const GlassScan& scan, const tagDOCUMENT_OUTLINE& detected, tagDOCUMENT_OUTLINE* refined) {
  return autocrop::RefineOutline(scan.pixels.data(), scan.width, scan.height, scan.bytesPerPixel,
                                 scan.dpi / 75.0, detected, refined);
}

// Distance of (x, y) from the line through corners a and b of `o`.
double FromLine(const tagDOCUMENT_OUTLINE& o, int a, int b, double x, double y) {
  const double dx = o.x[b] - o.x[a], dy = o.y[b] - o.y[a];
  return std::fabs((x - o.x[a]) * dy - (y - o.y[a]) * dx) / std::hypot(dx, dy);
}

GlassScene OneDocument(GlassDocumentKind kind, double width, double height, double degrees, uint32_t seed) {
  GlassScene scene;
  scene.widthInches = 7;
  scene.heightInches = 8;
  scene.documents.push_back({kind, 3.5, 4.0, width, height, degrees});
  scene.seed = seed;
  return scene;
}

TEST(OutlineRefinement, DisplacedOutlinesComeBackOnTheTruth) {
  const struct {
    const char* name;
    GlassScene scene;
  } scenes[] = {
      {"photograph", OneDocument(GlassDocumentKind::Photograph, 4.6, 3.3, 7.3, 3)},
      {"text page", OneDocument(GlassDocumentKind::TextPage, 4.2, 5.8, -11.0, 5)},
      {"business card", OneDocument(GlassDocumentKind::BusinessCard, 3.5, 2.0, 3.2, 8)},
      {"business card, other tint", OneDocument(GlassDocumentKind::BusinessCard, 2.0, 3.5, -13.5, 9)},
  };
  // Displacements in working pixels and degrees, as large as the detection's.
  const struct {
    double degrees, dx, dy, grow;
  } displacements[] = {{0, 0, 0, 0}, {0.4, 1.5, -1.0, 0}, {-0.6, -2.0, 2.0, 0}, {0.2, 0, 0, 5.0}};
  for (const auto& s : scenes) {
    for (const double dpi : {150.0, 300.0}) {
      for (const bool colour : {false, true}) {
        const GlassScan scan = testsupport::RenderGlassScan(s.scene, dpi, colour);
        const tagDOCUMENT_OUTLINE truth = TruthOutline(scan.documents[0]);
        const double working = dpi / 75.0;
        for (const auto& d : displacements) {
          const std::string where = std::string(s.name) + ", " + std::to_string(int(dpi)) + " dpi " +
                                    (colour ? "colour" : "gray") + ", turned " + std::to_string(d.degrees) +
                                    ", moved " + std::to_string(d.dx) + " " + std::to_string(d.dy) +
                                    ", grown " + std::to_string(d.grow);
          const tagDOCUMENT_OUTLINE detected =
              Displaced(truth, d.degrees, d.dx * working, d.dy * working, d.grow * working);
          tagDOCUMENT_OUTLINE refined;
          EXPECT_EQ(Refine(scan, detected, &refined), 15u) << where;
          EXPECT_NEAR(refined.degrees, truth.degrees, 0.02) << where;
          for (int k = 0; k < 4; ++k) {
            // Within 3/4 pixel; the highlight table makes the edges look a
            // little further out than coverage one half.
            EXPECT_LT(std::hypot(refined.x[k] - truth.x[k], refined.y[k] - truth.y[k]), 0.75)
                << where << ", corner " << k;
          }
        }
      }
    }
  }
}

TEST(OutlineRefinement, SidesWithoutAnEdgeKeepTheGivenLine) {
  // A photograph running over the left border; a photograph whose left side
  // lies on a dark band as dark as itself.
  GlassScene over = OneDocument(GlassDocumentKind::Photograph, 3.0, 2.2, 6.0, 4);
  over.documents[0].centreX = 1.0;
  GlassScene band = OneDocument(GlassDocumentKind::Photograph, 2.2, 3.0, 0.8, 6);
  band.bands[0] = 0.6;
  band.documents[0].centreX = 1.5;
  const struct {
    const char* name;
    GlassScene scene;
  } scenes[] = {{"over the border", over}, {"on a dark band", band}};
  for (const auto& s : scenes) {
    for (const bool colour : {false, true}) {
      const GlassScan scan = testsupport::RenderGlassScan(s.scene, 150, colour);
      const tagDOCUMENT_OUTLINE truth = TruthOutline(scan.documents[0]);
      const std::string where = std::string(s.name) + (colour ? ", colour" : ", gray");
      const tagDOCUMENT_OUTLINE detected = Displaced(truth, 0.3, 2.0, -2.0, 0);
      tagDOCUMENT_OUTLINE refined;
      const uint32_t sides = Refine(scan, detected, &refined);
      EXPECT_EQ(sides, 7u) << where << ": top, right and bottom, not left";
      // The left corners stay on the given left side, where the refined top
      // and bottom meet it; the right ones come back on the truth.
      for (const int k : {0, 3})
        EXPECT_LT(FromLine(detected, 3, 0, refined.x[k], refined.y[k]), 1e-6) << where;
      for (const int k : {1, 2}) {
        EXPECT_LT(std::hypot(refined.x[k] - truth.x[k], refined.y[k] - truth.y[k]), 1.0) << where << " " << k;
      }
      EXPECT_NEAR(refined.degrees, truth.degrees, 0.05) << where;
    }
  }
}

TEST(OutlineRefinement, OutlinesWithNothingToFindAreAnsweredUnchanged) {
  const GlassScene scene = OneDocument(GlassDocumentKind::Photograph, 3.0, 2.2, 6.0, 4);
  for (const bool colour : {false, true}) {
    const GlassScan scan = testsupport::RenderGlassScan(scene, 150, colour);
    const tagDOCUMENT_OUTLINE truth = TruthOutline(scan.documents[0]);
    const struct {
      const char* name;
      tagDOCUMENT_OUTLINE detected;
    } cases[] = {
        {"on the bare lid", Displaced(truth, 0, 0, 550, 0)},
        {"beyond the search", Displaced(truth, 0, 12 * 2.0, 12 * 2.0, 0)},
        {"turned beyond the search", Displaced(truth, 8, 0, 0, 0)},
        {"collapsed to a point", Collapsed(truth)},
    };
    for (const auto& c : cases) {
      tagDOCUMENT_OUTLINE refined;
      refined.degrees = 99;
      EXPECT_EQ(Refine(scan, c.detected, &refined), 0u) << c.name;
      for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(refined.x[k], c.detected.x[k]) << c.name;
        EXPECT_EQ(refined.y[k], c.detected.y[k]) << c.name;
      }
      EXPECT_EQ(refined.degrees, c.detected.degrees) << c.name;
    }
  }
}

}  // namespace
