// SPDX-License-Identifier: MIT
// Histogram gathering per layout and the estimate drawn from it: the ends of
// the occupied range, the stretch that maps them onto 0..255, and the
// four-class shadow decision on the mean histogram.
#include "tone/DefineExpcorrParams.h"

#include <cmath>
#include <cstring>

#include "tone/ToneCurve.h"

const uint32_t CDefineExpcorrParams::c_minImageSize;
const uint32_t CDefineExpcorrParams::c_minColors;
const uint32_t CDefineExpcorrParams::c_T;
const uint32_t CDefineExpcorrParams::c_H0;
const uint32_t CDefineExpcorrParams::c_Cum0;

namespace {

using Histograms = uint32_t[3][256];

// Consecutive pixels of a scan mostly share a level (paper, solid areas);
// counting them into separate partial tables keeps each increment from
// waiting on the previous one. The tables are merged once per strip.
// Colour channel c counts into tables 4c..4c+3; gray pixels into the first
// eight, one per byte of an eight-byte load.
constexpr uint32_t kPartials = 4;
constexpr uint32_t kTables = 3 * kPartials;
using PartialCounts = uint32_t[kTables][256];

// Counts one line of `width` pixels of `Step` bytes whose channels 1, 2, 3
// are the bytes O1, O2, O3, each first mapped through `curve` when Mapped.
template <uint32_t Step, uint32_t O1, uint32_t O2, uint32_t O3, bool Mapped>
void CountColourLine(const uint8_t* p, uint32_t width, const uint8_t* curve, PartialCounts& counts) {
  uint32_t x = 0;
  for (; x + kPartials <= width; x += kPartials, p += kPartials * Step) {
    for (uint32_t k = 0; k < kPartials; ++k) {
      const uint8_t* pixel = p + k * Step;
      ++counts[k][Mapped ? curve[pixel[O1]] : pixel[O1]];
      ++counts[kPartials + k][Mapped ? curve[pixel[O2]] : pixel[O2]];
      ++counts[2 * kPartials + k][Mapped ? curve[pixel[O3]] : pixel[O3]];
    }
  }
  for (; x < width; ++x, p += Step) {
    ++counts[0][Mapped ? curve[p[O1]] : p[O1]];
    ++counts[kPartials][Mapped ? curve[p[O2]] : p[O2]];
    ++counts[2 * kPartials][Mapped ? curve[p[O3]] : p[O3]];
  }
}

// Gray bytes are read eight at a time, which halves the loads per pixel.
template <bool Mapped>
void CountGrayLine(const uint8_t* p, uint32_t width, const uint8_t* curve, PartialCounts& counts) {
  uint32_t x = 0;
  for (; x + 8 <= width; x += 8) {
    uint64_t eight;
    memcpy(&eight, p + x, 8);
    for (uint32_t k = 0; k < 8; ++k) {
      const uint8_t level = static_cast<uint8_t>(eight >> (8 * k));
      ++counts[k][Mapped ? curve[level] : level];
    }
  }
  for (; x < width; ++x) ++counts[0][Mapped ? curve[p[x]] : p[x]];
}

using LineCounter = void (*)(const uint8_t*, uint32_t, const uint8_t*, PartialCounts&);

// The counter of a readable layout code (0, 1, 3, 5), null for the others.
LineCounter CounterFor(int32_t format, bool mapped) {
  switch (format) {
    case 0: return mapped ? CountColourLine<4, 1, 2, 3, true> : CountColourLine<4, 1, 2, 3, false>;
    case 1: return mapped ? CountColourLine<4, 2, 1, 0, true> : CountColourLine<4, 2, 1, 0, false>;
    case 3: return mapped ? CountColourLine<3, 0, 1, 2, true> : CountColourLine<3, 0, 1, 2, false>;
    case 5: return mapped ? CountGrayLine<true> : CountGrayLine<false>;
  }
  return nullptr;
}

uint32_t OccupiedLevels(const Histograms& h) {
  uint32_t levels = 0;
  for (int k = 0; k < 256; ++k) levels += (h[0][k] | h[1][k] | h[2][k]) != 0 ? 1 : 0;
  return levels;
}

bool Occupied(const Histograms& h, int level) { return (h[0][level] | h[1][level] | h[2][level]) != 0; }

// One step of an end search: adds `level` to the running sums and tells
// whether some channel holds more than c_H0 pixels there or has summed more
// than c_Cum0 up to it.
bool StopsSearch(const Histograms& h, int level, uint64_t (&sums)[3]) {
  bool stops = false;
  for (int c = 0; c < 3; ++c) {
    sums[c] += h[c][level];
    stops = stops || h[c][level] > CDefineExpcorrParams::c_H0 || sums[c] > CDefineExpcorrParams::c_Cum0;
  }
  return stops;
}

int DarkEnd(const Histograms& h) {
  uint64_t sums[3] = {0, 0, 0};
  for (int k = 2; k < static_cast<int>(CDefineExpcorrParams::c_T); ++k) {
    if (StopsSearch(h, k, sums)) return k;
  }
  return static_cast<int>(CDefineExpcorrParams::c_T);
}

int BrightEnd(const Histograms& h, int lo) {
  uint64_t sums[3] = {0, 0, 0};
  for (int k = 253; k > lo; --k) {
    if (StopsSearch(h, k, sums)) return k;
  }
  return lo;
}

// p / q above `threshold`; a zero denominator is above every threshold when
// p is nonzero and above none when p is 0 too.
bool Above(uint64_t p, uint64_t q, double threshold) {
  if (q == 0) return p != 0;
  return static_cast<double>(p) / static_cast<double>(q) > threshold;
}

uint64_t Sum(const uint64_t* m, int first, int last) {
  uint64_t sum = 0;
  for (int k = first; k <= last; ++k) sum += m[k];
  return sum;
}

// The largest count of levels first..last and the lowest level holding it.
uint64_t Peak(const uint64_t* m, int first, int last, int* position) {
  int best = first;
  for (int k = first + 1; k <= last; ++k) best = m[k] > m[best] ? k : best;
  if (position != nullptr) *position = best;
  return m[best];
}

// The class 0..3 of the mean histogram `m` of `pixels` pixels. Percentages
// are formed in 64 bits, so that a large scan is classified as the same
// image at a smaller size.
int ShadowClass(const uint64_t* m, uint64_t pixels) {
  const uint64_t pDark = Sum(m, 0, 84) * 100 / pixels;
  const uint64_t pDark1 = Sum(m, 0, 42) * 100 / pixels;
  const uint64_t pDark2 = Sum(m, 43, 84) * 100 / pixels;
  const uint64_t pMid = Sum(m, 85, 170) * 100 / pixels;
  const uint64_t pBright = Sum(m, 171, 255) * 100 / pixels;
  int posDark = 0;
  int posBright = 0;
  const uint64_t maxDark = Peak(m, 0, 84, &posDark);
  const uint64_t maxMid = Peak(m, 85, 170, nullptr);
  const uint64_t maxBright = Peak(m, 171, 255, &posBright);

  if (maxBright > maxDark && maxBright > maxMid) {
    if (posBright >= 250) {
      if (posDark < 30) {
        if (Above(pDark, pMid, 1.3) && pDark1 > pDark2) return 3;
        if (maxDark > maxMid && Above(pDark, pMid, 3.0)) return 2;
      }
      return Above(pDark1, pDark2, 1.3) ? 1 : 0;
    }
    if (posDark < 30) {
      if (Above(pDark, pMid, 1.3) || pDark1 > pDark2) return 2;
      if (maxDark > maxMid) return 1;
    }
    return Above(pDark, pMid, 3.0) ? 1 : 0;
  }
  if (maxDark > maxMid && maxDark > maxBright) {
    if (pDark1 <= pDark2) return 0;
    if (Above(pDark, pMid, 1.3) && posDark < 30) return 3;
    return pDark > pMid && pDark > pBright ? 2 : 1;
  }
  if (!Above(pDark1, pDark2, 1.3)) return 0;
  return Above(pDark, pMid, 1.3) || Above(pBright, pMid, 1.3) ? 1 : 0;
}

// Where the proposed main curve sends level i. Unlike the correction's own
// curve this one is real-valued and rounded for every gamma, and lo = hi is
// widened by one level instead of being moved apart.
int ProposedLevel(int i, int64_t brightness, int64_t contrast, double gamma) {
  const int64_t lo = (128 * contrast) / 100;
  int64_t hi = 255 - (127 * contrast) / 100;
  if (hi == lo) ++hi;
  const double base = static_cast<double>(i + brightness - lo) / static_cast<double>(hi - lo);
  if (!(base >= 0.0)) return 0;
  const double level = std::trunc(255.0 * std::pow(base, 1.0 / gamma) + 0.5);
  return level >= 255.0 ? 255 : level > 0.0 ? static_cast<int>(level) : 0;
}

constexpr int32_t kShadowOfClass[4] = {0, 30, 50, 70};

}  // namespace

