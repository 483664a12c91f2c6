// SPDX-License-Identifier: MIT
// A plain model of the descreen filter for the tests: every rule written out
// directly, pixel by pixel, with no attention to speed, so that the library's
// filter can be compared with it byte for byte.
#pragma once

#include <cstdint>
#include <vector>

namespace descreentest {

// The median of nine by its definition: a value with exactly four of the
// other eight at least as large; without exactly one such value, the rounded
// mean of the eight values other than a[4].
bool ModelMedian(const int (&a)[9], int* median);

// The connectivity flags of a 3 x 3 grid (row order, s[4] the centre) by
// their definitions on sets of samples.
void ModelGridFlags(int median, bool unique, const int (&s)[9], int* low, int* high);

// Y, Cb, Cr of a colour and back, evaluated as written.
void ModelToYCbCr(int red, int green, int blue, int* ycc);
void ModelToRgb(int y, int cb, int cr, int* rgb);

class ModelDescreen {
 public:
  ModelDescreen();
  void Create(unsigned dpi, unsigned alignment);
  // As CImageDescreen::Apply; -1 (all ones) on failure.
  unsigned long Apply(unsigned long width, unsigned long height, unsigned bpp, const uint8_t* src, int stage,
                      uint8_t* dst);

  // The state, for comparison with the library's.
  std::vector<uint8_t> lines[3];  // 7 x W: luminance, Cb, Cr; line 0 the oldest
  // Flags by column 0 .. W - 1: the two stored lines and the recent pair.
  std::vector<uint8_t> olderLow, newerLow, olderHigh, newerHigh;
  uint8_t recentLow[2];
  uint8_t recentHigh[2];
  int window[3][7][9];
  int flatHere = 0;
  int flatNext = 0;
  int lastCb = 128;
  int lastCr = 128;
  unsigned dpi = 0;
  unsigned alignment = 1;
  unsigned line = 0;
  unsigned long width = 0;
  const uint8_t* mono;
  const uint8_t* colour;

  // The steps for pixel x of the current line, on the state above.
  void MoveWindow(int x, unsigned bpp);
  int EdgeCount(int x);
  void Smooth(int count, int x, unsigned bpp, uint8_t* out);

 private:
  void ResetWindow();
  // Takes in one source line (null for white) and, from the fourth line on,
  // writes one row at the cursor, which moves on by a whole stride.
  void TakeLine(const uint8_t* source, unsigned bpp, uint8_t** cursor, uint64_t stride);
};

}  // namespace descreentest
