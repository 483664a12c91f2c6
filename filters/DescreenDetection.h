// SPDX-License-Identifier: MIT
// The edge detection of CImageDescreen as inline functions on its window and
// flag stores, shared by the protected members that expose each step and by
// the pixel loop of Apply, which needs them inlined. Internal: not part of
// the public interface.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace descreen {

constexpr int kRows = 7;
constexpr int kColumns = 9;
constexpr int kPlaneCells = kRows * kColumns;
constexpr int kFlatThreshold = 10;
// The saturation rule of colour pixels: pixels brighter than kBright count as
// saturated above kLimitBright, the others above kLimit.
constexpr int kSaturationBright = 192;
constexpr int kSaturationLimitBright = 15;
constexpr int kSaturationLimit = 20;

// The resolution classes of the detection.
enum class Resolution { kNone, k300, k600 };

inline Resolution ResolutionOf(uint32_t dpi) {
  return dpi >= 600 ? Resolution::k600 : dpi >= 300 ? Resolution::k300 : Resolution::kNone;
}

constexpr int Cell(int row, int column) { return row * kColumns + column; }

// Loads one plane of the window (kRows x kColumns cells) for column x of the
// seven history lines, columns clamped to the image.
inline void LoadWindow(int32_t* plane, const unsigned char* lines, int x, int width) {
  const size_t stride = static_cast<size_t>(width);
  for (int r = 0; r < kRows; ++r) {
    const unsigned char* line = lines + r * stride;
    for (int c = 0; c < kColumns; ++c) {
      const int column = x - 3 + c < 0 ? 0 : x - 3 + c > width - 1 ? width - 1 : x - 3 + c;
      plane[Cell(r, c)] = line[column];
    }
  }
}

// Brings one plane of the window to column x: a full load at x = 0, else a
// shift by one column and one new column on the right.
inline void FollowColumn(int32_t* plane, const unsigned char* lines, int x, int width) {
  if (x == 0) {
    LoadWindow(plane, lines, 0, width);
    return;
  }
  const size_t stride = static_cast<size_t>(width);
  const size_t column = static_cast<size_t>(x + 5 < width - 1 ? x + 5 : width - 1);
  for (int r = 0; r < kRows; ++r) {
    int32_t* row = plane + Cell(r, 0);
    for (int c = 0; c < kColumns - 1; ++c) row[c] = row[c + 1];
    row[kColumns - 1] = lines[r * stride + column];
  }
}

// True when the eight values span at most `threshold` levels.
inline bool SpanAtMost(int threshold, const int (&values)[8]) {
  int low = values[0];
  int high = values[0];
  for (int i = 1; i < 8; ++i) {
    low = values[i] < low ? values[i] : low;
    high = values[i] > high ? values[i] : high;
  }
  return high - low <= threshold;
}

// A value counts as the median when exactly four of the other eight are at
// least as large, that is when exactly four values lie below it. Only the
// fifth smallest value can have that, and it has it with no other candidate
// exactly when no other sample equals it. Without a unique median the result
// is the rounded mean of the eight values around a[4].
inline bool MedianOfNine(int& median, const int (&a)[9]) {
  int p[9] = {a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], a[8]};
  const auto order = [&p](int i, int j) {
    const int low = p[i] < p[j] ? p[i] : p[j];
    p[j] = p[i] < p[j] ? p[j] : p[i];
    p[i] = low;
  };
  // An exchange network that leaves the fifth smallest value in p[4].
  order(1, 2), order(4, 5), order(7, 8), order(0, 1), order(3, 4), order(6, 7);
  order(1, 2), order(4, 5), order(7, 8), order(0, 3), order(5, 8), order(4, 7);
  order(3, 6), order(1, 4), order(2, 5), order(4, 7), order(4, 2), order(6, 4);
  order(4, 2);
  const int fifth = p[4];
  int equal = 0;
  for (int i = 0; i < 9; ++i) equal += a[i] == fifth ? 1 : 0;
  if (equal == 1) {
    median = fifth;
    return true;
  }
  median = (a[0] + a[1] + a[2] + a[3] + a[5] + a[6] + a[7] + a[8] + 4) >> 3;
  return false;
}

