// SPDX-License-Identifier: MIT
// The exposure correction on the A4 page in strips of 64 rows: tone curves
// alone against a table lookup, tone curves with the local shadow and
// highlight correction against an edge-preserving smoothing of the same
// 9-pixel window, and the image adjustment as a driver calls it.
#include <vector>

#include "Include/ImageProcessing.h"
#include "bench/BenchSupport.h"
#include "frame/PixelHelpers.h"

#if IMAGEPROCESSING_BENCH_OPENCV
#  include <opencv2/core.hpp>
#  include <opencv2/imgproc.hpp>
#endif

namespace {

using namespace bench;

// Both the filter's run and PeerTable take their settings from here, so the filter and cv::LUT are
// compared on the same curves. Whatever is not set stays zero, so without `local` the shadow and
// highlight values are all 0.
tagECFILTERINFO ToneSettings(bool local) {
  tagECFILTERINFO info = {};
  const int brightness[4] = {6, 0, -4, 3}, contrast[4] = {15, 5, 0, -8};
  const double gamma[4] = {1.2, 1.0, 0.9, 1.1};
  for (int k = 0; k < 4; ++k) {
    info.nBrightness[k] = brightness[k];
    info.nContrast[k] = contrast[k];
    info.dGamma[k] = gamma[k];
  }
  if (local) {
    info.nShadow[0] = 40;
    info.nHighlight[0] = 20;
  }
  return info;
}

template <uint32_t Bpp, bool Local>
void ExpcorrPage(benchmark::State& state) {
  const Page& page = TestPage(Bpp);
  std::vector<uint8_t> source(page.pixels), destination(page.Bytes());
  tagECFILTERINFO info = ToneSettings(Local);
  tagECIMAGEINFO layout = {};
  // The format code must agree with Bpp; PeerTable makes the same choice for its own layout.
  layout.nFormat = Bpp == 8 ? 5 : 3;
  layout.dwWidth = page.width;
  layout.dwHeight = page.height;
  layout.dwBytesPerLine = page.rowBytes;
  CExpcorrFilter filter;
  // Create answers 1 on success. SkipWithError does not leave the function, but once it has been
  // called the loop below runs no pass.
  if (filter.Create(&info, &layout, 0, 0) != 1) state.SkipWithError("Create failed");
  for (auto _ : state) {
    ForEachStrip(page.height, kStripRows, [&](uint32_t y, uint32_t rows) {
      const size_t offset = static_cast<size_t>(y) * page.rowBytes;
      // The filter serves all passes, so the strip at row 0 is marked fsFirst each time to begin
      // the page anew. Success is an answer equal to the number of rows handed in, which also
      // holds for a shorter last strip.
      if (filter.Apply(rows, source.data() + offset, y == 0 ? fsFirst : fsMiddle,
                       destination.data() + offset) != rows) {
        state.SkipWithError("Apply failed");
      }
    });
    benchmark::DoNotOptimize(destination.data());
  }
  CountPageBytes(state, page);
}

// Unlike the filter, the adjustment is told the width, row count and depth with each strip and
// gets no mark for the first one.
void AdjustColourPage(benchmark::State& state) {
  const Page& page = TestPage(24);
  std::vector<uint8_t> source(page.pixels), destination(page.Bytes());
  int brightness = 10, contrast = 20, gamma = 120, highlight = 255, shadow = 64;
  CImageAdjustment adjustment;
  // The count of 1 goes with the addresses of single ints: each setting is a list of one entry.
  adjustment.Create(1, &brightness, &contrast, &gamma, 0, &highlight, &shadow, 0, 0);
  for (auto _ : state) {
    ForEachStrip(page.height, kStripRows, [&](uint32_t y, uint32_t rows) {
      const size_t offset = static_cast<size_t>(y) * page.rowBytes;
      if (adjustment.Apply(page.width, rows, 24, source.data() + offset, destination.data() + offset) ==
          c_ulApplyFailed) {
        state.SkipWithError("Apply failed");
      }
    });
    benchmark::DoNotOptimize(destination.data());
  }
  CountPageBytes(state, page);
}

#if IMAGEPROCESSING_BENCH_OPENCV

// The same curves as the filter's, one table per channel.
cv::Mat PeerTable(uint32_t bpp) {
  tagECFILTERINFO info = ToneSettings(false);
  tagECIMAGEINFO layout = {};
  layout.nFormat = bpp == 8 ? 5 : 3;
  layout.dwWidth = 256;
  layout.dwBytesPerLine = 256 * (bpp / 8);
  std::vector<uint8_t> levels(layout.dwBytesPerLine), curves(layout.dwBytesPerLine);
  // A one-row image whose pixel n has the value n in each channel, so that the filter's output is
  // itself the table. In colour i / 3 turns bytes 0, 1, 2 into 0 and bytes 765 to 767 into 255; in
  // gray each byte is its own index.
  for (size_t i = 0; i < levels.size(); ++i) levels[i] = static_cast<uint8_t>(i / (bpp / 8));
  CExpcorrFilter filter;
  filter.Create(&info, &layout, 0, 0);
  filter.Apply(1, levels.data(), fsFirst, curves.data());
  // The matrix only points into `curves`, which is freed on return, so the clone is what gives the
  // caller its own memory.
  return cv::Mat(1, 256, bpp == 8 ? CV_8UC1 : CV_8UC3, curves.data()).clone();
}

template <uint32_t Bpp>
void LutPage(benchmark::State& state) {
  const Page& page = TestPage(Bpp);
  std::vector<uint8_t> source(page.pixels), destination(page.Bytes());
  const int type = Bpp == 8 ? CV_8UC1 : CV_8UC3;
  const cv::Mat table = PeerTable(Bpp);
  for (auto _ : state) {
    ForEachStrip(page.height, kStripRows, [&](uint32_t y, uint32_t rows) {
      const size_t offset = static_cast<size_t>(y) * page.rowBytes;
      const cv::Mat in(static_cast<int>(rows), static_cast<int>(page.width), type, source.data() + offset);
      // Already has the size and type of the result, so cv::LUT writes straight into the page
      // buffer; with a mismatch it would allocate a new matrix and leave the buffer untouched.
      cv::Mat out(static_cast<int>(rows), static_cast<int>(page.width), type, destination.data() + offset);
      cv::LUT(in, table, out);
    });
    benchmark::DoNotOptimize(destination.data());
  }
  CountPageBytes(state, page);
}

// cv::bilateralFilter with a 9-pixel window on the page's gray plane (for the
// colour page, its brightness plane, made beforehand); counted in the page's
// own bytes, so that the ratio compares the time per page.
template <uint32_t Bpp>
void BilateralPage(benchmark::State& state) {
  const Page& page = TestPage(Bpp);
  std::vector<uint8_t> plane(static_cast<size_t>(page.width) * page.height), destination(plane.size());
  for (size_t i = 0; i < plane.size(); ++i) {
    const uint8_t* p = page.pixels.data() + i * (Bpp / 8);
    plane[i] = static_cast<uint8_t>(Bpp == 8 ? p[0] : PixelBrightness(p[0], p[1], p[2]));
  }
  for (auto _ : state) {
    ForEachStrip(page.height, kStripRows, [&](uint32_t y, uint32_t rows) {
      // The plane has one byte per pixel, so its rows lie page.width apart, not page.rowBytes.
      const size_t offset = static_cast<size_t>(y) * page.width;
      const cv::Mat in(static_cast<int>(rows), static_cast<int>(page.width), CV_8UC1, plane.data() + offset);
      cv::Mat out(static_cast<int>(rows), static_cast<int>(page.width), CV_8UC1, destination.data() + offset);
      // Each strip is a matrix of its own, so at its upper and lower edges the window sees
      // extrapolated rows, not those of the neighbouring strips. Input and output must be separate
      // buffers, as the filter cannot work in place.
      cv::bilateralFilter(in, out, 9, 25.0, 4.0);
    });
    benchmark::DoNotOptimize(destination.data());
  }
  CountPageBytes(state, page);
}

#endif

const bool registered = [] {
  RegisterComparison("expcorr tone curves, gray", ExpcorrPage<8, false>, "cv::LUT", BENCH_PEER(LutPage<8>));
  RegisterComparison("expcorr tone curves, colour", ExpcorrPage<24, false>, "cv::LUT",
                     BENCH_PEER(LutPage<24>));
  RegisterComparison("expcorr curves + shadow/highlight, gray", ExpcorrPage<8, true>,
                     "cv::bilateralFilter d=9", BENCH_PEER(BilateralPage<8>));
  RegisterComparison("expcorr curves + shadow/highlight, colour", ExpcorrPage<24, true>,
                     "cv::bilateralFilter d=9 gray", BENCH_PEER(BilateralPage<24>));
  RegisterOperation("CImageAdjustment::Apply one entry, colour", AdjustColourPage);
  return true;
}();

}  // namespace
