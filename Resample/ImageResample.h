// SPDX-License-Identifier: MIT
// Resampling of an image while it streams through in strips: reduction to two
// thirds, an arbitrary factor per direction, and enlargement by a power of two
// in both directions, horizontally or vertically.
#pragma once

#include <cstdint>

#include "frame/ImageRecords.h"
#include "frame/StripProtocol.h"
#include "platform/Export.h"

namespace resample {
struct ColumnTable;
}

// The request. nMethod: 0 two thirds, 1 power of two in both directions,
// 2 arbitrary factor, 3 power of two horizontally, 4 power of two vertically.
// For method 2 the four sizes are the source and destination sizes; for
// methods 1, 3 and 4 dwDstWidth is the exponent k of the factor 2^k.
struct IMAGEPROCESSING_API tagRESAMPLEINFO {
  int32_t nMethod;
  uint32_t dwSrcWidth;
  uint32_t dwSrcHeight;
  uint32_t dwDstWidth;
  uint32_t dwDstHeight;
};

// Strips are packed lines: w bytes at 8 bits, 3 w at 24 bits (every channel
// handled alike), (w + 7) / 8 at 1 bit with the leftmost pixel in the top bit.
// Each Apply takes one strip and writes its resampled lines one after another;
// it answers their byte count and, given a size record, their width and line
// count. A null destination asks only for that answer and changes no state.
// 0xFFFFFFFF is a refusal, 0 a strip that yields nothing.
//
// Rows held between calls and rows written per call, by method, for a strip
// of h lines of w pixels:
//  - two thirds: holds the h mod 3 lines left after the last whole group of
//    three (with the carried lines c: (c + h) mod 3 at fsMiddle); writes
//    2 floor(h / 3) lines at fsFirst and 2 floor((c + h) / 3) at fsMiddle, of
//    2 floor(w / 3) pixels. A fsMiddle strip too short to complete the carried
//    group (h < 3 - c), or of another width, yields nothing and is dropped.
//    fsLast writes nothing. Gray samples round as floor(2a/3) + floor(b/3)
//    ("split") or floor((2a + b)/3) ("joint"): split both ways at fsFirst,
//    joint both ways for the first group of a fsMiddle strip (the one
//    completed from carried lines), split across and joint down for its
//    other groups; colour rounds jointly everywhere.
//  - arbitrary factor: holds nothing but two line counters; writes
//    trunc(received lines x (dwDstHeight / dwSrcHeight)) minus the lines
//    already written, in double precision, of dwDstWidth pixels, so the total
//    follows the requested height however the image is cut. A width other
//    than dwSrcWidth is refused. fsLast writes nothing.
//  - power of two horizontally: holds nothing; writes the strip's h lines,
//    2^k w pixels wide, at every stage. h = 0 is refused.
//  - power of two vertically or in both directions: holds the strip's last
//    line; fsFirst (h >= 2) writes 2^k (h - 1) lines, fsMiddle (h >= 1) 2^k h,
//    and fsLast (no lines at 8 and 24 bits) the last 2^k, in all 2^k times the
//    source's lines. At 1 bit fsLast ignores the strip's lines and keeps the
//    held line. Lines are 2^k w pixels wide in both directions, w vertically.
//    A width of 0, or a width other than the held line's within an image, is
//    refused.
//
// The power-of-two paths log their request and result through the module
// logger. At 1 bit the bits of a destination line's last byte beyond its width
// are cleared, except in the arbitrary-factor path, which leaves them as they
// were.
class IMAGEPROCESSING_API CImageResample {
 public:
  CImageResample();
  virtual ~CImageResample();
  CImageResample(const CImageResample&) = delete;
  CImageResample& operator=(const CImageResample&) = delete;

  // Copies the request and prepares its method. Answers 1; 0 only for a null
  // request, which changes nothing.
  int Create(tagRESAMPLEINFO* info);
  // Source width in pixels, lines of this strip, bits per pixel, source,
  // stage, destination (null: size query), size out (may be null).
  unsigned long Apply(unsigned long width, unsigned long lines, unsigned int bpp, unsigned char* source,
                      FilterStage stage, unsigned char* destination, IMAGEtagSIZE* size);