// The bits of a grid's ring in clockwise order s1, s2, s3, s6, s9, s8, s7, s4
// (array indexes 0, 1, 2, 5, 8, 7, 6, 3), so that ring neighbours are
// neighbouring bits, cyclically, and the corners are the even bits.
constexpr int kRingIndex[8] = {0, 1, 2, 5, 8, 7, 6, 3};

// Separate runs of a set around the ring: members minus adjacent pairs of
// members.
constexpr int Runs(unsigned ring) {
  int members = 0;
  int pairs = 0;
  for (int bit = 0; bit < 8; ++bit) {
    const bool here = ((ring >> bit) & 1u) != 0;
    const bool next = ((ring >> ((bit + 1) & 7)) & 1u) != 0;
    members += here ? 1 : 0;
    pairs += here && next ? 1 : 0;
  }
  return members - pairs;
}

// A corner sample in the set whose two ring neighbours are not.
constexpr bool Corner(unsigned ring) {
  for (int bit = 0; bit < 8; bit += 2) {
    const bool here = ((ring >> bit) & 1u) != 0;
    const bool before = ((ring >> ((bit + 7) & 7)) & 1u) != 0;
    const bool after = ((ring >> ((bit + 1) & 7)) & 1u) != 0;
    if (here && !before && !after) return true;
  }
  return false;
}

// The set crosses the grid: all four edge samples, or a straight pair of
// edge samples with a diagonal pair across it.
constexpr bool Cross(unsigned ring) {
  const auto has = [ring](int bit) { return ((ring >> bit) & 1u) != 0; };
  const bool s1 = has(0), s2 = has(1), s3 = has(2), s6 = has(3);
  const bool s9 = has(4), s8 = has(5), s7 = has(6), s4 = has(7);
  if (s2 && s4 && s6 && s8) return true;
  if (s4 && s6 && ((s8 && s3) || (s9 && s2) || (s7 && s2) || (s8 && s1))) return true;
  return s2 && s8 && ((s7 && s6) || (s4 && s9) || (s4 && s3) || (s1 && s6));
}

// The flags of a grid for every membership pattern. Low index: centre in the
// set << 8 | ring. High index: unique median << 9 | centre in the set << 8 |
// ring.
struct FlagTables {
  unsigned char low[512];
  unsigned char high[1024];
};

constexpr FlagTables MakeFlagTables() {
  FlagTables tables{};
  for (unsigned index = 0; index < 1024; ++index) {
    const unsigned ring = index & 0xFFu;
    const bool centre = (index & 0x100u) != 0;
    const bool unique = (index & 0x200u) != 0;
    const bool broken = Runs(ring) >= 2;
    if (index < 512) tables.low[index] = (centre ? Corner(ring) : broken) ? 1 : 0;
    tables.high[index] = (centre ? Corner(ring) || (unique && Cross(ring)) : broken) ? 1 : 0;
  }
  return tables;
}

constexpr FlagTables kFlagTables = MakeFlagTables();

// Low and high flags of the grid s[0..8] (row order, s[4] the centre) split
// at the median.
inline void GridFlags(int median, bool unique, const int (&s)[9], int* low, int* high) {
  unsigned lowSet = s[4] <= median ? 0x100u : 0u;
  unsigned highSet = (s[4] >= median ? 0x100u : 0u) | (unique ? 0x200u : 0u);
  for (int bit = 0; bit < 8; ++bit) {
    const int value = s[kRingIndex[bit]];
    lowSet |= value <= median ? 1u << bit : 0u;
    highSet |= value >= median ? 1u << bit : 0u;
  }
  *low = kFlagTables.low[lowSet];
  *high = kFlagTables.high[highSet];
}

