// SPDX-License-Identifier: MIT
// Resampling by an arbitrary factor per direction: bilinear in double
// precision for gray and colour, nearest neighbour for 1-bit images. The
// source columns and weights of every destination column are computed once by
// Create; within a strip each source line is resampled horizontally once and
// kept while the destination lines still need it.
#include <cstring>

#include "Resample/ImageResample.h"
#include "Resample/ResampleSupport.h"

namespace resample {

// One heap block: this header, then the arrays it points into.
struct ColumnTable {
  uint32_t width;      // destination columns
  bool whole;          // every destination column falls on a source column (ax = 0)
  double* w0;          // 1 - ax
  double* ax;          // x / scale - x0
  uint32_t* x0;        // trunc(x / scale)
  uint32_t* x1;        // x0 + 1, or x0 at the end of the line
  uint32_t* nearest;   // x0 when ax <= 0.5, else x1
  uint8_t* cache[2];   // two source lines resampled horizontally, 3 x width bytes each
  uint64_t cached[2];  // the strip line each holds
  bool valid[2];
};

}  // namespace resample

namespace {

using resample::ColumnTable;

// Where destination line y of a strip of `lines` source lines falls at the
// strip's vertical scale.
struct LinePosition {
  uint64_t y0;
  uint64_t y1;
  double ay;
};

LinePosition Position(uint32_t y, double scale, uint64_t lines) {
  const double fy = static_cast<double>(y) / scale;
  LinePosition p;
  p.y0 = fy < static_cast<double>(lines) ? static_cast<uint64_t>(fy) : lines - 1;
  p.y1 = p.y0 + 1 < lines ? p.y0 + 1 : p.y0;
  p.ay = fy - static_cast<double>(p.y0);
  return p;
}

// top (or bottom) = trunc(source(x0) (1 - ax) + source(x1) ax) for every
// destination column and channel. With ax = 0 everywhere that is source(x0).
template <uint32_t kChannels>
void Horizontal(const ColumnTable& table, const uint8_t* line, uint8_t* out) {
  const uint32_t width = table.width;
  if (table.whole) {
    for (uint32_t x = 0; x < width; ++x) {
      const uint8_t* from = line + static_cast<size_t>(table.x0[x]) * kChannels;
      for (uint32_t c = 0; c < kChannels; ++c) out[x * kChannels + c] = from[c];
    }
    return;
  }
  for (uint32_t x = 0; x < width; ++x) {
    const uint8_t* left = line + static_cast<size_t>(table.x0[x]) * kChannels;
    const uint8_t* right = line + static_cast<size_t>(table.x1[x]) * kChannels;
    const double w0 = table.w0[x], ax = table.ax[x];
    for (uint32_t c = 0; c < kChannels; ++c) {
      out[x * kChannels + c] = static_cast<uint8_t>(static_cast<int>(left[c] * w0 + right[c] * ax));
    }
  }
}

// destination = trunc(top (1 - ay) + bottom ay).
void Vertical(const uint8_t* top, const uint8_t* bottom, double ay, uint8_t* out, size_t count) {
  const double w0 = 1 - ay;
  for (size_t i = 0; i < count; ++i) {
    out[i] = static_cast<uint8_t>(static_cast<int>(top[i] * w0 + bottom[i] * ay));
  }
}

// The horizontally resampled strip line y, from the cache or made now in the
// slot that does not hold `keep`.
template <uint32_t kChannels>
const uint8_t* Resampled(ColumnTable& table, const uint8_t* source, size_t sourceRow, uint64_t y,
                         uint64_t keep) {
  for (int slot = 0; slot < 2; ++slot) {
    if (table.valid[slot] && table.cached[slot] == y) return table.cache[slot];
  }
  const int slot = table.valid[0] && table.cached[0] == keep ? 1 : 0;
  Horizontal<kChannels>(table, source + y * sourceRow, table.cache[slot]);
  table.cached[slot] = y;
  table.valid[slot] = true;
  return table.cache[slot];
}

template <uint32_t kChannels>
void Bilinear(ColumnTable& table, const uint8_t* source, size_t sourceRow, uint64_t lines, double scale,
              uint32_t outLines, uint8_t* destination) {
  const size_t outRow = static_cast<size_t>(table.width) * kChannels;
  table.valid[0] = table.valid[1] = false;
  for (uint32_t y = 0; y < outLines; ++y) {
    const LinePosition p = Position(y, scale, lines);
    const uint8_t* top = Resampled<kChannels>(table, source, sourceRow, p.y0, p.y0);
    uint8_t* out = destination + y * outRow;
    if (p.ay == 0) {
      // trunc(top x 1 + bottom x 0) is top itself.
      memcpy(out, top, outRow);
    } else {
      const uint8_t* bottom = Resampled<kChannels>(table, source, sourceRow, p.y1, p.y0);
      Vertical(top, bottom, p.ay, out, outRow);
    }
  }
}

// Nearest neighbour; the bits of each line's last byte beyond its width keep
// their value.
void Nearest(const ColumnTable& table, const uint8_t* source, size_t sourceRow, uint64_t lines, double scale,
             uint32_t outLines, uint8_t* destination) {
  const uint32_t width = table.width;
  const size_t outRow = (static_cast<size_t>(width) + 7) / 8;
  for (uint32_t y = 0; y < outLines; ++y) {
    const LinePosition p = Position(y, scale, lines);
    const uint8_t* line = source + (p.ay <= 0.5 ? p.y0 : p.y1) * sourceRow;
    uint8_t* out = destination + y * outRow;
    for (uint32_t x0 = 0; x0 < width; x0 += 8) {
      const uint32_t count = width - x0 < 8 ? width - x0 : 8;
      uint32_t value = 0;
      for (uint32_t b = 0; b < count; ++b) {
        const uint32_t from = table.nearest[x0 + b];
        value |= ((line[from / 8] >> (7 - from % 8)) & 1u) << (7 - b);
      }
      const uint32_t mask = (0xFF00u >> count) & 0xFFu;
      out[x0 / 8] = static_cast<uint8_t>((out[x0 / 8] & ~mask) | value);
    }
  }
}

}  // namespace

