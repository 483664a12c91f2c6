// SPDX-License-Identifier: MIT
// Quarter and half turns and mirroring of the whole A4 page, against the
// peer's rotate and flip of the same page.
#include <vector>

#include "bench/BenchSupport.h"
#include "geometry/ImageTransform.h"

#if IMAGEPROCESSING_BENCH_OPENCV
#  include <opencv2/core.hpp>
#endif

namespace {

using namespace bench;

// The shape the CImageTransform functions share, so that each can be a template argument of Ours:
// width, height, bits per pixel, source, destination. The answer is used as a byte count.
typedef unsigned long (*TransformFunction)(unsigned long, unsigned long, unsigned int, unsigned char*,
                                           unsigned char*);

template <uint32_t Bpp, TransformFunction Function>
void Ours(benchmark::State& state) {
  const Page& page = TestPage(Bpp);
  // A copy, because the functions take a non-const source pointer while the page is const.
  std::vector<uint8_t> source(page.pixels);
  // Called with a null destination, the function answers the size of its result, so the buffer
  // follows the turned layout and not the page's own. It is allocated here to stay out of the
  // timed loop.
  std::vector<uint8_t> destination(Function(page.width, page.height, Bpp, source.data(), nullptr));
  for (auto _ : state) {
    Function(page.width, page.height, Bpp, source.data(), destination.data());
    benchmark::DoNotOptimize(destination.data());
  }
  CountPageBytes(state, page);
}

#if IMAGEPROCESSING_BENCH_OPENCV
enum class PeerOperation { Rotate90, Rotate180, Mirror };

template <uint32_t Bpp, PeerOperation Operation>
void Peer(benchmark::State& state) {
  const Page& page = TestPage(Bpp);
  const cv::Mat source(static_cast<int>(page.height), static_cast<int>(page.width),
                       Bpp == 24 ? CV_8UC3 : CV_8UC1, const_cast<uint8_t*>(page.pixels.data()));
  cv::Mat destination;
  for (auto _ : state) {
    switch (Operation) {
      case PeerOperation::Rotate90: cv::rotate(source, destination, cv::ROTATE_90_COUNTERCLOCKWISE); break;
      case PeerOperation::Rotate180: cv::rotate(source, destination, cv::ROTATE_180); break;
      case PeerOperation::Mirror: cv::flip(source, destination, 1); break;
    }
    benchmark::DoNotOptimize(destination.data);
  }
  CountPageBytes(state, page);
}
#endif

const bool registered = [] {
  RegisterComparison("Rotate90, gray", Ours<8, CImageTransform::Rotate90>, "cv::rotate 90",
                     BENCH_PEER(Peer<8, PeerOperation::Rotate90>));
  RegisterComparison("Rotate90, colour", Ours<24, CImageTransform::Rotate90>, "cv::rotate 90",
                     BENCH_PEER(Peer<24, PeerOperation::Rotate90>));
  // No peer here: Peer describes every depth other than 24 as one byte per pixel, which does not
  // fit packed bits.
  RegisterOperation("Rotate90, 1-bit", Ours<1, CImageTransform::Rotate90>);
  RegisterComparison("Rotate180, gray", Ours<8, CImageTransform::Rotate180>, "cv::rotate 180",
                     BENCH_PEER(Peer<8, PeerOperation::Rotate180>));
  RegisterComparison("Rotate180, colour", Ours<24, CImageTransform::Rotate180>, "cv::rotate 180",
                     BENCH_PEER(Peer<24, PeerOperation::Rotate180>));
  RegisterOperation("Rotate180, 1-bit", Ours<1, CImageTransform::Rotate180>);
  RegisterComparison("VerticalFlip, gray", Ours<8, CImageTransform::VerticalFlip>, "cv::flip 1",
                     BENCH_PEER(Peer<8, PeerOperation::Mirror>));
  RegisterComparison("VerticalFlip, colour", Ours<24, CImageTransform::VerticalFlip>, "cv::flip 1",
                     BENCH_PEER(Peer<24, PeerOperation::Mirror>));
  RegisterOperation("VerticalFlip, 1-bit", Ours<1, CImageTransform::VerticalFlip>);
  return true;
}();

}  // namespace
