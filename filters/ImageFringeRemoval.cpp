// SPDX-License-Identifier: MIT
// The fringe removal's strip driver and its per-pixel test. Rows are taken
// one at a time: each goes into the YIQ window and the RGB delay, and the row
// half rows older comes out, filtered when the window around it is complete.
#include "filters/ImageFringeRemoval.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Include/Services/Win/ModuleLogger.h"
#include "filters/MiddleValue.h"
#include "frame/PixelHelpers.h"
#include "platform/Platform.h"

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

// Pixels of the centre row tested at a time.
constexpr unsigned long kScanBlock = 64;

// Marks the pixels that may be fringes: not paper and coloured. True when
// there is any. A loop the compiler vectorises.
PLATFORM_KERNEL_INLINE bool MarkCandidates(const SYIQTripple* pixels, unsigned long count,
                                           unsigned char* candidate) {
  unsigned char any = 0;
  for (unsigned long i = 0; i < count; ++i) {
    const SYIQTripple& p = pixels[i];
    // Both tests are always made, so that the loop has no branch.
    const bool paper = p.Y >= kPaperBrightness;
    const bool colourless = std::fabs(p.I) + std::fabs(p.Q) < c_nFringeTextThreshold;
    const unsigned char marked = static_cast<unsigned char>(!(paper | colourless));
    candidate[i] = marked;
    any |= marked;
  }
  return any != 0;
}

// For `count` columns from `first` on: how many of the sampled lines (every
// step-th of the window's `maskSize` lines) are coloured in that column, by
// the same test as each sample of a neighbourhood.
void CountColouredColumns(const SYIQTripple* const* lines, uint32_t maskSize, uint32_t step,
                          unsigned long first, unsigned long count, unsigned char* coloured) {
  const SYIQTripple* sampled[kLargestMask];
  uint32_t sampledLines = 0;
  for (uint32_t row = 0; row < maskSize; row += step) sampled[sampledLines++] = lines[row] + first;
  for (unsigned long i = 0; i < count; ++i) {
    unsigned char n = 0;
    for (uint32_t k = 0; k < sampledLines; ++k) {
      const double c = std::fabs(sampled[k][i].I) + std::fabs(sampled[k][i].Q);
      n = static_cast<unsigned char>(n + (c >= c_nFringeTextThreshold ? 1 : 0));
    }
    coloured[i] = n;
  }
}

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
         (m_vChroma.isValid() || m_vChroma.create(samples)) &&
         (m_vSamples.isValid() || m_vSamples.create(samples));
}

