// SPDX-License-Identifier: MIT
// How well the automatic crop finds the documents on the glass: the same 16
// synthetic scans of an A4 glass (seeds 1 to 16, one to four documents
// turned by up to 15 degrees, apart or close, some with dark bands, dust or a
// ruler; see tests/support/GlassScan.h) at 150, 300 and 600 dpi, gray and
// colour, 96 scans in all. For each resolution and depth, as counters:
//   ours_mean, ours_worst: mean and smallest overlap (intersection over
//     union) of the box of CImageAutoCrop (margin 0) with the true box round
//     all documents;
//   ours_095: the share of scans at an overlap of 0.95 or better;
//   cv_*: the same for the peer's plain crop (bench/AutoCropBaseline.h).
// Every scan where either box falls below 0.95 is listed on standard error
// with its description, to show which kinds of scan go wrong. The time is
// that of CImageAutoCrop alone.
#include <cstdio>
#include <vector>

#include "Include/ImageProcessing.h"
#include "bench/AutoCropBaseline.h"
#include "bench/BenchSupport.h"
#include "tests/support/GlassScan.h"

namespace {

using testsupport::GlassBox;
using testsupport::GlassScan;
using testsupport::GlassScene;

constexpr uint32_t kScenes = 16;
constexpr double kGood = 0.95;

struct Tally {
  double sum = 0;
  double worst = 1;
  uint32_t good = 0;
  uint32_t count = 0;

  void Add(double overlap) {
    sum += overlap;
    worst = overlap < worst ? overlap : worst;
    good += overlap >= kGood ? 1 : 0;
    ++count;
  }
  void Report(benchmark::State& state, const std::string& prefix) const {
    state.counters[prefix + "mean"] = count > 0 ? sum / count : 0;
    state.counters[prefix + "worst"] = worst;
    state.counters[prefix + "095"] = count > 0 ? static_cast<double>(good) / count : 0;
  }
};

// The box of CImageAutoCrop; false when Apply failed.
bool OurBox(const GlassScan& scan, GlassBox* box) {
  CImageAutoCrop crop;
  if (!crop.Create(static_cast<unsigned char>(scan.bytesPerPixel), static_cast<unsigned long>(scan.dpi),
                   0.0) ||
      crop.Apply(scan.pixels.data(), scan.width, scan.height) == 0) {
    return false;
  }
  *box = {static_cast<double>(crop.getLeft()), static_cast<double>(crop.getTop()),
          static_cast<double>(crop.getRight()), static_cast<double>(crop.getBottom())};
  return true;
}

template <unsigned Dpi, bool Colour>
void Quality(benchmark::State& state) {
  Tally ours, peer;
  int64_t bytes = 0;
  bool first = true;  // list the poor boxes once, whatever the number of iterations
  for (auto _ : state) {
    ours = Tally();
    peer = Tally();
    for (uint32_t seed = 1; seed <= kScenes; ++seed) {
      state.PauseTiming();
      const GlassScene scene = testsupport::RandomGlassScene(seed);
      const GlassScan scan = testsupport::RenderGlassScan(scene, Dpi, Colour);
      state.ResumeTiming();
      GlassBox box;
      if (!OurBox(scan, &box)) {
        state.SkipWithError("the automatic crop failed");
        return;
      }
      state.PauseTiming();
      bytes += static_cast<int64_t>(scan.pixels.size());
      const double overlap = testsupport::BoxOverlap(box, scan.box);
      ours.Add(overlap);
      double peerOverlap = -1;
#if IMAGEPROCESSING_BENCH_OPENCV
      peerOverlap = testsupport::BoxOverlap(
          bench::BaselineCropBox(scan.pixels.data(), scan.width, scan.height, scan.bytesPerPixel, Dpi),
          scan.box);
      peer.Add(peerOverlap);
#endif
      if (first && (overlap < kGood || (peerOverlap >= 0 && peerOverlap < kGood))) {
        fprintf(stderr,
                "  %u dpi %s, scene %2u, %s: ours %.3f (box %.0f %.0f %.0f %.0f, true %.0f %.0f %.0f %.0f)",
                Dpi, Colour ? "colour" : "gray", seed, testsupport::DescribeGlassScene(scene).c_str(),
                overlap, box.left, box.top, box.right, box.bottom, scan.box.left, scan.box.top,
                scan.box.right, scan.box.bottom);
        if (peerOverlap >= 0) fprintf(stderr, ", peer %.3f", peerOverlap);
        fprintf(stderr, "\n");
      }
      state.ResumeTiming();
    }
    first = false;
  }
  ours.Report(state, "ours_");
#if IMAGEPROCESSING_BENCH_OPENCV
  peer.Report(state, "cv_");
#endif
  state.SetBytesProcessed(bytes);
}

const bool registered = [] {
  bench::RegisterOperation("autocrop quality, 16 glass scans, 150 dpi, gray", Quality<150, false>);
  bench::RegisterOperation("autocrop quality, 16 glass scans, 150 dpi, colour", Quality<150, true>);
  bench::RegisterOperation("autocrop quality, 16 glass scans, 300 dpi, gray", Quality<300, false>);
  bench::RegisterOperation("autocrop quality, 16 glass scans, 300 dpi, colour", Quality<300, true>);
  bench::RegisterOperation("autocrop quality, 16 glass scans, 600 dpi, gray", Quality<600, false>);
  bench::RegisterOperation("autocrop quality, 16 glass scans, 600 dpi, colour", Quality<600, true>);
  return true;
}();

}  // namespace
