// SPDX-License-Identifier: MIT
// Outline and pixel gaps, separators, line joining and small pieces.
#include <cmath>

#include <gtest/gtest.h>

#include <vector>

#include "geometry/autocrop/DocumentOutline.h"
#include "geometry/autocrop/RegionJoining.h"
#include "tests/geometry/autocrop/CropTestImages.h"
#include "tests/support/TempFolder.h"

namespace {

using namespace autocrop;
using croptest::BoxRegion;
using croptest::RegionOf;
using croptest::Work;

// A measured document round the pixels of `label`: upright, all sides found.
CropRegion Document(const Work& work, uint32_t label, double angle = 0.0) {
  CropRegion r = RegionOf(work, label);
  r.quad[0] = r.Left(), r.quad[1] = r.Top();
  r.quad[2] = r.Right() - 1, r.quad[3] = r.Top();
  r.quad[4] = r.Left(), r.quad[5] = r.Bottom() - 1;
  r.quad[6] = r.Right() - 1, r.quad[7] = r.Bottom() - 1;
  r.angle = angle;
  r.slope = std::tan(angle);
  r.status = rsDocument;
  for (uint8_t& f : r.sideFound) f = 1;
  return r;
}

TEST(CropGaps, OutlineGapMeasuresCornersAndSides) {
  const struct {
    int32_t dy;
    double angle;
    double gap;
  } cases[] = {
      {0, kNoAngle, 21.0},                                // corner to corner
      {30, kNoAngle, 21.0},                               // B's top-left corner beside A's right side
      {30, 0.0, 21.0},                                    // the same through the perpendicular distance
      {120, kNoAngle, std::sqrt(21.0 * 21 + 41.0 * 41)},  // beside no side: corners
  };
  for (const auto& c : cases) {
    std::vector<CropRegion> r = {BoxRegion(20, 20, 99, 99, 1), BoxRegion(120, 20 + c.dy, 199, 99 + c.dy, 2)};
    r[0].angle = r[1].angle = c.angle;
    EXPECT_DOUBLE_EQ(OutlineGap(r.data(), 0, 1), c.gap) << c.dy;
    EXPECT_DOUBLE_EQ(OutlineGap(r.data(), 1, 0), c.gap) << c.dy;
  }
}

TEST(CropGaps, PixelGapFindsTheNearestPixels) {
  Work work(100, 60);
  work.Paint(10, 10, 30, 40, 1);
  work.Paint(50, 20, 70, 50, 2);
  std::vector<CropRegion> r = {RegionOf(work, 1), RegionOf(work, 2)};
  // Column 29 of region 1 to column 50 of region 2.
  EXPECT_DOUBLE_EQ(PixelGap(r.data(), 0, 1, work.Images()), 21.0);
  // Centres in one column: the signed distance between the boxes.
  std::vector<CropRegion> stacked = {BoxRegion(10, 10, 30, 20, 1), BoxRegion(10, 35, 30, 50, 2)};
  EXPECT_DOUBLE_EQ(PixelGap(stacked.data(), 0, 1, work.Images()), 15.0);
}

TEST(CropGaps, PixelGapTestsSeparatorPixelsOnlyInsideTheImage) {
  // Centres on rows 0 and 1: the tested pixels (x, y - 2) .. (x, y + 1)
  // reach above the image, where nothing is read.
  Work work(60, 30);
  std::vector<CropRegion> r = {BoxRegion(2, 0, 12, 0, 1), BoxRegion(40, 0, 50, 2, 2)};
  r[0].cx = 7, r[0].cy = 0, r[1].cx = 45, r[1].cy = 1;
  EXPECT_GE(PixelGap(r.data(), 0, 1, work.Images()), 0.0);
  work.separators[1 * 60 + 20] = 1;  // on the line
  EXPECT_EQ(PixelGap(r.data(), 0, 1, work.Images()), -1.0);
  // Rows case at the left border: (x - 2, y) .. (x + 1, y).
  std::vector<CropRegion> tall = {BoxRegion(0, 2, 0, 6, 1), BoxRegion(0, 20, 2, 28, 2)};
  tall[0].cx = 0, tall[0].cy = 4, tall[1].cx = 1, tall[1].cy = 24;
  std::fill(work.separators.begin(), work.separators.end(), 0u);
  EXPECT_GE(PixelGap(tall.data(), 0, 1, work.Images()), 0.0);
  work.separators[12 * 60 + 1] = 1;
  EXPECT_EQ(PixelGap(tall.data(), 0, 1, work.Images()), -1.0);
  // Rows run up to and including the larger cy; columns stop before the
  // larger cx.
  std::fill(work.separators.begin(), work.separators.end(), 0u);
  work.separators[24 * 60 + 2] = 1;
  EXPECT_EQ(PixelGap(tall.data(), 0, 1, work.Images()), -1.0);
  std::fill(work.separators.begin(), work.separators.end(), 0u);
  work.separators[1 * 60 + 45] = 1;
  EXPECT_GE(PixelGap(r.data(), 0, 1, work.Images()), 0.0);
  work.separators[1 * 60 + 44] = 1;
  EXPECT_EQ(PixelGap(r.data(), 0, 1, work.Images()), -1.0);
}

struct SideBySide {
  Work work{230, 130};
  std::vector<CropRegion> regions;
  SideBySide() {
    work.Paint(20, 20, 100, 100, 1);
    work.Paint(120, 20, 200, 100, 2);
    regions = {Document(work, 1), Document(work, 2)};
  }
};

TEST(CropSeparators, DrawnHalfwayAcrossAnEmptyGap) {
  SideBySide pair;
  ASSERT_DOUBLE_EQ(OutlineGap(pair.regions.data(), 0, 1), 21.0);
  EXPECT_EQ(MarkSeparator(pair.regions.data(), 0, 1, pair.work.Images()), 1);
  // Facing sides at x = 99 and x = 120: the separator is column 109, rows
  // 20 .. 99, and nothing else.
  for (int32_t y = 0; y < 130; ++y) {
    for (int32_t x = 0; x < 230; ++x) {
      const bool on = x == 109 && y >= 20 && y <= 99;
      ASSERT_EQ(pair.work.separators[y * 230 + x], on ? 1u : 0u) << x << "," << y;
    }
  }
  // A line lying in the gap, beside the separator: its pixel gap to the
  // document across the separator is -1, so it is never joined to it.
  pair.work.Paint(112, 30, 115, 90, 3);
  pair.regions.push_back(RegionOf(pair.work, 3));
  EXPECT_EQ(PixelGap(pair.regions.data(), 2, 0, pair.work.Images()), -1.0);
  EXPECT_GE(PixelGap(pair.regions.data(), 2, 1, pair.work.Images()), 0.0);
  pair.regions[2].status = rsLine;
  QuadFromBox(pair.regions[2]);
  EXPECT_EQ(JoinLine(pair.regions.data(), 2, 3, pair.work.Images(), 50), 1);
  EXPECT_EQ(pair.regions[0].status, rsDocument);
  EXPECT_EQ(pair.work.Count(1), 80 * 80);
  EXPECT_EQ(pair.work.Count(3), 0);  // joined to the document on its own side
}

TEST(CropSeparators, TenPixelsOfAnotherRegionInTheGapPreventIt) {
  for (int32_t pixels : {9, 10}) {
    SideBySide pair;
    for (int32_t k = 0; k < pixels; ++k) pair.work.Label(104 + k % 5, 50 + k / 5) = 7;
    EXPECT_EQ(MarkSeparator(pair.regions.data(), 0, 1, pair.work.Images()), 1);
    uint32_t drawn = 0;
    for (uint32_t s : pair.work.separators) drawn += s;
    EXPECT_EQ(drawn, pixels < 10 ? 80u : 0u) << pixels;
  }
}

TEST(CropSeparators, ConnectorWithBothEndsInOneColumnIsASegment) {
  // B's left side leans (slope -0.2): its top end shares A's right side's
  // top end (100, 20), so the top connector has no horizontal extent.
  Work work(230, 130);
  std::vector<CropRegion> r = {BoxRegion(20, 20, 100, 100, 1), BoxRegion(100, 20, 200, 100, 2)};
  r[0].angle = r[0].slope = 0.0;
  r[1].slope = -0.2;
  r[1].angle = std::atan(-0.2);
  const int32_t quad[8] = {100, 20, 200, 0, 116, 100, 216, 80};
  for (int k = 0; k < 8; ++k) r[1].quad[k] = quad[k];
  r[1].cx = 160, r[1].cy = 60;
  r[0].cx = 60, r[0].cy = 60;
  for (CropRegion& region : r) {
    region.status = rsDocument;
    for (uint8_t& f : region.sideFound) f = 1;
  }
  EXPECT_EQ(MarkSeparator(r.data(), 0, 1, work.Images()), 1);
  // Row 60: A's side at 100, B's at 108: the midpoint 104 is drawn.
  EXPECT_EQ(work.separators[60 * 230 + 104], 1u);
  EXPECT_EQ(work.separators[100 * 230 + 108], 1u);
  uint32_t drawn = 0;
  for (uint32_t s : work.separators) drawn += s;
  EXPECT_EQ(drawn, 81u);
}

// A line of 121 x 5 pixels below a region of 111 x 10 pixels whose last row
// lies `distance` rows above the line's first, with the given angles.
struct LineBelow {
  Work work{200, 200};
  std::vector<CropRegion> regions;
  LineBelow(int32_t distance, double regionAngle) {
    work.Paint(20, 100, 141, 105, 2);
    work.Paint(20, 100 - distance - 9, 131, 100 - distance + 1, 1);
    regions = {Document(work, 1, regionAngle), Document(work, 2, 0.01)};
    regions[1].status = rsLine;
  }
};

TEST(CropLineStep, AlignedLineWithinOneAndAHalfGapsIsJoined) {
  LineBelow scene(61, 0.0);
  ASSERT_DOUBLE_EQ(PixelGap(scene.regions.data(), 1, 0, scene.work.Images()), 61.0);
  EXPECT_EQ(JoinLine(scene.regions.data(), 1, 2, scene.work.Images(), 50), 1);
  // The region has more pixels and keeps; the line is absorbed.
  EXPECT_EQ(scene.regions[1].status, rsRemoved);
  EXPECT_EQ(scene.work.Count(2), 0);
  EXPECT_EQ(scene.work.Count(1), 121 * 5 + 111 * 10);
  EXPECT_EQ(scene.regions[0].Bottom(), 105);
}

TEST(CropLineStep, AlignedLineTooFarAwayBecomesPlain) {
  LineBelow scene(81, 0.0);
  EXPECT_EQ(JoinLine(scene.regions.data(), 1, 2, scene.work.Images(), 50), 0);
  EXPECT_EQ(scene.regions[1].status, rsPlain);
  EXPECT_EQ(scene.regions[0].status, rsDocument);
  EXPECT_EQ(scene.work.Count(2), 121 * 5);
}

TEST(CropLineStep, LineWithinOneGapIsJoinedAtAnyAngle) {
  LineBelow scene(41, 0.7);
  EXPECT_EQ(JoinLine(scene.regions.data(), 1, 2, scene.work.Images(), 50), 1);
  EXPECT_EQ(scene.regions[1].status, rsRemoved);
  EXPECT_EQ(scene.work.Count(1), 121 * 5 + 111 * 10);
  // Not aligned: the keeper was measured again.
  EXPECT_NE(scene.regions[0].angle, 0.7);
}

TEST(CropSmallPieces, DistantUnalignedPieceStaysAndLargeOnesBecomeDocuments) {
  for (int32_t height : {15, 30}) {
    Work work(300, 200);
    work.Paint(20, 20, 60, 20 + height, 1);  // the piece: 40 x height
    work.Paint(160, 20, 260, 120, 2);        // a document 100 pixels away
    std::vector<CropRegion> r = {Document(work, 1, 0.3), Document(work, 2, 0.0)};
    r[0].status = rsSmall;
    std::vector<JoinCandidate> table(2);
    EXPECT_EQ(JoinSmallPieces(r.data(), table.data(), 2, 1, work.Images(), 50), 1);
    EXPECT_EQ(r[0].status, height * 40 > 900 ? rsDocument : rsSmall) << height;
    EXPECT_EQ(r[1].status, rsDocument);
  }
}

TEST(CropSmallPieces, PieceMergedIntoALargeDocumentKeepsItsSkew) {
  Work work(260, 220);
  const double tilt = std::atan(0.1);
  work.PaintTurned(110, 100, 150, 120, tilt, 1);
  work.Paint(205, 150, 215, 160, 2);  // a speck beside the lower right side
  std::vector<CropRegion> r = {RegionOf(work, 1), RegionOf(work, 2)};
  ASSERT_EQ(MeasureOutline(r.data(), 0, 2, work.Images()), rsDocument);
  const double slope = r[0].slope, angle = r[0].angle;
  r[1].status = rsSmall;
  r[1].angle = kNoAngle;
  QuadFromBox(r[1]);
  ASSERT_LT(OutlineGap(r.data(), 1, 0), 50.0);
  std::vector<JoinCandidate> table(2);
  EXPECT_EQ(JoinSmallPieces(r.data(), table.data(), 2, 1, work.Images(), 50), 1);
  EXPECT_EQ(r[1].status, rsRemoved);
  EXPECT_EQ(r[0].status, rsDocument);
  EXPECT_EQ(r[0].slope, slope);
  EXPECT_EQ(r[0].angle, angle);
  EXPECT_EQ(work.Count(2), 0);
  EXPECT_EQ(r[0].Right(), 215);
}

TEST(CropSmallPieces, NoRowsMeansNothingToDo) {
  SideBySide pair;
  pair.regions[1].status = rsSmall;
  pair.regions[1].area = 500;
  std::vector<CropRegion> before = pair.regions;
  EXPECT_EQ(JoinSmallPieces(pair.regions.data(), nullptr, 2, 0, pair.work.Images(), 50), 1);
  EXPECT_EQ(pair.regions[1].status, rsSmall);
  EXPECT_EQ(pair.work.Count(2), 80 * 80);
}

TEST(CropBoundary, MarksTheFirstPixelFromEachSide) {
  Work work(40, 40);
  work.Paint(10, 10, 20, 15, 1);
  work.Paint(12, 15, 14, 25, 1);
  CropRegion r = RegionOf(work, 1);
  work.scratch[0] = 1;  // cleared first
  MarkBoundary(r, work.Images());
  EXPECT_EQ(work.scratch[0], 0u);
  EXPECT_EQ(work.scratch[10 * 40 + 15], 1u);  // top of column 15
  EXPECT_EQ(work.scratch[14 * 40 + 15], 1u);  // bottom of column 15
  EXPECT_EQ(work.scratch[24 * 40 + 12], 1u);  // bottom of the stem
  EXPECT_EQ(work.scratch[20 * 40 + 13], 1u);  // right of the stem's row 20
  EXPECT_EQ(work.scratch[12 * 40 + 15], 0u);  // inside
}

}  // namespace
