// SPDX-License-Identifier: MIT
// The fringe removal's strip driver and its per-pixel test. Rows are taken
// one at a time: each goes into the YIQ window and the RGB delay, and the row
// half rows older comes out, filtered when the window around it is complete.
#include "filters/ImageFringeRemoval.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Include/Services/Win/ModuleLogger.h"
#include "frame/PixelHelpers.h"

const double c_nFringeTextThreshold = 10.0;

namespace {

// Pixels at least this bright are paper, never a fringe.
constexpr double kPaperBrightness = 254.0;
// The window by resolution: below 300 dpi, below 600 dpi, from 600 dpi.
struct Window {
  uint32_t maskSize;
  uint32_t step;
  int32_t hitThreshold;
};
constexpr Window kSmallWindow = {3, 1, 1};
constexpr Window kMediumWindow = {5, 2, 1};
constexpr Window kLargeWindow = {9, 2, 5};
constexpr uint32_t kLargestMask = 9;

unsigned long Fail(const char* message) {
  ModuleLogger()->PrintLine("%s", message);
  return c_ulApplyFailed;
}

}  // namespace

CImageFringeRemoval::CImageFringeRemoval()
    : m_nRowsOut(0),
      m_nRowsIn(0),
      m_nRowAlignment(1),
      m_nMaskSize(0),
      m_nHalf(0),
      m_nHitThreshold(0),
      m_nStep(0) {}

CImageFringeRemoval::~CImageFringeRemoval() { ReleaseBuffers(); }

void CImageFringeRemoval::Create(unsigned int dpi, unsigned int align) {
  m_nRowAlignment = align;
  const Window& window = dpi < 300 ? kSmallWindow : dpi < 600 ? kMediumWindow : kLargeWindow;
  m_nMaskSize = window.maskSize;
  m_nStep = window.step;
  m_nHitThreshold = window.hitThreshold;
  m_nHalf = m_nMaskSize / 2;
  ModuleLogger()->PrintLine("CImageFringeRemoval::Create: DPI=%u, MaskSize=%u, HitThreshold=%u, Incr=%u", dpi,
                            m_nMaskSize, static_cast<unsigned>(m_nHitThreshold), m_nStep);
  m_nRowsIn = 0;
  m_nRowsOut = 0;
  ReleaseBuffers();
}

unsigned int CImageFringeRemoval::GetBufferSize() const { return m_nMaskSize; }

bool CImageFringeRemoval::CreateBuffers(unsigned long width) {
  const unsigned long samples = static_cast<unsigned long>(m_nMaskSize) * m_nMaskSize;
  return (m_YIQWindow.isValid() || m_YIQWindow.create(width, m_nMaskSize)) &&
         (m_RGBDelay.isValid() || m_RGBDelay.create(width, m_nHalf)) &&
         (m_vChroma.isValid() || m_vChroma.create(samples)) && (m_vI.isValid() || m_vI.create(samples)) &&
         (m_vQ.isValid() || m_vQ.create(samples)) && (m_vSamples.isValid() || m_vSamples.create(samples));
}

void CImageFringeRemoval::ReleaseBuffers() {
  m_YIQWindow.release();
  m_RGBDelay.release();
  m_vChroma.release();
  m_vI.release();
  m_vQ.release();
  m_vSamples.release();
}

