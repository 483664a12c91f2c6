// SPDX-License-Identifier: MIT
// A plain model of the descreen filter for the tests. Every rule is written
// out on its own terms, one pixel at a time: sets of samples as arrays of
// booleans, the window recomputed from the history at every pixel, the flag
// stores as named rows per column, plain vectors for every block. Nothing is
// shared with the filter but its public interface, so that one misreading is
// unlikely to sit in both.
#include "tests/filters/DescreenReference.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace descreentest {

namespace {

// The filter's tables as its contract gives them.
const uint8_t kMono600[3] = {3, 4, 5};
const uint8_t kMono300[3] = {0, 3, 5};
const uint8_t kMono150[3] = {0, 0, 10};
const uint8_t kColour600[3] = {3, 4, 5};
const uint8_t kColour300[3] = {0, 3, 5};
const uint8_t kColour150[3] = {0, 0, 10};
const uint8_t kLatticeMask[7] = {1, 2, 4, 8, 16, 32, 64};
const int kFlatSpread = 10;
const int kBrightLimit = 15;
const int kDarkLimit = 20;
const int kBrightLuminance = 192;

const int kFirst = 0;
const int kMiddle = 1;
const int kLast = 2;
const unsigned long kFailed = 0xFFFFFFFFul;

// Ring positions of a 3 x 3 grid in row order, clockwise from the top left.
const int kRing[8] = {0, 1, 2, 5, 8, 7, 6, 3};

int ClampByte(double value) {
  const double whole = std::trunc(value);
  if (whole < 0) return 0;
  if (whole >= 255) return 255;
  return static_cast<int>(whole);
}

bool IsFlat(const int (&values)[8]) {
  int lowest = values[0];
  int highest = values[0];
  for (int i = 1; i < 8; ++i) {
    if (values[i] < lowest) lowest = values[i];
    if (values[i] > highest) highest = values[i];
  }
  return highest - lowest <= kFlatSpread;
}

int RunsAroundTheRing(const bool (&in)[9]) {
  int members = 0;
  int joined = 0;
  for (int i = 0; i < 8; ++i) {
    const bool here = in[kRing[i]];
    const bool next = in[kRing[(i + 1) % 8]];
    if (here) ++members;
    if (here && next) ++joined;
  }
  return members - joined;
}

bool HasLoneCorner(const bool (&in)[9]) {
  // Each corner with the two ring samples beside it.
  const int corners[4][3] = {{0, 1, 3}, {2, 1, 5}, {6, 3, 7}, {8, 5, 7}};
  for (const auto& corner : corners) {
    if (in[corner[0]] && !in[corner[1]] && !in[corner[2]]) return true;
  }
  return false;
}

bool Crosses(const bool (&in)[9]) {
  // Positions in row order: s1 is 0, s5 the centre is 4, s9 is 8.
  if (in[1] && in[3] && in[5] && in[7]) return true;
  const int acrossPairs[4][2] = {{7, 2}, {8, 1}, {6, 1}, {7, 0}};
  if (in[3] && in[5]) {
    for (const auto& pair : acrossPairs) {
      if (in[pair[0]] && in[pair[1]]) return true;
    }
  }
  const int downPairs[4][2] = {{6, 5}, {3, 8}, {3, 2}, {0, 5}};
  if (in[1] && in[7]) {
    for (const auto& pair : downPairs) {
      if (in[pair[0]] && in[pair[1]]) return true;
    }
  }
  return false;
}

}  // namespace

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
  int outer = 0;
  for (int i = 0; i < 9; ++i) {
    if (i != 4) outer += a[i];
  }
  *median = (outer + 4) >> 3;
  return false;
}

void ModelGridFlags(int median, bool unique, const int (&s)[9], int* low, int* high) {
  bool lowSet[9];
  bool highSet[9];
  for (int i = 0; i < 9; ++i) {
    lowSet[i] = s[i] <= median;
    highSet[i] = s[i] >= median;
  }
  bool lowFlag = false;
  if (lowSet[4]) {
    lowFlag = HasLoneCorner(lowSet);
  } else {
    lowFlag = RunsAroundTheRing(lowSet) >= 2;
  }
  bool highFlag = false;
  if (highSet[4]) {
    highFlag = HasLoneCorner(highSet) || (unique && Crosses(highSet));
  } else {
    highFlag = RunsAroundTheRing(highSet) >= 2;
  }
  *low = lowFlag ? 1 : 0;
  *high = highFlag ? 1 : 0;
}

