// SPDX-License-Identifier: MIT
// CImageTransform: the five turns and flips on random small images of any
// depth, each sized by its own size query; a turn followed by its inverse
// gives the source back.
#include <cstdint>
#include <vector>

#include "frame/StripProtocol.h"
#include "fuzz/FuzzEnvironment.h"
#include "fuzz/GuardedBuffer.h"
#include "geometry/ImageTransform.h"

namespace {

using fuzz::FuzzInput;
using fuzz::GuardedBuffer;

typedef unsigned long (*Transform)(unsigned long, unsigned long, unsigned int, unsigned char*,
                                   unsigned char*);

struct Operation {
  Transform apply;
  Transform inverse;
  bool swapsSides;
};

const Operation kOperations[] = {
    {CImageTransform::Rotate90, CImageTransform::Rotate270, true},
    {CImageTransform::Rotate180, CImageTransform::Rotate180, false},
    {CImageTransform::Rotate270, CImageTransform::Rotate90, true},
    {CImageTransform::VerticalFlip, CImageTransform::VerticalFlip, false},
    {CImageTransform::HorizontalFlip, CImageTransform::HorizontalFlip, false},
};

// Runs one transform as a caller would: query, then a destination of exactly
// that size. Answers the bytes written, or c_ulApplyFailed.
unsigned long Checked(Transform transform, unsigned long width, unsigned long height, unsigned int bpp,
                      std::vector<uint8_t>& source, std::vector<uint8_t>* out) {
  const std::vector<uint8_t> original = source;
  uint8_t spare = 0;
  unsigned char* src = source.empty() ? &spare : source.data();
  const unsigned long announced = transform(width, height, bpp, src, nullptr);
  FUZZ_EXPECT(source == original);
  const size_t room = announced == c_ulApplyFailed ? 256 : announced;
  if (room > (16u << 20)) return c_ulApplyFailed;
  GuardedBuffer destination(room);
  const unsigned long written = transform(width, height, bpp, src, destination.Data());
  FUZZ_EXPECT(source == original);
  if (announced == c_ulApplyFailed) {
    FUZZ_EXPECT(written == c_ulApplyFailed);
    FUZZ_EXPECT(destination.Untouched());
    return written;
  }
  FUZZ_EXPECT(written == announced);
  FUZZ_EXPECT(destination.UntouchedFrom(written));
  if (out != nullptr) out->assign(destination.Data(), destination.Data() + written);
  return written;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::SwitchLogOn();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const uint32_t kDepths[] = {1, 8, 24, 8, 24, 0, 16, 32};
  FuzzInput in(data, size);
  const Operation& operation = in.Pick(kOperations);
  const uint32_t width = in.U16() % 300u;
  const uint32_t height = in.U16() % 300u;
  const uint32_t bpp = in.Pick(kDepths);
  const bool nullSource = (in.U8() & 15) == 0;
  const size_t rowBytes = (static_cast<size_t>(width) * bpp + 7) / 8;
  std::vector<uint8_t> source(rowBytes * height);
  in.Pixels(source.data(), source.size(), 0);
  if (nullSource) {
    const unsigned long answer = operation.apply(width, height, bpp, nullptr, nullptr);
    GuardedBuffer destination(answer == c_ulApplyFailed || answer > (16u << 20) ? 256 : answer);
    const unsigned long written = operation.apply(width, height, bpp, nullptr, destination.Data());
    if (written == c_ulApplyFailed) FUZZ_EXPECT(destination.Untouched());
    FUZZ_EXPECT(written == c_ulApplyFailed || destination.UntouchedFrom(written));
    return 0;
  }
  std::vector<uint8_t> turned;
  if (Checked(operation.apply, width, height, bpp, source, &turned) == c_ulApplyFailed) return 0;
  if (bpp != 8 && bpp != 24) return 0;  // at 1 bit the unused bits of a row are the caller's
  std::vector<uint8_t> back;
  const uint32_t w = operation.swapsSides ? height : width;
  const uint32_t h = operation.swapsSides ? width : height;
  FUZZ_EXPECT(Checked(operation.inverse, w, h, bpp, turned, &back) != c_ulApplyFailed);
  FUZZ_EXPECT(back == source);
  return 0;
}
