// SPDX-License-Identifier: MIT
// How well the documents on the glass are found one by one: the 16
// synthetic glass scans of the automatic-crop measurements (seeds 1 to 16,
// see tests/support/GlassScan.h) at 150 and 300 dpi, gray and colour, each
// document of CImageDocumentFinder matched against the ground truth, beside
// the peer's minimum-area rectangles (bench/SplitBaseline.h) on the same
// scans. The finder's documents are measured twice, with the detection's
// outlines and with the refined ones (the same documents, so the counts
// agree; the angle and corner errors differ). Per true document:
//   found: exactly one outline has its centre inside it and covers no other;
//   missed: none has, and no outline covers it;
//   merged: an outline covers (holds the centre of) it and another document;
//   split: two or more outlines have their centres inside it.
// Outlines whose centre lies in no document are counted as extra. For the
// found documents: the angle error (degrees) and the distance of each
// corner from the true one (millimetres), mean and worst. A missed document
// that lies 5 mm or more from every other is listed, since it should be
// found; the last two columns count the missed and merged documents that
// lie so far apart. With SPLIT_QUALITY_DETAIL set in the environment, found
// documents whose angle is off by more than a degree or a corner by more
// than 5 mm are listed as well. The table goes to standard error once; the counters carry the
// totals. The time is that of the whole measurement.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "Include/ImageProcessing.h"
#include "bench/BenchSupport.h"
#include "bench/SplitBaseline.h"
#include "tests/support/GlassScan.h"

namespace {

using testsupport::GlassPoint;
using testsupport::GlassScan;
using testsupport::GlassScene;

constexpr uint32_t kScenes = 16;
constexpr double kApartInches = 5.0 / 25.4;

struct Outline {
  GlassPoint corners[4];  // top-left, top-right, bottom-right, bottom-left
  double degrees;
};

GlassPoint Centre(const GlassPoint* c) {
  return {(c[0].x + c[1].x + c[2].x + c[3].x) / 4, (c[0].y + c[1].y + c[2].y + c[3].y) / 4};
}

// Whether p lies inside the convex outline (either turning sense).
bool Inside(const GlassPoint* c, GlassPoint p) {
  int positive = 0, negative = 0;
  for (int k = 0; k < 4; ++k) {
    const GlassPoint a = c[k], b = c[(k + 1) % 4];
    const double cross = (b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x);
    positive += cross > 0;
    negative += cross < 0;
  }
  return positive == 0 || negative == 0;
}

struct Tally {
  uint32_t documents = 0, found = 0, missed = 0, merged = 0, split = 0, extra = 0, missedApart = 0,
           mergedApart = 0;
  double angleSum = 0, angleWorst = 0, cornerSum = 0, cornerWorst = 0;
  uint32_t corners = 0;