 protected:
  unsigned long ApplyTwoThirds(unsigned long width, unsigned long lines, unsigned int bpp,
                               unsigned char* source, FilterStage stage, unsigned char* destination,
                               IMAGEtagSIZE* size);
  unsigned long ApplyCustom(unsigned long width, unsigned long lines, unsigned int bpp, unsigned char* source,
                            FilterStage stage, unsigned char* destination, IMAGEtagSIZE* size);
  unsigned long ApplyTwoThirds256(unsigned long width, unsigned long lines, unsigned int bpp,
                                  unsigned char* source, FilterStage stage, unsigned char* destination,
                                  IMAGEtagSIZE* size);
  unsigned long ApplyTwoThirdsRGB(unsigned long width, unsigned long lines, unsigned int bpp,
                                  unsigned char* source, FilterStage stage, unsigned char* destination,
                                  IMAGEtagSIZE* size);
  unsigned long ApplyTwoThirdsBW(unsigned long width, unsigned long lines, unsigned int bpp,
                                 unsigned char* source, FilterStage stage, unsigned char* destination,
                                 IMAGEtagSIZE* size);
  unsigned long ApplyCustom256(unsigned long width, unsigned long lines, unsigned int bpp,
                               unsigned char* source, FilterStage stage, unsigned char* destination,
                               IMAGEtagSIZE* size);
  unsigned long ApplyCustomRGB(unsigned long width, unsigned long lines, unsigned int bpp,
                               unsigned char* source, FilterStage stage, unsigned char* destination,
                               IMAGEtagSIZE* size);
  unsigned long ApplyCustomBW(unsigned long width, unsigned long lines, unsigned int bpp,
                              unsigned char* source, FilterStage stage, unsigned char* destination,
                              IMAGEtagSIZE* size);
  unsigned long ApplyExponent(unsigned long width, unsigned long lines, unsigned int bpp,
                              unsigned char* source, FilterStage stage, unsigned char* destination,
                              IMAGEtagSIZE* size);
  unsigned long ApplyExponentH(unsigned long width, unsigned long lines, unsigned int bpp,
                               unsigned char* source, FilterStage stage, unsigned char* destination,
                               IMAGEtagSIZE* size);
  unsigned long ApplyExponentV(unsigned long width, unsigned long lines, unsigned int bpp,
                               unsigned char* source, FilterStage stage, unsigned char* destination,
                               IMAGEtagSIZE* size);

  // Lines 1 .. f - 1 of a block of f x f bytes whose line 0 is `line0` and
  // whose lines lie `distance` bytes apart: a vertical ramp toward `line1`
  // (the block's line f), or toward 0 when `line1` is null. f = m_dwFactor;
  // nothing for f < 2.
  void CreatePixels8bpp(unsigned char* line0, unsigned char* line1, unsigned long distance);
  // f bytes ramping from a toward b: byte i = ((f - i) a + i b) / f.
  void CopyPixels8bpp(unsigned char* destination, unsigned char a, unsigned char b);

  tagRESAMPLEINFO* m_pInfo;  // owned copy of the request; null before the first Create
  unsigned char* m_pCarry;   // lines carried between strips
  uint32_t m_dwCarryWidth;   // pixel width the carried lines were stored for
  uint32_t m_dwCarryLines;   // source lines held by the two-thirds path: 0, 1 or 2
  uint32_t m_dwFactor;       // 2^k for the power-of-two methods; 0 when k >= 32
  double m_dScaleX;          // dwDstWidth / dwSrcWidth (arbitrary factor)
  double m_dScaleY;          // dwDstHeight / dwSrcHeight (arbitrary factor)
  double m_dLinesOut;        // destination lines written so far (arbitrary factor)
  double m_dLinesIn;         // source lines received so far (arbitrary factor)

 private:
  bool EnsureCarry(uint32_t width, uint32_t bytes);
  void ReleaseCarry();
  bool BuildColumns();
  void FreeColumns();
  unsigned long TwoThirds(unsigned long width, unsigned long lines, unsigned int bpp,
                          const unsigned char* source, FilterStage stage, unsigned char* destination,
                          IMAGEtagSIZE* size);
  unsigned long Custom(unsigned long width, unsigned long lines, unsigned int bpp,
                       const unsigned char* source, FilterStage stage, unsigned char* destination,
                       IMAGEtagSIZE* size);
  unsigned long Exponent(int method, unsigned long width, unsigned long lines, unsigned int bpp,
                         const unsigned char* source, FilterStage stage, unsigned char* destination,
                         IMAGEtagSIZE* size);

  uint32_t m_dwCarryBytes;            // bytes allocated at m_pCarry
  resample::ColumnTable* m_pColumns;  // arbitrary factor: per destination column, sources and weights
};
