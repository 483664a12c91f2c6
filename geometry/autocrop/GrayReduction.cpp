// SPDX-License-Identifier: MIT
// Gray conversion and bilinear reduction. The conversion is the only work on
// the full image: one table look-up per byte and one division by 3 per colour
// pixel, in contiguous row loops.
#include "geometry/autocrop/GrayReduction.h"

#include <cmath>

#include "geometry/autocrop/CropRegion.h"

namespace autocrop {

namespace {

constexpr uint32_t kFractionBits = 10;
constexpr uint64_t kOne = 1u << kFractionBits;

void GrayRow(const uint8_t* source, uint32_t width, uint32_t bpp, const uint8_t* table,
             uint8_t* destination) {
  if (bpp == 24) {
    for (uint32_t x = 0; x < width; ++x) {
      const uint8_t* pixel = source + 3 * static_cast<size_t>(x);
      destination[x] = static_cast<uint8_t>(
          (static_cast<uint32_t>(table[pixel[0]]) + table[pixel[1]] + table[pixel[2]]) / 3);
    }
  } else {
    for (uint32_t x = 0; x < width; ++x) destination[x] = table[source[x]];
  }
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
    GrayRow(source + y * rowBytes, width, bpp, table, destination + static_cast<size_t>(y) * width);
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
  WorkArray<uint8_t> rows;
  if (!rows.Allocate(2 * static_cast<size_t>(w), false)) return false;
  // Two row slots, each remembering which source row it holds, so that a row
  // read by two output rows (enlarging, or a row shared as the lower and the
  // upper one) is converted once.
  uint8_t* slot[2] = {rows.Data(), rows.Data() + w};
  uint64_t held[2] = {UINT64_MAX, UINT64_MAX};
  const size_t rowBytes = static_cast<size_t>(w) * (bpp / 8);
  auto grayRow = [&](uint64_t row) -> const uint8_t* {
    for (int s = 0; s < 2; ++s) {
      if (held[s] == row) return slot[s];
    }
    // Replace the slot holding the lower-numbered row: rows are read in
    // increasing order, so it is the one no longer needed.
    int s = held[0] == UINT64_MAX || (held[1] != UINT64_MAX && held[0] < held[1]) ? 0 : 1;
    GrayRow(source + row * rowBytes, w, bpp, table, slot[s]);
    held[s] = row;
    return slot[s];
  };
  for (uint32_t y = 0; y < H; ++y) {
    uint64_t iy, below;
    uint32_t fy;
    SourceRows(y, h, H, &iy, &below, &fy);
    const uint8_t* r0 = grayRow(iy);
    // Keep r0's slot: when a new row is needed for r1 it must not evict r0.
    const uint8_t* r1;
    if (held[0] == below) {
      r1 = slot[0];
    } else if (held[1] == below) {
      r1 = slot[1];
    } else {
      int s = slot[0] == r0 ? 1 : 0;
      GrayRow(source + below * rowBytes, w, bpp, table, slot[s]);
      held[s] = below;
      r1 = slot[s];
    }
    ReduceRow(r0, r1, w, fy, destination + static_cast<size_t>(y) * W, W);
  }
  return true;
}

}  // namespace autocrop
