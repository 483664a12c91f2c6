// SPDX-License-Identifier: MIT
// The exposure family: CExpcorrFilter with any correction record and pixel
// layout (unknown codes, strides shorter or longer than the pixels, gammas of
// 0, negative or not a number), and CImageAdjustment with any user settings;
// both over strips of any height.
#include <cmath>
#include <cstdint>
#include <memory>

#include "fuzz/FuzzEnvironment.h"
#include "fuzz/StripDriver.h"
#include "tone/ExpcorrFilter.h"
#include "tone/ImageAdjustment.h"

namespace {

using fuzz::FuzzInput;
using fuzz::StripCall;
using fuzz::StripGeometry;

double Gamma(FuzzInput& in) {
  static const double kSpecial[] = {1.0, 0.0, -1.0, 1e-300, 1e300, NAN, INFINITY, 2.2};
  return in.Bit() ? in.Pick(kSpecial) : in.Real(10.0);
}

int32_t Setting(FuzzInput& in) { return in.Bit() ? static_cast<int8_t>(in.U8()) : in.I32(); }

// Lines lie dwBytesPerLine apart; Apply answers lines, the driver bytes.
class ExpcorrUnderTest : public fuzz::StripClass {
 public:
  CExpcorrFilter filter;
  uint32_t stride = 0;

  unsigned long Apply(const StripGeometry&, const StripCall& call, const uint8_t* source,
                      uint8_t* destination) override {
    const unsigned long lines =
        filter.Apply(call.rows, const_cast<uint8_t*>(source), call.stage, destination);
    return lines == c_ulApplyFailed ? lines : lines * stride;
  }
  uint32_t SourceRowBytes(const StripGeometry&) const override { return stride; }
  bool HasSizeQuery() const override { return false; }
  int64_t StatedBytes(const StripGeometry&, const StripCall& call) override {
    return static_cast<int64_t>(call.rows) * stride;
  }
};

class AdjustmentUnderTest : public fuzz::StripClass {
 public:
  CImageAdjustment adjustment;

  unsigned long Apply(const StripGeometry& g, const StripCall& call, const uint8_t* source,
                      uint8_t* destination) override {
    return adjustment.Apply(g.width, call.rows, g.bpp, const_cast<uint8_t*>(source), destination);
  }
  uint32_t SourceRowBytes(const StripGeometry& g) const override {
    uint32_t bytes = 0;
    return CheckedRowBytes(g.width, g.bpp, 1, &bytes) ? bytes : 0;
  }
  bool HasSizeQuery() const override { return false; }
  int64_t StatedBytes(const StripGeometry& g, const StripCall& call) override {
    return static_cast<int64_t>(call.rows) * SourceRowBytes(g);
  }
};

void RunExpcorr(FuzzInput& in) {
  static const int32_t kFormats[] = {3, 5, 4, 0, 1, 2, 6, -1};
  static const uint32_t kBytesPerPixel[] = {3, 1, 3, 4, 4, 4, 1, 1};
  tagECFILTERINFO info{};
  for (int k = 0; k < 4; ++k) {
    info.nBrightness[k] = Setting(in);
    info.nContrast[k] = Setting(in);
    info.dGamma[k] = Gamma(in);
    info.nShadow[k] = Setting(in);
    info.nHighlight[k] = Setting(in);
  }
  info.bInvert = in.Bit();
  const int preBrightness = Setting(in);
  const int preContrast = Setting(in);
  fuzz::RunStrips(in, [&info, preBrightness, preContrast](FuzzInput& in, const StripGeometry& g) {
    std::unique_ptr<ExpcorrUnderTest> object(new ExpcorrUnderTest);
    const uint8_t code = in.U8() % 8;
    tagECIMAGEINFO image{};
    image.nFormat = in.Bit() ? in.I32() : kFormats[code];
    image.dwWidth = g.width;
    image.dwHeight = in.U16();
    // The pixels' bytes, a few more, or (out of contract) fewer.
    const int32_t slack = static_cast<int8_t>(in.U8());
    const int64_t stride = static_cast<int64_t>(g.width) * kBytesPerPixel[code] + slack;
    image.dwBytesPerLine = stride < 0 ? 0u : static_cast<uint32_t>(stride);
    object->stride = image.dwBytesPerLine;
    object->filter.Create(in.Bit() ? nullptr : &info, &image, preBrightness, preContrast);
    return object;
  });
}

void RunAdjustment(FuzzInput& in) {
  static const int kChannels[] = {1, 3, 4, 0, 5, -1};
  int settings[5][4];
  for (auto& setting : settings) {
    for (int& value : setting) value = Setting(in);
  }
  const int channels = in.Pick(kChannels);
  const int invert = in.Bit();
  const int preBrightness = Setting(in);
  const int preContrast = Setting(in);
  const bool create = in.Bit();
  fuzz::RunStrips(in, [&](FuzzInput&, const StripGeometry&) {
    std::unique_ptr<AdjustmentUnderTest> object(new AdjustmentUnderTest);
    if (create) {
      object->adjustment.Create(channels, settings[0], settings[1], settings[2], invert, settings[3],
                                settings[4], preBrightness, preContrast);
    }
    return object;
  });
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::SwitchLogOn();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzInput in(data, size);
  if (in.Bit()) {
    RunAdjustment(in);
  } else {
    RunExpcorr(in);
  }
  return 0;
}
