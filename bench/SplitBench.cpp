// SPDX-License-Identifier: MIT
// Splitting an A4 colour scan at 300 dpi with three documents (a text page,
// a photograph and a card, each turned a little): CImageDocumentFinder and a
// CImageDocumentCut of each document along its refined outline, against the
// peer's minimum-area rectangles and cv::warpAffine of each
// (bench/SplitBaseline.h), one thread.
// Also the cut alone against cv::warpAffine alone, on the same outlines, of
// the colour scan and of its gray version.
#include <vector>

#include "Include/ImageProcessing.h"
#include "bench/BenchSupport.h"
#include "bench/SplitBaseline.h"
#include "tests/support/GlassScan.h"

namespace {

using testsupport::GlassDocumentKind;
using testsupport::GlassScan;

const GlassScan& ThreeDocuments() {
  static const GlassScan scan = [] {
    testsupport::GlassScene scene;
    scene.documents.push_back({GlassDocumentKind::TextPage, 2.5, 3.4, 4.2, 5.8, 3.0});
    scene.documents.push_back({GlassDocumentKind::Photograph, 6.6, 3.0, 2.4, 3.8, -7.0});
    scene.documents.push_back({GlassDocumentKind::BusinessCard, 4.0, 9.3, 3.5, 2.0, 5.0});
    scene.specks = 12;
    scene.seed = 5;
    return testsupport::RenderGlassScan(scene, 300, true);
  }();
  return scan;
}

const GlassScan& ThreeDocumentsGray() {
  static const GlassScan scan = testsupport::GrayGlassScan(ThreeDocuments());
  return scan;
}

// Cuts every document the finder answered into `out`, one buffer each, as
// cv::warpAffine allocates its outputs; false on failure.
bool CutAll(const GlassScan& scan, const CImageDocumentFinder& finder,
            std::vector<std::vector<uint8_t>>* out) {
  out->resize(finder.getCount());
  for (unsigned long i = 0; i < finder.getCount(); ++i) {
    const tagDOCUMENT_OUTLINE& d = *finder.getRefinedDocument(i);
    CImageDocumentCut cut;
    if (!cut.Create(static_cast<unsigned char>(scan.bytesPerPixel), scan.width, scan.height, d.x, d.y)) {
      return false;
    }
    std::vector<uint8_t>& document = (*out)[i];
    document.resize(cut.getRowBytes() * cut.getHeight());
    if (cut.Apply(scan.pixels.data(), 0, cut.getHeight(), document.data()) == c_ulApplyFailed) return false;
    benchmark::DoNotOptimize(document.data());
  }
  return true;
}

void Ours(benchmark::State& state) {
  const GlassScan& scan = ThreeDocuments();
  std::vector<std::vector<uint8_t>> out;
  for (auto _ : state) {
    CImageDocumentFinder finder;
    finder.Create(3, 300);
    if (finder.Apply(scan.pixels.data(), scan.width, scan.height) == 0 || finder.getCount() != 3 ||
        !CutAll(scan, finder, &out)) {
      state.SkipWithError("the split failed or did not find three documents");
      break;
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(scan.pixels.size()));
}

// The documents of the colour scan, found once, cut out of `scan`.
void CutOnly(benchmark::State& state, const GlassScan& scan) {
  CImageDocumentFinder finder;
  finder.Create(3, 300);
  finder.Apply(ThreeDocuments().pixels.data(), scan.width, scan.height);
  std::vector<std::vector<uint8_t>> out;
  for (auto _ : state) {
    if (!CutAll(scan, finder, &out)) {
      state.SkipWithError("the cut failed");
      break;
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(scan.pixels.size()));
}

void OursCutOnly(benchmark::State& state) { CutOnly(state, ThreeDocuments()); }
void OursCutOnlyGray(benchmark::State& state) { CutOnly(state, ThreeDocumentsGray()); }

#if IMAGEPROCESSING_BENCH_OPENCV
void Peer(benchmark::State& state) {
  const GlassScan& scan = ThreeDocuments();
  for (auto _ : state) {
    const std::vector<bench::BaselineOutline> outlines =
        bench::BaselineOutlines(scan.pixels.data(), scan.width, scan.height, 3, 300);
    benchmark::DoNotOptimize(bench::BaselineCutAll(scan.pixels.data(), scan.width, scan.height, 3, outlines));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(scan.pixels.size()));
}

// The outlines of the colour scan, found once, cut out of `scan`.
void PeerCutOnlyOf(benchmark::State& state, const GlassScan& scan) {
  const GlassScan& colour = ThreeDocuments();
  const std::vector<bench::BaselineOutline> outlines =
      bench::BaselineOutlines(colour.pixels.data(), colour.width, colour.height, 3, 300);
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        bench::BaselineCutAll(scan.pixels.data(), scan.width, scan.height, scan.bytesPerPixel, outlines));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(scan.pixels.size()));
}

void PeerCutOnly(benchmark::State& state) { PeerCutOnlyOf(state, ThreeDocuments()); }
void PeerCutOnlyGray(benchmark::State& state) { PeerCutOnlyOf(state, ThreeDocumentsGray()); }
#endif

const bool registered = [] {
  bench::RegisterComparison("split, A4 at 300 dpi, colour, 3 documents", Ours,
                            "threshold+close+contours+minAreaRect+warpAffine", BENCH_PEER(Peer));
  bench::RegisterComparison("split, cut of the 3 documents only", OursCutOnly, "warpAffine",
                            BENCH_PEER(PeerCutOnly));
  bench::RegisterComparison("split, cut of the 3 documents only, gray", OursCutOnlyGray, "warpAffine",
                            BENCH_PEER(PeerCutOnlyGray));
  return true;
}();

}  // namespace
