// SPDX-License-Identifier: MIT
// Background removal on the A4 page in strips of 64 rows, against a plain
// table lookup of the same contrast table by the peer (which maps every
// colour component through the table, where ours moves the components by the
// luminance's change), and the automatic strength over the whole page.
#include <vector>

#include "Include/ImageProcessing.h"
#include "bench/BenchSupport.h"

#if IMAGEPROCESSING_BENCH_OPENCV
#  include <opencv2/core.hpp>
#endif

namespace {

using namespace bench;

// The page, the output buffer and the remover are set up before each timed loop, so the measured
// work is the Apply, lookup or estimate calls alone. RemoveBackground and LookUpTable build their
// remover from the same constants, which gives both sides the same contrast table. The initializer
// at the end registers gray and colour instances of each template before main runs them.
constexpr int kStrength = 50;
constexpr unsigned char kMidTone = 150;

template <uint32_t Bpp>
void RemoveBackground(benchmark::State& state) {
  const Page& page = TestPage(Bpp);
  std::vector<uint8_t> destination(page.Bytes());
  CImageBkgRemoval removal;
  removal.Create(kStrength, kMidTone, 1);
  for (auto _ : state) {
    ForEachStrip(page.height, kStripRows, [&](uint32_t y, uint32_t rows) {
      const size_t offset = static_cast<size_t>(y) * page.rowBytes;
      // Source and destination rows have equal size, so one offset serves both. The page must stay
      // unchanged in spite of the cast, because TestPage hands the same one to later benchmarks.
      removal.Apply(page.width, rows, Bpp, const_cast<uint8_t*>(page.pixels.data()) + offset,
                    destination.data() + offset);
    });
    benchmark::DoNotOptimize(destination.data());
  }
  CountPageBytes(state, page);
}

template <uint32_t Bpp>
void EstimateStrength(benchmark::State& state) {
  const Page& page = TestPage(Bpp);
  CImageBkgRemoval removal;
  int strength = 0;
  for (auto _ : state) {
    strength = removal.CalcAutoBackgroundLevel(CImageBkgRemoval::DEFAULT_BLOCK_SIZE, page.width, page.height,
                                               Bpp, const_cast<uint8_t*>(page.pixels.data()));
    benchmark::DoNotOptimize(strength);
  }
  state.counters["strength"] = strength;
  CountPageBytes(state, page);
}

#if IMAGEPROCESSING_BENCH_OPENCV
template <uint32_t Bpp>
void LookUpTable(benchmark::State& state) {
  const Page& page = TestPage(Bpp);
  std::vector<uint8_t> destination(page.Bytes());
  CImageBkgRemoval removal;
  removal.Create(kStrength, kMidTone, 1);
  const cv::Mat table(1, 256, CV_8U, const_cast<unsigned char*>(removal.contrastTable()));
  const int type = Bpp == 8 ? CV_8UC1 : CV_8UC3;
  for (auto _ : state) {
    ForEachStrip(page.height, kStripRows, [&](uint32_t y, uint32_t rows) {
      const size_t offset = static_cast<size_t>(y) * page.rowBytes;
      const cv::Mat source(static_cast<int>(rows), static_cast<int>(page.width), type,
                           const_cast<uint8_t*>(page.pixels.data()) + offset, page.rowBytes);
      cv::Mat target(static_cast<int>(rows), static_cast<int>(page.width), type, destination.data() + offset,
                     page.rowBytes);
      cv::LUT(source, table, target);
    });
    benchmark::DoNotOptimize(destination.data());
  }
  CountPageBytes(state, page);
}
#endif

const bool registered = [] {
  RegisterComparison("background removal, gray", RemoveBackground<8>, "cv::LUT", BENCH_PEER(LookUpTable<8>));
  RegisterComparison("background removal, colour", RemoveBackground<24>, "cv::LUT",
                     BENCH_PEER(LookUpTable<24>));
  RegisterOperation("background strength estimate, gray", EstimateStrength<8>);
  RegisterOperation("background strength estimate, colour", EstimateStrength<24>);
  return true;
}();

}  // namespace
