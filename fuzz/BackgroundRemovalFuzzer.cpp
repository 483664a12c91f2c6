// SPDX-License-Identifier: MIT
// CImageBkgRemoval over strips: any strength (also outside -100..100), any
// mid-tone and alignment, settings changed between strips.
#include <cstdint>
#include <memory>

#include "fuzz/FuzzEnvironment.h"
#include "fuzz/StripDriver.h"
#include "tone/ImageBkgRemoval.h"

namespace {

using fuzz::FuzzInput;
using fuzz::StripCall;
using fuzz::StripGeometry;

int Strength(FuzzInput& in) { return in.Bit() ? static_cast<int8_t>(in.U8()) : in.I32(); }

class BackgroundUnderTest : public fuzz::StripClass {
 public:
  CImageBkgRemoval removal;

  unsigned long Apply(const StripGeometry& g, const StripCall& call, const uint8_t* source,
                      uint8_t* destination) override {
    return removal.Apply(g.width, call.rows, g.bpp, const_cast<uint8_t*>(source), destination);
  }
  // With strength 0 the query answers the strip's bytes, the call 0.
  bool QueryIsExact(const StripGeometry&, const StripCall&) const override {
    return removal.getBackgroundStrength() != 0;
  }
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
  FuzzInput in(data, size);
  const int strength = Strength(in);
  const uint8_t midTone = in.U8();
  const bool retune = in.Bit();
  const int later = Strength(in);
  fuzz::RunStrips(in, [=](FuzzInput&, const StripGeometry& g) {
    std::unique_ptr<BackgroundUnderTest> object(new BackgroundUnderTest);
    object->removal.Create(strength, midTone, g.alignment);
    if (retune) {
      object->removal.setBackgroundStrength(later);
      object->removal.setMidToneValue(static_cast<uint8_t>(midTone * 7));
    }
    return object;
  });
  return 0;
}
