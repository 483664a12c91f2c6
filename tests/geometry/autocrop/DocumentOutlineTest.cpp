// SPDX-License-Identifier: MIT
// Side finders, skew fit and absorption on regions drawn into label images.
#include <cmath>

#include <gtest/gtest.h>

#include <vector>

#include "geometry/autocrop/DocumentOutline.h"
#include "tests/geometry/autocrop/CropTestImages.h"
#include "tests/support/TempFolder.h"

namespace {

using namespace autocrop;
using croptest::RegionOf;
using croptest::Work;

struct Sides {
  SideFit fit[4];
};

Sides FindAll(const CropRegion& region, Work& work) {
  Sides sides;
  for (uint32_t s = 0; s < 4; ++s) {
    EXPECT_TRUE(
        FindSide(s, &sides.fit[s], region, work.labels.data(), work.width, work.height, work.scratch.data()));
  }
  return sides;
}

TEST(CropOutline, UprightRectangleHasFourStraightSidesAndNoSkew) {
  // Sides need more than 48 pixels: a side is straight when more than half
  // its length agrees, and the samples start and stop 8 pixels in.
  Work work(120, 100);
  work.Paint(20, 20, 90, 80, 1);
  CropRegion region = RegionOf(work, 1);
  Sides sides = FindAll(region, work);
  for (const SideFit& f : sides.fit) {
    EXPECT_EQ(f.rise, 0) << f.side;
    EXPECT_EQ(f.found, 1) << f.side;
    EXPECT_EQ(f.label, 1u);
  }
  // The top finder marks the first row of every sample column 28 .. 82.
  EXPECT_EQ(work.scratch[20 * 120 + 28], 1u);
  EXPECT_EQ(work.scratch[20 * 120 + 82], 1u);
  EXPECT_EQ(work.scratch[20 * 120 + 27], 0u);

  std::vector<CropRegion> regions = {region};
  EXPECT_EQ(MeasureOutline(regions.data(), 0, 1, work.Images()), rsDocument);
  const CropRegion& r = regions[0];
  EXPECT_EQ(r.slope, 0.0);
  EXPECT_EQ(r.angle, 0.0);
  for (uint8_t f : r.sideFound) EXPECT_EQ(f, 1);
  // The outline is the rectangle's pixels: columns 20..89, rows 20..79.
  const int32_t expected[8] = {20, 20, 89, 20, 20, 79, 89, 79};
  for (int k = 0; k < 8; ++k) EXPECT_EQ(r.quad[k], expected[k]) << k;
}

TEST(CropOutline, TiltedRectangleGivesRisesOfOneAndAPositiveSlope) {
  // Top edge dropping 1 pixel every 8 columns.
  Work work(160, 140);
  const double tilt = std::atan(0.125);
  work.PaintTurned(80, 70, 90, 60, tilt, 3);
  CropRegion region = RegionOf(work, 3);
  Sides sides = FindAll(region, work);
  EXPECT_EQ(sides.fit[kTopSide].rise, -1);
  EXPECT_EQ(sides.fit[kBottomSide].rise, -1);
  EXPECT_EQ(sides.fit[kLeftSide].rise, 1);
  EXPECT_EQ(sides.fit[kRightSide].rise, 1);
  std::vector<CropRegion> regions = {region};
  EXPECT_EQ(MeasureOutline(regions.data(), 0, 1, work.Images()), rsDocument);
  EXPECT_GT(regions[0].slope, 0.0);
  EXPECT_LE(regions[0].slope, 0.25);
  EXPECT_NEAR(regions[0].slope, 0.125, 0.02);
  EXPECT_DOUBLE_EQ(regions[0].angle, std::atan(regions[0].slope));
  // The corners lie on the turned rectangle's corners, within two pixels.
  const double c = std::cos(tilt), s = std::sin(tilt);
  const double corners[4][2] = {{-45, -30}, {45, -30}, {-45, 30}, {45, 30}};
  for (int k = 0; k < 4; ++k) {
    const double x = 80 + c * corners[k][0] - s * corners[k][1];
    const double y = 70 + s * corners[k][0] + c * corners[k][1];
    EXPECT_NEAR(regions[0].QuadX(k), x, 2.0) << k;
    EXPECT_NEAR(regions[0].QuadY(k), y, 2.0) << k;
  }
}

void PaintDisc(Work& work, int32_t cx, int32_t cy, int32_t radius, uint32_t label) {
  for (int32_t y = cy - radius; y <= cy + radius; ++y) {
    for (int32_t x = cx - radius; x <= cx + radius; ++x) {
      if ((x - cx) * (x - cx) + (y - cy) * (y - cy) <= radius * radius) work.Label(x, y) = label;
    }
  }
}

TEST(CropOutline, RaggedBlobAwayFromTheBordersIsPlain) {
  Work work(120, 120);
  PaintDisc(work, 60, 60, 25, 2);
  std::vector<CropRegion> regions = {RegionOf(work, 2)};
  regions[0].slope = regions[0].angle = 0.5;
  EXPECT_EQ(MeasureOutline(regions.data(), 0, 1, work.Images()), 1);
  const CropRegion& r = regions[0];
  EXPECT_EQ(r.status, rsPlain);
  EXPECT_EQ(r.slope, 0.0);
  EXPECT_EQ(r.angle, 0.0);
  for (uint8_t f : r.sideFound) EXPECT_EQ(f, 0);
  const int32_t box[8] = {35, 35, 86, 35, 35, 86, 86, 86};
  for (int k = 0; k < 8; ++k) EXPECT_EQ(r.quad[k], box[k]) << k;
}

TEST(CropOutline, SideNearTheImageBorderIsAlwaysFound) {
  const struct {
    int32_t cx, cy;
    int side;
  } cases[] = {{60, 26, kTopSide}, {60, 94, kBottomSide}, {26, 60, kLeftSide}, {94, 60, kRightSide}};
  for (const auto& c : cases) {
    Work work(120, 120);
    PaintDisc(work, c.cx, c.cy, 25, 1);
    CropRegion region = RegionOf(work, 1);
    Sides sides = FindAll(region, work);
    for (int s = 0; s < 4; ++s) EXPECT_EQ(sides.fit[s].found, s == c.side ? 1 : 0) << c.side << " " << s;
  }
}

TEST(CropOutline, LongThinOutlineIsALine) {
  const struct { int32_t x0, y0, x1, y1; } cases[] = {{20, 40, 140, 45}, {40, 20, 45, 140}};
  for (const auto& c : cases) {
    Work work(170, 170);
    work.Paint(c.x0, c.y0, c.x1, c.y1, 1);
    std::vector<CropRegion> regions = {RegionOf(work, 1)};
    EXPECT_EQ(MeasureOutline(regions.data(), 0, 1, work.Images()), rsLine);
    EXPECT_EQ(regions[0].status, rsLine);
  }
}

TEST(CropOutline, ZeroHeightBoxStaysPlain) {
  // A component lying only in the last row gets a box of zero height; the
  // fit would divide by it, so the region stays plain.
  Work work(200, 60);
  work.Paint(20, 59, 150, 60, 1);
  std::vector<CropRegion> regions = {RegionOf(work, 1)};
  ASSERT_EQ(regions[0].Top(), regions[0].Bottom());
  EXPECT_EQ(MeasureOutline(regions.data(), 0, 1, work.Images()), 1);
  EXPECT_EQ(regions[0].status, rsPlain);
  EXPECT_FALSE(regions[0].AnySideFound());
  EXPECT_TRUE(std::isfinite(regions[0].slope));
}

TEST(CropOutline, FoundSideWithoutProjectedPixelsScoresNothing) {
  // A piece under 17 pixels each way within 15 rows of the top: its top side
  // counts as found but no sample reaches it, so no pixel is projected and
  // the extremes stay outside the projection window.
  Work work(100, 100);
  work.Paint(40, 3, 52, 13, 1);
  std::vector<CropRegion> regions = {RegionOf(work, 1)};
  EXPECT_EQ(MeasureOutline(regions.data(), 0, 1, work.Images()), rsDocument);
  EXPECT_EQ(regions[0].sideFound[kTopSide], 1);
  EXPECT_EQ(
      regions[0].sideFound[kBottomSide] + regions[0].sideFound[kLeftSide] + regions[0].sideFound[kRightSide],
      0);
  EXPECT_TRUE(std::isfinite(regions[0].slope));
}

TEST(CropAbsorption, RegionInsideADocumentIsAbsorbed) {
  // The box of region 2 lies entirely inside the document's outline. Its
  // centre is inside, so it is absorbed: it takes the document's label (the
  // four-corner rule that would leave it its label is never reached first).
  Work work(120, 100);
  work.Paint(20, 20, 100, 80, 1);
  work.Paint(40, 40, 50, 50, 2);
  std::vector<CropRegion> regions = {RegionOf(work, 1), RegionOf(work, 2)};
  QuadFromBox(regions[0]);
  EXPECT_EQ(AbsorbInside(regions.data(), 0, 2, work.Images()), 1);
  EXPECT_EQ(regions[1].status, rsRemoved);
  EXPECT_EQ(work.Count(2), 0);
  EXPECT_EQ(work.Label(45, 45), 1u);
  EXPECT_EQ(regions[0].Right(), 100);  // the document does not grow
  EXPECT_EQ(regions[0].Bottom(), 80);
}

TEST(CropAbsorption, TwoCornersInsideGrowTheDocumentAndAskForARefit) {
  // Region 2 overlaps the document's right side: its two left corners lie
  // inside the outline, its centre outside.
  Work work(150, 100);
  work.Paint(20, 20, 100, 80, 1);
  work.Paint(90, 30, 130, 40, 2);
  std::vector<CropRegion> regions = {RegionOf(work, 1), RegionOf(work, 2)};
  EXPECT_EQ(MeasureOutline(regions.data(), 0, 2, work.Images()), rsRefit);
  EXPECT_EQ(regions[1].status, rsRemoved);
  EXPECT_EQ(work.Count(2), 0);
  EXPECT_EQ(work.Label(125, 35), 1u);
  EXPECT_EQ(regions[0].Right(), 130);
  EXPECT_EQ(regions[0].boxX[kBottomRight], 130);
  // Measured again, the grown document absorbs nothing more.
  EXPECT_EQ(MeasureOutline(regions.data(), 0, 2, work.Images()), rsDocument);
}

TEST(CropAbsorption, OneCornerInsideNeedsAPixelInside) {
  // Region 2's top-left corner lies inside the document, but its pixels
  // (an L along its right and bottom edges) all lie outside.
  Work work(140, 120);
  work.Paint(20, 20, 80, 60, 1);
  work.Paint(100, 50, 110, 90, 2);
  work.Paint(70, 80, 110, 90, 2);
  std::vector<CropRegion> regions = {RegionOf(work, 1), RegionOf(work, 2)};
  regions[1].boxX[0] = regions[1].boxX[2] = 75;  // corner (75, 50) inside
  QuadFromBox(regions[0]);
  EXPECT_EQ(AbsorbInside(regions.data(), 0, 2, work.Images()), 0);
  EXPECT_EQ(regions[1].status, rsPlain);
  // One pixel inside the outline is enough.
  work.Label(78, 52) = 2;
  EXPECT_EQ(AbsorbInside(regions.data(), 0, 2, work.Images()), 1);
  EXPECT_EQ(regions[1].status, rsRemoved);
}

TEST(CropOutline, RunningOutOfMemoryFailsTheStep) {
  TESTSUPPORT_REQUIRE_HEAP_SEAM();
  Work work(120, 100);
  work.Paint(20, 20, 90, 80, 1);
  for (long successes = 0; successes < 40; ++successes) {
    std::vector<CropRegion> regions = {RegionOf(work, 1)};
    int answer;
    {
      testsupport::ScopedHeapFailure failure(successes);
      answer = MeasureOutline(regions.data(), 0, 1, work.Images());
    }
    if (answer != -1) {
      EXPECT_EQ(answer, rsDocument) << successes;
      EXPECT_GE(successes, 8) << "four side finders allocate two arrays each before the fit";
      return;
    }
  }
  FAIL() << "the step never succeeded";
}

TEST(CropAffine, SolvesThreePointPairsBothWays) {
  const Point p[3] = {{10, 10}, {60, 10}, {10, 50}};
  const Point q[3] = {{10, 10}, {59, 17}, {5, 49}};
  AffineMap forward, inverse;
  ASSERT_TRUE(SolveAffine(p, q, &forward, &inverse));
  for (int k = 0; k < 3; ++k) {
    Point there = MapPoint(forward, p[k]);
    Point back = MapPoint(inverse, q[k]);
    EXPECT_EQ(there.x, q[k].x);
    EXPECT_EQ(there.y, q[k].y);
    EXPECT_EQ(back.x, p[k].x);
    EXPECT_EQ(back.y, p[k].y);
  }
  const Point line[3] = {{0, 0}, {1, 1}, {2, 2}};
  EXPECT_FALSE(SolveAffine(line, q, &forward, &inverse));
  EXPECT_DOUBLE_EQ(PointDistance(Point{0, 0}, Point{3, 4}), 5.0);
}

}  // namespace
