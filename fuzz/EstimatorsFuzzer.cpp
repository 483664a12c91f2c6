// SPDX-License-Identifier: MIT
// The classes that read a whole image: CDefineExpcorrParams and CImageColor
// collecting random small images in strips of any layout code, stride and
// stage, then proposing; CImageColor's Apply; and the automatic background
// level of CImageBkgRemoval over random pages. Every buffer is exactly as
// large as its layout says, so a read past it is AddressSanitizer's.
#include <cstdint>
#include <vector>

#include "frame/PixelHelpers.h"
#include "fuzz/FuzzEnvironment.h"
#include "fuzz/GuardedBuffer.h"
#include "tone/DefineExpcorrParams.h"
#include "tone/ImageBkgRemoval.h"
#include "tone/ImageColor.h"

namespace {

using fuzz::FuzzInput;
using fuzz::GuardedBuffer;

FilterStage Stage(FuzzInput& in) {
  const uint8_t stage = in.U8();
  return static_cast<FilterStage>(stage < 250 ? stage % 3 : stage);
}

void RunDefineExpcorrParams(FuzzInput& in) {
  static const uint32_t kBytesPerPixel[] = {4, 4, 4, 3, 3, 1};
  CDefineExpcorrParams estimate;
  tagECIMAGEINFO image{};
  const uint8_t code = in.U8();
  image.nFormat = code < 240 ? code % 6 : static_cast<int8_t>(code);
  image.dwWidth = in.U16() % 700u;
  image.dwHeight = in.U16() % 700u;
  const uint32_t pixelBytes =
      image.dwWidth * (image.nFormat >= 0 && image.nFormat < 6 ? kBytesPerPixel[image.nFormat] : 4);
  image.dwBytesPerLine =
      static_cast<uint32_t>(static_cast<int64_t>(pixelBytes) + static_cast<int8_t>(in.U8())) & 0xFFFFu;
  const int preBrightness = static_cast<int8_t>(in.U8());
  const int preContrast = in.Bit() ? static_cast<int8_t>(in.U8()) : 0;
  estimate.Create(in.Bit() ? nullptr : &image, preBrightness, preContrast);
  const uint32_t strips = 1u + in.U8() % 6u;
  for (uint32_t strip = 0; strip < strips; ++strip) {
    const uint32_t lines = in.U8() % 64u;
    const FilterStage stage = Stage(in);
    // Lines lie a stride apart; the last needs only its pixels.
    const size_t stride = image.dwBytesPerLine;
    const size_t bytes = lines == 0 ? 0 : (lines - 1) * stride + (pixelBytes > stride ? pixelBytes : stride);
    std::vector<uint8_t> pixels(bytes);
    in.Pixels(pixels.data(), bytes, strip);
    const std::vector<uint8_t> original = pixels;
    estimate.AddData(lines, pixels.empty() ? nullptr : pixels.data(), stage);
    FUZZ_EXPECT(pixels == original);
  }
  tagECFILTERINFO proposal{};
  estimate.GetFilterInfo(&proposal);
  for (int k = 0; k < 4; ++k) FUZZ_EXPECT(proposal.dGamma[k] == proposal.dGamma[k]);
}

void RunImageColor(FuzzInput& in) {
  static const uint32_t kBytesPerPixel[] = {4, 4, 4, 3, 3};
  static const uint32_t kAlignments[] = {1, 4, 2, 8, 0, 3, 256, 512};
  CImageColor colour;
  const uint8_t code = in.U8();
  const int32_t format = code < 240 ? code % 5 : static_cast<int8_t>(code);
  const uint32_t width = in.U16() % 600u;
  const uint32_t height = in.U16() % 600u;
  const uint32_t alignment = in.Pick(kAlignments);
  const bool created = colour.Create(static_cast<ImageFormat>(format), width, height, alignment) != 0;
  uint32_t rowBytes = 0;
  const uint32_t pixelBytes = format >= 0 && format < 5 ? kBytesPerPixel[format] : 3;
  if (!created || !CheckedRowBytes(width, 8u * pixelBytes, alignment, &rowBytes)) rowBytes = 3 * width;
  const uint32_t strips = 1u + in.U8() % 6u;
  for (uint32_t strip = 0; strip < strips; ++strip) {
    const uint32_t lines = in.U8() % 64u;
    std::vector<uint8_t> pixels(static_cast<size_t>(lines) * rowBytes);
    in.Pixels(pixels.data(), pixels.size(), strip);
    colour.AddData(lines, pixels.empty() ? nullptr : pixels.data(), Stage(in));
  }
  tagColorInfo proposal{};
  tagIMAGE_RECT rect{in.U16(), in.U16(), in.U16(), in.U16()};
  if (colour.GetBestColor(&proposal, in.Bit() ? &rect : nullptr) != 0) {
    for (int32_t offset : {proposal.nChannel1, proposal.nChannel2, proposal.nChannel3}) {
      FUZZ_EXPECT(offset >= -255 && offset <= 255);
    }
  }
  colour.SetColorValue(tagColorInfo{in.I32(), in.I32(), in.I32()});
  colour.SetCParam(static_cast<float>(in.Real(4.0)));
  const uint32_t lines = in.U8() % 32u;
  std::vector<uint8_t> source(static_cast<size_t>(lines) * rowBytes);
  in.Pixels(source.data(), source.size(), 7);
  const std::vector<uint8_t> original = source;
  GuardedBuffer destination(source.size());
  const unsigned long written =
      colour.Apply(lines, source.empty() ? nullptr : source.data(), destination.Data());
  FUZZ_EXPECT(source == original);
  if (written == c_ulApplyFailed) {
    FUZZ_EXPECT(destination.Untouched());
  } else {
    FUZZ_EXPECT(written <= source.size());
    FUZZ_EXPECT(destination.UntouchedFrom(written));
  }
}

void RunBackgroundLevel(FuzzInput& in) {
  static const unsigned kDepths[] = {8, 24, 1, 0, 16};
  static const uint32_t kAlignments[] = {1, 4, 2, 8, 0, 3, 256, 512};
  static const uint32_t kBlocks[] = {32, 16, 8, 1, 0, 64, 0xFFFFFFFFu};
  CImageBkgRemoval removal;
  const uint32_t alignment = in.Pick(kAlignments);
  removal.Create(static_cast<int8_t>(in.U8()), in.U8(), alignment);
  const uint32_t width = in.U16() % 800u;
  const uint32_t height = in.U16() % 800u;
  const unsigned bpp = in.Pick(kDepths);
  SAutoBkgRemovalParams params;
  params.blockSize = in.Pick(kBlocks);
  params.highlightThreshold = in.U8();
  params.minMonoAbsLevel = in.U8();
  uint32_t rowBytes = 0;
  if (!CheckedRowBytes(width, bpp, alignment, &rowBytes)) rowBytes = (width * bpp + 7) / 8;
  std::vector<uint8_t> page(static_cast<size_t>(rowBytes) * height);
  in.Pixels(page.data(), page.size(), 0);
  const std::vector<uint8_t> original = page;
  const int strength = removal.getBackgroundStrength();
  const int level = in.Bit() ? removal.CalcAutoBackgroundLevel(params, width, height, bpp,
                                                               page.empty() ? nullptr : page.data())
                             : removal.CalcAutoBackgroundLevel(params.blockSize, width, height, bpp,
                                                               page.empty() ? nullptr : page.data());
  FUZZ_EXPECT(page == original);
  FUZZ_EXPECT((level >= -100 && level <= 100) || level == CImageBkgRemoval::BAD_BACKGROUND_STRENGTH_VALUE);
  FUZZ_EXPECT(removal.getBackgroundStrength() == strength);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::SwitchLogOn();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzInput in(data, size);
  switch (in.U8() % 3) {
    case 0: RunDefineExpcorrParams(in); break;
    case 1: RunImageColor(in); break;
    default: RunBackgroundLevel(in); break;
  }
  return 0;
}
