// SPDX-License-Identifier: MIT
// The physical limit every other row of the table is read against: copying
// the page strip by strip.
#include <cstring>

#include "bench/BenchSupport.h"

namespace {

using namespace bench;

template <uint32_t Bpp>
void CopyPage(benchmark::State& state) {
  const Page& page = TestPage(Bpp);
  std::vector<uint8_t> destination(page.Bytes());
  for (auto _ : state) {
    ForEachStrip(page.height, kStripRows, [&](uint32_t y, uint32_t rows) {
      memcpy(destination.data() + static_cast<size_t>(y) * page.rowBytes, page.Row(y),
             static_cast<size_t>(rows) * page.rowBytes);
    });
    benchmark::DoNotOptimize(destination.data());
  }
  CountPageBytes(state, page);
}

const bool registered = [] {
  RegisterOperation("memcpy, gray", CopyPage<8>);
  RegisterOperation("memcpy, colour", CopyPage<24>);
  return true;
}();

}  // namespace