void ModelToYCbCr(int red, int green, int blue, int* ycc) {
  const double r = red;
  const double g = green;
  const double b = blue;
  ycc[0] = ClampByte(0.5869140028953552 * g + 0.29882800579071045 * r + 0.1132809966802597 * b + 0.5);
  ycc[1] = ClampByte((0.5 * b - (0.3310549855232239 * g + 0.1679690033197403 * r)) + 128 + 0.5);
  ycc[2] = ClampByte(((0.5 * r - 0.4179689884185791 * g) - 0.0810547024011612 * b) + 128 + 0.5);
}

void ModelToRgb(int y, int cb, int cr, int* rgb) {
  const double luma = y;
  const double blueDiff = cb - 128;
  const double redDiff = cr - 128;
  rgb[0] = ClampByte(1.4021366834640503 * redDiff + luma + 0.5);
  rgb[1] = ClampByte((luma - 0.34375 * blueDiff) - 0.7138670086860657 * redDiff + 0.5);
  rgb[2] = ClampByte(luma + 1.7714840173721313 * blueDiff + 0.5);
}

ModelDescreen::ModelDescreen() : mono(kMono600), colour(kColour600) { ResetWindow(); }

void ModelDescreen::ResetWindow() {
  for (int p = 0; p < 3; ++p) {
    for (int r = 0; r < 7; ++r) {
      for (int c = 0; c < 9; ++c) window[p][r][c] = p == 0 ? 255 : 128;
    }
  }
  recentLow[0] = recentLow[1] = 0;
  recentHigh[0] = recentHigh[1] = 0;
}

void ModelDescreen::Create(unsigned newDpi, unsigned newAlignment) {
  alignment = newAlignment;
  dpi = newDpi;
  if (newDpi >= 600) {
    mono = kMono600;
    colour = kColour600;
  } else if (newDpi >= 300) {
    mono = kMono300;
    colour = kColour300;
  } else {
    mono = kMono150;
    colour = kColour150;
  }
  ResetWindow();
  // The flatness flags start over too: below 300 dpi nothing else would
  // clear a flag left set by an earlier image, and every pixel would stay.
  flatHere = 0;
  flatNext = 0;
}

namespace {

// A block of rows of `oldWidth` cells given rows of `newWidth` cells: the
// part both sizes share keeps its values, every other cell is `fill`.
std::vector<uint8_t> Resized(const std::vector<uint8_t>& old, size_t rows, size_t oldWidth, size_t newWidth,
                             uint8_t fill) {
  std::vector<uint8_t> fresh(rows * newWidth, fill);
  if (old.size() != rows * oldWidth) return fresh;
  for (size_t r = 0; r < rows; ++r) {
    for (size_t c = 0; c < oldWidth && c < newWidth; ++c) fresh[r * newWidth + c] = old[r * oldWidth + c];
  }
  return fresh;
}

// Whether `lines` rows of `stride` bytes can be answered below the failure value.
bool FitsInAnswer(uint64_t lines, uint64_t stride) {
  return lines == 0 || (stride <= (kFailed - 1) / lines && lines * stride < kFailed);
}

bool IsPowerOfTwo(unsigned value) {
  for (unsigned power = 1; power != 0 && power <= value; power *= 2) {
    if (power == value) return true;
  }
  return false;
}

}  // namespace

