// SPDX-License-Identifier: MIT
// The colour family: CImageConvertor reducing strips of any width to a random
// palette (indexes and colours), CColorMath's nearest colour for values in
// and out of 0..255, CImageHistogram over blocks of any size and depth, and
// CImagePalette with any number of system halftone entries. Destinations are sized from the answers the
// headers state and guarded.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "colour/ColorMath.h"
#include "colour/ImageConvertor.h"
#include "colour/ImageHistogram.h"
#include "colour/ImagePalette.h"
#include "fuzz/FuzzEnvironment.h"
#include "fuzz/GuardedBuffer.h"

namespace {

using fuzz::FuzzInput;
using fuzz::GuardedBuffer;

bool IsEntry(const RGBQUAD* palette, const uint8_t* rgb) {
  for (int i = 0; i < 256; ++i) {
    if (palette[i].rgbRed == rgb[0] && palette[i].rgbGreen == rgb[1] && palette[i].rgbBlue == rgb[2])
      return true;
  }
  return false;
}

void RunConvertor(FuzzInput& in, const RGBQUAD* palette) {
  CImageConvertor convertor;
  // The palette in effect: a null one keeps the current, zeroed at first.
  RGBQUAD current[256] = {};
  uint32_t width = 0;
  const uint32_t calls = 1u + in.U8() % 8u;
  for (uint32_t call = 0; call < calls; ++call) {
    const uint8_t what = in.U8();
    if (call == 0 || (what & 7) == 0) {
      width = in.U16() % 3000u;
      const bool keep = (in.U8() & 3) == 0;
      if (!keep) std::copy(palette, palette + 256, current);
      convertor.Create(keep ? nullptr : const_cast<RGBQUAD*>(palette), width);
      continue;
    }
    if ((what & 7) == 1) convertor.ResetErrors();
    const uint32_t rows = in.U8() % 16u;
    const bool toRgb = (what & 8) != 0;
    std::vector<uint8_t> source(static_cast<size_t>(width) * 3 * rows);
    in.Pixels(source.data(), source.size(), call);
    const std::vector<uint8_t> original = source;
    const size_t written = static_cast<size_t>(width) * rows * (toRgb ? 3 : 1);
    GuardedBuffer destination(written);
    const unsigned long answer = toRgb ? convertor.Convert2RGB(rows, source.data(), destination.Data())
                                       : convertor.Convert(rows, source.data(), destination.Data());
    FUZZ_EXPECT(source == original);
    FUZZ_EXPECT(answer == static_cast<unsigned long>(width) * rows);
    FUZZ_EXPECT(destination.UntouchedFrom(written));
    if (toRgb) {
      for (size_t i = 0; i < written; i += 3) FUZZ_EXPECT(IsEntry(current, destination.Data() + i));
    }
  }
}

// Squared distance, exact for any 32-bit values.
unsigned __int128 Distance(const RGBQUAD& entry, int64_t red, int64_t green, int64_t blue) {
  const __int128 r = red - entry.rgbRed;
  const __int128 g = green - entry.rgbGreen;
  const __int128 b = blue - entry.rgbBlue;
  return static_cast<unsigned __int128>(r * r + g * g + b * b);
}

// The nearest entry by a full search, the lowest index among equals.
int Nearest(const RGBQUAD* palette, int64_t red, int64_t green, int64_t blue) {
  int best = 0;
  for (int i = 1; i < 256; ++i) {
    if (Distance(palette[i], red, green, blue) < Distance(palette[best], red, green, blue)) best = i;
  }
  return best;
}

int Clamp(int value) { return value < 0 ? 0 : value > 255 ? 255 : value; }

void RunColorMath(FuzzInput& in, RGBQUAD* palette) {
  CColorMath math;
  math.SetPalette(palette);
  for (int k = 0; k < 16; ++k) {
    const int red = in.Bit() ? in.U8() : in.I32();
    const int green = in.Bit() ? in.U8() : in.I32();
    const int blue = in.Bit() ? in.U8() : in.I32();
    const bool inside = red == Clamp(red) && green == Clamp(green) && blue == Clamp(blue);
    const unsigned char answer = math.GetNearestColor(red, green, blue);
    if (inside) {
      // The table's entry is exact for the upper end of the colour's cell.
      FUZZ_EXPECT(answer == Nearest(palette, red | 7, green | 3, blue | 7));
    } else {
      FUZZ_EXPECT(answer == Nearest(palette, red, green, blue));
    }
    FUZZ_EXPECT(math.GetNearestColorUI(red, green, blue) ==
                math.GetNearestColor(Clamp(red), Clamp(green), Clamp(blue)));
    const int index = in.Bit() ? in.U8() : in.I32();
    const RGBQUAD entry = math[index];
    const RGBQUAD expected = index >= 0 && index < 256 ? palette[index] : RGBQUAD{};
    FUZZ_EXPECT(entry.rgbRed == expected.rgbRed && entry.rgbGreen == expected.rgbGreen &&
                entry.rgbBlue == expected.rgbBlue);
  }
}

void RunHistogram(FuzzInput& in) {
  static const unsigned kDepths[] = {8, 24, 1, 0, 32};
  CImageHistogram histogram;
  histogram.Create(in.Pick(kDepths));
  uint64_t samples = 0;
  const uint32_t blocks = 1u + in.U8() % 6u;
  for (uint32_t block = 0; block < blocks; ++block) {
    std::vector<uint8_t> data(in.U16() % 20000u);
    in.Pixels(data.data(), data.size(), block);
    histogram.AddStatistics(data.empty() ? nullptr : data.data(), data.size());
    samples += data.size();
  }
  for (int channel = -1; channel <= 4; ++channel) {
    unsigned long total = 0;
    const double mean = histogram.GetMean(channel, &total);
    FUZZ_EXPECT(mean >= 0.0 && mean <= 255.0);
    FUZZ_EXPECT(total <= samples);
    unsigned char level = 0;
    FUZZ_EXPECT(histogram.GetMaxCount(channel, &level) <= samples);
    FUZZ_EXPECT(histogram.GetCount(channel, in.U32()) <= 256);
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::SwitchLogOn();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzInput in(data, size);
  const uint8_t what = in.U8();
  RGBQUAD palette[256];
  for (RGBQUAD& entry : palette) {
    entry.rgbBlue = in.U8();
    entry.rgbGreen = in.U8();
    entry.rgbRed = in.U8();
    entry.rgbReserved = in.U8();
  }
  switch (what % 4) {
    case 0: RunConvertor(in, palette); break;
    case 1: RunColorMath(in, palette); break;
    case 2: RunHistogram(in); break;
    default: {
      // However many halftone entries the system gives, none at all included.
      PlatformSetHalftonePaletteEntries(in.Bit() ? 256 : static_cast<int>(in.U16() % 300u) - 20);
      CImagePalette builder;
      GuardedBuffer out(256 * sizeof(RGBQUAD));
      FUZZ_EXPECT((in.Bit() ? builder.GetPalette(reinterpret_cast<RGBQUAD*>(out.Data()))
                            : builder.GetGrayPalette(reinterpret_cast<RGBQUAD*>(out.Data()))) == 1);
      FUZZ_EXPECT(out.UntouchedFrom(256 * sizeof(RGBQUAD)));
      PlatformSetHalftonePaletteEntries(256);
      break;
    }
  }
  return 0;
}
