// SPDX-License-Identifier: MIT
// The exposure-correction filter. Create evaluates every real-valued formula
// into tables (tone curves, range weights, the 256 x 256 local table); Apply
// only looks up, sums and divides integers, in loops laid out so that the
// compiler can vectorise them.
#include "tone/ExpcorrFilter.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "frame/PixelHelpers.h"
#include "platform/Platform.h"
#include "platform/Vectorize.h"
#include "tone/ExpcorrKernels.h"
#include "tone/ToneCurve.h"

namespace {

constexpr uint32_t kLocalTableBytes = 256 * 256;
constexpr int32_t kGrayFormat = 5;
// Pixels the write-back scales at a time, so that their factors live in a
// small fixed array on the stack.
constexpr uint32_t kBlock = 128;
// Lines toned before their values are taken.
constexpr unsigned long kLinesTogether = 8;

uint32_t BytesPerPixel(int32_t format) { return format <= 2 ? 4 : format <= 4 ? 3 : 1; }
// Index of the first of the three colour bytes: codes 0 and 2 keep byte 0 aside.
uint32_t FirstColourByte(int32_t format) { return format == 0 || format == 2 ? 1 : 0; }

void* AllocateBytes(size_t bytes) { return HeapAlloc(GetProcessHeap(), 0, bytes); }
void FreeBytes(void* memory) {
  if (memory != nullptr) HeapFree(GetProcessHeap(), 0, memory);
}

// The tone pass of one line of a colour layout: destination byte Dk takes
// curve k of source byte Sk, and byte Pass (if any) is copied. Every source
// byte of a pixel is read before any is written.
template <uint32_t Bytes, int Pass, uint32_t D1, uint32_t S1, uint32_t D2, uint32_t S2, uint32_t D3,
          uint32_t S3>
inline void ToneColourLine(const unsigned char* __restrict source, unsigned char* __restrict destination,
                           uint32_t width, const unsigned char* curve1, const unsigned char* curve2,
                           const unsigned char* curve3) {
  for (uint32_t x = 0; x < width; ++x) {
    const unsigned char* s = source + static_cast<size_t>(x) * Bytes;
    unsigned char* d = destination + static_cast<size_t>(x) * Bytes;
    const unsigned char a = curve1[s[S1]];
    const unsigned char b = curve2[s[S2]];
    const unsigned char c = curve3[s[S3]];
    if (Pass >= 0) d[Pass] = s[Pass];
    d[D1] = a;
    d[D2] = b;
    d[D3] = c;
  }
}

// Eight levels are read and written as one 64-bit word: a byte loop would
// spend a load and a store per pixel besides the table load.
PLATFORM_KERNEL_INLINE void ToneGrayLine(const unsigned char* __restrict source,
                                         unsigned char* __restrict destination, uint32_t width,
                                         const unsigned char* __restrict curve) {
  uint32_t x = 0;
  for (; x + 8 <= width; x += 8) {
    uint64_t in;
    memcpy(&in, source + x, sizeof(in));
    uint64_t out = 0;
    for (uint32_t i = 0; i < 8; ++i) out |= static_cast<uint64_t>(curve[(in >> (8 * i)) & 0xFF]) << (8 * i);
    memcpy(destination + x, &out, sizeof(out));
  }
  for (; x < width; ++x) destination[x] = curve[source[x]];
}

void ToneLine(int32_t format, const unsigned char* source, unsigned char* destination, uint32_t width,
              const unsigned char* const curves[4]) {
  const unsigned char *c1 = curves[1], *c2 = curves[2], *c3 = curves[3];
  switch (format) {
    case 0: ToneColourLine<4, 0, 1, 1, 2, 2, 3, 3>(source, destination, width, c1, c2, c3); break;
    case 1: ToneColourLine<4, 3, 2, 2, 1, 1, 0, 0>(source, destination, width, c1, c2, c3); break;
    case 2: ToneColourLine<4, 0, 1, 2, 2, 3, 3, 1>(source, destination, width, c1, c2, c3); break;
    case 3: ToneColourLine<3, -1, 0, 0, 1, 1, 2, 2>(source, destination, width, c1, c2, c3); break;
    case 4: ToneColourLine<3, -1, 2, 2, 1, 1, 0, 0>(source, destination, width, c1, c2, c3); break;
    default: ToneGrayLine(source, destination, width, curves[0]); break;
  }
}

// The largest colour byte of each pixel of a line.
template <uint32_t Bytes, uint32_t First>
PLATFORM_KERNEL_INLINE void ValueLine(const unsigned char* __restrict pixels,
                                      unsigned char* __restrict values, uint32_t width) {
  for (uint32_t x = 0; x < width; ++x) {
    const unsigned char* p = pixels + static_cast<size_t>(x) * Bytes + First;
    const unsigned char ab = p[0] > p[1] ? p[0] : p[1];
    values[x] = ab > p[2] ? ab : p[2];
  }
}

PLATFORM_KERNEL_INLINE void FormatValueLine(int32_t format, const unsigned char* pixels,
                                            unsigned char* values, uint32_t width) {
  switch (BytesPerPixel(format)) {
    case 4:
      if (FirstColourByte(format) == 1) {
        ValueLine<4, 1>(pixels, values, width);
      } else {
        ValueLine<4, 0>(pixels, values, width);
      }
      break;
    case 3: ValueLine<3, 0>(pixels, values, width); break;
    default: memcpy(values, pixels, width); break;
  }
}

// The corrected value of each pixel, table[value][smoothed], scales its three
// colour bytes in 12-bit fixed point: f = (corrected * 4096) / value and
// x = (x * f + 2048) / 4096. The division is a multiplication by
// reciprocal[value] = 2^32 / value + 1 (0 for a value of 0, whose colour
// bytes are all 0): for dividends below 2^20 the error of that reciprocal
// stays under 2^-12, less than the distance of any quotient by a divisor
// below 256 to the next integer, so the truncated product is the quotient.
// The factors are spread to every byte of a block of pixels (4096, which
// keeps a byte as it is, for the byte that passes unchanged), so that the
// scaling runs over contiguous bytes in vector registers.
template <uint32_t Bytes, uint32_t First>
PLATFORM_KERNEL_INLINE void CorrectColourLine(unsigned char* __restrict pixels,
                                              const unsigned char* __restrict values,
                                              const unsigned char* __restrict smoothed, uint32_t width,
                                              const unsigned char* __restrict table,
                                              const uint64_t* __restrict reciprocal) {
  uint32_t factors[kBlock * Bytes];
  if (Bytes == 4) {
    for (uint32_t i = First == 0 ? 3 : 0; i < kBlock * Bytes; i += Bytes) factors[i] = 4096;
  }
  for (uint32_t first = 0; first < width; first += kBlock) {
    const uint32_t count = width - first < kBlock ? width - first : kBlock;
    for (uint32_t x = 0; x < count; ++x) {
      const uint32_t value = values[first + x];
      const uint64_t corrected = table[(value << 8) | smoothed[first + x]];
      const uint32_t f = static_cast<uint32_t>((corrected * reciprocal[value]) >> 20);
      uint32_t* spread = factors + x * Bytes + First;
      spread[0] = f;
      spread[1] = f;
      spread[2] = f;
    }
    unsigned char* p = pixels + static_cast<size_t>(first) * Bytes;
    for (uint32_t i = 0; i < count * Bytes; ++i)
      p[i] = static_cast<unsigned char>((p[i] * factors[i] + 2048u) >> 12);
  }
}

PLATFORM_KERNEL_INLINE void CorrectGrayLine(unsigned char* __restrict pixels,
                                            const unsigned char* __restrict values,
                                            const unsigned char* __restrict smoothed, uint32_t width,
                                            const unsigned char* __restrict table) {
  for (uint32_t x = 0; x < width; ++x)
    pixels[x] = table[(static_cast<uint32_t>(values[x]) << 8) | smoothed[x]];
}

PLATFORM_KERNEL_INLINE void CorrectLine(int32_t format, unsigned char* pixels, const unsigned char* values,
                                        const unsigned char* smoothed, uint32_t width,
                                        const unsigned char* table, const uint64_t* reciprocal) {
  switch (BytesPerPixel(format)) {
    case 4:
      if (FirstColourByte(format) == 1) {
        CorrectColourLine<4, 1>(pixels, values, smoothed, width, table, reciprocal);
      } else {
        CorrectColourLine<4, 0>(pixels, values, smoothed, width, table, reciprocal);
      }
      break;
    case 3: CorrectColourLine<3, 0>(pixels, values, smoothed, width, table, reciprocal); break;
    default: CorrectGrayLine(pixels, values, smoothed, width, table); break;
  }
}

// One curve over the first `count` bytes of every line.
void MapPlane(const unsigned char* source, size_t sourceStride, unsigned char* destination,
              size_t destinationStride, uint32_t count, unsigned long lines, const unsigned char* curve) {
  if constexpr (PLATFORM_AVX512_KERNELS) {
    if (MapBytesAvx512(source, sourceStride, destination, destinationStride, count, lines, curve)) return;
  }
  if constexpr (PLATFORM_AVX2_KERNELS) {
    if (MapBytesAvx2(source, sourceStride, destination, destinationStride, count, lines, curve)) return;
  }
  for (unsigned long y = 0; y < lines; ++y) {
    PlatformRunKernel<&ToneGrayLine>(source + y * sourceStride, destination + y * destinationStride, count,
                                     curve);
  }
}

// The write-back of every line; for three-byte pixels the AVX2 build where it runs.
void CorrectPlane(int32_t format, unsigned char* pixels, size_t stride, const unsigned char* values,
                  const unsigned char* smoothed, uint32_t width, unsigned long lines,
                  const unsigned char* table) {
  if constexpr (PLATFORM_AVX2_KERNELS) {
    if (BytesPerPixel(format) == 3 &&
        CorrectTriplesAvx2(pixels, stride, values, smoothed, width, lines, table)) {
      return;
    }
  }
  uint64_t reciprocal[256];
  reciprocal[0] = 0;
  for (uint64_t v = 1; v < 256; ++v) reciprocal[v] = (uint64_t(1) << 32) / v + 1;
  for (unsigned long y = 0; y < lines; ++y) {
    PlatformRunKernel<&CorrectLine>(format, pixels + y * stride, values + y * width, smoothed + y * width,
                                    width, table, reciprocal);
  }
}

// x^n for a small whole exponent, by repeated multiplication.
double WholePower(double x, int32_t n) {
  double result = 1.0;
  for (int32_t i = 0; i < n; ++i) result *= x;
  return result;
}

}  // namespace

