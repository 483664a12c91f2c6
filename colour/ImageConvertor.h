// SPDX-License-Identifier: MIT
// CImageConvertor: reduces 24-bit colour rows to a 256-entry palette by
// serpentine error diffusion, writing palette indexes or the chosen colours.
#pragma once

#include <cstdint>

#include "colour/ColorMath.h"
#include "platform/Export.h"

// Source rows are packed pixels of red, green, blue (3 x width bytes);
// index rows are packed bytes (width bytes). Each call converts and writes
// exactly the rows it is given: no rows lag, no stage is taken, and an image
// may be converted in strips of any height. Between calls the object keeps
// one error row per channel (positions -1 to width) and the number of rows
// converted, whose parity gives the next row's direction: even rows go left
// to right, odd rows right to left. Each pixel's error s - chosen is
// diffused unless it lies within -2 to 2: 7/16 to the next pixel, 3/16,
// 5/16 and 1/16 to the error row behind, at and ahead of it (arithmetic
// shifts by 4). The error rows are never cleared between rows; Create seeds
// them with noise from -10 to 10 when it allocates them, ResetErrors
// reseeds them.
class IMAGEPROCESSING_API CImageConvertor {
 public:
  // No error rows and a width of 0 until Create.
  CImageConvertor();
  virtual ~CImageConvertor();
  CImageConvertor(const CImageConvertor&) = delete;
  CImageConvertor& operator=(const CImageConvertor&) = delete;

  // Sets the palette (a null one keeps the current palette) and the row
  // width, and restarts the direction. Error rows at least as wide as the
  // new width are kept with their values; otherwise new ones are allocated
  // and seeded. If they cannot be, or the palette storage is missing, the
  // width becomes 0 and the conversions convert nothing.
  void Create(RGBQUAD* palette, unsigned long width);
  // Reseeds the error rows with noise and restarts the direction.
  void ResetErrors();
  // Writes one palette index per pixel; answers width x rows. A null source
  // or destination, or a width of 0, converts nothing and leaves the
  // direction of the next row as it was.
  unsigned long Convert(unsigned long rows, unsigned char* source, unsigned char* destination);
  // Writes the chosen palette colours as red, green, blue; answers the
  // pixels written, width x rows, with the same rules as Convert.
  unsigned long Convert2RGB(unsigned long rows, unsigned char* source, unsigned char* destination);

 private:
  template <bool kToRgb>
  unsigned long Diffuse(unsigned long rows, const unsigned char* source, unsigned char* destination);
  // The nearest entry to a colour outside 0 to 255, as red | green << 8 |
  // blue << 16 | index << 24.
  uint32_t Outside(const struct ColorMathStorage& storage, int32_t red, int32_t green, int32_t blue);
  // One row, left to right for kStep 1, right to left for kStep -1.
  template <int kStep, bool kToRgb>
  void DiffuseRow(const unsigned char* source, unsigned char* destination);
  void FreeErrors();

  CColorMath m_colorMath;
  int32_t* m_errorStorage;  // 3 rows of width + 2 values when allocated
  int32_t* m_errorRows[3];  // each at position 0 of its row: bytes 0, 1, 2 (red, green, blue)
  uint32_t m_width;
  uint32_t m_rowsDone;
};
