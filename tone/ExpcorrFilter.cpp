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
#include "tone/ToneCurve.h"

namespace {

constexpr uint32_t kLocalTableBytes = 256 * 256;
constexpr int32_t kGrayFormat = 5;
// Columns the smoothing handles at a time, so that its pair weights live in
// small fixed arrays on the stack.
constexpr uint32_t kBlock = 128;
constexpr uint32_t kTaps = 4;  // window of 9: 4 on each side of the centre
static_assert(kBlock % 4 == 0 && kTaps % 4 == 0, "pair weights are looked up four at a time");

uint32_t BytesPerPixel(int32_t format) { return format <= 2 ? 4 : format <= 4 ? 3 : 1; }
// Index of the first of the three colour bytes: codes 0 and 2 keep byte 0 aside.
uint32_t FirstColourByte(int32_t format) { return format == 0 || format == 2 ? 1 : 0; }

void* AllocateBytes(uint32_t bytes) { return HeapAlloc(GetProcessHeap(), 0, bytes); }
void FreeBytes(void* memory) {
  if (memory != nullptr) HeapFree(GetProcessHeap(), 0, memory);
}

// The tone pass of one line of a colour layout: destination byte Dk takes
// curve k of source byte Sk, and byte Pass (if any) is copied. Every source
// byte of a pixel is read before any is written.
template <uint32_t Bytes, int Pass, uint32_t D1, uint32_t S1, uint32_t D2, uint32_t S2, uint32_t D3,
          uint32_t S3>
PLATFORM_TARGET_CLONES_AVX2 void ToneColourLine(const unsigned char* __restrict source,
                                      unsigned char* __restrict destination, uint32_t width,
                                      const unsigned char* curve1, const unsigned char* curve2,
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
PLATFORM_TARGET_CLONES_AVX2 void ToneGrayLine(const unsigned char* __restrict source,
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
    case 0:
      ToneColourLine<4, 0, 1, 1, 2, 2, 3, 3>(source, destination, width, c1, c2, c3);
      break;
    case 1:
      ToneColourLine<4, 3, 2, 2, 1, 1, 0, 0>(source, destination, width, c1, c2, c3);
      break;
    case 2:
      ToneColourLine<4, 0, 1, 2, 2, 3, 3, 1>(source, destination, width, c1, c2, c3);
      break;
    case 3:
      ToneColourLine<3, -1, 0, 0, 1, 1, 2, 2>(source, destination, width, c1, c2, c3);
      break;
    case 4:
      ToneColourLine<3, -1, 2, 2, 1, 1, 0, 0>(source, destination, width, c1, c2, c3);
      break;
    default:
      ToneGrayLine(source, destination, width, curves[0]);
      break;
  }
}

// The largest colour byte of each pixel of a line.
template <uint32_t Bytes, uint32_t First>
PLATFORM_TARGET_CLONES_AVX2 void ValueLine(const unsigned char* __restrict pixels, unsigned char* __restrict values,
                                 uint32_t width) {
  for (uint32_t x = 0; x < width; ++x) {
    const unsigned char* p = pixels + static_cast<size_t>(x) * Bytes + First;
    const unsigned char ab = p[0] > p[1] ? p[0] : p[1];
    values[x] = ab > p[2] ? ab : p[2];
  }
}

void ValueLine(int32_t format, const unsigned char* pixels, unsigned char* values, uint32_t width) {
  switch (BytesPerPixel(format)) {
    case 4:
      if (FirstColourByte(format) == 1) {
        ValueLine<4, 1>(pixels, values, width);
      } else {
        ValueLine<4, 0>(pixels, values, width);
      }
      break;
    case 3:
      ValueLine<3, 0>(pixels, values, width);
      break;
    default:
      memcpy(values, pixels, width);
      break;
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
PLATFORM_TARGET_CLONES_AVX2 void CorrectColourLine(unsigned char* __restrict pixels,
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

PLATFORM_TARGET_CLONES_AVX2 void CorrectGrayLine(unsigned char* __restrict pixels,
                                       const unsigned char* __restrict values,
                                       const unsigned char* __restrict smoothed, uint32_t width,
                                       const unsigned char* __restrict table) {
  for (uint32_t x = 0; x < width; ++x)
    pixels[x] = table[(static_cast<uint32_t>(values[x]) << 8) | smoothed[x]];
}

void CorrectLine(int32_t format, unsigned char* pixels, const unsigned char* values,
                 const unsigned char* smoothed, uint32_t width, const unsigned char* table,
                 const uint64_t* reciprocal) {
  switch (BytesPerPixel(format)) {
    case 4:
      if (FirstColourByte(format) == 1) {
        CorrectColourLine<4, 1>(pixels, values, smoothed, width, table, reciprocal);
      } else {
        CorrectColourLine<4, 0>(pixels, values, smoothed, width, table, reciprocal);
      }
      break;
    case 3:
      CorrectColourLine<3, 0>(pixels, values, smoothed, width, table, reciprocal);
      break;
    default:
      CorrectGrayLine(pixels, values, smoothed, width, table);
      break;
  }
}

// A weighted mean of pixels. Numerator (at most 9 x 1000 x 255) and
// denominator (1000 to 9000) lie below 2^24, so both are exact in float, and
// the correctly rounded quotient, at most 255, lies closer to the true one
// (within 2^-17) than any non-integer quotient lies to the next integer (at
// least 1/9000): truncating it gives the integer quotient.
inline unsigned char Mean(int32_t numerator, int32_t denominator) {
  return static_cast<unsigned char>(
      static_cast<int32_t>(static_cast<float>(numerator) / static_cast<float>(denominator)));
}

// Pair weights of a block: pair[i] = weight[a[i] - b[i]]. The weight of a
// difference is symmetric, so one pair weight serves both pixels of a pair.
// The table indexes are formed in vector registers; the lookups themselves
// are plain loads, four indexes to a 64-bit word, which on current
// processors beats both gathered and emulated vector loads.
PLATFORM_TARGET_CLONES_AVX2 void PairWeights(const unsigned char* __restrict a, const unsigned char* __restrict b,
                                   uint32_t count, const int32_t* __restrict weight,
                                   int32_t* __restrict pair) {
  // Up to kBlock + kTaps entries, a multiple of four, so that the lookups may
  // run to the next multiple of four; the spare indexes select weight[0].
  uint16_t index[kBlock + kTaps];
  const uint32_t padded = (count + 3) & ~3u;
  for (uint32_t i = 0; i < count; ++i) index[i] = static_cast<uint16_t>(a[i] - b[i] + 255);
  for (uint32_t i = count; i < padded; ++i) index[i] = 255;
  const int32_t* table = weight - 255;
  for (uint32_t i = 0; i < padded; i += 4) {
    uint64_t four;
    memcpy(&four, index + i, sizeof(four));
    pair[i] = table[four & 0xFFFF];
    pair[i + 1] = table[(four >> 16) & 0xFFFF];
    pair[i + 2] = table[(four >> 32) & 0xFFFF];
    pair[i + 3] = table[four >> 48];
  }
}

// Horizontal pass of one line of width > 9: columns 4..width-5 get the mean of
// columns x-4..x+4 weighted by their difference to column x.
PLATFORM_TARGET_CLONES_AVX2 void SmoothLineBlock(const unsigned char* __restrict line, unsigned char* __restrict out,
                                       uint32_t first, uint32_t count, const int32_t* weight) {
  // pairs[k-1][i] is the weight of the pair (first - 4 + i, first - 4 + i + k).
  int32_t pairs[kTaps][kBlock + kTaps];
  const unsigned char* base = line + first - kTaps;
  for (uint32_t k = 1; k <= kTaps; ++k) PairWeights(base, base + k, count + kTaps, weight, pairs[k - 1]);
  const int32_t centre = weight[0];
  // For the centre first + t: srK and slK give the pixels K columns to the
  // right and left, rK and lK the weights of the pairs they form with it.
  const unsigned char* s = line + first;
  const unsigned char *sl1 = s - 1, *sl2 = s - 2, *sl3 = s - 3, *sl4 = s - 4;
  const unsigned char *sr1 = s + 1, *sr2 = s + 2, *sr3 = s + 3, *sr4 = s + 4;
  const int32_t *r1 = pairs[0] + kTaps, *r2 = pairs[1] + kTaps, *r3 = pairs[2] + kTaps,
                *r4 = pairs[3] + kTaps;
  const int32_t *l1 = r1 - 1, *l2 = r2 - 2, *l3 = r3 - 3, *l4 = r4 - 4;
  unsigned char* o = out + first;
  for (uint32_t t = 0; t < count; ++t) {
    const int32_t numerator = centre * s[t] + r1[t] * sr1[t] + l1[t] * sl1[t] + r2[t] * sr2[t] +
                              l2[t] * sl2[t] + r3[t] * sr3[t] + l3[t] * sl3[t] + r4[t] * sr4[t] +
                              l4[t] * sl4[t];
    const int32_t denominator = centre + r1[t] + l1[t] + r2[t] + l2[t] + r3[t] + l3[t] + r4[t] + l4[t];
    o[t] = Mean(numerator, denominator);
  }
}

// Vertical pass over the columns first..first+count-1 of a plane of more than
// 9 lines: lines 4..height-5 get the mean of lines y-4..y+4 of `plane`.
PLATFORM_TARGET_CLONES_AVX2 void SmoothColumnsBlock(const unsigned char* __restrict plane,
                                          unsigned char* __restrict out, size_t stride, uint32_t height,
                                          uint32_t first, uint32_t count, const int32_t* weight) {
  // ring[k-1][j & 7] holds the weights of the pairs (line j, line j + k); the
  // line y needs the pairs starting at y and at y - k, so five lines suffice.
  int32_t ring[kTaps][8][kBlock];
  const unsigned char* column = plane + first;
  auto line = [&](uint32_t y) { return column + y * stride; };
  for (uint32_t j = 0; j < kTaps; ++j) {
    for (uint32_t k = 1; k <= kTaps; ++k)
      PairWeights(line(j), line(j + k), count, weight, ring[k - 1][j & 7]);
  }
  const int32_t centre = weight[0];
  for (uint32_t y = kTaps; y + kTaps < height; ++y) {
    for (uint32_t k = 1; k <= kTaps; ++k)
      PairWeights(line(y), line(y + k), count, weight, ring[k - 1][y & 7]);
    const int32_t* d1 = ring[0][y & 7];
    const int32_t* u1 = ring[0][(y - 1) & 7];
    const int32_t* d2 = ring[1][y & 7];
    const int32_t* u2 = ring[1][(y - 2) & 7];
    const int32_t* d3 = ring[2][y & 7];
    const int32_t* u3 = ring[2][(y - 3) & 7];
    const int32_t* d4 = ring[3][y & 7];
    const int32_t* u4 = ring[3][(y - 4) & 7];
    const unsigned char* c = line(y);
    const unsigned char* b1 = line(y + 1);
    const unsigned char* a1 = line(y - 1);
    const unsigned char* b2 = line(y + 2);
    const unsigned char* a2 = line(y - 2);
    const unsigned char* b3 = line(y + 3);
    const unsigned char* a3 = line(y - 3);
    const unsigned char* b4 = line(y + 4);
    const unsigned char* a4 = line(y - 4);
    unsigned char* o = out + y * stride + first;
    for (uint32_t t = 0; t < count; ++t) {
      const int32_t numerator = centre * c[t] + d1[t] * b1[t] + u1[t] * a1[t] + d2[t] * b2[t] +
                                u2[t] * a2[t] + d3[t] * b3[t] + u3[t] * a3[t] + d4[t] * b4[t] + u4[t] * a4[t];
      const int32_t denominator = centre + d1[t] + u1[t] + d2[t] + u2[t] + d3[t] + u3[t] + d4[t] + u4[t];
      o[t] = Mean(numerator, denominator);
    }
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
  unsigned char* copy = static_cast<unsigned char*>(AllocateBytes(static_cast<uint32_t>(w * h)));
  if (copy == nullptr) return -1;
  const int32_t* weight = m_weights + 255;
  const uint32_t window = m_nWindow;
  // The horizontal pass goes into the copy, which the vertical pass reads.
  for (size_t y = 0; y < h; ++y) {
    const unsigned char* line = source + y * w;
    unsigned char* out = copy + y * w;
    if (w <= window) {
      memcpy(out, line, w);
      continue;
    }
    memcpy(out, line, kTaps);
    memcpy(out + w - kTaps, line + w - kTaps, kTaps);
    for (uint32_t first = kTaps; first + kTaps < w; first += kBlock) {
      const uint32_t count = static_cast<uint32_t>(std::min<size_t>(kBlock, w - kTaps - first));
      SmoothLineBlock(line, out, first, count, weight);
    }
  }
  if (h <= window) {
    memcpy(destination, copy, w * h);
  } else {
    memcpy(destination, copy, kTaps * w);
    memcpy(destination + (h - kTaps) * w, copy + (h - kTaps) * w, kTaps * w);
    for (uint32_t first = 0; first < w; first += kBlock) {
      const uint32_t count = static_cast<uint32_t>(std::min<size_t>(kBlock, w - first));
      SmoothColumnsBlock(copy, destination, w, static_cast<uint32_t>(h), first, count, weight);
    }
  }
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
  auto tonePass = [&]() {
    for (unsigned long y = 0; y < lines; ++y) {
      ToneLine(format, source + y * stride, destination + y * stride, width, curves);
    }
  };
  if (!m_bMainLUT) memcpy(destination, source, bytes);
  if (!m_bLocal) {
    if (m_bMainLUT) tonePass();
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
    if (m_bMainLUT) tonePass();
    FreeBytes(values);
    FreeBytes(smoothed);
    return c_ulApplyFailed;
  }
  for (unsigned long y = 0; y < lines; ++y) {
    unsigned char* line = destination + y * stride;
    if (m_bMainLUT && format == kGrayFormat) {
      // The gray level is its own value, and the write-back replaces it.
      ToneGrayLine(source + y * stride, values + y * width, width, curves[0]);
      continue;
    }
    if (m_bMainLUT) ToneLine(format, source + y * stride, line, width, curves);
    ValueLine(format, line, values + y * width, width);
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
  uint64_t reciprocal[256];
  reciprocal[0] = 0;
  for (uint64_t v = 1; v < 256; ++v) reciprocal[v] = (uint64_t(1) << 32) / v + 1;
  for (unsigned long y = 0; y < lines; ++y) {
    CorrectLine(format, destination + y * stride, values + y * width, smoothed + y * width, width,
                m_pLocalTable, reciprocal);
  }
  FreeBytes(values);
  FreeBytes(smoothed);
  return lines;
}