unsigned long CImageFringeRemoval::Apply(unsigned long width, unsigned long height, unsigned int bpp,
                                         unsigned char const* src, FilterStage stage, unsigned char* dst) {
  if (bpp != 24) return Fail("CImageFringeRemoval::Apply: use fringe removal with 24 bpp image only!");
  if (((src == nullptr || height == 0) && stage != fsLast) || width == 0) {
    return Fail("CImageFringeRemoval::Apply: bad source!");
  }
  if (m_nMaskSize == 0) return Fail("CImageFringeRemoval::Apply: Create was not called!");
  uint32_t rowBytes = 0;
  uint32_t stripBytes = 0;
  if (!CheckedRowBytes(width, 24, m_nRowAlignment, &rowBytes)) {
    return Fail("CImageFringeRemoval::Apply: bad row layout!");
  }
  // Bounds every byte count answered below, including the rows fsLast adds.
  if (!CheckedBufferBytes(rowBytes, static_cast<uint64_t>(height) + m_nHalf, &stripBytes)) {
    return Fail("CImageFringeRemoval::Apply: bad source!");
  }
  // A new image starts from an empty window, also when the last one ended
  // without fsLast.
  if (stage == fsFirst) ReleaseBuffers();
  if (m_YIQWindow.isValid() && width > m_YIQWindow.width()) {
    return Fail("CImageFringeRemoval::Apply: bad source!");
  }
  if (!CreateBuffers(width)) return Fail("CImageFringeRemoval::Apply: out of memory!");

  switch (stage) {
    case fsFirst:
    case fsMiddle: {
      if (stage == fsFirst) {
        m_nRowsIn = 0;
        m_nRowsOut = 0;
        ModuleLogger()->PrintLine("CImageFringeRemoval::Apply: start fsFirst");
      }
      if (dst == nullptr) return calcOutputHeight(height, stage) * rowBytes;
      ModuleLogger()->PrintLine("CImageFringeRemoval::Apply: start fsMiddle");
      break;
    }
    case fsLast: {
      if (dst == nullptr) return calcOutputHeight(height, fsLast) * rowBytes;
      ModuleLogger()->PrintLine("CImageFringeRemoval::Apply: start fsLast");
      if (src == nullptr) {
        ModuleLogger()->PrintLine("CImageFringeRemoval::Apply: source is NULL, nSourceHeight --> 0");
        height = 0;
      }
      break;
    }
    default:
      return 0;
  }

  unsigned long rowsWritten = 0;
  for (unsigned long y = 0; y < height; ++y) {
    if (process(src, dst, width)) {
      dst += rowBytes;
      ++rowsWritten;
    }
    ++m_nRowsIn;
    src += rowBytes;
  }
  if (stage == fsLast) {
    // Each empty row pushed brings the next held row out; the window is
    // drained within M of them.
    for (uint32_t flushed = 0; m_nRowsOut < m_nRowsIn && flushed < m_nMaskSize; ++flushed) {
      if (process(nullptr, dst, width)) {
        dst += rowBytes;
        ++rowsWritten;
      }
    }
    ReleaseBuffers();
  }
  return rowsWritten * rowBytes;
}

unsigned long CImageFringeRemoval::calcOutputHeight(unsigned long height, FilterStage stage) {
  const unsigned long rowsIn = m_nRowsIn;
  switch (stage) {
    case fsFirst:
    case fsMiddle:
      if (rowsIn > m_nHalf) return height;
      return rowsIn + height <= m_nHalf ? 0 : rowsIn + height - m_nHalf;
    case fsLast:
      return rowsIn > m_nHalf ? height + m_nHalf : rowsIn + height;
  }
  return 0;
}

bool CImageFringeRemoval::CanProcess(unsigned long width) const {
  return m_YIQWindow.isValid() && m_RGBDelay.isValid() && width <= m_YIQWindow.width();
}

bool CImageFringeRemoval::EmitDelayedRow(unsigned char* dst, unsigned long width) {
  if (m_nHalf >= m_YIQWindow.linesPushed() || m_nHalf < m_YIQWindow.emptyLinesPushed()) return false;
  memcpy(dst, m_RGBDelay[0], 3 * width);
  ++m_nRowsOut;
  return true;
}

bool CImageFringeRemoval::process(unsigned char const* src, unsigned char* dst, unsigned long width) {
  if (!CanProcess(width)) return false;
  m_YIQWindow.pushLine(src, width);
  bool wrote;
  if (m_YIQWindow.linesPushed() - m_YIQWindow.emptyLinesPushed() != m_nMaskSize) {
    wrote = EmitDelayedRow(dst, width);
  } else {
    FilterCentreRow(dst, width);
    ++m_nRowsOut;
    wrote = true;
  }
  m_RGBDelay.pushLine(src, width);
  return wrote;
}

