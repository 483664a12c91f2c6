// SPDX-License-Identifier: MIT
// The preview of a colour A4 page: strips of 64 bitmap rows (bottom-up, blue,
// green, red; made before the timing) appended as they come into an
// 850 x 1200 display, with halftone stretching against
// the peer's area resize of the whole page to the same size, and with
// colour-on-colour stretching (the mode of the old system family, selected
// through the layer's version setting) against its nearest-neighbour resize.
// Ours includes making the white display bitmap for each page.
#include <cstdlib>
#include <utility>
#include <vector>

#include "bench/BenchSupport.h"
#include "preview/Image.h"

#if IMAGEPROCESSING_BENCH_OPENCV
#  include <opencv2/imgproc.hpp>
#endif

namespace {

using namespace bench;

constexpr int32_t kDisplayWidth = 850;
constexpr int32_t kDisplayHeight = 1200;

// Stands in for a system of the old family, whose previews stretch colour on
// colour, while it lives.
class OldSystem {
 public:
  OldSystem() { setenv("IMAGEPROCESSING_SYSTEM_VERSION", "0xC0000A04", 1); }
  ~OldSystem() { unsetenv("IMAGEPROCESSING_SYSTEM_VERSION"); }
};

void Ours(benchmark::State& state) {
  const Page& page = TestPage(24);
  BITMAPINFO info = {};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = static_cast<int32_t>(page.width);
  info.bmiHeader.biHeight = static_cast<int32_t>(page.height);
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 24;
  info.bmiHeader.biCompression = 0;  // uncompressed (BI_RGB)
  // The page's rows are 7,440 bytes, a multiple of 4: no padding.
  std::vector<std::vector<uint8_t>> strips;
  ForEachStrip(page.height, kStripRows, [&](uint32_t y, uint32_t rows) {
    std::vector<uint8_t> strip(static_cast<size_t>(rows) * page.rowBytes);
    for (uint32_t k = 0; k < rows; ++k) {
      const uint8_t* in = page.Row(y + k);
      uint8_t* out = strip.data() + static_cast<size_t>(rows - 1 - k) * page.rowBytes;
      for (uint32_t x = 0; x < page.width; ++x) {
        out[3 * x] = in[3 * x + 2];
        out[3 * x + 1] = in[3 * x + 1];
        out[3 * x + 2] = in[3 * x];
      }
    }
    strips.push_back(std::move(strip));
  });
  for (auto _ : state) {
    CImage preview;
    SIZE size = {kDisplayWidth, kDisplayHeight};
    preview.Create(&info, cmTrueColor, &size, nullptr, udDown);
    for (std::vector<uint8_t>& strip : strips) {
      preview.AppendData(strip.data(), static_cast<unsigned long>(strip.size()));
    }
    benchmark::DoNotOptimize(static_cast<HBITMAP>(preview));
  }
  CountPageBytes(state, page);
}

void OursHalftone(benchmark::State& state) { Ours(state); }

void OursColourOnColour(benchmark::State& state) {
  OldSystem old;
  Ours(state);
}

#if IMAGEPROCESSING_BENCH_OPENCV
template <int Interpolation>
void Peer(benchmark::State& state) {
  const Page& page = TestPage(24);
  const cv::Mat source(static_cast<int>(page.height), static_cast<int>(page.width), CV_8UC3,
                       const_cast<uint8_t*>(page.pixels.data()));
  cv::Mat destination;
  for (auto _ : state) {
    cv::resize(source, destination, cv::Size(kDisplayWidth, kDisplayHeight), 0, 0, Interpolation);
    benchmark::DoNotOptimize(destination.data);
  }
  CountPageBytes(state, page);
}
#endif

const bool registered = [] {
  RegisterComparison("Preview 850 x 1200, halftone, colour", OursHalftone, "cv::resize INTER_AREA",
                     BENCH_PEER(Peer<cv::INTER_AREA>));
  RegisterComparison("Preview 850 x 1200, colour on colour, colour", OursColourOnColour,
                     "cv::resize INTER_NEAREST", BENCH_PEER(Peer<cv::INTER_NEAREST>));
  return true;
}();

}  // namespace
