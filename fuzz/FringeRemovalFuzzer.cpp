// SPDX-License-Identifier: MIT
// CImageFringeRemoval: any resolution and row alignment, strips in any order
// of stages, each call sized by the class's own size query, which must
// answer exactly what the call writes.
#include <cstdint>
#include <memory>

#include "filters/ImageFringeRemoval.h"
#include "fuzz/FuzzEnvironment.h"
#include "fuzz/StripDriver.h"

namespace {

using fuzz::StripCall;
using fuzz::StripGeometry;

class FringeUnderTest : public fuzz::StripClass {
 public:
  CImageFringeRemoval filter;

  unsigned long Apply(const StripGeometry& g, const StripCall& call, const uint8_t* source,
                      uint8_t* destination) override {
    return filter.Apply(g.width, call.rows, g.bpp, source, call.stage, destination);
  }
  // fsLast without a source takes no rows, but its query counts the rows
  // given, so that a caller sizing for them has room.
  bool QueryIsExact(const StripGeometry&, const StripCall& call) const override {
    return !(call.stage == fsLast && call.nullSource);
  }
  // The header's lag: a call writes at most its rows and the rows held.
  uint64_t UnaskedRoom(const StripGeometry& g, const StripCall& call) const override {
    uint32_t rowBytes = 0;
    if (!CheckedRowBytes(g.width, 24, g.alignment, &rowBytes)) return 0;
    return static_cast<uint64_t>(rowBytes) * (call.rows + filter.GetBufferSize() / 2);
  }
  // Padding is neither read nor written.
  void DestinationRows(const StripGeometry& g, uint32_t* rowBytes, uint32_t* usedBytes) const override {
    if (!CheckedRowBytes(g.width, 24, g.alignment, rowBytes)) *rowBytes = 0;
    *usedBytes = 3 * g.width;
  }
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::SwitchLogOn();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const uint32_t kDpis[] = {150, 300, 600, 0, 299, 599, 2400, 0xFFFFFFFFu};
  fuzz::FuzzInput in(data, size);
  const uint32_t dpi = in.Pick(kDpis);
  fuzz::RunStrips(in, [dpi](fuzz::FuzzInput&, const StripGeometry& g) {
    std::unique_ptr<FringeUnderTest> object(new FringeUnderTest);
    object->filter.Create(dpi, g.alignment);
    return object;
  });
  return 0;
}