CDefineExpcorrParams::CDefineExpcorrParams()
    : m_imageInfo{},
      m_dwLines(0),
      m_nPreContrast(0),
      m_nPreBrightness(0),
      m_filterInfo{},
      m_histogram{},
      m_preCurve{} {}

CDefineExpcorrParams::~CDefineExpcorrParams() {}

void CDefineExpcorrParams::SetToDefault() {
  m_dwLines = 0;
  m_filterInfo = tagECFILTERINFO{};
  for (double& gamma : m_filterInfo.dGamma) gamma = 1.0;
  memset(m_histogram, 0, sizeof m_histogram);
}

int CDefineExpcorrParams::Create(tagECIMAGEINFO* imageInfo, int preBrightness, int preContrast) {
  if (imageInfo == nullptr) return 0;
  m_imageInfo = *imageInfo;
  SetToDefault();
  m_nPreBrightness = preBrightness;
  m_nPreContrast = preContrast;
  BuildToneCurve(preBrightness, preContrast, 1.0, 0, m_preCurve);
  return 1;
}

int CDefineExpcorrParams::SetImageInfo(tagECIMAGEINFO* imageInfo) { return Create(imageInfo, 0, 0); }

tagECIMAGEINFO* CDefineExpcorrParams::GetImageInfo() { return &m_imageInfo; }

