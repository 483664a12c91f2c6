// SPDX-License-Identifier: MIT
// What every benchmark shares: the 300-dpi A4 test pages, the strip feeder,
// and the registration of an operation measured for us and for its peer, so
// that the program can print one table of both with their ratio.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace bench {

constexpr uint32_t kPageWidth = 2480;  // A4 at 300 dpi
constexpr uint32_t kPageHeight = 3508;
constexpr uint32_t kStripRows = 64;

struct Page {
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t bpp = 0;
  uint32_t rowBytes = 0;  // packed rows (alignment 1)
  std::vector<uint8_t> pixels;

  size_t Bytes() const { return pixels.size(); }
  uint8_t* Row(uint32_t y) { return pixels.data() + static_cast<size_t>(y) * rowBytes; }
  const uint8_t* Row(uint32_t y) const { return pixels.data() + static_cast<size_t>(y) * rowBytes; }
};

// A scan-like page: paper with noise, text-like strokes, ramps and a
// halftone-like pattern; made once per size and depth, then shared.
const Page& TestPage(uint32_t bpp, uint32_t width = kPageWidth, uint32_t height = kPageHeight);

// Calls fn(firstRow, rows) for consecutive strips of `stripRows` rows.
void ForEachStrip(uint32_t height, uint32_t stripRows, const std::function<void(uint32_t, uint32_t)>& fn);

// Registers "<operation>" measured for the library and, where the peer is
// built in, for the peer named `peerName`. Both must call
// state.SetBytesProcessed with the source bytes they consumed.
void RegisterComparison(const std::string& operation, void (*ours)(benchmark::State&),
                        const std::string& peerName, void (*peer)(benchmark::State&));
// An operation with no peer (its throughput alone is reported).
void RegisterOperation(const std::string& operation, void (*ours)(benchmark::State&));

// The peer's benchmark where the peer is built in, otherwise none, so that
// RegisterComparison reports the library alone: BENCH_PEER(Bilateral<8>).
#if IMAGEPROCESSING_BENCH_OPENCV
#  define BENCH_PEER(...) (__VA_ARGS__)
#else
#  define BENCH_PEER(...) nullptr
#endif

// Sets the processed bytes of a run over `page` done state.iterations() times.
void CountPageBytes(benchmark::State& state, const Page& page);

}  // namespace bench
