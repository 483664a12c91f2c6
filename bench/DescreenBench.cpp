// SPDX-License-Identifier: MIT
// Descreen of A4 pages at 300 and 600 dpi, gray and colour, in strips of 64
// rows, against the peer's edge-preserving smoothing (bilateral filter, d = 9)
// and against the 5 x 5 median a user would otherwise reach for.
#include <vector>

#include "Include/ImageProcessing.h"
#include "bench/BenchSupport.h"

#if IMAGEPROCESSING_BENCH_OPENCV
#  include <opencv2/core.hpp>
#  include <opencv2/imgproc.hpp>
#endif

namespace {

using namespace bench;

// Our filter sees the page as a stream: a first strip, middle strips, then a closing call without
// rows, with the output appended by the byte counts returned. The OpenCV filters get the whole
// page in one call, through a header over the same pixels. PageAt selects the page for the
// resolution, so each pair in the table works on identical input. Both sides are rated by the
// bytes of that page.
constexpr uint32_t kWidth600 = 4960;  // A4 at 600 dpi
constexpr uint32_t kHeight600 = 7016;

// The larger page has four times the pixels, but the generated strokes and dots keep their size in
// pixels.
const Page& PageAt(uint32_t bpp, uint32_t dpi) {
  return dpi >= 600 ? TestPage(bpp, kWidth600, kHeight600) : TestPage(bpp);
}

template <uint32_t Bpp, uint32_t Dpi>
void Descreen(benchmark::State& state) {
  const Page& page = PageAt(Bpp, Dpi);
  std::vector<uint8_t> destination(page.Bytes());
  CImageDescreen descreen;
  for (auto _ : state) {
    descreen.Create(Dpi, 1);
    size_t written = 0;
    bool failed = false;
    ForEachStrip(page.height, kStripRows, [&](uint32_t y, uint32_t rows) {
      const unsigned long bytes = descreen.Apply(page.width, rows, Bpp, page.Row(y),
                                                 y == 0 ? fsFirst : fsMiddle, destination.data() + written);
      failed = failed || bytes == c_ulApplyFailed;
      written += failed ? 0 : bytes;
    });
    const unsigned long bytes =
        descreen.Apply(page.width, 0, Bpp, nullptr, fsLast, destination.data() + written);
    if (failed || bytes == c_ulApplyFailed || written + bytes != page.Bytes()) {
      state.SkipWithError("descreen failed");
      break;
    }
    benchmark::DoNotOptimize(destination.data());
  }
  CountPageBytes(state, page);
}

#if IMAGEPROCESSING_BENCH_OPENCV
cv::Mat PageMat(const Page& page) {
  return cv::Mat(static_cast<int>(page.height), static_cast<int>(page.width),
                 page.bpp == 24 ? CV_8UC3 : CV_8UC1, const_cast<uint8_t*>(page.pixels.data()), page.rowBytes);
}

template <uint32_t Bpp, uint32_t Dpi>
void Bilateral(benchmark::State& state) {
  const Page& page = PageAt(Bpp, Dpi);
  const cv::Mat source = PageMat(page);
  // Allocated by the first call and reused afterwards, since size and type stay the same.
  cv::Mat destination;
  for (auto _ : state) {
    // A positive diameter fixes the 9-pixel neighbourhood; it is not derived from the last
    // argument, the spatial sigma.
    cv::bilateralFilter(source, destination, 9, 40.0, 4.0);
    benchmark::DoNotOptimize(destination.data);
  }
  CountPageBytes(state, page);
}

template <uint32_t Bpp, uint32_t Dpi>
void Median(benchmark::State& state) {
  const Page& page = PageAt(Bpp, Dpi);
  const cv::Mat source = PageMat(page);
  cv::Mat destination;
  for (auto _ : state) {
    // The side of the square window, which must be odd.
    cv::medianBlur(source, destination, 5);
    benchmark::DoNotOptimize(destination.data);
  }
  CountPageBytes(state, page);
}
#endif

// Descreen is registered twice per page, once for each peer. The names must differ, or the second
// peer's figure would replace the first in the table.
const bool registered = [] {
  RegisterComparison("descreen 300 dpi, gray", Descreen<8, 300>, "cv::bilateralFilter d=9",
                     BENCH_PEER(Bilateral<8, 300>));
  RegisterComparison("descreen 300 dpi, colour", Descreen<24, 300>, "cv::bilateralFilter d=9",
                     BENCH_PEER(Bilateral<24, 300>));
  RegisterComparison("descreen 600 dpi, gray", Descreen<8, 600>, "cv::bilateralFilter d=9",
                     BENCH_PEER(Bilateral<8, 600>));
  RegisterComparison("descreen 600 dpi, colour", Descreen<24, 600>, "cv::bilateralFilter d=9",
                     BENCH_PEER(Bilateral<24, 600>));
  RegisterComparison("descreen 300 dpi, gray, against median", Descreen<8, 300>, "cv::medianBlur 5",
                     BENCH_PEER(Median<8, 300>));
  RegisterComparison("descreen 300 dpi, colour, against median", Descreen<24, 300>, "cv::medianBlur 5",
                     BENCH_PEER(Median<24, 300>));
  RegisterComparison("descreen 600 dpi, gray, against median", Descreen<8, 600>, "cv::medianBlur 5",
                     BENCH_PEER(Median<8, 600>));
  RegisterComparison("descreen 600 dpi, colour, against median", Descreen<24, 600>, "cv::medianBlur 5",
                     BENCH_PEER(Median<24, 600>));
  return true;
}();

}  // namespace
