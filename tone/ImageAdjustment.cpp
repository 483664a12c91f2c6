// SPDX-License-Identifier: MIT
// Image adjustment: the user's settings become an exposure-correction record,
// and each strip is corrected by the embedded filter re-created for it.
#include "tone/ImageAdjustment.h"

#include <cmath>

#include "frame/PixelHelpers.h"

namespace {

constexpr int32_t kGrayFormat = 5;
constexpr int32_t kColourFormat = 3;

// A real value truncated toward zero, held within the int range so that the
// conversion is defined for any arguments.
int TruncToInt(double value) {
  // NaN is the one value unequal to itself. It would fail both range tests below and reach the
  // cast, whose result would then be undefined.
  if (!(value == value)) return 0;
  if (value >= 2147483647.0) return 2147483647;
  if (value <= -2147483648.0) return -2147483647 - 1;
  return static_cast<int>(value);
}

}  // namespace

CImageAdjustment::CImageAdjustment()
    : m_filterInfo(), m_imageInfo(), m_nChannels(0), m_nPreBrightness(0), m_nPreContrast(0) {}

CImageAdjustment::~CImageAdjustment() = default;

int CImageAdjustment::Create(int channels, int* brightness, int* contrast, int* gamma, int invert,
                             int* highlight, int* shadow, int preBrightness, int preContrast) {
  if (channels < 1 || channels > 4 || brightness == nullptr || contrast == nullptr || gamma == nullptr ||
      highlight == nullptr || shadow == nullptr) {
    return 0;
  }
  for (int k = 0; k < 4; ++k) {
    // Only the first `channels` entries are read, so a one-entry array is enough when channels is
    // 1.
    const int entry = k < channels ? k : 0;
    m_filterInfo.nBrightness[k] = brightness[entry];
    m_filterInfo.nContrast[k] = contrast[entry];
    m_filterInfo.dGamma[k] = gamma[entry] / 100.0;
    // Highlight is stored as a rounded percentage down from white, shadow as one up from black.
    // Highlight 255 gives 100 - 100 = 0 and 204 gives 20; shadow 51 gives 20.
    m_filterInfo.nHighlight[k] = 100 - TruncToInt(highlight[entry] / 255.0 * 100.0 + 0.5);
    m_filterInfo.nShadow[k] = TruncToInt(shadow[entry] / 255.0 * 100.0 + 0.5);
  }
  m_filterInfo.bInvert = invert != 0 ? 1 : 0;
  // A nonzero count is what lets Apply run.
  m_nChannels = channels;
  m_nPreBrightness = preBrightness;
  m_nPreContrast = preContrast;
  return 1;
}

unsigned long CImageAdjustment::Apply(unsigned long width, unsigned long lines, unsigned int bpp,
                                      unsigned char* source, unsigned char* destination) {
  // The record holds 32-bit sizes; wider ones cannot be described to the filter.
  if (width > 0xFFFFFFFFul || lines > 0xFFFFFFFFul) return c_ulApplyFailed;
  m_imageInfo.dwWidth = static_cast<uint32_t>(width);
  m_imageInfo.dwHeight = static_cast<uint32_t>(lines);
  if (source == nullptr || destination == nullptr || bpp == 1) return c_ulApplyFailed;
  if (m_nChannels == 0 || (bpp != 8 && bpp != 24)) return c_ulApplyFailed;
  uint32_t lineBytes = 0;
  // Alignment 1 means no padding: 10 pixels at 24 bits take 30 bytes.
  if (!CheckedRowBytes(width, bpp, 1, &lineBytes)) return c_ulApplyFailed;
  m_imageInfo.nFormat = bpp == 8 ? kGrayFormat : kColourFormat;
  m_imageInfo.dwBytesPerLine = lineBytes;
  if (m_filter.Create(&m_filterInfo, &m_imageInfo, m_nPreBrightness, m_nPreContrast) < 0)
    return c_ulApplyFailed;
  // Every strip is passed as the first one, because the filter has just been created anew.
  const unsigned long corrected = m_filter.Apply(lines, source, fsFirst, destination);
  // Tested before the multiplication, which would turn the failure value into an ordinary-looking
  // byte count.
  if (corrected == c_ulApplyFailed) return c_ulApplyFailed;
  return static_cast<unsigned long>(lineBytes) * corrected;
}

int CImageAdjustment::SetContrast(int level, int contrast) {
  const double v = level;
  const double c = contrast;
  // The divisor shrinks from 256 at contrast 0 to 1 at 100, steepening the curve. Level 200 at
  // contrast 50 gives 270, so results are not held to 0..255.
  if (contrast >= 0) return TruncToInt(((v + 128) - 2.56 * c) * 256 / (256 - 2.55 * c) - 128 + 0.5);
  // Negative contrast flattens the line: at -50, level 0 rises to 63 and level 200 falls to 163.
  return TruncToInt((1 + 2.54 * c / 255) * v - 1.27 * c);
}

int CImageAdjustment::SetBrightness(int level, int brightness) {
  return TruncToInt(level + 1.28 * brightness);
}

int CImageAdjustment::SetGamma(int level, int low, int high, int gamma) {
  const double v = level;
  const double lo = low;
  const double hi = high;
  // The bounds are percentages of 255. Levels outside them pass unchanged, and low >= high admits
  // no level, so the division below never meets a zero span.
  if (!(2.55 * lo <= v && v < 2.55 * hi)) return level;
  const double x = (v - 2.55 * lo) / (2.55 * (hi - lo));
  // With bounds 0 and 100 and gamma 200, level 64 becomes 128.
  return TruncToInt((std::pow(x, 100.0 / gamma) * (hi - lo) + lo) * 2.55 + 0.5);
}

int CImageAdjustment::SetInversion(int level) { return TruncToInt(255.0 - level); }

int CImageAdjustment::SetHighlight(int level, int highlight) {
  // The half rounds the cap: highlight 80 gives 204.5, so level 230 becomes 204.
  const double limit = 2.55 * highlight + 0.5;
  return TruncToInt(level < limit ? level : limit);
}

int CImageAdjustment::SetShadow(int level, int shadow) {
  // No half is added here, so shadow 10 gives 25.5 and level 5 becomes 25.
  const double floor = 2.55 * shadow;
  return TruncToInt(level > floor ? level : floor);
}
