// SPDX-License-Identifier: MIT
// The statistics collectors of the tone subsystem on the A4 page in strips:
// the exposure estimate's histograms against OpenCV's calcHist over the same
// channels, and the colour-cast analysis and correction.
#include <vector>

#include "Include/ImageProcessing.h"
#include "bench/BenchSupport.h"

#if IMAGEPROCESSING_BENCH_OPENCV
#  include <opencv2/core.hpp>
#  include <opencv2/imgproc.hpp>
#endif

namespace {

using namespace bench;

// Gray pages are read as code 5, colour pages as code 3 (bytes 0, 1, 2).
template <uint32_t Bpp>
void EstimateHistograms(benchmark::State& state) {
  const Page& page = TestPage(Bpp);
  // The layout code decides how AddData reads a row: code 5 for the 8-bit page, code 3 for the
  // 24-bit one. It has to agree with Bpp, because rowBytes comes from the same page.
  tagECIMAGEINFO layout = {Bpp == 8 ? 5 : 3, page.width, page.height, page.rowBytes};
  CDefineExpcorrParams estimator;
  estimator.Create(&layout, 0, 0);
  for (auto _ : state) {
    ForEachStrip(page.height, kStripRows, [&](uint32_t y, uint32_t rows) {
      // The first strip carries fsFirst and the rest fsMiddle, so each iteration presents the page
      // as a new one. The cast only satisfies the parameter type, as the page is held by const
      // reference.
      estimator.AddData(rows, const_cast<uint8_t*>(page.Row(y)), y == 0 ? fsFirst : fsMiddle);
    });
  }
  // The proposal is fetched once, after the loop, so the measured time is that of collecting the
  // statistics alone.
  tagECFILTERINFO proposal;
  estimator.GetFilterInfo(&proposal);
  benchmark::DoNotOptimize(proposal);
  CountPageBytes(state, page);
}

void ProposeColorCast(benchmark::State& state) {
  const Page& page = TestPage(24);
  CImageColor color;
  color.Create(static_cast<ImageFormat>(3), page.width, page.height, 1);
  tagColorInfo proposal = {0, 0, 0};
  for (auto _ : state) {
    ForEachStrip(page.height, kStripRows, [&](uint32_t y, uint32_t rows) {
      color.AddData(rows, const_cast<uint8_t*>(page.Row(y)), y == 0 ? fsFirst : fsMiddle);
    });
    // Inside the timed loop, unlike the exposure estimate above: deriving the proposal from the
    // statistics counts towards the time of each page.
    color.GetBestColor(&proposal, nullptr);
  }
  benchmark::DoNotOptimize(proposal);
  CountPageBytes(state, page);
}

// Offsets of both signs: +6 on byte 0, +2 on byte 1, -8 on byte 2.
void ApplyColorCast(benchmark::State& state) {
  const Page& page = TestPage(24);
  CImageColor color;
  color.Create(static_cast<ImageFormat>(3), page.width, 1, 1);
  // The fields run opposite to the bytes of a pixel: the first value, -8, goes to byte 2 and the
  // last, 6, to byte 0. AddScalar lists the same offsets in byte order, so the two must be changed
  // together.
  color.SetColorValue(tagColorInfo{-8, 2, 6});
  std::vector<uint8_t> destination(page.Bytes());
  for (auto _ : state) {
    ForEachStrip(page.height, kStripRows, [&](uint32_t y, uint32_t rows) {
      // Input and output rows have the same length, so a strip starting at row 64 is written at 64
      // * rowBytes.
      color.Apply(rows, const_cast<uint8_t*>(page.Row(y)), destination.data() + size_t(y) * page.rowBytes);
    });
    benchmark::DoNotOptimize(destination.data());
  }
  CountPageBytes(state, page);
}

#if IMAGEPROCESSING_BENCH_OPENCV
template <uint32_t Bpp>
void CalcHist(benchmark::State& state) {
  const Page& page = TestPage(Bpp);
  constexpr int kChannels = Bpp == 8 ? 1 : 3;
  const int size = 256;
  // The upper bound is exclusive, so 256 bins over 0 to 256 give one bin to each byte value.
  const float range[] = {0, 256};
  const float* ranges[] = {range};
  cv::Mat histograms[kChannels];
  for (auto _ : state) {
    ForEachStrip(page.height, kStripRows, [&](uint32_t y, uint32_t rows) {
      // The matrix is a header over the page's own memory; passing rowBytes as the step keeps the
      // rows right even if they are padded.
      const cv::Mat strip(int(rows), int(page.width), Bpp == 8 ? CV_8UC1 : CV_8UC3,
                          const_cast<uint8_t*>(page.Row(y)), page.rowBytes);
      for (int c = 0; c < kChannels; ++c) {
        // One call per channel yields separate histograms instead of one joint histogram. The last
        // argument is the accumulate flag: false at y = 0 clears the counts of the previous
        // iteration, true afterwards adds the strip to them.
        cv::calcHist(&strip, 1, &c, cv::Mat(), histograms[c], 1, &size, ranges, true, y != 0);
      }
    });
    benchmark::DoNotOptimize(histograms[0].data);
  }
  CountPageBytes(state, page);
}

void AddScalar(benchmark::State& state) {
  const Page& page = TestPage(24);
  std::vector<uint8_t> destination(page.Bytes());
  for (auto _ : state) {
    ForEachStrip(page.height, kStripRows, [&](uint32_t y, uint32_t rows) {
      const cv::Mat strip(int(rows), int(page.width), CV_8UC3, const_cast<uint8_t*>(page.Row(y)),
                          page.rowBytes);
      // The header already has the size and type of the result, so cv::add writes straight into
      // destination and allocates nothing.
      cv::Mat out(int(rows), int(page.width), CV_8UC3, destination.data() + size_t(y) * page.rowBytes,
                  page.rowBytes);
      // The sum saturates at the byte range: 252 + 6 gives 255 on byte 0, and 5 - 8 gives 0 on
      // byte 2.
      cv::add(strip, cv::Scalar(6, 2, -8), out);
    });
    benchmark::DoNotOptimize(destination.data());
  }
  CountPageBytes(state, page);
}
#endif

const bool registered = [] {
  RegisterComparison("expcorr estimate AddData, gray", EstimateHistograms<8>, "cv::calcHist",
                     BENCH_PEER(CalcHist<8>));
  RegisterComparison("expcorr estimate AddData, colour", EstimateHistograms<24>, "cv::calcHist x3",
                     BENCH_PEER(CalcHist<24>));
  RegisterOperation("colour cast AddData + GetBestColor, colour", ProposeColorCast);
  RegisterComparison("colour cast Apply, colour", ApplyColorCast, "cv::add scalar", BENCH_PEER(AddScalar));
  return true;
}();

}  // namespace
