// SPDX-License-Identifier: MIT
// Gray conversion and bilinear reduction. The conversion is the only work on
// the full image: one table look-up per byte and one division by 3 per colour
// pixel, in contiguous row loops.
#include "geometry/autocrop/GrayReduction.h"

#include <cmath>
#include <cstring>

#include "geometry/autocrop/CropRegion.h"
#include "platform/Vectorize.h"

namespace autocrop {

namespace {

constexpr uint32_t kFractionBits = 10;
constexpr uint64_t kOne = 1u << kFractionBits;

void GrayRow(const uint8_t* source, uint32_t width, uint32_t bpp, const uint8_t* table,
             uint8_t* destination) {
  if (bpp == 24) {
    for (uint32_t x = 0; x < width; ++x)
      destination[x] = GrayOfColour(source + 3 * static_cast<size_t>(x), table);
  } else {
    for (uint32_t x = 0; x < width; ++x) destination[x] = table[source[x]];
  }
}

// A whole row by the widest build the processor has; false where only the
// plain build runs, which GrayRow is.
bool WideGrayRow(const uint8_t* source, uint32_t width, uint32_t bpp, const uint8_t* table,
                 uint8_t* destination) {
  if constexpr (PLATFORM_AVX512_KERNELS) return GrayRowAvx512(source, width, bpp, table, destination);
  return false;
}

// One output row from its two source rows (r1 may be r0).
void ReduceRow(const uint8_t* r0, const uint8_t* r1, uint32_t w, uint32_t fy, uint8_t* out, uint32_t W) {
  const uint64_t gy = kOne - fy;
  for (uint32_t x = 0; x < W; ++x) {
    uint64_t sx = (static_cast<uint64_t>(x) * kOne * w) / W;
    uint64_t ix = sx >> kFractionBits;
    uint64_t fx = sx & (kOne - 1);
    uint64_t a = r0[ix];
    uint64_t c = r1[ix];
    uint64_t b = a;
    uint64_t d = c;
    if (ix < static_cast<uint64_t>(w) - 1) {
      b = r0[ix + 1];
      d = r1[ix + 1];
    }
    uint64_t gx = kOne - fx;
    out[x] = static_cast<uint8_t>((gx * gy * a + fx * gy * b + gx * fy * c + fx * fy * d) >> 20);
  }
}

// One output row of the fused reduction from the gray values at the left
// (a, c) and right (b, d) columns of its upper and lower source rows. The
// weights of one sample sum to 2^20, so every sum stays below 2^28.
PLATFORM_KERNEL_INLINE void BlendRow(const uint8_t* a, const uint8_t* b, const uint8_t* c, const uint8_t* d,
                                     const uint32_t* fraction, uint32_t fy, uint32_t W, uint8_t* out) {
  const uint32_t gy = static_cast<uint32_t>(kOne) - fy;
  PLATFORM_INDEPENDENT_ITERATIONS
  for (size_t x = 0; x < W; ++x) {
    const uint32_t fx = fraction[x];
    const uint32_t gx = static_cast<uint32_t>(kOne) - fx;
    out[x] = static_cast<uint8_t>((gx * gy * a[x] + fx * gy * b[x] + gx * fy * c[x] + fx * fy * d[x]) >> 20);
  }
}

void PrefetchRow(const uint8_t* row, size_t bytes) {
  for (size_t at = 0; at < bytes; at += 64) PLATFORM_PREFETCH(row + at);
}

// The highlight table's values of two bytes added, indexed by the two bytes
// read as one 16-bit value (in the machine's byte order, which the table is
// built in too): a colour pixel then takes two look-ups instead of three.
class PairTable {
 public:
  PairTable() {
    uint8_t table[256];
    BuildHighlightTable(table);
    for (uint32_t i = 0; i < 65536; ++i) {
      const uint16_t value = static_cast<uint16_t>(i);
      uint8_t bytes[2];
      memcpy(bytes, &value, sizeof bytes);
      sum_[i] = static_cast<uint16_t>(table[bytes[0]] + table[bytes[1]]);
    }
  }
  // table[p[0]] + table[p[1]].
  uint32_t operator()(const uint8_t* p) const {
    uint16_t value;
    memcpy(&value, p, sizeof value);
    return sum_[value];
  }

