// SPDX-License-Identifier: MIT
// The pixel loop of CImageDescreen::Apply, one line at a time: the same
// detection and smoothing as the per-pixel members (DescreenDetection.h),
// computed for runs of pixels at once so that the compiler can vectorise
// them. Internal: not part of the public interface.
#pragma once

#include <cstddef>
#include <cstdint>

#include "filters/DescreenDetection.h"

namespace descreen {

// The coefficients of the colour conversion are single-precision numbers,
// used in double arithmetic.
constexpr double kYFromG = 0.5869140028953552;
constexpr double kYFromR = 0.29882800579071045;
constexpr double kYFromB = 0.1132809966802597;
constexpr double kCbFromG = 0.3310549855232239;
constexpr double kCbFromR = 0.1679690033197403;
constexpr double kCrFromG = 0.4179689884185791;
constexpr double kCrFromB = 0.0810547024011612;
constexpr double kRFromCr = 1.4021366834640503;
constexpr double kGFromCb = 0.34375;
constexpr double kGFromCr = 0.7138670086860657;
constexpr double kBFromCb = 1.7714840173721313;
static_assert(static_cast<double>(static_cast<float>(kYFromG)) == kYFromG &&
                  static_cast<double>(static_cast<float>(kYFromR)) == kYFromR &&
                  static_cast<double>(static_cast<float>(kYFromB)) == kYFromB &&
                  static_cast<double>(static_cast<float>(kCbFromG)) == kCbFromG &&
                  static_cast<double>(static_cast<float>(kCbFromR)) == kCbFromR &&
                  static_cast<double>(static_cast<float>(kCrFromG)) == kCrFromG &&
                  static_cast<double>(static_cast<float>(kCrFromB)) == kCrFromB &&
                  static_cast<double>(static_cast<float>(kRFromCr)) == kRFromCr &&
                  static_cast<double>(static_cast<float>(kGFromCr)) == kGFromCr &&
                  static_cast<double>(static_cast<float>(kBFromCb)) == kBFromCb,
              "the conversion coefficients are single-precision values");

// Truncates toward zero, then clamps to the byte range.
inline unsigned char Level(double value) {
  const int level = static_cast<int>(value);
  return static_cast<unsigned char>(level < 0 ? 0 : level > 255 ? 255 : level);
}

// Y, Cb, Cr of a colour. The products and sums of these byte values and
// single-precision coefficients are exact in double precision.
inline void ToYCbCr(unsigned char red, unsigned char green, unsigned char blue, unsigned char* ycc) {
  const double r = red;
  const double g = green;
  const double b = blue;
  ycc[0] = Level(kYFromG * g + kYFromR * r + kYFromB * b + 0.5);
  ycc[1] = Level((0.5 * b - (kCbFromG * g + kCbFromR * r)) + 128 + 0.5);
  ycc[2] = Level(((0.5 * r - kCrFromG * g) - kCrFromB * b) + 128 + 0.5);
}

// Red, green, blue of a luminance and chroma.
inline void ToRgb(int y, int cb, int cr, unsigned char* rgb) {
  const double luma = y;
  const double blue = static_cast<double>(cb - 128);
  const double red = static_cast<double>(cr - 128);
  rgb[0] = Level(kRFromCr * red + luma + 0.5);
  rgb[1] = Level((luma - kGFromCb * blue) - kGFromCr * red + 0.5);
  rgb[2] = Level(luma + kBFromCb * blue + 0.5);
}

// Pixels handled together; the work arrays are padded to whole blocks.
constexpr int kBlock = 32;

// Rows padded for the window: row r of a plane holds history line r with
// three copies of the first pixel before it and five of the last after it,
// so that window cell (r, c) of pixel x is rows[r][x + c].
struct PaddedPlane {
  unsigned char* rows[kRows];
};

// Work arrays of one line, carved from one block owned by the filter.
struct LineScratch {
  PaddedPlane planes[3];
  unsigned char* hereFlat;  // [x]: the ring around (x + 1, y) is flat
  unsigned char* edgeLow;   // [c]: low flag of column c of the edge line
  unsigned char* edgeHigh;
  unsigned char* count;        // [x]: edge count of pixel x
  unsigned char* sums;         // flag sums of one set across three lines, padded
  unsigned char* smoothed[3];  // the planes of the line written out
};

// Bytes of the scratch block for lines of `width` pixels (at most 2^28).
size_t LineScratchBytes(int width);
void BindLineScratch(unsigned char* block, int width, LineScratch* scratch);

// Fills the padded rows of one plane from its seven history lines.
void PadPlane(const unsigned char* lines, int width, const PaddedPlane& plane);

// Detection of one line at 300 dpi or more: hereFlat for every pixel and the
// flags of the edge line at columns 1 .. W - 1 (column W, right of the image,
// has none). `latticesEnabled` is false when a lattice the class uses has a
// zero mask entry, which leaves every flag 0.
void DetectLine(Resolution resolution, const LineScratch& scratch, int width, bool latticesEnabled);

// Edge counts of the line from the two stored flag lines and the new one.
void CountLine(const unsigned char* olderLow, const unsigned char* newerLow, const unsigned char* olderHigh,
               const unsigned char* newerHigh, const LineScratch& scratch, int width);

// What the smoothing of a written line needs besides the scratch arrays.
struct SmoothLine {
  int width;
  int line;                   // lines taken in before this one (3 or more)
  bool detection;             // 300 dpi or more: flatness from hereFlat
  int flatHere;               // below 300 dpi: the flatness flag of every pixel
  const unsigned char* mono;  // threshold tables
  const unsigned char* colour;
};

// Gray: writes the line's W pixels to `out`.
void SmoothGrayLine(const SmoothLine& work, const LineScratch& scratch, unsigned char* out);
// Colour: writes the three planes into smoothed[0 .. 2], before the last
// column's chroma hand-over.
void SmoothColourLine(const SmoothLine& work, const LineScratch& scratch);

// The conversions of a whole line: interleaved red, green, blue to three
// planes, and back.
void LineToYCbCr(const unsigned char* rgb, int width, unsigned char* y, unsigned char* cb, unsigned char* cr);
void LineToRgb(const unsigned char* y, const unsigned char* cb, const unsigned char* cr, int width,
               unsigned char* rgb);

}  // namespace descreen
