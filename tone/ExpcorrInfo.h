// SPDX-License-Identifier: MIT
// The two records of the exposure correction: what to correct
// (tagECFILTERINFO) and how the pixels lie (tagECIMAGEINFO), with the pixel
// layout codes they and the colour analysis share. The estimator fills the
// first; the correction filter reads both.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/Export.h"

// Pixel layout of a whole-image buffer. Channels 1, 2 and 3 are the colour
// components addressed by the per-channel settings.
//   code  bytes  unchanged byte  channel 1, 2, 3
//   0     4      byte 0          bytes 1, 2, 3
//   1     4      byte 3          bytes 2, 1, 0
//   2     4      byte 0          colour bytes move (see the correction filter)
//   3     3      none            bytes 0, 1, 2
//   4     3      none            bytes 2, 1, 0
//   5     1      none            the gray byte
// Travels as a 32-bit integer; the codes have no names of their own.
enum ImageFormat : int32_t {};

// Settings of the correction. Index 0 of each array applies to every pixel,
// indexes 1 to 3 to channels 1 to 3. Neutral: zeros with gammas of 1.0.
struct IMAGEPROCESSING_API tagECFILTERINFO {
  int32_t nBrightness[4];  // level offset added before the curve
  int32_t nContrast[4];    // -100..100: stretch (positive) or compress (negative)
  double dGamma[4];        // the curve exponent is 1 / gamma
  int32_t nShadow[4];      // shadow lift of the local correction, percent
  int32_t nHighlight[4];   // highlight compression of the local correction, percent
  int32_t bInvert;         // 1 inverts the main curve
  uint32_t dwReserved;     // carried along, never read
};

// Layout of the strips: lines of dwWidth pixels lying dwBytesPerLine apart.
struct IMAGEPROCESSING_API tagECIMAGEINFO {
  int32_t nFormat;          // ImageFormat code
  uint32_t dwWidth;         // pixels per line
  uint32_t dwHeight;        // lines of the image
  uint32_t dwBytesPerLine;  // distance from one line to the next
};

// Both copy member by member (the implicit copy and assignment: a declared
// assignment would deprecate the implicit copy). Callers exchange these
// records with code built elsewhere: 26 and 4 words.
static_assert(sizeof(tagECFILTERINFO) == 26 * 4, "tagECFILTERINFO is 26 32-bit words");
static_assert(offsetof(tagECFILTERINFO, dGamma) == 8 * 4, "the gammas follow the contrasts");
static_assert(offsetof(tagECFILTERINFO, dwReserved) == 25 * 4, "dwReserved is the last word");
static_assert(sizeof(tagECIMAGEINFO) == 4 * 4, "tagECIMAGEINFO is four 32-bit words");