unsigned long ModelDescreen::Apply(unsigned long newWidth, unsigned long height, unsigned bpp,
                                   const uint8_t* src, int stage, uint8_t* dst) {
  if (bpp != 8 && bpp != 24) return kFailed;
  if (newWidth == 0 || ((src == nullptr || height == 0) && stage != kLast)) return kFailed;
  if (!IsPowerOfTwo(alignment)) return kFailed;

  const size_t oldWidth = width;
  lines[0] = Resized(lines[0], 7, oldWidth, newWidth, 255);
  lines[1] = Resized(lines[1], 7, oldWidth, newWidth, 128);
  lines[2] = Resized(lines[2], 7, oldWidth, newWidth, 128);
  olderLow = Resized(olderLow, 1, oldWidth, newWidth, 0);
  newerLow = Resized(newerLow, 1, oldWidth, newWidth, 0);
  olderHigh = Resized(olderHigh, 1, oldWidth, newWidth, 0);
  newerHigh = Resized(newerHigh, 1, oldWidth, newWidth, 0);
  width = newWidth;

  // Rows padded to whole units of `alignment` bytes.
  const uint64_t rowBits = static_cast<uint64_t>(newWidth) * bpp;
  const uint64_t unitBits = 8ull * alignment;
  const uint64_t stride = (rowBits + unitBits - 1) / unitBits * alignment;
  const uint64_t held = line < 3 ? line : 3;

  uint64_t linesOut = 0;
  if (stage == kFirst) {
    line = 0;
    ResetWindow();
    linesOut = height > 3 ? height - 3 : 0;
  } else if (stage == kMiddle) {
    if (line >= 3) {
      linesOut = height;
    } else if (height <= 3 - line) {
      linesOut = 0;
    } else {
      linesOut = line + height - 3;
    }
  } else if (stage == kLast) {
    linesOut = height + held;
  } else {
    return 0;
  }
  if (dst == nullptr)
    return FitsInAnswer(linesOut, stride) ? static_cast<unsigned long>(linesOut * stride) : kFailed;

  // A null last strip counts as no lines; only the lines held back follow.
  const unsigned long taken = stage == kLast && src == nullptr ? 0 : height;
  if (stage == kLast) linesOut = taken + held;
  if (!FitsInAnswer(linesOut, stride)) return kFailed;

  uint8_t* cursor = dst;
  for (unsigned long i = 0; i < taken; ++i) {
    TakeLine(src + i * stride, bpp, &cursor, stride);
  }
  if (stage == kLast) {
    const uint8_t* repeat = taken > 0 ? src + (taken - 1) * stride : nullptr;
    for (int i = 0; i < 3; ++i) TakeLine(repeat, bpp, &cursor, stride);
  }
  return static_cast<unsigned long>(cursor - dst);
}

void ModelDescreen::TakeLine(const uint8_t* source, unsigned bpp, uint8_t** cursor, uint64_t stride) {
  const size_t w = width;
  const int planes = bpp == 24 ? 3 : 1;
  for (int p = 0; p < planes; ++p) {
    for (size_t r = 0; r < 6; ++r) {
      for (size_t c = 0; c < w; ++c) lines[p][r * w + c] = lines[p][(r + 1) * w + c];
    }
  }
  for (size_t c = 0; c < w; ++c) {
    if (source == nullptr) {
      lines[0][6 * w + c] = 255;
      if (bpp == 24) {
        lines[1][6 * w + c] = 128;
        lines[2][6 * w + c] = 128;
      }
    } else if (bpp == 8) {
      lines[0][6 * w + c] = source[c];
    } else {
      int ycc[3];
      ModelToYCbCr(source[3 * c], source[3 * c + 1], source[3 * c + 2], ycc);
      for (int p = 0; p < 3; ++p) lines[p][6 * w + c] = static_cast<uint8_t>(ycc[p]);
    }
  }

  flatNext = 0;
  uint8_t* out = *cursor;
  for (size_t x = 0; x < w; ++x) {
    MoveWindow(static_cast<int>(x), bpp);
    const int count = EdgeCount(static_cast<int>(x));
    if (line >= 3) {
      Smooth(count, static_cast<int>(x), bpp, out);
      out += bpp / 8;
    }
  }
  if (line >= 3) *cursor += stride;
  ++line;
}

void ModelDescreen::MoveWindow(int x, unsigned bpp) {
  const int w = static_cast<int>(width);
  const int planes = bpp == 24 ? 3 : 1;
  for (int p = 0; p < planes; ++p) {
    for (int r = 0; r < 7; ++r) {
      for (int c = 0; c < 9; ++c) {
        int column = x - 3 + c;
        if (column < 0) column = 0;
        if (column > w - 1) column = w - 1;
        window[p][r][c] = lines[p][r * w + column];
      }
    }
  }
}

