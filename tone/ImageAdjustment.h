// SPDX-License-Identifier: MIT
// The user's brightness, contrast, gamma, shadow, highlight and inversion
// settings for 8-bit gray and 24-bit colour strips, carried out by an
// embedded exposure-correction filter.
#pragma once

#include <cstdint>

#include "platform/Export.h"
#include "tone/ExpcorrFilter.h"

// Keeps no rows between strips: every Apply corrects and writes all the lines
// it is given, with the same tables for every strip.
class IMAGEPROCESSING_API CImageAdjustment {
 public:
  CImageAdjustment();
  virtual ~CImageAdjustment();
  CImageAdjustment(const CImageAdjustment&) = delete;
  CImageAdjustment& operator=(const CImageAdjustment&) = delete;

  // Records the settings of `channels` entries (1 to 4) per array: entry 0
  // applies to every pixel, entries 1 to 3 to the first, second and third
  // byte of a colour pixel, and entries channels..3 repeat entry 0.
  // Brightness is a level offset, contrast -100..100, gamma x 100 (100 is
  // neutral), highlight a level 0..255 (255 is none), shadow a level 0..255
  // (0 is none); a nonzero invert inverts. The pre-adjustment curve acts
  // before the main curve. 1; 0 when the channel count is outside 1 to 4 or
  // an array is missing, leaving the settings as they were.
  int Create(int channels, int* brightness, int* contrast, int* gamma, int invert, int* highlight,
             int* shadow, int preBrightness, int preContrast);
  // Corrects `lines` packed lines of `width` pixels at 8 or 24 bits from
  // `source` into `destination`. Answers the bytes written, or
  // c_ulApplyFailed for a missing buffer, another depth, Apply before Create,
  // or memory exhausted.
  unsigned long Apply(unsigned long width, unsigned long lines, unsigned int bpp, unsigned char* source,
                      unsigned char* destination);

 protected:
  // Per-level formulas of the adjustment; no member calls them.
  int SetContrast(int level, int contrast);
  int SetBrightness(int level, int brightness);
  int SetGamma(int level, int low, int high, int gamma);
  int SetInversion(int level);
  int SetHighlight(int level, int highlight);
  int SetShadow(int level, int shadow);

 private:
  tagECFILTERINFO m_filterInfo;
  tagECIMAGEINFO m_imageInfo;
  CExpcorrFilter m_filter;
  int32_t m_nChannels;  // 0 until a Create succeeds
  int32_t m_nPreBrightness;
  int32_t m_nPreContrast;
};
