// SPDX-License-Identifier: MIT
// CImageDescreen: any resolution and row alignment, strips of any depth in
// any order of stages, each call sized by the class's own size query.
#include <cstdint>
#include <memory>

#include "filters/ImageDescreen.h"
#include "fuzz/FuzzEnvironment.h"
#include "fuzz/StripDriver.h"

namespace {

using fuzz::StripCall;
using fuzz::StripGeometry;

class DescreenUnderTest : public fuzz::StripClass {
 public:
  CImageDescreen descreen;

  unsigned long Apply(const StripGeometry& g, const StripCall& call, const uint8_t* source,
                      uint8_t* destination) override {
    return descreen.Apply(g.width, call.rows, g.bpp, source, call.stage, destination);
  }
  // The header's lag: a call writes at most its rows and the rows held.
  uint64_t UnaskedRoom(const StripGeometry& g, const StripCall& call) const override {
    uint32_t rowBytes = 0;
    if (!CheckedRowBytes(g.width, g.bpp, g.alignment, &rowBytes)) return 0;
    return static_cast<uint64_t>(rowBytes) * (call.rows + 3);
  }
  // fsLast without a source takes no rows, but its query counts the rows
  // given, so that a caller sizing for them has room.
  bool QueryIsExact(const StripGeometry&, const StripCall& call) const override {
    return !(call.stage == fsLast && call.nullSource);
  }
  // Padding bytes at the end of destination rows are never written.
  void DestinationRows(const StripGeometry& g, uint32_t* rowBytes, uint32_t* usedBytes) const override {
    if (!CheckedRowBytes(g.width, g.bpp, g.alignment, rowBytes)) *rowBytes = 0;
    *usedBytes = static_cast<uint32_t>((static_cast<uint64_t>(g.width) * g.bpp + 7) / 8);
  }
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::SwitchLogOn();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const uint32_t kDpis[] = {300, 600, 150, 0, 299, 599, 1200, 0xFFFFFFFFu};
  fuzz::FuzzInput in(data, size);
  const uint32_t dpi = in.Pick(kDpis);
  fuzz::RunStrips(in, [dpi](fuzz::FuzzInput& in, const StripGeometry& g) {
    std::unique_ptr<DescreenUnderTest> object(new DescreenUnderTest);
    object->descreen.Create(dpi, g.alignment);
    // Create again between images, as a caller may.
    if (in.Bit()) object->descreen.Create(in.Pick(kDpis), g.alignment);
    return object;
  });
  return 0;
}
