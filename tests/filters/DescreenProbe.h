// SPDX-License-Identifier: MIT
// CImageDescreen with its protected steps and state opened to the tests.
#pragma once

#include <cstdint>
#include <vector>

#include "filters/ImageDescreen.h"

namespace descreentest {

class DescreenProbe : public CImageDescreen {
 public:
  using CImageDescreen::ccFlag;
  using CImageDescreen::imageEnhancementColor;
  using CImageDescreen::imageEnhancementMono;
  using CImageDescreen::imageShift;
  using CImageDescreen::medianValueCalculation;
  using CImageDescreen::minMax;
  using CImageDescreen::realEdgeDetection;
  using CImageDescreen::resizeMatrix;
  using CImageDescreen::rgbToYCbCr;
  using CImageDescreen::windowGeneration;
  using CImageDescreen::yCbCrToRgb;

  using CImageDescreen::CC_MASK;
  using CImageDescreen::CC_MASK_EN;
  using CImageDescreen::COLOR_TH_150dpi;
  using CImageDescreen::COLOR_TH_300dpi;
  using CImageDescreen::COLOR_TH_600dpi;
  using CImageDescreen::HISTORY_SIZE;
  using CImageDescreen::MONO_TH_150dpi;
  using CImageDescreen::MONO_TH_300dpi;
  using CImageDescreen::MONO_TH_600dpi;
  using CImageDescreen::SATURATION_TH1;
  using CImageDescreen::SATURATION_TH2;
  using CImageDescreen::SATURATION_TH3;
  using CImageDescreen::SATURATION_Y1;
  using CImageDescreen::SATURATION_Y2;
  using CImageDescreen::T_HIGH_CUTOFF;
  using CImageDescreen::T_LOW_CUTOFF;
  using CImageDescreen::T_MIN_MAX1;

  using CImageDescreen::m_bFlatHere;
  using CImageDescreen::m_bFlatNext;
  using CImageDescreen::m_nAlignment;
  using CImageDescreen::m_nDpi;
  using CImageDescreen::m_nFlagsWidth;
  using CImageDescreen::m_nLastCb;
  using CImageDescreen::m_nLastCr;
  using CImageDescreen::m_nLine;
  using CImageDescreen::m_nLinesWidth;
  using CImageDescreen::m_pColorThreshold;
  using CImageDescreen::m_pFlagsHigh;
  using CImageDescreen::m_pFlagsLow;
  using CImageDescreen::m_pLinesCb;
  using CImageDescreen::m_pLinesCr;
  using CImageDescreen::m_pLinesY;
  using CImageDescreen::m_pMonoThreshold;
  using CImageDescreen::m_recentHigh;
  using CImageDescreen::m_recentLow;
  using CImageDescreen::m_window;

  // One line taken in by calling the protected steps pixel by pixel, as the
  // filter's own line loop does in one pass: the history moves on, then for
  // each pixel the window, the edge count and, from the fourth line on, the
  // smoothed pixel. The blocks must already be sized for `width`.
  unsigned char* TakeLineByStep(const unsigned char* line, int width, unsigned bpp, unsigned char* out) {
    imageShift(line, m_pLinesY, m_pLinesCb, m_pLinesCr, HISTORY_SIZE - 1, width, bpp,
               static_cast<int>(m_nLine));
    m_bFlatNext = 0;
    for (int x = 0; x < width; ++x) {
      windowGeneration(m_pLinesY, m_pLinesCb, m_pLinesCr, x, width, bpp);
      const int count = realEdgeDetection(width, x + 1, m_pFlagsLow, m_pFlagsHigh, m_recentLow, m_recentHigh);
      if (m_nLine < 3) continue;
      if (bpp == 24) {
        imageEnhancementColor(count, x, static_cast<int>(m_nLine), out, width);
        out += 3;
      } else {
        imageEnhancementMono(count, x, static_cast<int>(m_nLine), out, width);
        out += 1;
      }
    }
    ++m_nLine;
    return out;
  }
};

}  // namespace descreentest