  void Add(const Tally& t) {
    documents += t.documents;
    found += t.found;
    missed += t.missed;
    merged += t.merged;
    split += t.split;
    extra += t.extra;
    missedApart += t.missedApart;
    mergedApart += t.mergedApart;
    angleSum += t.angleSum;
    angleWorst = std::max(angleWorst, t.angleWorst);
    cornerSum += t.cornerSum;
    cornerWorst = std::max(cornerWorst, t.cornerWorst);
    corners += t.corners;
  }
  double AngleMean() const { return found > 0 ? angleSum / found : 0; }
  double CornerMean() const { return corners > 0 ? cornerSum / corners : 0; }
};

// Matches the outlines of one scan against its truth; missed documents that
// stand apart are listed under `where`.
Tally Match(const GlassScene& scene, const GlassScan& scan, const std::vector<Outline>& outlines,
            const std::string& where) {
  Tally t;
  const size_t n = scan.documents.size();
  std::vector<int> centresInside(n, 0);
  std::vector<int> covering(outlines.size(), 0);  // true documents each outline covers
  std::vector<size_t> owner(n, outlines.size());  // an outline whose centre lies in the document
  for (size_t o = 0; o < outlines.size(); ++o) {
    const GlassPoint c = Centre(outlines[o].corners);
    bool owned = false;
    for (size_t d = 0; d < n; ++d) {
      if (Inside(outlines[o].corners, Centre(scan.documents[d].corners))) ++covering[o];
      if (Inside(scan.documents[d].corners, c)) {
        ++centresInside[d];
        owner[d] = o;
        owned = true;
      }
    }
    t.extra += owned ? 0 : 1;
  }
  const double mmPerPixel = 25.4 / scan.dpi;
  for (size_t d = 0; d < n; ++d) {
    ++t.documents;
    const GlassPoint centre = Centre(scan.documents[d].corners);
    bool merged = false, covered = false;
    for (size_t o = 0; o < outlines.size(); ++o) {
      if (!Inside(outlines[o].corners, centre)) continue;
      covered = true;
      merged = merged || covering[o] > 1;
    }
    double gap = 1e9;
    for (size_t e = 0; e < n; ++e) {
      if (e != d) gap = std::min(gap, testsupport::DocumentGap(scene.documents[d], scene.documents[e]));
    }
    if (merged) {
      ++t.merged;
      t.mergedApart += gap >= kApartInches ? 1 : 0;
    } else if (centresInside[d] >= 2) {
      ++t.split;
    } else if (centresInside[d] == 0 || !covered) {
      ++t.missed;
      if (gap >= kApartInches) {
        ++t.missedApart;
        fprintf(stderr, "  missed, %.1f mm from the others: %s, document %zu\n", gap * 25.4, where.c_str(),
                d + 1);
      }
    } else {
      ++t.found;
      const Outline& o = outlines[owner[d]];
      const double angle = std::fabs(o.degrees - scan.documents[d].degrees);
      t.angleSum += angle;
      t.angleWorst = std::max(t.angleWorst, angle);
      double worst = 0;
      for (int k = 0; k < 4; ++k) {
        const double e = std::hypot(o.corners[k].x - scan.documents[d].corners[k].x,
                                    o.corners[k].y - scan.documents[d].corners[k].y) *
                         mmPerPixel;
        t.cornerSum += e;
        worst = std::max(worst, e);
        ++t.corners;
      }
      t.cornerWorst = std::max(t.cornerWorst, worst);
      if (getenv("SPLIT_QUALITY_DETAIL") != nullptr && (angle > 1 || worst > 5)) {
        fprintf(stderr, "  poor: %s, document %zu: angle off by %.2f, a corner by %.1f mm\n", where.c_str(),
                d + 1, angle, worst);
      }
    }
  }
  return t;
}

Outline FromRecord(const tagDOCUMENT_OUTLINE& d) {
  Outline o;
  for (int k = 0; k < 4; ++k) o.corners[k] = {d.x[k], d.y[k]};
  o.degrees = d.degrees;
  return o;
}

// The finder's outlines of one run: the detection's and the refined ones.
void OurOutlines(const GlassScan& scan, std::vector<Outline>* detected, std::vector<Outline>* refined) {
  detected->clear();
  refined->clear();
  CImageDocumentFinder finder;
  if (!finder.Create(static_cast<unsigned char>(scan.bytesPerPixel), static_cast<unsigned long>(scan.dpi)) ||
      finder.Apply(scan.pixels.data(), scan.width, scan.height) == 0) {
    return;
  }
  for (unsigned long i = 0; i < finder.getCount(); ++i) {
    detected->push_back(FromRecord(*finder.getDocument(i)));
    refined->push_back(FromRecord(*finder.getRefinedDocument(i)));
  }
}

#if IMAGEPROCESSING_BENCH_OPENCV
std::vector<Outline> PeerOutlines(const GlassScan& scan) {
  std::vector<Outline> outlines;
  for (const bench::BaselineOutline& b :
       bench::BaselineOutlines(scan.pixels.data(), scan.width, scan.height, scan.bytesPerPixel, scan.dpi)) {
    Outline o;
    for (int k = 0; k < 4; ++k) o.corners[k] = b.corners[k];
    o.degrees = b.degrees;
    outlines.push_back(o);
  }
  return outlines;
}
#endif

void PrintRow(const char* who, const char* set, const Tally& t) {
  fprintf(stderr, "  %-22s %-12s %5u %5u %6u %6u %5u %5u   %6.3f %7.3f   %6.3f %7.3f   %6u %6u\n", who, set,
          t.documents, t.found, t.missed, t.merged, t.split, t.extra, t.AngleMean(), t.angleWorst,
          t.CornerMean(), t.cornerWorst, t.missedApart, t.mergedApart);
}

void Quality(benchmark::State& state) {
  Tally ours, refined, peer;
  bool first = true;
  for (auto _ : state) {
    ours = Tally();
    refined = Tally();
    peer = Tally();
    std::vector<std::string> rows;
    if (first) {
      fprintf(stderr, "\nsplit quality, %u glass scans at each resolution and depth:\n", kScenes);
      fprintf(stderr, "  %-22s %-12s %5s %5s %6s %6s %5s %5s   %6s %7s   %6s %7s   %s\n", "", "scans", "docs",
              "found", "missed", "merged", "split", "extra", "angle", "(deg)", "corner", "(mm)",
              "apart by 5 mm:");
      fprintf(stderr, "  %-22s %-12s %5s %5s %6s %6s %5s %5s   %6s %7s   %6s %7s   %6s %6s\n", "", "", "", "",
              "", "", "", "", "mean", "worst", "mean", "worst", "missed", "merged");
    }
    for (const unsigned dpi : {150u, 300u}) {
      for (const bool colour : {false, true}) {
        Tally oursSet, refinedSet, peerSet;
        for (uint32_t seed = 1; seed <= kScenes; ++seed) {
          const GlassScene scene = testsupport::RandomGlassScene(seed);
          const GlassScan scan = testsupport::RenderGlassScan(scene, dpi, colour);
          const std::string where = std::to_string(dpi) + " dpi " + (colour ? "colour" : "gray") +
                                    ", scene " + std::to_string(seed) + " (" +
                                    testsupport::DescribeGlassScene(scene) + ")";
          std::vector<Outline> detected, refinedOutlines;
          OurOutlines(scan, &detected, &refinedOutlines);
          oursSet.Add(Match(scene, scan, detected, "ours, " + where));
          refinedSet.Add(Match(scene, scan, refinedOutlines, "ours refined, " + where));
#if IMAGEPROCESSING_BENCH_OPENCV
          peerSet.Add(Match(scene, scan, PeerOutlines(scan), "peer, " + where));
#endif
        }
        const std::string set = std::to_string(dpi) + (colour ? " colour" : " gray");
        if (first) {
          PrintRow("ours, detection", set.c_str(), oursSet);
          PrintRow("ours, refined", set.c_str(), refinedSet);
#if IMAGEPROCESSING_BENCH_OPENCV
          PrintRow("minAreaRect (peer)", set.c_str(), peerSet);
#endif
        }
        ours.Add(oursSet);
        refined.Add(refinedSet);
        peer.Add(peerSet);
      }
    }
    if (first) {
      PrintRow("ours, detection", "all", ours);
      PrintRow("ours, refined", "all", refined);
#if IMAGEPROCESSING_BENCH_OPENCV
      PrintRow("minAreaRect (peer)", "all", peer);
#endif
    }
    first = false;
  }
  state.counters["ours_found"] = ours.found;
  state.counters["ours_angle_mean"] = ours.AngleMean();
  state.counters["ours_corner_mm"] = ours.CornerMean();
  state.counters["ours_missed_apart"] = ours.missedApart;
  state.counters["refined_angle_mean"] = refined.AngleMean();
  state.counters["refined_corner_mm"] = refined.CornerMean();
  state.counters["ours_merged_apart"] = ours.mergedApart;
#if IMAGEPROCESSING_BENCH_OPENCV
  state.counters["cv_found"] = peer.found;
  state.counters["cv_angle_mean"] = peer.AngleMean();
  state.counters["cv_corner_mm"] = peer.CornerMean();
  state.counters["cv_missed_apart"] = peer.missedApart;
  state.counters["cv_merged_apart"] = peer.mergedApart;
#endif
}

const bool registered = [] {
  bench::RegisterOperation("split quality, 16 glass scans at 150 and 300 dpi, gray and colour", Quality);
  return true;
}();

}  // namespace
