// SPDX-License-Identifier: MIT
// CImageDescreen: removes the dot pattern of printed originals from scanned
// 8-bit gray and 24-bit colour strips while text strokes and ruled lines stay
// sharp. Each pixel is kept or replaced by a weighted mean of its 3 x 3, 5 x 5
// or 7 x 7 neighbourhood; the choice rests on the flatness of its
// surroundings and on how many of its neighbours lie on a real edge.
#pragma once

#include <cstddef>
#include <cstdint>

#include "frame/StripProtocol.h"
#include "platform/Export.h"

// Rows of context: the object keeps the last seven lines it took in (the
// current line, three above and three below) and two lines of edge flags.
// Output lags the input by three lines (GetBufferSize): fsFirst with h lines
// writes max(h - 3, 0) lines, fsMiddle writes h lines once three lines have
// come in, and fsLast writes the lines still held, so that an image of H lines
// gives H lines. Call Apply with a null destination to learn how many bytes a
// call will write; the destination must hold that many.
//
// Rows of source and destination are laid out with the alignment given to
// Create; the padding bytes at the end of destination rows are never written.
class IMAGEPROCESSING_API CImageDescreen {
 public:
  CImageDescreen();
  ~CImageDescreen();
  CImageDescreen(const CImageDescreen&) = delete;
  CImageDescreen& operator=(const CImageDescreen&) = delete;

  // Chooses the smoothing thresholds and the detection for the resolution in
  // dots per inch (600 and above, 300 to 599, below 300) and sets the row
  // alignment in bytes; resets the window and the recent edge flags. May be
  // called again between images.
  void Create(unsigned int dpi, unsigned int alignment);
  // The lines the output lags behind the input: always 3.
  unsigned int GetBufferSize() const;
  // Processes one strip of `height` lines of `width` pixels at 8 or 24 bits.
  // Returns the bytes written to `dst` (written lines times the row bytes),
  // with a null `dst` the bytes that the call would write, and
  // c_ulApplyFailed on failure. A stage value other than fsFirst, fsMiddle
  // and fsLast answers 0. fsLast may carry lines or none (`src` may then be
  // null).
  unsigned long Apply(unsigned long width, unsigned long height, unsigned int bpp, unsigned char const* src,
                      FilterStage stage, unsigned char* dst);

 protected:
  // Smoothing thresholds on the edge count: below [0] the 7 x 7 mean, below
  // [1] the 5 x 5, below [2] the 3 x 3, else the pixel stays.
  static const unsigned char MONO_TH_600dpi[3];
  static const unsigned char MONO_TH_300dpi[3];
  static const unsigned char MONO_TH_150dpi[3];
  // The same for saturated colour pixels.
  static const unsigned char COLOR_TH_600dpi[3];
  static const unsigned char COLOR_TH_300dpi[3];
  static const unsigned char COLOR_TH_150dpi[3];
  // A ring of samples spanning at most this many levels is flat.
  static const unsigned char T_MIN_MAX1 = 10;
  // One entry per sampling lattice; a lattice takes part while its entry is
  // non-zero.
  static const unsigned char CC_MASK[7];
  static const unsigned char CC_MASK_EN = 127;
  // Clamps of the colour conversion.
  static const unsigned char T_HIGH_CUTOFF = 255;
  static const unsigned char T_LOW_CUTOFF = 0;
  // Saturation limits: TH1 for pixels brighter than Y1, TH2 for the others.
  static const unsigned char SATURATION_TH1 = 15;
  static const unsigned char SATURATION_TH2 = 20;
  static const unsigned char SATURATION_TH3 = 20;
  static const unsigned char SATURATION_Y1 = 192;
  static const unsigned char SATURATION_Y2 = 96;
  // Lines of the history and rows of the window.
  static const unsigned char HISTORY_SIZE = 7;

