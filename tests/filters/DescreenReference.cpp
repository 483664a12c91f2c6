// SPDX-License-Identifier: MIT
#include "tests/filters/DescreenReference.h"

#include <cstdlib>

namespace descreentest {
namespace {

// Upper limits for the edge count, tried in turn by Smooth: below the first the 7 x 7 mean is
// used, below the second 5 x 5, below the third 3 x 3, otherwise the pixel stays. Here a count of
// 3 gives 5 x 5, and 5 changes nothing.
const uint8_t kMono600[3] = {3, 4, 5};
// No count is below 0, which rules out 7 x 7: counts 0 to 2 give 5 x 5, 3 and 4 give 3 x 3.
const uint8_t kMono300[3] = {0, 3, 5};
const uint8_t kMono150[3] = {0, 0, 10};

constexpr unsigned long kFailed = 0xFFFFFFFFul;

int Clamp(int value, int low, int high) { return value < low ? low : value > high ? high : value; }

// trunc, then clamp to 0 .. 255.
int Level(double value) {
  const int truncated = static_cast<int>(value);
  return truncated < 0 ? 0 : truncated >= 255 ? 255 : truncated;
}

struct Offset {
  int dy;
  int dx;
};

// The sample positions relative to the named pixel.
const Offset kRing300[8] = {{-1, -1}, {-1, 0}, {-1, 1}, {0, -1}, {0, 1}, {1, -1}, {1, 0}, {1, 1}};
const Offset kRing600[8] = {{-2, -2}, {-2, 0}, {-2, 2}, {0, -2}, {0, 2}, {2, -2}, {2, 0}, {2, 2}};

struct Grid {
  Offset samples[9];
  int maskEntry;
};

Grid RowsByColumns(int r1, int r2, int r3, int c1, int c2, int c3, int maskEntry) {
  Grid grid;
  const int rows[3] = {r1, r2, r3};
  const int columns[3] = {c1, c2, c3};
  for (int i = 0; i < 9; ++i) grid.samples[i] = {rows[i / 3], columns[i % 3]};
  grid.maskEntry = maskEntry;
  return grid;
}

std::vector<Grid> Lattices(unsigned dpi) {
  if (dpi >= 600) {
    // The grid turned by 45 degrees: its corners s1, s3, s9 and s7 lie two steps above, right of,
    // below and left of the centre, so Corner, Runs and Cross apply to it unchanged.
    Grid turned = {{{-2, 0}, {-1, 1}, {0, 2}, {-1, -1}, {0, 0}, {1, 1}, {0, -2}, {1, -1}, {2, 0}}, 0};
    // The centre sits in window row 4 of 0 to 6, so offsets reach three rows up but only two down,
    // hence the uneven rows -3, 0, 2.
    return {turned, RowsByColumns(-2, 0, 2, -3, 0, 3, 5), RowsByColumns(-3, 0, 2, -2, 0, 2, 3),
            RowsByColumns(-2, 0, 2, -2, 0, 2, 6)};
  }
  return {RowsByColumns(-1, 0, 1, -2, 0, 2, 5), RowsByColumns(-2, 0, 2, -1, 0, 1, 3),
          RowsByColumns(-2, 0, 2, -2, 0, 2, 6)};
}

const uint8_t kLatticeMask[7] = {1, 2, 4, 8, 16, 32, 64};

// Ring order s1 s2 s3 s6 s9 s8 s7 s4 as indexes of the row-order grid.
const int kRing[8] = {0, 1, 2, 5, 8, 7, 6, 3};

// Counts the separate groups of members around the ring, without the centre. Members s1, s2 and s8
// make 3 less 1 adjacent pair, so 2 groups; a full ring gives 8 - 8 = 0.
int Runs(const bool (&in)[9]) {
  int members = 0;
  int pairs = 0;
  for (int k = 0; k < 8; ++k) {
    if (in[kRing[k]]) ++members;
    if (in[kRing[k]] && in[kRing[(k + 1) % 8]]) ++pairs;
  }
  return members - pairs;
}

bool Corner(const bool (&in)[9]) {
  // s1 with s2, s4; s3 with s2, s6; s7 with s4, s8; s9 with s6, s8.
  return (in[0] && !in[1] && !in[3]) || (in[2] && !in[1] && !in[5]) || (in[6] && !in[3] && !in[7]) ||
         (in[8] && !in[5] && !in[7]);
}

// True when all four sides are members, or when two opposite sides come with a third side and a
// corner away from it, such as s4, s6, s8 with s1 or s3.
bool Cross(const bool (&in)[9]) {
  const bool s1 = in[0], s2 = in[1], s3 = in[2], s4 = in[3], s6 = in[5], s7 = in[6], s8 = in[7], s9 = in[8];
  if (s2 && s4 && s6 && s8) return true;
  if (s4 && s6 && ((s8 && s3) || (s9 && s2) || (s7 && s2) || (s8 && s1))) return true;
  if (s2 && s8 && ((s7 && s6) || (s4 && s9) || (s4 && s3) || (s1 && s6))) return true;
  return false;
}

// Rounds a row up to whole alignment units; the mask needs a power of two. Five pixels of 24 bits
// at alignment 4 give 151 >> 3 = 18, masked to 16 bytes.
unsigned long RowStride(unsigned long width, unsigned bpp, unsigned alignment) {
  return ((width * bpp + 8 * alignment - 1) >> 3) & (~(8ul * alignment - 1) >> 3);
}

}  // namespace

// Ties can defeat the definition: in 1 2 3 4 5 5 7 8 9 both fives have four others at least as
// large, so the result is (39 + 4) >> 3 = 5 with false, and ModelGridFlags then skips the cross
// test.
bool ModelMedian(const int (&a)[9], int* median) {
  int candidates = 0;
  int candidate = 0;
  for (int i = 0; i < 9; ++i) {
    int atLeast = 0;
    for (int j = 0; j < 9; ++j) {
      if (j != i && a[j] >= a[i]) ++atLeast;
    }
    if (atLeast == 4) {
      ++candidates;
      candidate = a[i];
    }
  }
  if (candidates == 1) {
    *median = candidate;
    return true;
  }
  *median = (a[0] + a[1] + a[2] + a[3] + a[5] + a[6] + a[7] + a[8] + 4) >> 3;
  return false;
}

void ModelGridFlags(int median, bool unique, const int (&s)[9], int* low, int* high) {
  bool inLow[9];
  bool inHigh[9];
  for (int i = 0; i < 9; ++i) {
    // A sample equal to the median joins both sets. Nine equal values fill both, and the high flag
    // stays 0 only because such a median is not unique.
    inLow[i] = s[i] <= median;
    inHigh[i] = s[i] >= median;
  }
  *low = (inLow[4] && Corner(inLow)) || (!inLow[4] && Runs(inLow) >= 2) ? 1 : 0;
  *high = (inHigh[4] && (Corner(inHigh) || (unique && Cross(inHigh)))) || (!inHigh[4] && Runs(inHigh) >= 2) ? 1 : 0;
}

void ModelToYCbCr(int red, int green, int blue, int* ycc) {
  const double r = red, g = green, b = blue;
  // Floating-point sums depend on their order, so regrouping terms could change a byte. Pure red
  // 255 gives Y 76 and Cb 85, while Cr reaches 256 and is clamped to 255.
  ycc[0] = Level(0.5869140028953552 * g + 0.29882800579071045 * r + 0.1132809966802597 * b + 0.5);
  ycc[1] = Level((0.5 * b - (0.3310549855232239 * g + 0.1679690033197403 * r)) + 128 + 0.5);
  ycc[2] = Level(((0.5 * r - 0.4179689884185791 * g) - 0.0810547024011612 * b) + 128 + 0.5);
}

void ModelToRgb(int y, int cb, int cr, int* rgb) {
  const double Y = y, u = cb - 128, v = cr - 128;
  rgb[0] = Level(1.4021366834640503 * v + Y + 0.5);
  rgb[1] = Level((Y - 0.34375 * u) - 0.7138670086860657 * v + 0.5);
  rgb[2] = Level(Y + 1.7714840173721313 * u + 0.5);
}

ModelDescreen::ModelDescreen() : mono(kMono600), colour(kMono600) {
  ResetWindow();
}

void ModelDescreen::ResetWindow() {
  for (int r = 0; r < 7; ++r) {
    for (int c = 0; c < 9; ++c) {
      window[0][r][c] = 255;
      window[1][r][c] = 128;
      window[2][r][c] = 128;
    }
  }
  recentLow[0] = recentLow[1] = recentHigh[0] = recentHigh[1] = 0;
}

void ModelDescreen::Create(unsigned newDpi, unsigned newAlignment) {
  alignment = newAlignment;
  mono = colour = newDpi >= 600 ? kMono600 : newDpi >= 300 ? kMono300 : kMono150;
  dpi = newDpi;
  ResetWindow();
  flatHere = flatNext = 0;
}

unsigned long ModelDescreen::Apply(unsigned long w, unsigned long h, unsigned bpp, const uint8_t* src, int stage,
                                   uint8_t* dst) {
  if (bpp != 8 && bpp != 24) return kFailed;
  const bool layout = alignment != 0 && (alignment & (alignment - 1)) == 0 && alignment <= 256;
  // Stage 2 may come without rows because it also flushes the lines held back. A call refused here
  // has changed no state.
  if (((src == nullptr || h == 0) && stage != 2) || w == 0 || !layout) return kFailed;
  if (w != width) {
    // Lines keep their first columns; new cells are white and neutral.
    const uint8_t fills[3] = {255, 128, 128};
    for (int p = 0; p < 3; ++p) {
      std::vector<uint8_t> resized(7 * w, fills[p]);
      for (unsigned long r = 0; r < 7 && width > 0; ++r) {
        for (unsigned long c = 0; c < w && c < width; ++c) resized[r * w + c] = lines[p][r * width + c];
      }
      lines[p] = resized;
    }
    for (std::vector<uint8_t>* store : {&olderLow, &newerLow, &olderHigh, &newerHigh}) store->resize(w, 0);
    width = w;
  }
  const unsigned long stride = RowStride(w, bpp, alignment);
  unsigned long out = 0;
  // Output lags input by three lines, as the smoothed pixel lies in row 3 of the 7-row history.
  // Seven rows at stage 0 answer 4, and stage 2 delivers the other 3.
  if (stage == 0) {
    line = 0;
    ResetWindow();
    out = h > 3 ? h - 3 : 0;
  } else if (stage == 1) {
    out = line >= 3 ? h : h <= 3 - line ? 0 : line + h - 3;
  } else if (stage == 2) {
    // With fewer than three lines taken so far, only that many are still owed.
    out = line < 3 ? h + line : h + 3;
  } else {
    return 0;
  }
  if (dst == nullptr) return out * stride;
  uint8_t* cursor = dst;
  unsigned long taken = h;
  if (stage == 2 && src == nullptr) taken = 0;
  for (unsigned long i = 0; i < taken; ++i) {
    TakeLine(src + i * stride, bpp, &cursor);
    // TakeLine has already advanced line, so line - 1 is the line just taken. Padding is stepped
    // over unwritten, and only when a row came out.
    if (line - 1 >= 3) cursor += stride - w * (bpp / 8);
  }
  if (stage == 2) {
    for (int i = 0; i < 3; ++i) {
      // Repeats this call's last row to push out the held lines; if it took none, a null source
      // stands for a white line.
      TakeLine(taken > 0 ? src + (taken - 1) * stride : nullptr, bpp, &cursor);
      if (line - 1 >= 3) cursor += stride - w * (bpp / 8);
    }
  }
  return static_cast<unsigned long>(cursor - dst);
}

void ModelDescreen::TakeLine(const uint8_t* source, unsigned bpp, uint8_t** cursor) {
  const int w = static_cast<int>(width);
  const int planes = bpp == 24 ? 3 : 1;
  for (int p = 0; p < planes; ++p) {
    // Row 6 is the newest. Copying has to start at row 0, or row 6 would spread over the whole
    // history.
    for (int r = 0; r < 6; ++r) {
      for (int c = 0; c < w; ++c) lines[p][r * w + c] = lines[p][(r + 1) * w + c];
    }
  }
  for (int c = 0; c < w; ++c) {
    int value[3] = {255, 128, 128};
    if (source != nullptr && bpp == 8) {
      value[0] = source[c];
    } else if (source != nullptr) {
      ModelToYCbCr(source[3 * c], source[3 * c + 1], source[3 * c + 2], value);
    }
    for (int p = 0; p < planes; ++p) lines[p][6 * w + c] = static_cast<uint8_t>(value[p]);
  }
  flatNext = 0;
  for (int x = 0; x < w; ++x) {
    MoveWindow(x, bpp);
    const int count = EdgeCount(x);
    if (line >= 3) {
      Smooth(count, x, bpp, *cursor);
      *cursor += bpp / 8;
    }
  }
  ++line;
}

void ModelDescreen::MoveWindow(int x, unsigned bpp) {
  const int w = static_cast<int>(width);
  for (int p = 0; p < (bpp == 24 ? 3 : 1); ++p) {
    for (int r = 0; r < 7; ++r) {
      if (x == 0) {
        // Cell c holds column x + c - 3 with the edges repeated: at width 4 the first window has
        // columns 0 0 0 0 1 2 3 3 3. Later pixels only shift it, so x must run in order from 0.
        for (int c = 0; c < 9; ++c) window[p][r][c] = lines[p][r * w + Clamp(c - 3, 0, w - 1)];
      } else {
        for (int c = 0; c < 8; ++c) window[p][r][c] = window[p][r][c + 1];
        window[p][r][8] = lines[p][r * w + Clamp(x + 5, 0, w - 1)];
      }
    }
  }
}

int ModelDescreen::EdgeCount(int x) {
  const int w = static_cast<int>(width);
  int low = 0;
  int high = 0;
  if (dpi >= 300) {
    const Offset* ring = dpi >= 600 ? kRing600 : kRing300;
    // The pixel right of the current one is window cell (3, 4); the edge
    // centre is cell (4, 4).
    const auto flat = [&](int row, int column) {
      int least = 255;
      int most = 0;
      for (int k = 0; k < 8; ++k) {
        const int value = Sample(row + ring[k].dy, column + ring[k].dx);
        least = value < least ? value : least;
        most = value > most ? value : most;
      }
      return most - least <= 10;
    };
    // The mark measured one pixel ago for the right-hand neighbour now belongs to the current
    // pixel, so it moves before being overwritten.
    flatHere = flatNext;
    flatNext = flat(3, 4) ? 1 : 0;
    if (!flat(4, 4)) {
      // A flag survives only if no lattice raises its grid flag, so once both are 0 the remaining
      // lattices cannot matter.
      low = 1;
      high = 1;
      for (const Grid& grid : Lattices(dpi)) {
        int s[9];
        for (int i = 0; i < 9; ++i) s[i] = Sample(4 + grid.samples[i].dy, 4 + grid.samples[i].dx);
        int median = 0;
        const bool unique = ModelMedian(s, &median);
        int gridLow = 0;
        int gridHigh = 0;
        ModelGridFlags(median, unique, s, &gridLow, &gridHigh);
        low = low && gridLow != 1 && kLatticeMask[grid.maskEntry] != 0;
        high = high && gridHigh != 1 && kLatticeMask[grid.maskEntry] != 0;
        if (!low && !high) break;
      }
    }
  }
  if (x + 1 >= w) low = high = 0;
  // The nine flags around (x, y): lines y - 1 and y from the stores, line
  // y + 1 from the recent pair and the new flag; columns outside count 0.
  int sumLow = 0;
  int sumHigh = 0;
  for (int c = x - 1; c <= x + 1; ++c) {
    if (c < 0 || c >= w) continue;
    sumLow += olderLow[c] + newerLow[c];
    sumHigh += olderHigh[c] + newerHigh[c];
    if (c == x - 1) {
      sumLow += recentLow[0];
      sumHigh += recentHigh[0];
    } else if (c == x) {
      sumLow += recentLow[1];
      sumHigh += recentHigh[1];
    } else {
      sumLow += low;
      sumHigh += high;
    }
  }
  // Stored only after the sums, which still need the older flags of column x - 1; the next pixel's
  // sums start at column x.
  if (x >= 1) {
    olderLow[x - 1] = newerLow[x - 1];
    newerLow[x - 1] = recentLow[0];
    olderHigh[x - 1] = newerHigh[x - 1];
    newerHigh[x - 1] = recentHigh[0];
  }
  if (x == w - 1) {
    olderLow[x] = newerLow[x];
    newerLow[x] = recentLow[1];
    olderHigh[x] = newerHigh[x];
    newerHigh[x] = recentHigh[1];
  }
  recentLow[0] = recentLow[1];
  recentLow[1] = static_cast<uint8_t>(low);
  recentHigh[0] = recentHigh[1];
  recentHigh[1] = static_cast<uint8_t>(high);
  return sumLow > sumHigh ? sumLow : sumHigh;
}

void ModelDescreen::Smooth(int count, int x, unsigned bpp, uint8_t* out) {
  const int w = static_cast<int>(width);
  const int l = static_cast<int>(line);
  const auto kernelMean = [&](int kernel, int p) {
    int sum = 0;
    for (int dy = -3; dy <= 3; ++dy) {
      for (int dx = -3; dx <= 3; ++dx) {
        if (dx == 0 && dy == 0) continue;
        int weight = 0;
        if (kernel == 7) {
          // The weights add up to the divisor without the centre: 16 odd-odd cells count 2 and 32
          // cells count 1, 64 in all. For 5 x 5, 8 cells count 2 and 16 count 1, giving 32.
          weight = (abs(dx) % 2 == 1 && abs(dy) % 2 == 1) ? 2 : 1;
        } else if (kernel == 5 && abs(dx) <= 2 && abs(dy) <= 2) {
          weight = (dx % 2 == 0 && dy % 2 == 0) ? 2 : 1;
        } else if (kernel == 3 && abs(dx) <= 1 && abs(dy) <= 1) {
          weight = 1;
        }
        sum += weight * window[p][3 + dy][3 + dx];
      }
    }
    return kernel == 7 ? (sum + 32) >> 6 : kernel == 5 ? (sum + 16) >> 5 : (sum + 4) >> 3;
  };
  const auto choose = [&](const uint8_t* t) { return count < t[0] ? 7 : count < t[1] ? 5 : count < t[2] ? 3 : 0; };
  int value[3] = {window[0][3][3], window[1][3][3], window[2][3][3]};
  bool smooth = false;
  // The empty branches keep the pixel: flat surroundings, the last column, the first four columns
  // and, while line is 3 to 5, the first three output rows.
  if (flatHere != 0 || x >= w - 1) {
  } else if (x <= -3 || l <= 1) {
    value[0] = 255;
  } else if (x <= 3 || l <= 5) {
  } else {
    smooth = true;
  }
  if (bpp == 8) {
    const int kernel = smooth ? choose(mono) : 0;
    *out = static_cast<uint8_t>(kernel != 0 ? kernelMean(kernel, 0) : value[0]);
    return;
  }
  if (smooth) {
    // Measured on the unsmoothed pixel: Cb 140 and Cr 120 give 12 + 8 = 20, which exceeds the
    // limit when luminance is above 192 but not otherwise.
    const int saturation = abs(value[1] - 128) + abs(value[2] - 128);
    const int limit = value[0] > 192 ? 15 : 20;
    const int kernel = choose(saturation > limit ? colour : mono);
    if (kernel != 0) {
      for (int p = 0; p < 3; ++p) value[p] = kernelMean(kernel, p);
    }
  }
  // The last column takes the chroma its left neighbour ended with and keeps its own luminance. At
  // width 1 no neighbour sets it, so the values held from before apply.
  if (x == w - 1) {
    value[1] = lastCb;
    value[2] = lastCr;
  } else if (x == w - 2) {
    lastCb = value[1];
    lastCr = value[2];
  }
  int rgb[3];
  ModelToRgb(value[0], value[1], value[2], rgb);
  for (int k = 0; k < 3; ++k) out[k] = static_cast<uint8_t>(rgb[k]);
}

}  // namespace descreentest
