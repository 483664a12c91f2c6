// SPDX-License-Identifier: MIT
// Exposure correction of strips: a global tone curve per channel (brightness,
// contrast, gamma, inversion) and a local shadow and highlight correction that
// moves each pixel's brightness by its own value and an edge-preserving
// smoothing of its neighbourhood. The records that drive it come from the
// caller, from the parameter estimator or from the image adjustment.
#pragma once

#include <cstdint>

#include "frame/StripProtocol.h"
#include "platform/Export.h"
#include "tone/ExpcorrInfo.h"

// Corrects each strip by itself: it keeps no rows between calls, and every
// Apply writes all the lines it is given. The smoothing of the local
// correction therefore sees only the lines of the current strip.
class IMAGEPROCESSING_API CExpcorrFilter {
 public:
  CExpcorrFilter();
  ~CExpcorrFilter();
  CExpcorrFilter(const CExpcorrFilter&) = delete;
  CExpcorrFilter& operator=(const CExpcorrFilter&) = delete;

  // Copies both records and builds every table; the two integers are the
  // brightness and contrast of a pre-adjustment curve that acts before the
  // main curve (0, 0 = none). 1 on success; -1 when the local-correction
  // table cannot be allocated or a record is missing, after which Apply
  // refuses until a Create succeeds.
  int Create(tagECFILTERINFO* filterInfo, tagECIMAGEINFO* imageInfo, int preBrightness, int preContrast);
  // Corrects `lines` lines from `source` into `destination` (which must not
  // overlap it); the stage does not change the result. Answers the number of
  // lines, or c_ulApplyFailed. A null destination is success with nothing
  // written.
  unsigned long Apply(unsigned long lines, unsigned char* source, FilterStage stage,
                      unsigned char* destination);

  tagECFILTERINFO* GetFilterInfo() { return &m_filterInfo; }
  tagECIMAGEINFO* GetImageInfo() { return &m_imageInfo; }

 private:
  // One 256-entry curve of brightness, contrast, gamma and inversion.
  int InitLUT(int brightness, int contrast, double gamma, int invert, unsigned char* lut);
  // Smooths a packed plane of width x height bytes into `destination`;
  // 0, or -1 when the working copy cannot be allocated.
  int BilateralFilterSeparable(unsigned char* source, unsigned char* destination, unsigned long width,
                               unsigned long height);

  tagECIMAGEINFO m_imageInfo;
  tagECFILTERINFO m_filterInfo;
  int32_t m_bPreLUT;
  int32_t m_bMainLUT;
  int32_t m_bLocal;
  int32_t m_bChannelLUT;
  int32_t m_bChannelLocal;
  unsigned char m_preLUT[256];
  // Entry 0 is the main curve (with the pre-adjustment folded in). Where
  // channel curves are in use, entries 1..3 hold each channel curve already
  // composed with the main curve, so that a colour byte takes one lookup.
  unsigned char m_LUT[4][256];
  unsigned char* m_pLocalTable;  // 256 x 256: row = pixel value, column = smoothed value
  int32_t m_weights[512];        // entry d + 255: range weight of a difference d
  double m_dRangeScale;
  uint32_t m_nWindow;
  double m_dRangeExponent;
  double m_dRatioCap;
  int32_t m_nShadowExponent;
  int32_t m_nHighlightExponent;
  // Set by a successful Create: Apply never runs on tables that were not
  // built, or on a local table that could not be allocated.
  int32_t m_bCreated;
};
