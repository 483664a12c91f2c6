// SPDX-License-Identifier: MIT
// CImageDocumentFinder: its documents are the automatic crop's (the box
// round their corners is CImageAutoCrop's box on every synthetic glass
// scan), they match the scans' ground truth, their refined outlines match it
// closely, and refusals, blank scans, repeated calls and running out of
// memory leave no stale document.
#include <algorithm>
#include <cmath>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Include/ImageProcessing.h"
#include "tests/support/GlassScan.h"
#include "tests/support/TempFolder.h"

namespace {

using testsupport::GlassDocument;
using testsupport::GlassDocumentKind;
using testsupport::GlassScan;
using testsupport::GlassScene;

void ExpectSameBox(const tagIMAGE_RECT& a, const tagIMAGE_RECT& b, const std::string& where) {
  EXPECT_EQ(a.left, b.left) << where;
  EXPECT_EQ(a.top, b.top) << where;
  EXPECT_EQ(a.right, b.right) << where;
  EXPECT_EQ(a.bottom, b.bottom) << where;
}

// x rounded half toward zero, as the box rule rounds.
long RoundHalfDown(double x) {
  const double whole = std::trunc(x);
  return static_cast<long>(std::fabs(x - whole) > 0.5 ? whole + (x < 0 ? -1 : 1) : whole);
}

uint32_t Limit(long value, uint32_t side) {
  return static_cast<uint32_t>(value < 0 ? 0 : value > long(side) ? long(side) : value);
}

// The box rule written out for scans without border bands: the union of the
// corners (left from the left corners, and so on), widened by the margin.
tagIMAGE_RECT UnionWithMargin(const CImageDocumentFinder& finder, const GlassScan& scan, double margin) {
  if (finder.getCount() == 0) return tagIMAGE_RECT{0, 0, scan.width, scan.height};
  double left = 1e300, top = 1e300, right = -1e300, bottom = -1e300;
  for (unsigned long i = 0; i < finder.getCount(); ++i) {
    const tagDOCUMENT_OUTLINE& d = *finder.getDocument(i);
    left = std::min(left, std::min(d.x[0], d.x[3]));
    right = std::max(right, std::max(d.x[1], d.x[2]));
    top = std::min(top, std::min(d.y[0], d.y[1]));
    bottom = std::max(bottom, std::max(d.y[2], d.y[3]));
  }
  const double m = 75.0 * margin / 25.4;
  return tagIMAGE_RECT{Limit(RoundHalfDown(left - m), scan.width), Limit(RoundHalfDown(top - m), scan.height),
                       Limit(RoundHalfDown(right + m), scan.width),
                       Limit(RoundHalfDown(bottom + m), scan.height)};
}

TEST(CImageDocumentFinder, BoxRoundTheDocumentsIsTheAutomaticCropsBox) {
  const double margins[] = {0.0, 25.4, 3.3, -4.0};
  int plainScans = 0, documents = 0;
  for (uint32_t seed = 1; seed <= 16; ++seed) {
    const GlassScene scene = testsupport::RandomGlassScene(seed);
    const bool drawnBands =
        scene.bands[0] > 0 || scene.bands[1] > 0 || scene.bands[2] > 0 || scene.bands[3] > 0;
    for (const double dpi : {150.0, 300.0}) {
      for (const bool colour : {false, true}) {
        if (dpi == 300.0 && colour != (seed % 2 == 0)) continue;  // half the 300-dpi scans, both depths
        const GlassScan scan = testsupport::RenderGlassScan(scene, dpi, colour);
        const unsigned char bytes = static_cast<unsigned char>(scan.bytesPerPixel);
        CImageDocumentFinder finder;
        ASSERT_TRUE(finder.Create(bytes, static_cast<unsigned long>(dpi)));
        ASSERT_EQ(finder.Apply(scan.pixels.data(), scan.width, scan.height), scan.pixels.size());
        documents += static_cast<int>(finder.getCount());
        // The rule by hand leaves out the border bands, so it is compared
        // only where none can be found: none drawn, and every corner found
        // half an inch or more inside the image, beyond the band finders.
        bool banded = drawnBands;
        for (unsigned long i = 0; i < finder.getCount(); ++i) {
          for (int k = 0; k < 4; ++k) {
            const double x = finder.getDocument(i)->x[k], y = finder.getDocument(i)->y[k];
            banded =
                banded || x < dpi / 2 || y < dpi / 2 || x > scan.width - dpi / 2 || y > scan.height - dpi / 2;
          }
        }
        plainScans += banded ? 0 : 1;
        for (const double margin : margins) {
          const std::string where = "seed " + std::to_string(seed) + ", " + std::to_string(int(dpi)) +
                                    " dpi, " + (colour ? "colour" : "gray") + ", margin " +
                                    std::to_string(margin);
          CImageAutoCrop crop;
          ASSERT_TRUE(crop.Create(bytes, static_cast<unsigned long>(dpi), margin));
          ASSERT_EQ(crop.Apply(scan.pixels.data(), scan.width, scan.height), scan.pixels.size());
          tagIMAGE_RECT box;
          ASSERT_TRUE(finder.getBBox(margin, &box));
          ExpectSameBox(box, crop.getBBox(), where);
          if (!banded)
            ExpectSameBox(UnionWithMargin(finder, scan, margin), crop.getBBox(), where + ", by hand");
        }
      }
    }
  }
  // The comparison by hand ran on many scans, and the scans held documents.
  EXPECT_GE(plainScans, 8);
  EXPECT_GE(documents, 40);
}

// Two photographs well apart, turned in opposite senses.
GlassScene TwoApart() {
  GlassScene scene;
  scene.documents.push_back({GlassDocumentKind::Photograph, 2.6, 3.6, 3.8, 5.2, 5.0});
  scene.documents.push_back({GlassDocumentKind::Photograph, 5.0, 9.0, 4.6, 3.0, -8.0});
  scene.seed = 7;
  return scene;
}

TEST(CImageDocumentFinder, OutlinesAndSkewsMatchTheGroundTruth) {
  for (const bool colour : {false, true}) {
    const GlassScan scan = testsupport::RenderGlassScan(TwoApart(), 300, colour);
    CImageDocumentFinder finder;
    ASSERT_TRUE(finder.Create(static_cast<unsigned char>(scan.bytesPerPixel), 300));
    ASSERT_EQ(finder.Apply(scan.pixels.data(), scan.width, scan.height), scan.pixels.size());
    ASSERT_EQ(finder.getCount(), 2ul);
    // The larger document comes first.
    for (unsigned long i = 0; i < 2; ++i) {
      const tagDOCUMENT_OUTLINE& found = *finder.getDocument(i);
      const testsupport::GlassDocumentTruth& truth = scan.documents[i];
      EXPECT_NEAR(found.degrees, truth.degrees, 0.5) << i;
      for (int k = 0; k < 4; ++k) {
        // Within two working pixels (8 pixels at 300 dpi) of every true corner.
        EXPECT_NEAR(found.x[k], truth.corners[k].x, 8.0) << i << " corner " << k;
        EXPECT_NEAR(found.y[k], truth.corners[k].y, 8.0) << i << " corner " << k;
      }
    }
    EXPECT_EQ(finder.getDocument(2), nullptr);
  }
}

// The refined outlines beside the detection's: on the truth to a fraction
// of a pixel and a hundredth of a degree, every side located, while the
// detection's outline (and so the box) stays as it was.
TEST(CImageDocumentFinder, RefinedOutlinesLieOnTheGroundTruth) {
  GlassScene page;
  page.documents.push_back({GlassDocumentKind::TextPage, 3.2, 4.0, 4.2, 5.8, 4.0});
  page.documents.push_back({GlassDocumentKind::Photograph, 5.2, 9.6, 3.6, 2.4, -9.0});
  page.seed = 3;
  const struct {
    const char* name;
    GlassScene scene;
  } scenes[] = {{"two photographs", TwoApart()}, {"page and photograph", page}};
  for (const auto& s : scenes) {
    for (const double dpi : {150.0, 300.0}) {
      for (const bool colour : {false, true}) {
        const GlassScan scan = testsupport::RenderGlassScan(s.scene, dpi, colour);
        const std::string where =
            std::string(s.name) + ", " + std::to_string(int(dpi)) + " dpi, " + (colour ? "colour" : "gray");
        CImageDocumentFinder finder;
        ASSERT_TRUE(
            finder.Create(static_cast<unsigned char>(scan.bytesPerPixel), static_cast<unsigned long>(dpi)));
        ASSERT_EQ(finder.Apply(scan.pixels.data(), scan.width, scan.height), scan.pixels.size());
        ASSERT_EQ(finder.getCount(), 2ul) << where;
        CImageAutoCrop crop;
        ASSERT_TRUE(
            crop.Create(static_cast<unsigned char>(scan.bytesPerPixel), static_cast<unsigned long>(dpi), 0));
        ASSERT_EQ(crop.Apply(scan.pixels.data(), scan.width, scan.height), scan.pixels.size());
        tagIMAGE_RECT box;
        ASSERT_TRUE(finder.getBBox(0.0, &box));
        ExpectSameBox(box, crop.getBBox(), where);
        for (unsigned long i = 0; i < 2; ++i) {
          const tagDOCUMENT_OUTLINE& detected = *finder.getDocument(i);
          const tagDOCUMENT_OUTLINE& refined = *finder.getRefinedDocument(i);
          const testsupport::GlassDocumentTruth& truth = scan.documents[i];
          EXPECT_EQ(finder.getRefinedSides(i), c_uTopSide | c_uRightSide | c_uBottomSide | c_uLeftSide)
              << where << ", document " << i;
          EXPECT_NEAR(refined.degrees, truth.degrees, 0.02) << where << ", document " << i;
          for (int k = 0; k < 4; ++k) {
            // The detection's corners are whole working pixels.
            const double scale = dpi / 75.0;
            EXPECT_EQ(detected.x[k] / scale, std::round(detected.x[k] / scale)) << where;
            EXPECT_EQ(detected.y[k] / scale, std::round(detected.y[k] / scale)) << where;
            EXPECT_LT(std::hypot(refined.x[k] - truth.corners[k].x, refined.y[k] - truth.corners[k].y), 0.75)
                << where << ", document " << i << ", corner " << k;
          }
        }
        EXPECT_EQ(finder.getRefinedDocument(2), nullptr);
        EXPECT_EQ(finder.getRefinedSides(2), 0u);
      }
    }
  }
}

TEST(CImageDocumentFinder, RefusesWhatItCannotAnalyse) {
  CImageDocumentFinder finder;
  const std::vector<uint8_t> image(300 * 200 * 3, 240);
  tagIMAGE_RECT box{1, 2, 3, 4};
  EXPECT_FALSE(finder.getBBox(0.0, &box)) << "before any Apply";
  EXPECT_EQ(box.left + box.top + box.right + box.bottom, 0u);
  EXPECT_EQ(finder.Apply(image.data(), 300, 200), 0ul) << "before Create";
  const struct {
    unsigned char bytes;
    unsigned long dpi;
  } refused[] = {{0, 300}, {2, 300}, {4, 300}, {1, 0}, {3, 0}};
  for (const auto& c : refused) EXPECT_FALSE(finder.Create(c.bytes, c.dpi)) << int(c.bytes) << " " << c.dpi;
  if (sizeof(unsigned long) > 4) {
    EXPECT_FALSE(finder.Create(1, static_cast<unsigned long>(UINT32_MAX) + 1));
  }
  ASSERT_TRUE(finder.Create(3, 75));
  EXPECT_EQ(finder.Apply(nullptr, 300, 200), 0ul);
  EXPECT_EQ(finder.Apply(image.data(), 0, 200), 0ul);
  EXPECT_EQ(finder.Apply(image.data(), 300, 0), 0ul);
  EXPECT_EQ(finder.getCount(), 0ul);
  EXPECT_FALSE(finder.getBBox(0.0, &box));
}

TEST(CImageDocumentFinder, BlankScanAndRepeatedCallsLeaveNoStaleDocument) {
  const GlassScan scan = testsupport::RenderGlassScan(TwoApart(), 150, false);
  GlassScan blank;
  blank.width = 1000;
  blank.height = 1200;
  blank.pixels.assign(1000 * 1200, 240);
  CImageDocumentFinder finder;
  ASSERT_TRUE(finder.Create(1, 150));
  ASSERT_EQ(finder.Apply(scan.pixels.data(), scan.width, scan.height), scan.pixels.size());
  ASSERT_EQ(finder.getCount(), 2ul);
  const tagDOCUMENT_OUTLINE first = *finder.getDocument(0);

  ASSERT_EQ(finder.Apply(blank.pixels.data(), blank.width, blank.height), blank.pixels.size());
  EXPECT_EQ(finder.getCount(), 0ul);
  EXPECT_EQ(finder.getDocument(0), nullptr);
  EXPECT_EQ(finder.getRefinedDocument(0), nullptr);
  EXPECT_EQ(finder.getRefinedSides(0), 0u);
  tagIMAGE_RECT box;
  ASSERT_TRUE(finder.getBBox(10.0, &box));
  ExpectSameBox(box, tagIMAGE_RECT{0, 0, blank.width, blank.height}, "blank");

  EXPECT_EQ(finder.Apply(nullptr, scan.width, scan.height), 0ul);
  EXPECT_EQ(finder.getCount(), 0ul);
  ASSERT_EQ(finder.Apply(scan.pixels.data(), scan.width, scan.height), scan.pixels.size());
  ASSERT_EQ(finder.getCount(), 2ul);
  for (int k = 0; k < 4; ++k) {
    EXPECT_EQ(finder.getDocument(0)->x[k], first.x[k]);
    EXPECT_EQ(finder.getDocument(0)->y[k], first.y[k]);
  }
  EXPECT_EQ(finder.getDocument(0)->degrees, first.degrees);
}

TEST(CImageDocumentFinder, EveryAllocationFailureAnswersZeroWithoutDocuments) {
  TESTSUPPORT_REQUIRE_HEAP_SEAM();
  const GlassScan scan = testsupport::RenderGlassScan(testsupport::RandomGlassScene(5), 100, true);
  CImageDocumentFinder finder;
  ASSERT_TRUE(finder.Create(3, 100));
  ASSERT_EQ(finder.Apply(scan.pixels.data(), scan.width, scan.height), scan.pixels.size());
  const unsigned long count = finder.getCount();
  ASSERT_GT(count, 0ul);
  long successes = 0;
  for (;; ++successes) {
    unsigned long answer;
    {
      testsupport::ScopedHeapFailure failure(successes);
      answer = finder.Apply(scan.pixels.data(), scan.width, scan.height);
    }
    if (answer != 0) break;
    EXPECT_EQ(finder.getCount(), 0ul);
    EXPECT_EQ(finder.getRefinedDocument(0), nullptr);
    tagIMAGE_RECT box;
    EXPECT_FALSE(finder.getBBox(0.0, &box));
    ASSERT_LT(successes, 100000) << "the detection never succeeded";
  }
  EXPECT_GT(successes, 5);
  EXPECT_EQ(finder.getCount(), count);
}

}  // namespace
