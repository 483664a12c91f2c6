// SPDX-License-Identifier: MIT
// The automatic crop of an A4 colour scan with two documents (a text page and
// a photograph, both turned a little) at 300 and 600 dpi, against the peer's
// plain crop of the same image (bench/AutoCropBaseline.h), one thread.
#include "Include/ImageProcessing.h"
#include "bench/AutoCropBaseline.h"
#include "bench/BenchSupport.h"
#include "tests/support/GlassScan.h"

namespace {

using testsupport::GlassDocumentKind;
using testsupport::GlassScan;

template <unsigned Dpi>
const GlassScan& TwoDocuments() {
  static const GlassScan scan = [] {
    testsupport::GlassScene scene;
    scene.documents.push_back({GlassDocumentKind::TextPage, 2.9, 3.8, 4.8, 6.6, 4.0});
    scene.documents.push_back({GlassDocumentKind::Photograph, 4.6, 9.5, 5.4, 3.6, -6.0});
    scene.specks = 12;
    scene.seed = 2;
    return testsupport::RenderGlassScan(scene, Dpi, true);
  }();
  return scan;
}

template <unsigned Dpi>
void Ours(benchmark::State& state) {
  const GlassScan& scan = TwoDocuments<Dpi>();
  CImageAutoCrop crop;
  crop.Create(3, Dpi, 0.0);
  for (auto _ : state) {
    if (crop.Apply(scan.pixels.data(), scan.width, scan.height) == 0) {
      state.SkipWithError("the automatic crop failed");
      break;
    }
    benchmark::DoNotOptimize(crop.getBBox());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(scan.pixels.size()));
}

#if IMAGEPROCESSING_BENCH_OPENCV
template <unsigned Dpi>
void Peer(benchmark::State& state) {
  const GlassScan& scan = TwoDocuments<Dpi>();
  for (auto _ : state) {
    benchmark::DoNotOptimize(bench::BaselineCropBox(scan.pixels.data(), scan.width, scan.height, 3, Dpi));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(scan.pixels.size()));
}
#endif

const bool registered = [] {
  bench::RegisterComparison("autocrop, A4 at 300 dpi, colour, 2 documents", Ours<300>,
                            "threshold+close+contours", BENCH_PEER(Peer<300>));
  bench::RegisterComparison("autocrop, A4 at 600 dpi, colour, 2 documents", Ours<600>,
                            "threshold+close+contours", BENCH_PEER(Peer<600>));
  return true;
}();

}  // namespace