bool CImageFringeRemoval::processBorder(unsigned char const* src, unsigned char* dst, unsigned long width) {
  if (!CanProcess(width)) return false;
  m_YIQWindow.pushLine(src, width);
  const bool wrote = EmitDelayedRow(dst, width);
  m_RGBDelay.pushLine(src, width);
  return wrote;
}

void CImageFringeRemoval::FilterCentreRow(unsigned char* dst, unsigned long width) {
  // The centre row came in half rows ago: it is also the oldest delayed row,
  // whose bytes every pixel that is not recoloured keeps.
  memcpy(dst, m_RGBDelay[0], 3 * width);
  if (width <= 2ul * m_nHalf) return;
  const SYIQTripple* lines[kLargestMask];
  for (uint32_t k = 0; k < m_nMaskSize; ++k) lines[k] = m_YIQWindow[k];
  const SYIQTripple* const centre = lines[m_nHalf];
  const unsigned long end = width - m_nHalf;
  for (unsigned long x = m_nHalf; x < end; ++x) {
    const SYIQTripple& pixel = centre[x];
    // Paper and colourless pixels, most of a page, leave here.
    if (pixel.Y >= kPaperBrightness || std::fabs(pixel.I) + std::fabs(pixel.Q) < c_nFringeTextThreshold) {
      continue;
    }
    RecolourPixel(lines, x, pixel.Y, dst + 3 * x);
  }
}

void CImageFringeRemoval::RecolourPixel(const SYIQTripple* const* lines, unsigned long x, double y,
                                        unsigned char* pixel) {
  double* const chroma = m_vChroma.data();
  SYIQTripple* const samples = m_vSamples.data();
  unsigned long n = 0;
  unsigned long coloured = 0;
  // Extremes are kept truncated, as whole levels.
  int largestChroma = 0;
  int smallestChroma = 100;
  int largestY = 0;
  int smallestY = 255;
  const unsigned long first = x - m_nHalf;
  const unsigned long last = x + m_nHalf;
  for (uint32_t row = 0; row < m_nMaskSize; row += m_nStep) {
    const SYIQTripple* const line = lines[row];
    for (unsigned long column = first; column <= last; column += m_nStep) {
      const SYIQTripple& sample = line[column];
      const double c = std::fabs(sample.I) + std::fabs(sample.Q);
      samples[n] = sample;
      chroma[n] = c;
      ++n;
      if (c >= c_nFringeTextThreshold) ++coloured;
      if (c > largestChroma) largestChroma = static_cast<int>(c);
      if (c < smallestChroma) smallestChroma = static_cast<int>(c);
      if (sample.Y > largestY) largestY = static_cast<int>(sample.Y);
      if (sample.Y < smallestY) smallestY = static_cast<int>(sample.Y);
    }
  }
  // A neighbourhood mostly in colour is a picture, not text.
  if (coloured > n / 2) return;
  const int midChroma = (largestChroma + smallestChroma) / 2;
  const int midY = (largestY + smallestY) / 2;
  int32_t hits = 0;
  for (unsigned long k = 0; k < n; ++k) {
    if (chroma[k] < midChroma && samples[k].Y < midY) ++hits;
  }
  if (hits < m_nHitThreshold) return;
  double* const is = m_vI.data();
  double* const qs = m_vQ.data();
  for (unsigned long k = 0; k < n; ++k) {
    is[k] = samples[k].I;
    qs[k] = samples[k].Q;
  }
  // The middle element of the sorted values; which of equal values lands
  // there makes no difference to the result.
  std::nth_element(is, is + n / 2, is + n);
  std::nth_element(qs, qs + n / 2, qs + n);
  const SRGBTripple rgb = SYIQTripple{y, is[n / 2], qs[n / 2]}.ToRGB();
  pixel[0] = rgb.red;
  pixel[1] = rgb.green;
  pixel[2] = rgb.blue;
}