 private:
  uint16_t sum_[65536];
};

// Source row iy and the row below it (the same row at the bottom), with the
// vertical fraction of output row y.
void SourceRows(uint32_t y, uint32_t h, uint32_t H, uint64_t* iy, uint64_t* below, uint32_t* fy) {
  uint64_t sy = (static_cast<uint64_t>(y) * kOne * h) / H;
  *iy = sy >> kFractionBits;
  *fy = static_cast<uint32_t>(sy & (kOne - 1));
  *below = *iy < static_cast<uint64_t>(h) - 1 ? *iy + 1 : *iy;
}

}  // namespace

void BuildHighlightTable(uint8_t table[256]) {
  for (int i = 0; i < 256; ++i) {
    table[i] = static_cast<uint8_t>(255.0 * std::pow(i / 255.0, 7.0) + 0.499999);
  }
}

bool ConvertToGray(const uint8_t* source, uint32_t width, uint32_t height, uint32_t bpp,
                   uint8_t* destination) {
  if (bpp != 8 && bpp != 24) return false;
  uint8_t table[256];
  BuildHighlightTable(table);
  const size_t rowBytes = static_cast<size_t>(width) * (bpp / 8);
  for (uint32_t y = 0; y < height; ++y) {
    const uint8_t* line = source + y * rowBytes;
    uint8_t* out = destination + static_cast<size_t>(y) * width;
    if (!WideGrayRow(line, width, bpp, table, out)) GrayRow(line, width, bpp, table, out);
  }
  return true;
}

void ReduceBilinear(const uint8_t* source, uint32_t w, uint32_t h, uint8_t* destination, uint32_t W,
                    uint32_t H) {
  for (uint32_t y = 0; y < H; ++y) {
    uint64_t iy, below;
    uint32_t fy;
    SourceRows(y, h, H, &iy, &below, &fy);
    ReduceRow(source + iy * w, source + below * w, w, fy, destination + static_cast<size_t>(y) * W, W);
  }
}

bool ConvertAndReduce(const uint8_t* source, uint32_t w, uint32_t h, uint32_t bpp, uint8_t* destination,
                      uint32_t W, uint32_t H) {
  if (bpp != 8 && bpp != 24) return false;
  uint8_t table[256];
  BuildHighlightTable(table);
  // Per output column: the two source columns it reads and its horizontal
  // fraction, worked out once instead of per row.
  WorkArray<uint32_t> columns;
  WorkArray<uint8_t> rows;
  if (!columns.Allocate(3 * static_cast<size_t>(W), false) ||
      !rows.Allocate(4 * static_cast<size_t>(W), false)) {
    return false;
  }
  uint32_t* left = columns.Data();
  uint32_t* right = left + W;
  uint32_t* fraction = right + W;
  bool fractions = false;
  for (uint32_t x = 0; x < W; ++x) {
    const uint64_t sx = (static_cast<uint64_t>(x) * kOne * w) / W;
    left[x] = static_cast<uint32_t>(sx >> kFractionBits);
    right[x] = left[x] < w - 1 ? left[x] + 1 : left[x];
    fraction[x] = static_cast<uint32_t>(sx & (kOne - 1));
    fractions = fractions || fraction[x] != 0;
  }
  // A tap of weight 0 adds nothing whatever its value: when no column has a
  // fraction (a whole-number ratio such as 300 to 75) the right column is
  // not converted, and a row with no vertical fraction reads no second row.
  // Two row slots, each holding the gray values of one source row at the
  // left and the right column of every output column, and remembering which
  // row it holds, so that a row read by two output rows is converted once.
  // Only the columns the reduction reads are converted.
  uint8_t* slot[2] = {rows.Data(), rows.Data() + 2 * static_cast<size_t>(W)};
  uint64_t held[2] = {UINT64_MAX, UINT64_MAX};
  const size_t rowBytes = static_cast<size_t>(w) * (bpp / 8);
  const uint32_t bytes = bpp / 8;
  // The leading output columns whose left (right) pixel's four bytes from
  // its first lie in the row, which the wide build's gathers read.
  auto gatherable = [&](const uint32_t* column) {
    uint32_t n = 0;
    if (rowBytes < (size_t{1} << 31)) {
      while (n < W && static_cast<size_t>(column[n]) * bytes + 4 <= rowBytes) ++n;
    }
    return n;
  };
  const uint32_t gatherLeft = gatherable(left), gatherRight = gatherable(right);
  // Built once, as the highlight table never changes.
  static const PairTable pairs;
  auto gray = [&](const uint8_t* line, uint32_t column) {
    if (bytes == 1) return table[line[column]];
    const uint8_t* pixel = line + 3 * static_cast<size_t>(column);
    return static_cast<uint8_t>((pairs(pixel) + table[pixel[2]]) / 3);
  };
  auto convert = [&](uint64_t row, int s) {
    const uint8_t* line = source + row * rowBytes;
    uint8_t* a = slot[s];
    uint8_t* b = a + W;
    uint32_t doneLeft = 0, doneRight = 0;
    if constexpr (PLATFORM_AVX512_KERNELS) {
      doneLeft = GatherGrayAvx512(line, bpp, left, gatherLeft, table, a);
      if (fractions) doneRight = GatherGrayAvx512(line, bpp, right, gatherRight, table, b);
    }
    for (uint32_t x = doneLeft; x < W; ++x) a[x] = gray(line, left[x]);
    if (fractions) {
      for (uint32_t x = doneRight; x < W; ++x) b[x] = gray(line, right[x]);
    }
    held[s] = row;
  };
  for (uint32_t y = 0; y < H; ++y) {
    uint64_t iy, below;
    uint32_t fy;
    SourceRows(y, h, H, &iy, &below, &fy);
    // The rows the next output row reads are asked for while this one is
    // made: rows read apart from one another defeat the processor's own
    // prefetching at every jump.
    if (y + 1 < H) {
      uint64_t nextTop, nextBelow;
      uint32_t nextFraction;
      SourceRows(y + 1, h, H, &nextTop, &nextBelow, &nextFraction);
      PrefetchRow(source + nextTop * rowBytes, rowBytes);
      if (nextFraction != 0 && nextBelow != nextTop) PrefetchRow(source + nextBelow * rowBytes, rowBytes);
    }
    // Replace the slot holding the lower-numbered row: rows are read in
    // increasing order, so it is the one no longer needed.
    int s0 = held[0] == iy ? 0 : held[1] == iy ? 1 : -1;
    if (s0 < 0) {
      s0 = held[0] == UINT64_MAX || (held[1] != UINT64_MAX && held[0] < held[1]) ? 0 : 1;
      convert(iy, s0);
    }
    // Keep r0's slot: when a new row is needed for r1 it must not evict r0.
    int s1 = fy == 0 ? s0 : held[0] == below ? 0 : held[1] == below ? 1 : -1;
    if (s1 < 0) {
      s1 = 1 - s0;
      convert(below, s1);
    }
    const uint8_t* a = slot[s0];
    const uint8_t* b = fractions ? a + W : a;
    const uint8_t* c = slot[s1];
    const uint8_t* d = fractions ? c + W : c;
    PlatformRunKernel<&BlendRow>(a, b, c, d, fraction, fy, W, destination + static_cast<size_t>(y) * W);
  }
  return true;
}

}  // namespace autocrop