// Window cells of the samples: the ring of the pixel right of the current one
// (cell (3, 4)) and that of the edge centre (cell (4, 4)), then the lattices
// in the order they are tried, each with the entry of the lattice mask that
// enables it.
struct Lattice {
  int cells[9];
  int maskEntry;
};

struct Samples {
  int hereRing[8];
  int centreRing[8];
  int lattices;
  Lattice lattice[4];
};

// 300 to 599 dpi: rings of the eight neighbours.
constexpr Samples kSamples300 = {
    {Cell(2, 3), Cell(2, 4), Cell(2, 5), Cell(3, 3), Cell(3, 5), Cell(4, 3), Cell(4, 4), Cell(4, 5)},
    {Cell(3, 3), Cell(3, 4), Cell(3, 5), Cell(4, 3), Cell(4, 5), Cell(5, 3), Cell(5, 4), Cell(5, 5)},
    3,
    {
        // rows -1, 0, 1 x columns -2, 0, 2
        {{Cell(3, 2), Cell(3, 4), Cell(3, 6), Cell(4, 2), Cell(4, 4), Cell(4, 6), Cell(5, 2), Cell(5, 4),
          Cell(5, 6)},
         5},
        // rows -2, 0, 2 x columns -1, 0, 1
        {{Cell(2, 3), Cell(2, 4), Cell(2, 5), Cell(4, 3), Cell(4, 4), Cell(4, 5), Cell(6, 3), Cell(6, 4),
          Cell(6, 5)},
         3},
        // rows -2, 0, 2 x columns -2, 0, 2
        {{Cell(2, 2), Cell(2, 4), Cell(2, 6), Cell(4, 2), Cell(4, 4), Cell(4, 6), Cell(6, 2), Cell(6, 4),
          Cell(6, 6)},
         6},
        {{}, 0},
    },
};

// 600 dpi and above: rings of samples two pixels apart.
constexpr Samples kSamples600 = {
    {Cell(1, 2), Cell(1, 4), Cell(1, 6), Cell(3, 2), Cell(3, 6), Cell(5, 2), Cell(5, 4), Cell(5, 6)},
    {Cell(2, 2), Cell(2, 4), Cell(2, 6), Cell(4, 2), Cell(4, 6), Cell(6, 2), Cell(6, 4), Cell(6, 6)},
    4,
    {
        // the 3 x 3 grid turned by 45 degrees
        {{Cell(2, 4), Cell(3, 5), Cell(4, 6), Cell(3, 3), Cell(4, 4), Cell(5, 5), Cell(4, 2), Cell(5, 3),
          Cell(6, 4)},
         0},
        // rows -2, 0, 2 x columns -3, 0, 3
        {{Cell(2, 1), Cell(2, 4), Cell(2, 7), Cell(4, 1), Cell(4, 4), Cell(4, 7), Cell(6, 1), Cell(6, 4),
          Cell(6, 7)},
         5},
        // rows -3, 0, 2 x columns -2, 0, 2: the window ends two lines below
        {{Cell(1, 2), Cell(1, 4), Cell(1, 6), Cell(4, 2), Cell(4, 4), Cell(4, 6), Cell(6, 2), Cell(6, 4),
          Cell(6, 6)},
         3},
        // rows -2, 0, 2 x columns -2, 0, 2
        {{Cell(2, 2), Cell(2, 4), Cell(2, 6), Cell(4, 2), Cell(4, 4), Cell(4, 6), Cell(6, 2), Cell(6, 4),
          Cell(6, 6)},
         6},
    },
};

template <int N>
inline void Gather(const int32_t* window, const int (&cells)[N], int (&values)[N]) {
  for (int i = 0; i < N; ++i) values[i] = window[cells[i]];
}

// The flatness test on eight window cells, read one by one.
inline bool RingFlat(const int32_t* window, const int (&cells)[8]) {
  int low = window[cells[0]];
  int high = low;
  for (int i = 1; i < 8; ++i) {
    const int value = window[cells[i]];
    low = value < low ? value : low;
    high = value > high ? value : high;
  }
  return high - low <= kFlatThreshold;
}

