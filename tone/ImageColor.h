// SPDX-License-Identifier: MIT
// CImageColor proposes and applies a colour-cast correction: it collects a
// colour image, proposes per channel an offset that moves the channel's mean
// toward the mean of all three, and adds chosen offsets to strips.
#pragma once

#include <cstdint>

#include "frame/ImageRecords.h"
#include "frame/StripProtocol.h"
#include "platform/Export.h"
#include "tone/ExpcorrInfo.h"

// Offsets in levels for channels 1, 2 and 3, each -100..100.
struct IMAGEPROCESSING_API tagColorInfo {
  int32_t nChannel1;
  int32_t nChannel2;
  int32_t nChannel3;
};

// Layout codes 0 to 4 of ImageFormat; the channels lie at these bytes (code 3
// is read exactly like code 4):
//   code  bytes  channel 1, 2, 3  other byte (copied)
//   0     4      1, 2, 3          0
//   1     4      2, 1, 0          3
//   2     4      2, 3, 1          0
//   3, 4  3      2, 1, 0          -
// Lines are the pixel bytes rounded up to a multiple of the alignment.
//
// AddData copies each strip into the object's own buffer of the whole image
// (Create sizes it); GetBestColor reads that buffer. Apply needs no collected
// image: it keeps no rows, and each call writes all the lines it is given.
class IMAGEPROCESSING_API CImageColor {
 public:
  CImageColor();
  ~CImageColor();
  CImageColor(const CImageColor&) = delete;
  CImageColor& operator=(const CImageColor&) = delete;

  // Layout code, pixels per line, lines, line alignment in bytes (a power of
  // two up to 256). Codes other than 0..4 leave no valid layout and return 0;
  // otherwise the old buffer is released and one for the whole image is
  // allocated: 1, or 0 when its size does not fit 32 bits or it cannot be
  // allocated (the object is then empty).
  int Create(ImageFormat format, unsigned long width, unsigned long height, unsigned int alignment);
  // Appends `lines` lines; fsFirst starts the image again. Returns 1, or 0
  // without a buffer, for a stage that is none of the three, for a null
  // address with lines to copy, and when the lines would not fit the image
  // (what was stored stays).
  int AddData(unsigned long lines, unsigned char* pixels, FilterStage stage);
  // Proposes offsets from the channel means over the stored lines, or over
  // `rect` of them (may be null). Columns past the width and inverted ranges
  // are cut off; a region without pixels proposes 0, 0, 0. Returns 1, or 0
  // for a null record and for a region with pixels but no valid layout.
  int GetBestColor(tagColorInfo* colorInfo, tagIMAGE_RECT* rect);
  // The offsets Apply adds, each limited to -100..100.
  void SetColorValue(tagColorInfo colorInfo);
  // Strength of the proposal (0.5 initially).
  void SetCParam(float c);
  float GetCParam();
  // Adds the stored offsets to `lines` lines of the layout, limited to
  // 0..255; the other byte of codes 0..2 is copied. Every whole pixel of a
  // line is changed, including those of the alignment padding; padding
  // bytes that do not make a whole pixel are copied. Source and destination
  // may be the same buffer. Returns the bytes written (line bytes x lines), or
  // c_ulApplyFailed for a line with a pixel but no valid layout, for a null
  // buffer with lines to write and for a byte count that does not fit 32 bits.
  unsigned long Apply(unsigned long lines, unsigned char* source, unsigned char* destination);

 private:
  void Release();

  int32_t m_nFormat;  // -1 = none
  unsigned char* m_pBuffer;
  uint32_t m_dwStored;  // bytes stored so far
  uint32_t m_dwBytesPerPixel;
  uint32_t m_dwBytesPerLine;
  uint32_t m_dwWidth;
  uint32_t m_dwHeight;
  int32_t m_colorValue[3];  // what Apply adds to channels 1, 2, 3
  float m_fAverage;         // mean of the channel means of the last proposal; -1 = none
  float m_fC;
};