CExpcorrFilter::CExpcorrFilter()
    : m_imageInfo(),
      m_filterInfo(),
      m_bPreLUT(0),
      m_bMainLUT(0),
      m_bLocal(0),
      m_bChannelLUT(0),
      m_bChannelLocal(0),
      m_pLocalTable(nullptr),
      m_dRangeScale(25.0),
      m_nWindow(9),
      m_dRangeExponent(3.0),
      m_dRatioCap(0.77),
      m_nShadowExponent(2),
      m_nHighlightExponent(2),
      m_bCreated(0) {
  for (double& gamma : m_filterInfo.dGamma) gamma = 1.0;
  memset(m_preLUT, 0, sizeof(m_preLUT));
  memset(m_LUT, 0, sizeof(m_LUT));
  memset(m_weights, 0, sizeof(m_weights));
}

CExpcorrFilter::~CExpcorrFilter() { FreeBytes(m_pLocalTable); }

int CExpcorrFilter::InitLUT(int brightness, int contrast, double gamma, int invert, unsigned char* lut) {
  BuildToneCurve(brightness, contrast, gamma, invert, lut);
  return 0;
}

int CExpcorrFilter::Create(tagECFILTERINFO* filterInfo, tagECIMAGEINFO* imageInfo, int preBrightness,
                           int preContrast) {
  m_bCreated = 0;
  if (filterInfo == nullptr || imageInfo == nullptr) return -1;
  m_imageInfo = *imageInfo;
  m_filterInfo = *filterInfo;
  const tagECFILTERINFO& f = m_filterInfo;

  m_bPreLUT = preBrightness != 0 || preContrast != 0;
  if (m_bPreLUT) InitLUT(preBrightness, preContrast, 1.0, 0, m_preLUT);

  m_bChannelLUT = 0;
  m_bChannelLocal = 0;
  for (int k = 1; k < 4; ++k) {
    if (f.nBrightness[k] != 0 || f.nContrast[k] != 0 || f.dGamma[k] != 1.0) m_bChannelLUT = 1;
    if (f.nShadow[k] != 0 || f.nHighlight[k] != 0) m_bChannelLocal = 1;
  }
  m_bMainLUT =
      f.nBrightness[0] != 0 || f.nContrast[0] != 0 || f.dGamma[0] != 1.0 || f.bInvert == 1 || m_bChannelLUT;
  m_bLocal = f.nShadow[0] != 0 || f.nHighlight[0] != 0 || m_bChannelLocal;

  if (m_bMainLUT) {
    InitLUT(f.nBrightness[0], f.nContrast[0], f.dGamma[0], f.bInvert, m_LUT[0]);
    if (m_bChannelLUT) {
      for (int k = 1; k < 4; ++k) InitLUT(f.nBrightness[k], f.nContrast[k], f.dGamma[k], 0, m_LUT[k]);
    }
  }
  if (m_bPreLUT) {
    if (m_bMainLUT) {
      unsigned char main[256];
      for (int i = 0; i < 256; ++i) main[i] = m_LUT[0][m_preLUT[i]];
      memcpy(m_LUT[0], main, sizeof(main));
    } else {
      memcpy(m_LUT[0], m_preLUT, sizeof(m_preLUT));
      m_bMainLUT = 1;
    }
  }
  // A channel byte goes through its channel curve and then the main curve.
  if (m_bMainLUT && m_bChannelLUT) {
    for (int k = 1; k < 4; ++k) {
      for (int i = 0; i < 256; ++i) m_LUT[k][i] = m_LUT[0][m_LUT[k][i]];
    }
  }
  if (!m_bLocal) {
    m_bCreated = 1;
    return 1;
  }

  for (int d = -255; d <= 255; ++d) {
    const double ratio = std::abs(d) / m_dRangeScale;
    m_weights[d + 255] = static_cast<int32_t>(1000.0 / std::sqrt(1.0 + std::pow(ratio, m_dRangeExponent)));
  }
  if (m_pLocalTable == nullptr) {
    m_pLocalTable = static_cast<unsigned char*>(AllocateBytes(kLocalTableBytes));
    if (m_pLocalTable == nullptr) return -1;
  }

  int32_t shadow = f.nShadow[0];
  int32_t highlight = f.nHighlight[0];
  if (m_bChannelLocal) {
    for (int k = 1; k < 4; ++k) {
      if (f.nShadow[k] > shadow) shadow = f.nShadow[k];
      if (f.nHighlight[k] > highlight) highlight = f.nHighlight[k];
    }
  }
  const double a = shadow / 100.0;
  const double b = highlight / 100.0;
  const double k = 255.0 / m_dRatioCap;
  const double knee = 3.0 * m_dRangeScale;  // 75
  for (int v = 0; v < 256; ++v) {
    const double c = v < 26 ? 128.0 + (knee - 128.0) * v / 25.0 : knee;
    for (int s = 0; s < 256; ++s) {
      const double ratio = v / (c + s);
      const double lift = std::max(0.0, std::min(ratio, m_dRatioCap) * k - v);
      const double excess = std::max(0.0, v - knee * s / (k - v));
      const double value = v + a * WholePower((255 - s) / 255.0, m_nShadowExponent) * lift -
                           b * WholePower(s / 255.0, m_nHighlightExponent) * excess;
      // Only out-of-range amounts can take the value below 0; it is held
      // there instead of being converted out of range.
      m_pLocalTable[v * 256 + s] = static_cast<unsigned char>(value >= 255.0 ? 255
                                                              : value > 0.0  ? static_cast<int>(value)
                                                                             : 0);
    }
  }
  m_bCreated = 1;
  return 1;
}

