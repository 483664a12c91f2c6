// SPDX-License-Identifier: MIT
// Resampling of the A4 page in strips of 64 lines: two thirds against the
// peer's area resize to the same size, the arbitrary factor (0.5 across, 1.5
// down) and the enlargements by 2 and 4 against its bilinear resize. Both
// write the whole output page.
#include <vector>

#include "Resample/ImageResample.h"
#include "bench/BenchSupport.h"

#if IMAGEPROCESSING_BENCH_OPENCV
#  include <opencv2/imgproc.hpp>
#endif

namespace {

using namespace bench;

// One resampling case. The method decides which fields count: k is the exponent of a power-of-two
// enlargement, width and height are the exact output size, and method 0 needs none of them.
struct Shape {
  int32_t method;
  uint32_t k;       // methods 1, 3, 4
  uint32_t width;   // method 2
  uint32_t height;  // method 2
};

tagRESAMPLEINFO RequestFor(const Shape& shape, const Page& page) {
  tagRESAMPLEINFO info = {shape.method, page.width, page.height, shape.k, 0};
  // Only method 2 is given an explicit output size; the other methods keep k and 0 from the
  // initialiser.
  if (shape.method == 2) {
    info.dwDstWidth = shape.width;
    info.dwDstHeight = shape.height;
  }
  return info;
}

// The output size of the whole page, as the peer is asked for it.
void OutputSize(const Shape& shape, const Page& page, uint32_t* width, uint32_t* height) {
  // k = 1 doubles and k = 2 quadruples; the shift requires k below 32.
  const uint32_t f = 1u << shape.k;
  switch (shape.method) {
    // Dividing before multiplying counts whole groups of three and drops the remainder: 100 pixels
    // give 2 * 33 = 66, not 67.
    case 0:
      *width = 2 * (page.width / 3);
      *height = 2 * (page.height / 3);
      break;
    case 2:
      *width = shape.width;
      *height = shape.height;
      break;
    // Method 1 enlarges both ways, 3 only across and 4 only down. With k = 1 a page of 100 x 200
    // becomes 200 x 400, 200 x 200 or 100 x 400.
    default:
      *width = shape.method == 4 ? page.width : f * page.width;
      *height = shape.method == 3 ? page.height : f * page.height;
      break;
  }
}

template <uint32_t Bpp>
void Ours(benchmark::State& state, const Shape& shape) {
  const Page& page = TestPage(Bpp);
  std::vector<uint8_t> source(page.pixels);
  uint32_t width = 0, height = 0;
  OutputSize(shape, page, &width, &height);
  // Rows are rounded up to whole bytes without further padding, which matters at 1 bit: 1001
  // pixels take 126 bytes. The 64-bit product keeps width * Bpp from overflowing.
  std::vector<uint8_t> destination(static_cast<size_t>((static_cast<uint64_t>(width) * Bpp + 7) / 8) *
                                   height);
  CImageResample resampler;
  tagRESAMPLEINFO info = RequestFor(shape, page);
  resampler.Create(&info);
  // Methods 1 and 4, the power-of-two enlargements that add rows, get a closing call with no input
  // rows after the last strip.
  const bool flush = shape.method == 1 || shape.method == 4;
  for (auto _ : state) {
    uint8_t* out = destination.data();
    ForEachStrip(page.height, kStripRows, [&](uint32_t y, uint32_t rows) {
      const unsigned long bytes =
          resampler.Apply(page.width, rows, Bpp, source.data() + static_cast<size_t>(y) * page.rowBytes,
                          y == 0 ? fsFirst : fsMiddle, out, nullptr);
      // Output is packed by the byte count each call returns, not by the strip's position. The
      // failure code is no count and must not move the pointer.
      if (bytes != c_ulApplyFailed) out += bytes;
    });
    if (flush) resampler.Apply(page.width, 0, Bpp, nullptr, fsLast, out, nullptr);
    benchmark::DoNotOptimize(destination.data());
  }
  CountPageBytes(state, page);
}

#if IMAGEPROCESSING_BENCH_OPENCV
template <uint32_t Bpp>
void Peer(benchmark::State& state, const Shape& shape) {
  const Page& page = TestPage(Bpp);
  // No step is passed, so OpenCV takes the rows as contiguous; this holds only while rowBytes
  // equals the pixel bytes of a row.
  const cv::Mat source(static_cast<int>(page.height), static_cast<int>(page.width),
                       Bpp == 24 ? CV_8UC3 : CV_8UC1, const_cast<uint8_t*>(page.pixels.data()));
  uint32_t width = 0, height = 0;
  OutputSize(shape, page, &width, &height);
  // Allocated by the first resize and reused afterwards, since size and type stay the same.
  cv::Mat destination;
  const int interpolation = shape.method == 0 ? cv::INTER_AREA : cv::INTER_LINEAR;
  for (auto _ : state) {
    // The page is resized in one call, not in strips. The zero factors make OpenCV derive the
    // scale from the two sizes.
    cv::resize(source, destination, cv::Size(static_cast<int>(width), static_cast<int>(height)), 0, 0,
               interpolation);
    benchmark::DoNotOptimize(destination.data);
  }
  CountPageBytes(state, page);
}
#endif

// The arbitrary factor is measured at 0.5 across and 1.5 down.
template <int32_t Method, uint32_t K>
Shape ShapeOf() {
  // The size is filled in for every method, but only method 2 reads it.
  return Shape{Method, K, kPageWidth / 2, kPageHeight * 3 / 2};
}

// Binds the shape at compile time, leaving a function that takes only the state, the form in which
// the benchmarks are registered.
template <uint32_t Bpp, int32_t Method, uint32_t K>
void OursFor(benchmark::State& state) {
  Ours<Bpp>(state, ShapeOf<Method, K>());
}

#if IMAGEPROCESSING_BENCH_OPENCV
template <uint32_t Bpp, int32_t Method, uint32_t K>
void PeerFor(benchmark::State& state) {
  Peer<Bpp>(state, ShapeOf<Method, K>());
}
#endif

template <int32_t Method, uint32_t K>
void Register(const std::string& operation) {
  const char* peer = Method == 0 ? "cv::resize INTER_AREA" : "cv::resize INTER_LINEAR";
  RegisterComparison(operation + ", gray", OursFor<8, Method, K>, peer, BENCH_PEER(PeerFor<8, Method, K>));
  RegisterComparison(operation + ", colour", OursFor<24, Method, K>, peer,
                     BENCH_PEER(PeerFor<24, Method, K>));
  RegisterOperation(operation + ", 1-bit", OursFor<1, Method, K>);
}

// The second argument is the exponent, not the factor, so x4 is registered with 2.
const bool registered = [] {
  Register<0, 0>("Resample two thirds");
  Register<2, 0>("Resample 0.5 across, 1.5 down");
  Register<1, 1>("Enlarge x2 both ways");
  Register<3, 1>("Enlarge x2 across");
  Register<4, 1>("Enlarge x2 down");
  Register<1, 2>("Enlarge x4 both ways");
  Register<3, 2>("Enlarge x4 across");
  Register<4, 2>("Enlarge x4 down");
  return true;
}();

}  // namespace