namespace {

// A sample position as lines and pixels from a named window cell.
struct Offset {
  int dy;
  int dx;
};

// The eight ring samples around cell (row, column), `step` cells apart.
void RingAround(const int (&plane)[7][9], int row, int column, int step, int (&values)[8]) {
  int n = 0;
  for (int dy = -step; dy <= step; dy += step) {
    for (int dx = -step; dx <= step; dx += step) {
      if (dy == 0 && dx == 0) continue;
      values[n++] = plane[row + dy][column + dx];
    }
  }
}

// Nine samples from the rows and columns of a lattice, row by row.
void Lattice(const int (&rows)[3], const int (&columns)[3], Offset (&grid)[9]) {
  for (int i = 0; i < 3; ++i) {
    for (int k = 0; k < 3; ++k) grid[3 * i + k] = {rows[i], columns[k]};
  }
}

// The flags of the edge centre (cell (4, 4)) after the lattice tests.
void LatticeFlags(const int (&plane)[7][9], unsigned dpi, int* low, int* high) {
  Offset grids[4][9];
  int masks[4];
  int count = 0;
  if (dpi >= 600) {
    const Offset turned[9] = {{-2, 0}, {-1, 1}, {0, 2}, {-1, -1}, {0, 0}, {1, 1}, {0, -2}, {1, -1}, {2, 0}};
    for (int i = 0; i < 9; ++i) grids[0][i] = turned[i];
    Lattice({-2, 0, 2}, {-3, 0, 3}, grids[1]);
    Lattice({-3, 0, 2}, {-2, 0, 2}, grids[2]);
    Lattice({-2, 0, 2}, {-2, 0, 2}, grids[3]);
    masks[0] = kLatticeMask[0];
    masks[1] = kLatticeMask[5];
    masks[2] = kLatticeMask[3];
    masks[3] = kLatticeMask[6];
    count = 4;
  } else {
    Lattice({-1, 0, 1}, {-2, 0, 2}, grids[0]);
    Lattice({-2, 0, 2}, {-1, 0, 1}, grids[1]);
    Lattice({-2, 0, 2}, {-2, 0, 2}, grids[2]);
    masks[0] = kLatticeMask[5];
    masks[1] = kLatticeMask[3];
    masks[2] = kLatticeMask[6];
    count = 3;
  }
  bool lowFlag = true;
  bool highFlag = true;
  for (int g = 0; g < count; ++g) {
    int samples[9];
    for (int i = 0; i < 9; ++i) samples[i] = plane[4 + grids[g][i].dy][4 + grids[g][i].dx];
    int median = 0;
    const bool unique = ModelMedian(samples, &median);
    int gridLow = 0;
    int gridHigh = 0;
    ModelGridFlags(median, unique, samples, &gridLow, &gridHigh);
    lowFlag = lowFlag && gridLow != 1 && masks[g] != 0;
    highFlag = highFlag && gridHigh != 1 && masks[g] != 0;
    if (!lowFlag && !highFlag) break;
  }
  *low = lowFlag ? 1 : 0;
  *high = highFlag ? 1 : 0;
}

}  // namespace