void CImageFringeRemoval::ReleaseBuffers() {
  m_YIQWindow.release();
  m_RGBDelay.release();
  m_vChroma.release();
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
    default: return 0;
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
    // The window is empty again: a strip that follows without fsFirst starts
    // from no rows, and the size query must count it so.
    m_nRowsIn = 0;
    m_nRowsOut = 0;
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
    case fsLast: return rowsIn > m_nHalf ? height + m_nHalf : rowsIn + height;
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
  const unsigned long side = (m_nMaskSize - 1) / m_nStep + 1;
  const unsigned long half = side * side / 2;
  unsigned char candidate[kScanBlock];
  // Coloured samples per column of the block and the half windows beside it.
  unsigned char coloured[kScanBlock + kLargestMask - 1];
  // The I and Q samples of text neighbourhoods waiting for their middle
  // values, window w in lanes w and kMiddleValueWindows + w; the lanes of no
  // window hold zeros or an earlier window's samples.
  double lanes[kMiddleValueMostSamples * kMiddleValueLanes] = {};
  unsigned long waiting[kMiddleValueWindows];
  size_t windows = 0;
  auto recolourWaiting = [&] {
    double middles[kMiddleValueLanes];
    MiddleValues(lanes, side * side, middles);
    for (size_t w = 0; w < windows; ++w) {
      // The pixel keeps its own brightness. Which of equal values is the
      // middle one makes no difference (0 and -0 included: added to the
      // brightness they give the same channels).
      const unsigned long x = waiting[w];
      const SRGBTripple rgb = SYIQTripple{centre[x].Y, middles[w], middles[kMiddleValueWindows + w]}.ToRGB();
      unsigned char* const pixel = dst + 3 * x;
      pixel[0] = rgb.red;
      pixel[1] = rgb.green;
      pixel[2] = rgb.blue;
    }
    windows = 0;
  };
  for (unsigned long x0 = m_nHalf; x0 < end; x0 += kScanBlock) {
    const unsigned long count = end - x0 < kScanBlock ? end - x0 : kScanBlock;
    // Paper and colourless pixels, most of a page, leave here.
    if (!PlatformRunKernel<&MarkCandidates>(centre + x0, count, candidate)) continue;
    CountColouredColumns(lines, m_nMaskSize, m_nStep, x0 - m_nHalf, count + 2 * m_nHalf, coloured);
    for (unsigned long i = 0; i < count; ++i) {
      if (candidate[i] == 0) continue;
      // A neighbourhood mostly in colour is a picture, not text. Its count
      // comes from the column counts its samples share with those of the
      // pixels beside it, so that colour areas cost a few additions a pixel.
      unsigned long colouredSamples = 0;
      for (uint32_t column = 0; column < m_nMaskSize; column += m_nStep)
        colouredSamples += coloured[i + column];
      if (colouredSamples > half) continue;
      if (!IsTextNeighbourhood(lines, x0 + i, lanes + windows, lanes + kMiddleValueWindows + windows))
        continue;
      waiting[windows++] = x0 + i;
      if (windows == kMiddleValueWindows) recolourWaiting();
    }
  }
  if (windows != 0) recolourWaiting();
}

bool CImageFringeRemoval::IsTextNeighbourhood(const SYIQTripple* const* lines, unsigned long x, double* is,
                                              double* qs) {
  double* const chroma = m_vChroma.data();
  double* const ys = m_vSamples.data();
  const unsigned long side = (m_nMaskSize - 1) / m_nStep + 1;
  const unsigned long n = side * side;
  const unsigned long first = x - m_nHalf;
  const unsigned long last = x + m_nHalf;
  unsigned long k = 0;
  for (uint32_t row = 0; row < m_nMaskSize; row += m_nStep) {
    const SYIQTripple* const line = lines[row];
    for (unsigned long column = first; column <= last; column += m_nStep, ++k) {
      const SYIQTripple& sample = line[column];
      chroma[k] = std::fabs(sample.I) + std::fabs(sample.Q);
      is[k * kMiddleValueLanes] = sample.I;
      qs[k * kMiddleValueLanes] = sample.Q;
      ys[k] = sample.Y;
    }
  }
  // The extremes as whole levels, starting from 0 and 100 for the chroma and
  // 0 and 255 for the brightness. Both are at least 0, where truncation is
  // monotonic, so keeping the truncated value whenever a sample lies strictly
  // beyond the kept one is the extreme of the truncated values.
  int largestChroma = 0;
  int smallestChroma = 100;
  int largestY = 0;
  int smallestY = 255;
  for (k = 0; k < n; ++k) {
    const int c = static_cast<int>(chroma[k]);
    const int level = static_cast<int>(ys[k]);
    largestChroma = std::max(largestChroma, c);
    smallestChroma = std::min(smallestChroma, c);
    largestY = std::max(largestY, level);
    smallestY = std::min(smallestY, level);
  }
  // The middles are whole levels: the sums are halved in integers.
  const int midChroma = (largestChroma + smallestChroma) / 2;
  const int midY = (largestY + smallestY) / 2;
  int32_t hits = 0;
  for (k = 0; k < n; ++k) hits += chroma[k] < midChroma && ys[k] < midY ? 1 : 0;
  return hits >= m_nHitThreshold;
}