int CDefineExpcorrParams::AddData(unsigned long lines, unsigned char* pixels, FilterStage stage) {
  if (stage != fsFirst && stage != fsMiddle && stage != fsLast) return 0;
  if (stage == fsFirst) SetToDefault();
  const bool mapped = m_nPreBrightness != 0 || m_nPreContrast != 0;
  const LineCounter count = CounterFor(m_imageInfo.nFormat, mapped);
  if (count == nullptr) return 0;
  if (lines == 0) return 1;
  if (pixels == nullptr) return 0;

  PartialCounts partial;
  memset(partial, 0, sizeof partial);
  for (unsigned long y = 0; y < lines; ++y) {
    count(pixels + static_cast<size_t>(y) * m_imageInfo.dwBytesPerLine, m_imageInfo.dwWidth, m_preCurve,
          partial);
  }
  if (m_imageInfo.nFormat == 5) {
    // Channel 1 receives the gray counts; channels 2 and 3 are copies of it.
    for (int level = 0; level < 256; ++level) {
      uint32_t total = 0;
      for (uint32_t t = 0; t < kTables; ++t) total += partial[t][level];
      m_histogram[0][level] += total;
    }
    memcpy(m_histogram[1], m_histogram[0], sizeof m_histogram[0]);
    memcpy(m_histogram[2], m_histogram[0], sizeof m_histogram[0]);
  } else {
    for (uint32_t c = 0; c < 3; ++c) {
      for (int level = 0; level < 256; ++level) {
        uint32_t total = 0;
        for (uint32_t k = 0; k < kPartials; ++k) total += partial[c * kPartials + k][level];
        m_histogram[c][level] += total;
      }
    }
  }
  m_dwLines += static_cast<uint32_t>(lines);
  return 1;
}

void CDefineExpcorrParams::GetFilterInfo(tagECFILTERINFO* filterInfo) {
  if (filterInfo == nullptr) return;
  const uint64_t pixels = static_cast<uint64_t>(m_dwLines) * m_imageInfo.dwWidth;
  if (pixels >= c_minImageSize && OccupiedLevels(m_histogram) >= c_minColors) {
    const bool fullRange = (Occupied(m_histogram, 0) || Occupied(m_histogram, 1)) &&
                           (Occupied(m_histogram, 254) || Occupied(m_histogram, 255));
    if (!fullRange) {
      const int lo = DarkEnd(m_histogram);
      const int hi = BrightEnd(m_histogram, lo);
      if (hi - lo > 1) {
        const int brightness = (256 - hi - lo) / 2;
        m_filterInfo.nBrightness[0] = brightness < -100 ? -100 : brightness > 100 ? 100 : brightness;
        m_filterInfo.nContrast[0] =
            static_cast<int32_t>(std::trunc(static_cast<double>((255 - hi + lo) * 100) / 255.0 + 0.5));
      }
    }
    DefineGamma();
    DefineShadowHighlightParameters();
  }
  *filterInfo = m_filterInfo;
}

void CDefineExpcorrParams::DefineGamma() { m_filterInfo.dGamma[0] = 1.0; }

void CDefineExpcorrParams::DefineShadowHighlightParameters() {
  uint64_t mean[256];
  for (int k = 0; k < 256; ++k) {
    mean[k] = (static_cast<uint64_t>(m_histogram[0][k]) + m_histogram[1][k] + m_histogram[2][k]) / 3;
  }
  const int32_t brightness = m_filterInfo.nBrightness[0];
  const int32_t contrast = m_filterInfo.nContrast[0];
  const double gamma = m_filterInfo.dGamma[0];
  if (brightness != 0 || contrast != 0 || gamma != 1.0) {
    uint64_t mapped[256] = {};
    for (int i = 0; i < 256; ++i) mapped[ProposedLevel(i, brightness, contrast, gamma)] += mean[i];
    memcpy(mean, mapped, sizeof mean);
  }
  const uint64_t pixels = static_cast<uint64_t>(m_dwLines) * m_imageInfo.dwWidth;
  m_filterInfo.nShadow[0] = kShadowOfClass[ShadowClass(mean, pixels)];
}