// The destination columns of the request, or no table when there are none or
// the source has no columns to take them from (Apply refuses that case).
bool CImageResample::BuildColumns() {
  const uint32_t width = m_pInfo->dwDstWidth;
  const uint32_t sourceWidth = m_pInfo->dwSrcWidth;
  if (width == 0 || sourceWidth == 0) return true;
  const uint64_t header = (sizeof(ColumnTable) + 7) / 8 * 8;
  const uint64_t bytes =
      header + static_cast<uint64_t>(width) * (2 * sizeof(double) + 3 * sizeof(uint32_t) + 2 * 3);
  if (bytes > 0xFFFFFFFFull) return false;
  uint8_t* block = static_cast<uint8_t*>(resample::Allocate(static_cast<size_t>(bytes)));
  if (block == nullptr) return false;
  ColumnTable* table = reinterpret_cast<ColumnTable*>(block);
  uint8_t* next = block + header;
  table->width = width;
  table->w0 = reinterpret_cast<double*>(next);
  table->ax = table->w0 + width;
  table->x0 = reinterpret_cast<uint32_t*>(table->ax + width);
  table->x1 = table->x0 + width;
  table->nearest = table->x1 + width;
  table->cache[0] = reinterpret_cast<uint8_t*>(table->nearest + width);
  table->cache[1] = table->cache[0] + 3 * static_cast<size_t>(width);
  table->valid[0] = table->valid[1] = false;
  table->cached[0] = table->cached[1] = 0;
  table->whole = true;
  for (uint32_t x = 0; x < width; ++x) {
    const double fx = static_cast<double>(x) / m_dScaleX;
    const uint32_t x0 = fx < static_cast<double>(sourceWidth) ? static_cast<uint32_t>(fx) : sourceWidth - 1;
    const double ax = fx - static_cast<double>(x0);
    table->x0[x] = x0;
    table->x1[x] = x0 + 1 < sourceWidth ? x0 + 1 : x0;
    table->ax[x] = ax;
    table->w0[x] = 1 - ax;
    table->nearest[x] = ax <= 0.5 ? x0 : table->x1[x];
    table->whole = table->whole && ax == 0;
  }
  m_pColumns = table;
  return true;
}

void CImageResample::FreeColumns() {
  resample::Free(m_pColumns);
  m_pColumns = nullptr;
}

unsigned long CImageResample::Custom(unsigned long width, unsigned long lines, unsigned int bpp,
                                     const unsigned char* source, FilterStage stage,
                                     unsigned char* destination, IMAGEtagSIZE* size) {
  if (!resample::IsStage(stage)) return c_ulApplyFailed;
  if (stage == fsLast || lines == 0) return 0;
  // The column table was made for this source width; another would be read
  // past its lines.
  if (width != m_pInfo->dwSrcWidth) return c_ulApplyFailed;
  const uint32_t outWidth = m_pInfo->dwDstWidth;
  if (outWidth != 0 && m_pColumns == nullptr) return c_ulApplyFailed;
  uint32_t sourceRow = 0;
  if (!resample::LineBytes(width, bpp, &sourceRow)) return c_ulApplyFailed;
  const double received =
      stage == fsFirst ? static_cast<double>(lines) : m_dLinesIn + static_cast<double>(lines);
  const double wanted =
      stage == fsFirst ? static_cast<double>(lines) * m_dScaleY : received * m_dScaleY - m_dLinesOut;
  // Also false for an infinite or undefined scale (a source height of 0).
  if (!(wanted < 4294967296.0)) return c_ulApplyFailed;
  const uint32_t outLines = wanted > 0 ? static_cast<uint32_t>(wanted) : 0u;
  uint32_t outRow = 0, bytes = 0;
  if (!resample::BlockBytes(outWidth, outLines, bpp, &outRow, &bytes)) return c_ulApplyFailed;
  if (destination == nullptr) {
    resample::FillSize(size, outWidth, outLines);
    return bytes;
  }
  if (source == nullptr && bytes != 0) return c_ulApplyFailed;
  if (bytes != 0) {
    const double scale =
        stage == fsFirst ? m_dScaleY : static_cast<double>(outLines) / static_cast<double>(lines);
    switch (bpp) {
      case 1: Nearest(*m_pColumns, source, sourceRow, lines, scale, outLines, destination); break;
      case 8: Bilinear<1>(*m_pColumns, source, sourceRow, lines, scale, outLines, destination); break;
      default: Bilinear<3>(*m_pColumns, source, sourceRow, lines, scale, outLines, destination); break;
    }
  }
  m_dLinesIn = received;
  m_dLinesOut = stage == fsFirst ? outLines : m_dLinesOut + outLines;
  resample::FillSize(size, outWidth, outLines);
  return bytes;
}