// The state the detection reads and updates.
struct EdgeState {
  const int32_t* window;  // plane 0 of the window
  int32_t* flatHere;
  int32_t* flatNext;
  const unsigned char* mask;  // the lattice mask, one entry per lattice
};

// Flags of the edge centre, flatness of the next pixel, the edge count of the
// current pixel and the moves of the flag stores (see realEdgeDetection).
template <Resolution Class>
inline int DetectEdges(const EdgeState& state, int width, int xCentre, unsigned char* flagsLow,
                       unsigned char* flagsHigh, unsigned char* recentLow, unsigned char* recentHigh) {
  int low = 0;
  int high = 0;
  if (Class != Resolution::kNone) {
    const Samples& samples = Class == Resolution::k600 ? kSamples600 : kSamples300;
    *state.flatHere = *state.flatNext;
    *state.flatNext = RingFlat(state.window, samples.hereRing) ? 1 : 0;
    if (!RingFlat(state.window, samples.centreRing)) {
      low = 1;
      high = 1;
      for (int i = 0; i < samples.lattices; ++i) {
        int s[9];
        Gather(state.window, samples.lattice[i].cells, s);
        int median = 0;
        const bool unique = MedianOfNine(median, s);
        int gridLow = 0;
        int gridHigh = 0;
        GridFlags(median, unique, s, &gridLow, &gridHigh);
        const bool enabled = state.mask[samples.lattice[i].maskEntry] != 0;
        low = low != 0 && gridLow != 1 && enabled ? 1 : 0;
        high = high != 0 && gridHigh != 1 && enabled ? 1 : 0;
        if (low == 0 && high == 0) break;
      }
    }
  }
  if (xCentre >= width) {
    low = 0;
    high = 0;
  }

  // Each store holds the older line (y - 1 for the columns from x - 1 on)
  // and, W + 1 bytes further, the newer one (y); the recent pairs hold
  // columns x - 1 and x of line y + 1. Columns -1 and W count as 0.
  const int x = xCentre - 1;
  const size_t row = static_cast<size_t>(width) + 1;
  unsigned char* olderLow = flagsLow;
  unsigned char* newerLow = flagsLow + row;
  unsigned char* olderHigh = flagsHigh;
  unsigned char* newerHigh = flagsHigh + row;
  int sumLow = olderLow[x] + newerLow[x] + recentLow[1] + low;
  int sumHigh = olderHigh[x] + newerHigh[x] + recentHigh[1] + high;
  if (x >= 1) {
    sumLow += olderLow[x - 1] + newerLow[x - 1] + recentLow[0];
    sumHigh += olderHigh[x - 1] + newerHigh[x - 1] + recentHigh[0];
  }
  if (x + 1 < width) {
    sumLow += olderLow[x + 1] + newerLow[x + 1];
    sumHigh += olderHigh[x + 1] + newerHigh[x + 1];
  }

  // Column x - 1 moves on to lines y and y + 1; at the last pixel column x
  // does as well; then the recent pairs take the new flags.
  if (x >= 1) {
    olderLow[x - 1] = newerLow[x - 1];
    newerLow[x - 1] = recentLow[0];
    olderHigh[x - 1] = newerHigh[x - 1];
    newerHigh[x - 1] = recentHigh[0];
  }
  if (x == width - 1) {
    olderLow[x] = newerLow[x];
    newerLow[x] = recentLow[1];
    olderHigh[x] = newerHigh[x];
    newerHigh[x] = recentHigh[1];
  }
  recentLow[0] = recentLow[1];
  recentLow[1] = static_cast<unsigned char>(low);
  recentHigh[0] = recentHigh[1];
  recentHigh[1] = static_cast<unsigned char>(high);
  return sumLow > sumHigh ? sumLow : sumHigh;
}

}  // namespace descreen