  // Brings m_window to column x of the current line: a full load at x = 0,
  // else a shift by one column and one new column. Chroma only at 24 bits.
  void windowGeneration(unsigned char* pLinesY, unsigned char* pLinesCb, unsigned char* pLinesCr, int x,
                        int width, unsigned int bpp);
  // True when the eight values span at most `threshold` levels.
  bool minMax(int threshold, unsigned char a1, unsigned char a2, unsigned char a3, unsigned char a4,
              unsigned char a5, unsigned char a6, unsigned char a7, unsigned char a8);
  // The median of nine values and true when it is unique; otherwise the
  // rounded mean of the eight values other than a5, and false.
  bool medianValueCalculation(int& median, int a1, int a2, int a3, int a4, int a5, int a6, int a7, int a8,
                              int a9);
  // Connectivity flags of a 3 x 3 grid of samples (row order, s5 the centre)
  // split at the median: *pLow for the samples at or below it, *pHigh for
  // those at or above it. Returns 1.
  int ccFlag(int median, int unique, unsigned char s1, unsigned char s2, unsigned char s3, unsigned char s4,
             unsigned char s5, unsigned char s6, unsigned char s7, unsigned char s8, unsigned char s9,
             int* pLow, int* pHigh);
  // Computes the edge flags of the edge centre (column xCentre of the line
  // below the current one), updates the flatness flags, the flag stores and
  // the recent pairs, and returns the edge count (0 to 9) of the current
  // pixel (xCentre - 1 of the current line).
  int realEdgeDetection(int width, int xCentre, unsigned char* pFlagsLow, unsigned char* pFlagsHigh,
                        unsigned char* pRecentLow, unsigned char* pRecentHigh);

  // Moves the history up one line and puts `pLine` (or white for null) in the
  // newest line; `lines` and `line` are not used.
  void imageShift(unsigned char const* pLine, unsigned char* pLinesY, unsigned char* pLinesCb,
                  unsigned char* pLinesCr, int lines, int width, unsigned int bpp, int line);
  // Writes the smoothed or kept current pixel: one gray byte, or red, green
  // and blue.
  void imageEnhancementMono(int count, int x, int line, unsigned char* pOut, int width);
  void imageEnhancementColor(int count, int x, int line, unsigned char* pOut, int width);

  // pYCbCr[0..2] = Y, Cb, Cr of the colour.
  static void rgbToYCbCr(unsigned char red, unsigned char green, unsigned char blue, unsigned char* pYCbCr);
  // pRgb[0..2] = red, green, blue of the luminance and chroma.
  static void yCbCrToRgb(unsigned char y, unsigned char cb, unsigned char cr, unsigned char* pRgb);
  // Gives the row-major matrix *ppMatrix of oldWidth x oldHeight cells the
  // size newWidth x newHeight: the part both sizes share keeps its content,
  // every other cell is `fill`. A null matrix is made afresh. When a block
  // cannot be had, *ppMatrix is freed and left null.
  static void resizeMatrix(unsigned char** ppMatrix, unsigned long oldWidth, unsigned long oldHeight,
                           unsigned long newWidth, unsigned long newHeight, unsigned char fill);

  // The state below is what the members above read and update; Apply keeps
  // it exactly as they would, working a whole line at a time.
  int32_t m_bFlatNext;  // flatness of the pixel right of the current one
  int32_t m_bFlatHere;  // flatness of the current pixel
  const unsigned char* m_pMonoThreshold;
  const unsigned char* m_pColorThreshold;
  // m_window[p][r][c]: plane p (luminance, Cb, Cr) of the pixel (x - 3 + c,
  // y - 3 + r), the column clamped to the image; (3, 3) is the current pixel.
  int32_t m_window[3][HISTORY_SIZE][9];
  int32_t m_nLastCb;  // chroma the last column takes over from the one before
  int32_t m_nLastCr;
  unsigned char* m_pLinesY;    // HISTORY_SIZE x W, line 0 the oldest
  unsigned char* m_pFlagsLow;  // 2 x (W + 1): older line, then newer line
  unsigned char* m_pFlagsHigh;
  unsigned char* m_pLinesCb;
  unsigned char* m_pLinesCr;
  unsigned char m_recentLow[2];  // flags of the two previous edge centres
  unsigned char m_recentHigh[2];
  uint32_t m_nDpi;
  uint32_t m_nLinesWidth;
  uint32_t m_nFlagsWidth;
  uint32_t m_nLine;  // lines taken in since fsFirst
  uint32_t m_nAlignment;
  // Work arrays of the pixel loop, sized for m_nScratchWidth.
  unsigned char* m_pScratch;
  uint32_t m_nScratchWidth;

 private:
  void ResetWindow();
  void SizeScratch();
  unsigned char* TakeLine(unsigned char const* line, unsigned int bpp, unsigned char* cursor, size_t pad);
};