int ModelDescreen::EdgeCount(int x) {
  const int w = static_cast<int>(width);
  const int centre = x + 1;
  int newLow = 0;
  int newHigh = 0;
  if (dpi >= 300) {
    const int step = dpi >= 600 ? 2 : 1;
    int ring[8];
    flatHere = flatNext;
    RingAround(window[0], 3, 4, step, ring);
    flatNext = IsFlat(ring) ? 1 : 0;
    RingAround(window[0], 4, 4, step, ring);
    if (!IsFlat(ring)) LatticeFlags(window[0], dpi, &newLow, &newHigh);
  }
  if (centre >= w) {
    newLow = 0;
    newHigh = 0;
  }

  // The nine flags round (x, y): lines y - 1 and y from the stores, line
  // y + 1 from the recent pair and the new flag; columns outside count 0.
  const auto sum = [&](const std::vector<uint8_t>& older, const std::vector<uint8_t>& newer,
                       const uint8_t(&recent)[2], int fresh) {
    int total = 0;
    for (int column = x - 1; column <= x + 1; ++column) {
      if (column < 0 || column >= w) continue;
      total += older[column] + newer[column];
      if (column == x - 1) total += recent[0];
      if (column == x) total += recent[1];
      if (column == x + 1) total += fresh;
    }
    return total;
  };
  const int lowSum = sum(olderLow, newerLow, recentLow, newLow);
  const int highSum = sum(olderHigh, newerHigh, recentHigh, newHigh);

  // Column x - 1 has all three of its lines counted now: it moves on, and at
  // the end of the line the last column does as well.
  const auto moveOn = [&](std::vector<uint8_t>& older, std::vector<uint8_t>& newer, uint8_t(&recent)[2],
                          int fresh) {
    if (x >= 1) {
      older[x - 1] = newer[x - 1];
      newer[x - 1] = recent[0];
    }
    if (x == w - 1) {
      older[x] = newer[x];
      newer[x] = recent[1];
    }
    recent[0] = recent[1];
    recent[1] = static_cast<uint8_t>(fresh);
  };
  moveOn(olderLow, newerLow, recentLow, newLow);
  moveOn(olderHigh, newerHigh, recentHigh, newHigh);
  return lowSum > highSum ? lowSum : highSum;
}

namespace {

// The weighted mean of the neighbours of cell (3, 3) within `reach` cells.
int Smoothed(const int (&plane)[7][9], int reach) {
  int total = 0;
  for (int dy = -reach; dy <= reach; ++dy) {
    for (int dx = -reach; dx <= reach; ++dx) {
      if (dy == 0 && dx == 0) continue;
      int weight = 1;
      const bool bothOdd = std::abs(dx) % 2 == 1 && std::abs(dy) % 2 == 1;
      const bool bothEven = std::abs(dx) % 2 == 0 && std::abs(dy) % 2 == 0;
      if (reach == 3 && bothOdd) weight = 2;
      if (reach == 2 && bothEven) weight = 2;
      total += weight * plane[3 + dy][3 + dx];
    }
  }
  if (reach == 3) return (total + 32) / 64;
  if (reach == 2) return (total + 16) / 32;
  return (total + 4) / 8;
}

// Which neighbourhood an edge count asks for with table t: 3 for 7 x 7, 2 for
// 5 x 5, 1 for 3 x 3, 0 for none.
int Reach(int count, const uint8_t* t) {
  if (count < t[0]) return 3;
  if (count < t[1]) return 2;
  if (count < t[2]) return 1;
  return 0;
}

}  // namespace

void ModelDescreen::Smooth(int count, int x, unsigned bpp, uint8_t* out) {
  const int w = static_cast<int>(width);
  const int here = static_cast<int>(line);
  // 1 keeps the pixel, 2 writes white, 0 goes on to the smoothing.
  int border = 0;
  if (flatHere != 0 || x >= w - 1) {
    border = 1;
  } else if (x <= -3 || here <= 1) {
    border = 2;
  } else if (x <= 3 || here <= 5) {
    border = 1;
  }

  if (bpp == 8) {
    int value = window[0][3][3];
    if (border == 2) {
      value = 255;
    } else if (border == 0) {
      const int reach = Reach(count, mono);
      if (reach != 0) value = Smoothed(window[0], reach);
    }
    out[0] = static_cast<uint8_t>(value);
    return;
  }

  int y = window[0][3][3];
  int cb = window[1][3][3];
  int cr = window[2][3][3];
  if (border == 2) {
    y = 255;
  } else if (border == 0) {
    const int saturation = std::abs(cb - 128) + std::abs(cr - 128);
    const int limit = y > kBrightLuminance ? kBrightLimit : kDarkLimit;
    const int reach = Reach(count, saturation > limit ? colour : mono);
    if (reach != 0) {
      y = Smoothed(window[0], reach);
      cb = Smoothed(window[1], reach);
      cr = Smoothed(window[2], reach);
    }
  }
  if (x == w - 1) {
    cb = lastCb;
    cr = lastCr;
  } else if (x == w - 2) {
    lastCb = cb;
    lastCr = cr;
  }
  int rgb[3];
  ModelToRgb(y, cb, cr, rgb);
  for (int k = 0; k < 3; ++k) out[k] = static_cast<uint8_t>(rgb[k]);
}

}  // namespace descreentest
