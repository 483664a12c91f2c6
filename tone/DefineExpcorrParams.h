// SPDX-License-Identifier: MIT
// CDefineExpcorrParams looks at an image strip by strip and proposes the
// settings of the exposure correction: a brightness and contrast that stretch
// the occupied levels, a gamma of 1.0, and a shadow lift chosen by the shape
// of the level distribution.
#pragma once

#include <cstdint>

#include "frame/StripProtocol.h"
#include "platform/Export.h"
#include "tone/ExpcorrInfo.h"

// A collector: AddData keeps one 256-level histogram per colour channel and
// no rows, so every strip is counted as it arrives and nothing lags. Feed all
// strips (the first with fsFirst), then read the proposal with GetFilterInfo
// and create the correction filter with it, GetImageInfo() and the same
// pre-adjustment brightness and contrast that were given to Create.
class IMAGEPROCESSING_API CDefineExpcorrParams {
 public:
  static const uint32_t c_minImageSize = 800;  // fewest pixels that are estimated
  static const uint32_t c_minColors = 17;      // fewest occupied levels that are estimated
  static const uint32_t c_T = 10;              // the dark end lies below this level
  static const uint32_t c_H0 = 30;             // largest count of a level that is still stray
  static const uint32_t c_Cum0 = 60;           // largest summed count of stray levels at one end

  // Everything zero, gammas included: Create or SetImageInfo comes first.
  CDefineExpcorrParams();
  ~CDefineExpcorrParams();
  CDefineExpcorrParams(const CDefineExpcorrParams& other) = default;
  CDefineExpcorrParams& operator=(const CDefineExpcorrParams& other) = default;

  // Copies the layout, resets, and keeps the pre-adjustment curve through
  // which every byte is counted (brightness, contrast; 0, 0 = none).
  // Returns 1; 0 only for a null layout, which changes nothing.
  int Create(tagECIMAGEINFO* imageInfo, int preBrightness, int preContrast);
  // Create without a pre-adjustment.
  int SetImageInfo(tagECIMAGEINFO* imageInfo);
  // Counts `lines` lines at `pixels`; fsFirst starts a new image. Returns 1,
  // or 0 for layout codes 2, 4 and above 5, for a stage that is none of the
  // three, and for a null pixel address with lines to read; nothing is
  // counted then.
  int AddData(unsigned long lines, unsigned char* pixels, FilterStage stage);
  // Estimates from everything counted since the last reset, starting from
  // the proposal stored by the previous call, and copies it to `filterInfo`.
  // Too little data (c_minImageSize, c_minColors) leaves the stored proposal
  // as it is: neutral after a reset.
  void GetFilterInfo(tagECFILTERINFO* filterInfo);
  tagECIMAGEINFO* GetImageInfo();

 private:
  void SetToDefault();
  void DefineGamma();
  void DefineShadowHighlightParameters();

  tagECIMAGEINFO m_imageInfo;
  uint32_t m_dwLines;  // lines counted since the last reset
  int32_t m_nPreContrast;
  int32_t m_nPreBrightness;
  tagECFILTERINFO m_filterInfo;   // the proposal being built
  uint32_t m_histogram[3][256];   // counts per level of channels 1, 2 and 3
  unsigned char m_preCurve[256];  // pre-adjustment curve, built by Create
};
