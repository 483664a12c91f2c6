// SPDX-License-Identifier: MIT
// CImageResample: every method code (also unknown ones), any source and
// destination sizes and exponents, strips of any depth in any order of
// stages, each call sized by the class's own size query.
#include <cstdint>
#include <memory>

#include "Resample/ImageResample.h"
#include "fuzz/FuzzEnvironment.h"
#include "fuzz/StripDriver.h"

namespace {

using fuzz::FuzzInput;
using fuzz::StripCall;
using fuzz::StripGeometry;

class ResampleUnderTest : public fuzz::StripClass {
 public:
  CImageResample resample;
  bool sizeRecord = true;

  unsigned long Apply(const StripGeometry& g, const StripCall& call, const uint8_t* source,
                      uint8_t* destination) override {
    IMAGEtagSIZE size{0xDEADBEEFu, 0xDEADBEEFu};
    const unsigned long bytes = resample.Apply(g.width, call.rows, g.bpp, const_cast<uint8_t*>(source),
                                               call.stage, destination, sizeRecord ? &size : nullptr);
    // The size record describes exactly the bytes answered.
    if (sizeRecord && bytes != c_ulApplyFailed && bytes != 0 && size.width != 0xDEADBEEFu) {
      uint32_t rowBytes = 0;
      FUZZ_EXPECT(CheckedRowBytes(size.width, g.bpp, 1, &rowBytes));
      FUZZ_EXPECT(static_cast<uint64_t>(rowBytes) * size.height == bytes);
    }
    return bytes;
  }
  uint32_t SourceRowBytes(const StripGeometry& g) const override {
    uint32_t bytes = 0;
    return CheckedRowBytes(g.width, g.bpp, 1, &bytes) ? bytes : 0;
  }
};

uint32_t Size(FuzzInput& in) {
  switch (in.U8() % 4) {
    case 0: return in.U8();
    case 1: return in.U16() % 6000u;
    case 2: return in.U32();
    default: return in.U8() % 40u;
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::SwitchLogOn();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const int32_t kMethods[] = {0, 1, 2, 3, 4, 2, 0, 5, -1, 0x7FFFFFFF};
  FuzzInput in(data, size);
  const bool sizeRecord = in.Bit();
  tagRESAMPLEINFO info{};
  info.nMethod = in.Pick(kMethods);
  const bool createFirst = (in.U8() & 7) != 0;
  const uint32_t srcHeight = Size(in);
  const uint32_t dstWidth = Size(in);
  const uint32_t dstHeight = Size(in);
  const bool wideExponent = (in.U8() & 15) == 0;
  fuzz::RunStrips(in, [=](FuzzInput&, const StripGeometry& g) {
    std::unique_ptr<ResampleUnderTest> object(new ResampleUnderTest);
    object->sizeRecord = sizeRecord;
    tagRESAMPLEINFO request = info;
    request.dwSrcWidth = g.width;
    request.dwSrcHeight = srcHeight;
    request.dwDstWidth = info.nMethod == 2 || wideExponent ? dstWidth : dstWidth % 6u;
    // Create builds a table of some 34 bytes per destination column and
    // refuses one beyond 4 GB; widths that pass that check but whose table
    // exceeds the fuzzer's memory are folded below a million columns.
    if (request.dwDstWidth >= (1u << 20) && request.dwDstWidth < (1u << 27)) request.dwDstWidth &= 0xFFFFFu;
    request.dwDstHeight = dstHeight;
    if (createFirst) object->resample.Create(&request);
    return object;
  });
  return 0;
}
