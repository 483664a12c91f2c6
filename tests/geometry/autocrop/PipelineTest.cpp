// SPDX-License-Identifier: MIT
// The detection pipeline stage by stage (working size, border bands, region
// records and small pieces, the minimum-size rule, plain regions, the final
// box with its margin and rounding) and whole scans.
#include <cmath>

#include <gtest/gtest.h>

#include <vector>

#include "geometry/autocrop/DetectBoundingBox.h"
#include "geometry/autocrop/DocumentOutline.h"
#include "tests/geometry/autocrop/CropTestImages.h"
#include "tests/support/TempFolder.h"

namespace {

using namespace autocrop;
using croptest::BoxRegion;
using croptest::Canvas;
using croptest::RegionOf;
using croptest::Work;

constexpr double kPi = 3.14159265358979323846;

AutoCropParams Params(uint32_t dpi, double margin = 0.0) { return AutoCropParams{dpi, 75, margin, 50}; }

struct Box {
  int64_t left, top, right, bottom;
};

Box Detect(const Canvas& canvas, uint32_t dpi, double margin = 0.0) {
  AutoCropAnswer answer = {7, 7, 7, 7};
  EXPECT_EQ(
      DetectBoundingBox(canvas.pixels.data(), canvas.width, canvas.height, 8, Params(dpi, margin), &answer),
      1);
  return Box{answer.left, answer.top, answer.right, answer.bottom};
}

// A detection holding one upright document with the given working corners.
struct OneDocument {
  AutoCropDetection detection = {};
  CropRegion document;
  OneDocument(int32_t W, int32_t H, double scale, double margin, int32_t left, int32_t top, int32_t right,
              int32_t bottom)
      : document(BoxRegion(left, top, right, bottom, 1)) {
    detection.W = W;
    detection.H = H;
    detection.scale = scale;
    detection.marginPixels = margin;
    detection.documents = &document;
    detection.documentCount = 1;
  }
  Box Answer(uint32_t width, uint32_t height) const {
    AutoCropAnswer a;
    BoxFromDetection(detection, width, height, &a);
    return Box{a.left, a.top, a.right, a.bottom};
  }
};

void ExpectBox(const Box& box, int64_t left, int64_t top, int64_t right, int64_t bottom) {
  EXPECT_EQ(box.left, left);
  EXPECT_EQ(box.top, top);
  EXPECT_EQ(box.right, right);
  EXPECT_EQ(box.bottom, bottom);
}

TEST(CropPipelineSize, WorkingSizeRoundsTheScaledImage) {
  const struct {
    uint32_t width, height, dpi;
    int32_t W, H;
  } cases[] = {
      {640, 480, 75, 640, 480},     // exactly 75: the image's own size
      {2480, 3508, 300, 620, 877},  // A4 at 300 dpi
      {1002, 1006, 300, 250, 251},  // 250.5 -> 250, 251.5 -> 251
      {1003, 1006, 300, 251, 251},  // 250.75 -> 251
      {100, 40, 50, 150, 60},       // below 75 the working image is larger
      {100, 100, 100000, 0, 0},     // far above: no working pixels
  };
  for (const auto& c : cases) {
    int32_t W = -1, H = -1;
    double scale = 0;
    ASSERT_TRUE(WorkingSize(c.width, c.height, Params(c.dpi), &W, &H, &scale));
    EXPECT_EQ(W, c.W) << c.dpi;
    EXPECT_EQ(H, c.H) << c.dpi;
    EXPECT_EQ(scale, c.dpi / 75.0);
  }
  int32_t W, H;
  double scale;
  EXPECT_FALSE(WorkingSize(40000, 10, Params(75), &W, &H, &scale));
  EXPECT_FALSE(WorkingSize(1000, 1000, Params(2), &W, &H, &scale));  // 37500 wide
  EXPECT_TRUE(WorkingSize(4096, 4096, Params(75), &W, &H, &scale));  // 2^24 pixels
  EXPECT_FALSE(WorkingSize(4097, 4096, Params(75), &W, &H, &scale));
}

TEST(CropPipelineSize, ExactlySeventyFiveDotsUsesTheGrayImageUnresampled) {
  // The working image is the scan's own size at scale 1.0 exactly, and the
  // page in it is found.
  Canvas scan(200, 150, 240);
  scan.Fill(40, 30, 160, 120, 40);
  AutoCropDetection d;
  ASSERT_EQ(DetectDocuments(scan.pixels.data(), 200, 150, 8, Params(75), &d), 1);
  EXPECT_EQ(d.W, 200);
  EXPECT_EQ(d.H, 150);
  EXPECT_EQ(d.scale, 1.0);
  ASSERT_EQ(d.documentCount, 1u);
  EXPECT_FALSE(d.wholeImage);
  ReleaseDetection(&d);
}

TEST(CropPipelineComponents, NothingUsableGivesTheWholeImage) {
  const struct {
    const char* what;
    uint32_t width, height, dpi;
    bool specks;
  } cases[] = {
      // Uniform: every pixel is an object pixel, one component over (W - 2) x (H - 2).
      {"uniform", 300, 200, 75, false},
      // Specks of 3 x 3: their components stay below 80 pixels.
      {"specks", 300, 200, 75, true},
      // A working size of 0.
      {"no working pixels", 300, 200, 75000, false},
      // Tiny working images: neighbourhoods and border strips limited to them.
      {"1 x 1", 1, 1, 75, false},
      {"2 x 7", 2, 7, 75, true},
      {"30 x 3", 30, 3, 75, true},
  };
  for (const auto& c : cases) {
    Canvas scan(c.width, c.height, 240);
    if (c.specks) {
      for (uint32_t y = 10; y + 3 < c.height; y += 20) {
        for (uint32_t x = 10; x + 3 < c.width; x += 20) scan.Fill(x, y, x + 3, y + 3, 30);
      }
    }
    ExpectBox(Detect(scan, c.dpi), 0, 0, c.width, c.height);
  }
}

TEST(CropPipelineBands, ErasesTheBandsAndKeepsTheirDepths) {
  // A dark band 10 pixels wide down the left border and one 12 rows high
  // along the bottom, at 75 dpi.
  Canvas scan(300, 260, 240);
  scan.Fill(0, 0, 10, 260, 20);
  scan.Fill(0, 248, 300, 260, 20);
  scan.Fill(100, 80, 200, 180, 60);
  std::vector<uint8_t> gray(scan.pixels);
  std::vector<uint8_t> map(gray.size(), 255);
  for (size_t i = 0; i < gray.size(); ++i) map[i] = gray[i] < 100 ? 0 : 255;
  BorderBand bands[4];
  EraseBorderBands(map.data(), 300, 260, bands);
  EXPECT_EQ(bands[kLeftBand].width, 10);
  EXPECT_EQ(bands[kBottomBand].width, 12);
  EXPECT_EQ(bands[kRightBand].width, 0);  // not examined: too few object pixels
  EXPECT_EQ(bands[kTopBand].width, 0);
  for (int32_t y = 0; y < 260; ++y) {
    for (int32_t x = 0; x < 10; ++x) ASSERT_EQ(map[y * 300 + x], 255);
  }
  uint32_t counts[4];
  BorderCounts(map.data(), 300, 260, counts);
  EXPECT_EQ(counts[kLeftBand], 0u);
  EXPECT_EQ(counts[kBottomBand], 0u);
}

TEST(CropPipelineFailure, AnswerIsWrittenOnlyOnSuccess) {
  TESTSUPPORT_REQUIRE_HEAP_SEAM();
  Canvas scan(300, 200, 240);
  scan.Fill(50, 50, 250, 150, 60);
  AutoCropAnswer answer = {1, 2, 3, 4};
  EXPECT_EQ(DetectBoundingBox(scan.pixels.data(), 150, 200, 16, Params(75), &answer), -1);
  EXPECT_EQ(DetectBoundingBox(scan.pixels.data(), 40000, 1, 8, Params(75), &answer), -1);
  for (long successes : {0L, 3L, 6L}) {
    testsupport::ScopedHeapFailure failure(successes);
    EXPECT_EQ(DetectBoundingBox(scan.pixels.data(), 300, 200, 8, Params(75), &answer), -1);
  }
  EXPECT_EQ(answer.left, 1u);
  EXPECT_EQ(answer.right, 2u);
  EXPECT_EQ(answer.top, 3u);
  EXPECT_EQ(answer.bottom, 4u);
  ASSERT_EQ(DetectBoundingBox(scan.pixels.data(), 300, 200, 8, Params(75), &answer), 1);
  EXPECT_LE(answer.left, 50u);
  EXPECT_GE(answer.right, 250u);
}

TEST(CropPipelineBox, BandClearDepthReplacesAnEdgeInsideTheBand) {
  OneDocument one(200, 150, 1.0, 0.0, 8, 40, 190, 100);
  one.detection.bands[kLeftBand] = BorderBand{10, 4};
  one.detection.bands[kRightBand] = BorderBand{3, 6};
  // Left: 8 - 10 - 1 <= 0, so the clear depth 4; right: 190 + 3 + 1 < 199,
  // so the document's own edge.
  ExpectBox(one.Answer(200, 150), 4, 40, 190, 100);
  one.document.quad[2] = one.document.quad[6] = 195;
  // Now 195 + 3 + 1 >= 199: right = W - 6 - 1.
  ExpectBox(one.Answer(200, 150), 4, 40, 193, 100);
  one.detection.bands[kTopBand] = BorderBand{50, 2};
  one.detection.bands[kBottomBand] = BorderBand{49, 7};
  ExpectBox(one.Answer(200, 150), 4, 2, 193, 142);
}

TEST(CropPipelineBox, MarginIsInFullImagePixels) {
  // 25.4 widens by 75 full-image pixels at any resolution.
  for (uint32_t dpi : {150u, 300u, 600u}) {
    const double scale = dpi / 75.0;
    OneDocument one(600, 800, scale, 75.0 * 25.4 / 25.4, 100, 120, 300, 400);
    ExpectBox(one.Answer(uint32_t(600 * scale), uint32_t(800 * scale)), int64_t(100 * scale) - 75,
              int64_t(120 * scale) - 75, int64_t(300 * scale) + 75, int64_t(400 * scale) + 75);
  }
  // Past the image the box stops at its edges.
  OneDocument near(100, 100, 4.0, 75.0, 10, 10, 95, 95);
  ExpectBox(near.Answer(400, 400), 0, 0, 400, 400);
}

TEST(CropPipelineBox, RoundsHalfTowardZero) {
  // 7 x 1.5 = 10.5 gives 10; with 0.1 more it is 10.6 and gives 11.
  OneDocument half(100, 100, 1.5, 0.0, 7, 7, 7, 7);
  ExpectBox(half.Answer(150, 150), 10, 10, 10, 10);
  OneDocument more(100, 100, 1.5, 0.1, 7, 7, 7, 7);
  ExpectBox(more.Answer(150, 150), 10, 10, 11, 11);
  OneDocument less(100, 100, 1.5, -0.1, 7, 7, 7, 7);
  ExpectBox(less.Answer(150, 150), 11, 11, 10, 10);
}

TEST(CropPipelineBox, NegativeMarginNeverPutsAnEdgeOutsideTheImage) {
  // The box may come out inverted, but right and bottom stay at 0 or more
  // and left and top at the width and height or less.
  OneDocument one(100, 100, 1.0, -60.0, 10, 20, 40, 50);
  ExpectBox(one.Answer(100, 100), 70, 80, 0, 0);
}

TEST(CropPipelineBox, NoDocumentOrAnEmptyUnionGivesTheWholeImage) {
  OneDocument one(100, 100, 2.0, 5.0, 50, 50, 40, 60);  // right < left
  ExpectBox(one.Answer(200, 200), 0, 0, 200, 200);
  one.detection.wholeImage = true;
  ExpectBox(one.Answer(200, 200), 0, 0, 200, 200);
}

TEST(CropPipelineRegions, OrderingIsByAreaAndStable) {
  std::vector<CropRegion> r = {BoxRegion(0, 0, 10, 10, 1), BoxRegion(0, 0, 20, 20, 2),
                               BoxRegion(0, 0, 5, 30, 3), BoxRegion(0, 0, 10, 10, 4)};
  OrderByArea(r.data(), r.size());
  const uint32_t order[4] = {2, 3, 1, 4};
  for (int k = 0; k < 4; ++k) EXPECT_EQ(r[k].label, order[k]);
}

TEST(CropPipelineRegions, SmallPiecesMergeOrDrop) {
  Work work(200, 200);
  work.Paint(20, 20, 120, 120, 1);    // 0: the large region
  work.Paint(124, 20, 134, 30, 2);    // 1: corner 4 away: squared distance 16
  work.Paint(150, 150, 156, 160, 3);  // 2: area 6 x 10 = 60
  work.Paint(124, 122, 134, 132, 4);  // 3: corner (4, 2) away: 20, not below
  std::vector<CropRegion> r = {RegionOf(work, 1), RegionOf(work, 2), RegionOf(work, 3), RegionOf(work, 4)};
  MergeSmallPieces(r.data(), r.size(), work.Images());
  EXPECT_EQ(r[3].status, rsPlain);
  EXPECT_EQ(r[2].status, rsRemoved);
  EXPECT_EQ(work.Count(3), 60);  // dropped, not relabelled
  EXPECT_EQ(r[1].status, rsRemoved);
  EXPECT_EQ(work.Count(2), 0);
  EXPECT_EQ(r[0].Right(), 134);
  EXPECT_EQ(r[0].pixels, 100 * 100 + 100);
  EXPECT_EQ(r[0].area, 100 * 114);
  EXPECT_EQ(r[0].cx, (20 + 134) / 2);
}

TEST(CropPipelineRegions, SmallPieceWithItsCentreInsideOrTwoCornersInside) {
  Work work(200, 200);
  work.Paint(20, 20, 120, 120, 1);
  work.Paint(110, 60, 130, 70, 2);  // centre (120, 65) on the right edge: inside
  std::vector<CropRegion> r = {RegionOf(work, 1), RegionOf(work, 2)};
  MergeSmallPieces(r.data(), r.size(), work.Images());
  EXPECT_EQ(r[1].status, rsRemoved);
  EXPECT_EQ(r[0].Right(), 130);
  // A piece whose box holds two corners of a partner's box.
  std::vector<CropRegion> corners = {BoxRegion(50, 50, 150, 150, 5), BoxRegion(140, 30, 170, 160, 6)};
  corners[1].area = 4000;
  corners[1].cx = 165;
  Work empty(200, 200);
  MergeSmallPieces(corners.data(), corners.size(), empty.Images());
  EXPECT_EQ(corners[1].status, rsRemoved);
  EXPECT_EQ(corners[0].Right(), 170);
}

TEST(CropPipelineRegions, MinimumSizeAndDuplicates) {
  std::vector<CropRegion> r = {BoxRegion(10, 10, 110, 110, 1), BoxRegion(12, 11, 100, 109, 2),
                               BoxRegion(200, 10, 274, 110, 3), BoxRegion(300, 10, 400, 110, 4)};
  for (CropRegion& region : r) {
    region.status = rsDocument;
    for (uint8_t& f : region.sideFound) f = 1;
  }
  r[3].status = rsPlain;  // no side found: measured by its box, angle -10
  for (uint8_t& f : r[3].sideFound) f = 0;
  r[3].boxY[2] = r[3].boxY[3] = 80;  // 70 high
  // 1 and 2 are duplicates (corners (10, 10) and (12, 11): 5 < 10); region 2
  // is smaller. Region 3 is 74 wide. Region 4 is too low.
  EXPECT_EQ(ApplyMinimumSize(r.data(), r.size(), 500, 200, 75), 3u);
  EXPECT_EQ(r[0].status, rsDocument);
  EXPECT_EQ(r[1].status, rsSmall);
  EXPECT_EQ(r[2].status, rsSmall);
  EXPECT_EQ(r[3].status, rsSmall);
  EXPECT_EQ(r[3].angle, kNoAngle);
  EXPECT_EQ(r[0].angle, 0.0);
}

TEST(CropPipelineRegions, PlainRegionsAboveNineHundredBecomeDocuments) {
  Work work(200, 200);
  work.Paint(20, 20, 80, 80, 1);
  work.Paint(40, 40, 50, 50, 2);      // inside region 1
  work.Paint(120, 120, 140, 140, 3);  // 400: too small
  std::vector<CropRegion> r = {RegionOf(work, 1), RegionOf(work, 2), RegionOf(work, 3)};
  r[0].angle = kNoAngle;
  EXPECT_EQ(AcceptPlainRegions(r.data(), r.size(), work.Images()), 1);
  EXPECT_EQ(r[0].status, rsDocument);
  EXPECT_EQ(r[1].status, rsRemoved);
  EXPECT_EQ(work.Count(2), 0);
  EXPECT_EQ(r[2].status, rsPlain);
}

// ---- whole scans

// A noisy lid with a gentle gradient.
Canvas Lid(uint32_t width, uint32_t height, uint32_t seed) {
  Canvas scan(width, height, 0);
  for (uint32_t y = 0; y < height; ++y) {
    for (uint32_t x = 0; x < width; ++x) scan.At(x, y) = uint8_t(236 + 8 * x / width);
  }
  scan.Noise(2, seed);
  return scan;
}

// The upright box round a turned rectangle, in full pixels.
Box TurnedBox(double cx, double cy, double w, double h, double radians) {
  const double c = std::fabs(std::cos(radians)), s = std::fabs(std::sin(radians));
  const double hx = (w * c + h * s) / 2, hy = (w * s + h * c) / 2;
  return Box{int64_t(cx - hx), int64_t(cy - hy), int64_t(std::ceil(cx + hx)), int64_t(std::ceil(cy + hy))};
}

// The box holds the truth and lies within `slack` full pixels of it.
void ExpectAround(const Box& box, const Box& truth, int64_t slack) {
  EXPECT_LE(box.left, truth.left + 2);
  EXPECT_LE(box.top, truth.top + 2);
  EXPECT_GE(box.right, truth.right - 2);
  EXPECT_GE(box.bottom, truth.bottom - 2);
  EXPECT_GE(box.left, truth.left - slack);
  EXPECT_GE(box.top, truth.top - slack);
  EXPECT_LE(box.right, truth.right + slack);
  EXPECT_LE(box.bottom, truth.bottom + slack);
}

TEST(CropScans, OneSkewedPhotograph) {
  for (double degrees : {-12.0, 8.0}) {
    Canvas scan = Lid(1200, 1500, 7);
    const double radians = degrees * kPi / 180;
    scan.FillTurned(600, 700, 600, 400, radians, 60);
    const Box truth = TurnedBox(600, 700, 600, 400, radians);
    AutoCropDetection d;
    ASSERT_EQ(DetectDocuments(scan.pixels.data(), 1200, 1500, 8, Params(300), &d), 1);
    ASSERT_EQ(d.documentCount, 1u);
    EXPECT_NEAR(d.documents[0].angle, radians, 0.02) << degrees;
    ReleaseDetection(&d);
    ExpectAround(Detect(scan, 300), truth, 16);
    // The margin widens it by 75 full pixels on each side.
    const Box plain = Detect(scan, 300), wide = Detect(scan, 300, 25.4);
    ExpectBox(wide, plain.left - 75, plain.top - 75, plain.right + 75, plain.bottom + 75);
  }
}

TEST(CropScans, TwoDocumentsSideBySide) {
  // A text page and a photograph, 60 full pixels apart, at 300 dpi.
  Canvas scan = Lid(1600, 1400, 11);
  scan.Fill(100, 150, 700, 1000, 225);
  for (uint32_t y = 220; y < 940; y += 30) scan.Fill(160, y, 640, y + 10, 40);  // text lines
  scan.FillTurned(1100, 600, 400, 500, 3 * kPi / 180, 70);
  const Box photo = TurnedBox(1100, 600, 400, 500, 3 * kPi / 180);
  AutoCropDetection d;
  ASSERT_EQ(DetectDocuments(scan.pixels.data(), 1600, 1400, 8, Params(300), &d), 1);
  EXPECT_EQ(d.documentCount, 2u);
  ReleaseDetection(&d);
  ExpectAround(Detect(scan, 300), Box{100, photo.top < 150 ? photo.top : 150, photo.right, 1000}, 16);
}

TEST(CropScans, DocumentAgainstADarkBand) {
  // The lid left open along the left: a dark band 48 full pixels wide, and
  // a page reaching into it. The box's left edge is the band's clear depth
  // (0: the band starts at the border), not the page's own edge.
  Canvas scan = Lid(1200, 1400, 5);
  scan.Fill(0, 0, 48, 1400, 15);
  scan.Fill(30, 300, 800, 1100, 80);
  AutoCropDetection d;
  ASSERT_EQ(DetectDocuments(scan.pixels.data(), 1200, 1400, 8, Params(300), &d), 1);
  EXPECT_GT(d.bands[kLeftBand].width, 0);
  EXPECT_EQ(d.bands[kLeftBand].clear, 0);
  ASSERT_EQ(d.documentCount, 1u);
  ReleaseDetection(&d);
  const Box box = Detect(scan, 300);
  EXPECT_EQ(box.left, 0);
  ExpectAround(Box{box.left, box.top, box.right, box.bottom}, Box{0, 300, 800, 1100}, 16);
}

TEST(CropScans, ColourAndGrayGiveTheSameBox) {
  Canvas scan = Lid(900, 1100, 3);
  scan.FillTurned(450, 500, 500, 600, -5 * kPi / 180, 90);
  std::vector<uint8_t> colour = scan.Colour();
  AutoCropAnswer gray, rgb;
  ASSERT_EQ(DetectBoundingBox(scan.pixels.data(), 900, 1100, 8, Params(150), &gray), 1);
  ASSERT_EQ(DetectBoundingBox(colour.data(), 900, 1100, 24, Params(150), &rgb), 1);
  EXPECT_EQ(gray.left, rgb.left);
  EXPECT_EQ(gray.right, rgb.right);
  EXPECT_EQ(gray.top, rgb.top);
  EXPECT_EQ(gray.bottom, rgb.bottom);
}

}  // namespace