int CExpcorrFilter::BilateralFilterSeparable(unsigned char* source, unsigned char* destination,
                                             unsigned long width, unsigned long height) {
  const size_t w = width;
  const size_t h = height;
  unsigned char* copy = static_cast<unsigned char*>(AllocateBytes(w * h + kSmoothingCopyPadding));
  if (copy == nullptr) return -1;
  // Read past the last line by the AVX2 build, never used: defined all the same.
  memset(copy + w * h, 0, kSmoothingCopyPadding);
  SmoothValuePlane(source, copy, destination, static_cast<uint32_t>(w), static_cast<uint32_t>(h), m_weights);
  FreeBytes(copy);
  return 0;
}

unsigned long CExpcorrFilter::Apply(unsigned long lines, unsigned char* source, FilterStage,
                                    unsigned char* destination) {
  if (!m_bCreated) return c_ulApplyFailed;
  if (destination == nullptr) return lines;
  if (source == nullptr) return c_ulApplyFailed;
  const int32_t format = m_imageInfo.nFormat;
  const bool knownFormat = format >= 0 && format <= kGrayFormat;
  const uint32_t width = m_imageInfo.dwWidth;
  const uint32_t stride = m_imageInfo.dwBytesPerLine;
  uint32_t bytes = 0;
  if (!CheckedBufferBytes(stride, lines, &bytes)) return c_ulApplyFailed;
  // Lines that overlap would make every pixel loop read past the strip.
  if (knownFormat && (m_bMainLUT || m_bLocal) &&
      static_cast<uint64_t>(width) * BytesPerPixel(format) > stride) {
    return c_ulApplyFailed;
  }
  if (m_bMainLUT && !knownFormat) return c_ulApplyFailed;
  const unsigned char* const curves[4] = {m_LUT[0], m_bChannelLUT ? m_LUT[1] : m_LUT[0],
                                          m_bChannelLUT ? m_LUT[2] : m_LUT[0],
                                          m_bChannelLUT ? m_LUT[3] : m_LUT[0]};
  // Three-byte pixels whose three curves agree take one curve over all bytes.
  const bool sameCurves = (curves[1] == curves[2] && curves[2] == curves[3]) ||
                          (memcmp(curves[1], curves[2], 256) == 0 && memcmp(curves[2], curves[3], 256) == 0);
  auto tonePass = [&](unsigned long first, unsigned long count) {
    const unsigned char* in = source + first * stride;
    unsigned char* out = destination + first * stride;
    if (format == kGrayFormat) {
      MapPlane(in, stride, out, stride, width, count, curves[0]);
    } else if (BytesPerPixel(format) == 3 && sameCurves) {
      MapPlane(in, stride, out, stride, 3 * width, count, curves[1]);
    } else {
      if constexpr (PLATFORM_AVX512_KERNELS) {
        // Three-byte pixels keep their bytes in place, each through its curve.
        if (format == 3 || format == 4) {
          const unsigned char* const byByte[3] = {format == 3 ? curves[1] : curves[3], curves[2],
                                                  format == 3 ? curves[3] : curves[1]};
          if (MapTriplesAvx512(in, stride, out, stride, width, count, byByte)) return;
        }
      }
      // The plain build at every level: the compiler's AVX2 build of these
      // byte lookups assembles its vectors a byte at a time and runs at less
      // than half the plain build's speed.
      for (unsigned long y = 0; y < count; ++y)
        ToneLine(format, in + y * stride, out + y * stride, width, curves);
    }
  };
  if (!m_bMainLUT) memcpy(destination, source, bytes);
  if (!m_bLocal) {
    if (m_bMainLUT) tonePass(0, lines);
    return lines;
  }

  // The tone pass is made together with the value plane; where the planes
  // are missing, it is made alone, so that the destination always holds it.
  uint32_t planeBytes = 0;
  unsigned char* values = nullptr;
  unsigned char* smoothed = nullptr;
  if (CheckedBufferBytes(width, lines, &planeBytes)) {
    values = static_cast<unsigned char*>(AllocateBytes(planeBytes));
    smoothed = static_cast<unsigned char*>(AllocateBytes(planeBytes));
  }
  if (values == nullptr || smoothed == nullptr || !knownFormat) {
    if (m_bMainLUT) tonePass(0, lines);
    FreeBytes(values);
    FreeBytes(smoothed);
    return c_ulApplyFailed;
  }
  if (format == kGrayFormat) {
    // The gray level is its own value, and the write-back replaces it.
    if (m_bMainLUT) {
      MapPlane(source, stride, values, width, width, lines, curves[0]);
    } else {
      for (unsigned long y = 0; y < lines; ++y)
        PlatformRunKernel<&FormatValueLine>(format, destination + y * stride, values + y * width, width);
    }
  } else {
    // A few lines at a time, so that the value plane reads what the tone pass
    // has just written.
    for (unsigned long first = 0; first < lines; first += kLinesTogether) {
      const unsigned long count = std::min<unsigned long>(kLinesTogether, lines - first);
      if (m_bMainLUT) tonePass(first, count);
      for (unsigned long y = first; y < first + count; ++y) {
        PlatformRunKernel<&FormatValueLine>(format, destination + y * stride, values + y * width, width);
      }
    }
  }
  if (BilateralFilterSeparable(values, smoothed, width, lines) != 0) {
    // A gray tone pass went to the value plane only.
    if (m_bMainLUT && format == kGrayFormat) {
      for (unsigned long y = 0; y < lines; ++y) memcpy(destination + y * stride, values + y * width, width);
    }
    FreeBytes(values);
    FreeBytes(smoothed);
    return c_ulApplyFailed;
  }
  CorrectPlane(format, destination, stride, values, smoothed, width, lines, m_pLocalTable);
  FreeBytes(values);
  FreeBytes(smoothed);
  return lines;
}
