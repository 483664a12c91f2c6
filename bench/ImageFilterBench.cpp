// SPDX-License-Identifier: MIT
// The convolution filter on the A4 page in strips of 64 rows, for five
// predefined kernels from 3 x 3 to 11 x 11, against the peer's 2-D filter with
// the same kernel (coefficients over the weight, plus the offset), replicated
// borders, run on the same strips of the same page.
#include <vector>

#include "Include/ImageProcessing.h"
#include "bench/BenchSupport.h"

#if IMAGEPROCESSING_BENCH_OPENCV
#  include <opencv2/core.hpp>
#  include <opencv2/imgproc.hpp>
#endif

namespace {

using namespace bench;

template <int Kernel, uint32_t Bpp>
void Ours(benchmark::State& state) {
  const Page& page = TestPage(Bpp);
  std::vector<uint8_t> source(page.pixels);
  std::vector<uint8_t> destination(page.Bytes());
  CImageFilter filter;
  if (filter.Create(static_cast<SystemFilter>(Kernel), 1) != 1) {
    state.SkipWithError("Create failed");
    return;
  }
  for (auto _ : state) {
    size_t written = 0;
    ForEachStrip(page.height, kStripRows, [&](uint32_t y, uint32_t rows) {
      const unsigned long bytes =
          filter.Apply(page.width, rows, Bpp, source.data() + static_cast<size_t>(y) * page.rowBytes,
                       y == 0 ? fsFirst : fsMiddle, destination.data() + written);
      written += bytes == c_ulApplyFailed ? 0 : bytes;
    });
    const unsigned long bytes =
        filter.Apply(page.width, 0, Bpp, nullptr, fsLast, destination.data() + written);
    written += bytes == c_ulApplyFailed ? 0 : bytes;
    if (written != page.Bytes()) state.SkipWithError("the filter did not write the page");
    benchmark::DoNotOptimize(destination.data());
  }
  CountPageBytes(state, page);
}

#if IMAGEPROCESSING_BENCH_OPENCV
template <int Kernel, uint32_t Bpp>
void Peer(benchmark::State& state) {
  const Page& page = TestPage(Bpp);
  CImageFilter filter;
  filter.Create(static_cast<SystemFilter>(Kernel), 1);
  const tagFILTERINFO* info = filter.GetFilterInfo();
  const int size = static_cast<int>(info->size);
  cv::Mat kernel(size, size, CV_32F);
  for (int i = 0; i < size * size; ++i)
    kernel.at<float>(i / size, i % size) = static_cast<float>(info->data[i]) / info->weight;
  const int type = Bpp == 8 ? CV_8UC1 : CV_8UC3;
  const cv::Mat source(static_cast<int>(page.height), static_cast<int>(page.width), type,
                       const_cast<uint8_t*>(page.pixels.data()), page.rowBytes);
  cv::Mat destination(static_cast<int>(page.height), static_cast<int>(page.width), type);
  for (auto _ : state) {
    // A strip of the page as a region of it: the rows round the strip are
    // its neighbours, the page's edges are replicated.
    ForEachStrip(page.height, kStripRows, [&](uint32_t y, uint32_t rows) {
      const cv::Rect strip(0, static_cast<int>(y), static_cast<int>(page.width), static_cast<int>(rows));
      cv::Mat out = destination(strip);
      cv::filter2D(source(strip), out, -1, kernel, cv::Point(-1, -1), info->add, cv::BORDER_REPLICATE);
    });
    benchmark::DoNotOptimize(destination.data);
  }
  CountPageBytes(state, page);
}
#endif

template <int Kernel, uint32_t Bpp>
void Register(const char* name) {
  const std::string operation = std::string("filter ") + name + (Bpp == 8 ? ", gray" : ", colour");
  RegisterComparison(operation, Ours<Kernel, Bpp>, "cv::filter2D", BENCH_PEER(Peer<Kernel, Bpp>));
}

const bool registered = [] {
  Register<4, 8>("3x3 sharpen (4)");
  Register<4, 24>("3x3 sharpen (4)");
  Register<2, 8>("5x5 smooth (2)");
  Register<2, 24>("5x5 smooth (2)");
  Register<36, 8>("5x5 bell (36)");
  Register<36, 24>("5x5 bell (36)");
  Register<45, 8>("9x9 bell (45)");
  Register<45, 24>("9x9 bell (45)");
  Register<32, 8>("11x11 bell (32)");
  Register<32, 24>("11x11 bell (32)");
  return true;
}();

}  // namespace
