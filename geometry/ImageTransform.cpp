// SPDX-License-Identifier: MIT
// The five whole-image transforms. Quarter turns work in square tiles so that
// the rows read and the rows written both stay in cache; 8-bit ones transpose
// 8 x 8 blocks of bytes at once (16 x 32 with AVX2), 1-bit ones 8 x 8 blocks
// of bits.
#include "geometry/ImageTransform.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "frame/PixelHelpers.h"
#include "frame/StripProtocol.h"
#include "geometry/QuarterTurnKernels.h"
#include "platform/Vectorize.h"

namespace {

enum class Transform { Rotate90, Rotate180, Rotate270, VerticalFlip, HorizontalFlip };

// Source pixels per tile side of a quarter turn: 64 rows of source and 64
// rows of destination stay within the first-level cache at 24 bits.
constexpr uint32_t kTile = 64;

struct Layout {
  uint32_t width;   // source
  uint32_t height;  // source
  size_t sourceRowBytes;
  size_t destinationRowBytes;
};

// ----------------------------------------------------------------- 8 and 24 bits

inline uint64_t Load64(const uint8_t* from) {
  uint64_t value;
  memcpy(&value, from, sizeof value);
  return value;
}

inline void Store64(uint8_t* to, uint64_t value) { memcpy(to, &value, sizeof value); }

// Moves one pixel. The wide form moves four bytes: the fourth is the next
// pixel's first byte, read from the source and overwritten in the destination
// by the pixel stored after it, so callers use it only where both lie inside.
template <uint32_t kPixelBytes, bool kWide>
inline void CopyPixel(const uint8_t* from, uint8_t* to) {
  if (kPixelBytes == 3 && kWide) {
    uint32_t value;
    memcpy(&value, from, sizeof value);
    memcpy(to, &value, sizeof value);
  } else {
    for (uint32_t i = 0; i < kPixelBytes; ++i) to[i] = from[i];
  }
}

// The 8 bytes of a word in the opposite order.
inline uint64_t ReverseBytes(uint64_t v) {
  v = ((v & 0x00FF00FF00FF00FFull) << 8) | ((v >> 8) & 0x00FF00FF00FF00FFull);
  v = ((v & 0x0000FFFF0000FFFFull) << 16) | ((v >> 16) & 0x0000FFFF0000FFFFull);
  return (v << 32) | (v >> 32);
}

template <uint32_t kPixelBytes>
void MirrorRow(const uint8_t* source, uint8_t* destination, uint32_t width) {
  if (kPixelBytes == 1) {
    // Eight pixels at a time from the end of the row, then the middle ones.
    uint32_t x = 0;
    for (; x + 8 <= width; x += 8) Store64(destination + x, ReverseBytes(Load64(source + width - 8 - x)));
    for (; x < width; ++x) destination[x] = source[width - 1 - x];
    return;
  }
  const uint8_t* last = source + static_cast<size_t>(width - 1) * kPixelBytes;
  // The first pixel written reads the last of the row, the last pixel written
  // ends the row: both move exactly their own bytes.
  CopyPixel<kPixelBytes, false>(last, destination);
  for (uint32_t x = 1; x + 1 < width; ++x) {
    CopyPixel<kPixelBytes, true>(last - static_cast<size_t>(x) * kPixelBytes,
                                 destination + static_cast<size_t>(x) * kPixelBytes);
  }
  if (width > 1) {
    CopyPixel<kPixelBytes, false>(source, destination + static_cast<size_t>(width - 1) * kPixelBytes);
  }
}

// Transposes the 8 x 8 bytes of rows[0..7] (byte k of row i is column k).
inline void Transpose8x8Bytes(uint64_t* rows) {
  for (uint32_t i = 0; i < 8; i += 2) {
    const uint64_t a = rows[i], b = rows[i + 1];
    rows[i] = (a & 0x00FF00FF00FF00FFull) | ((b << 8) & 0xFF00FF00FF00FF00ull);
    rows[i + 1] = ((a >> 8) & 0x00FF00FF00FF00FFull) | (b & 0xFF00FF00FF00FF00ull);
  }
  for (uint32_t pair = 0; pair < 4; ++pair) {
    const uint32_t i = pair + (pair & 2u);  // rows 0, 1, 4, 5 with 2, 3, 6, 7
    const uint64_t a = rows[i], b = rows[i + 2];
    rows[i] = (a & 0x0000FFFF0000FFFFull) | ((b << 16) & 0xFFFF0000FFFF0000ull);
    rows[i + 2] = ((a >> 16) & 0x0000FFFF0000FFFFull) | (b & 0xFFFF0000FFFF0000ull);
  }
  for (uint32_t i = 0; i < 4; ++i) {
    const uint64_t a = rows[i], b = rows[i + 4];
    rows[i] = (a & 0x00000000FFFFFFFFull) | (b << 32);
    rows[i + 4] = (a >> 32) | (b & 0xFFFFFFFF00000000ull);
  }
}

// Destination row r is source column w - 1 - r (counter-clockwise) or source
// column r read from the bottom up (clockwise).
struct QuarterTurnMap {
  const uint8_t* source;
  uint8_t* destination;
  size_t sourceRowBytes, destinationRowBytes;
  uint32_t w, h;
  bool clockwise;

  // The source pixel of destination (r, c).
  size_t SourceOffset(uint32_t r, uint32_t c, uint32_t pixelBytes) const {
    const uint32_t y = clockwise ? h - 1 - c : c;
    const uint32_t x = clockwise ? r : w - 1 - r;
    return y * sourceRowBytes + static_cast<size_t>(x) * pixelBytes;
  }
};

// Destination rows r0..r1 - 1, columns c0..c1 - 1, one pixel at a time.
template <uint32_t kPixelBytes>
void QuarterTurnPixels(const QuarterTurnMap& map, uint32_t r0, uint32_t r1, uint32_t c0, uint32_t c1) {
  const ptrdiff_t step = map.clockwise ? -static_cast<ptrdiff_t>(map.sourceRowBytes)
                                       : static_cast<ptrdiff_t>(map.sourceRowBytes);
  for (uint32_t r = r0; r < r1; ++r) {
    uint8_t* to = map.destination + r * map.destinationRowBytes + static_cast<size_t>(c0) * kPixelBytes;
    const uint8_t* from = map.source + map.SourceOffset(r, c0, kPixelBytes);
    // Four-byte moves need the byte after the source pixel (absent only in
    // the source's last column) and one more destination pixel in the run.
    const bool wide = kPixelBytes == 3 && r != (map.clockwise ? map.w - 1 : 0);
    uint32_t c = c0;
    if (wide) {
      for (; c + 1 < c1; ++c, to += kPixelBytes, from += step) CopyPixel<kPixelBytes, true>(from, to);
    }
    for (; c < c1; ++c, to += kPixelBytes, from += step) CopyPixel<kPixelBytes, false>(from, to);
  }
}

// Destination rows r0..r0 + 7, columns c0..c0 + 7 of an 8-bit image as one
// transposed block of 8 x 8 bytes.
void QuarterTurnBlock(const QuarterTurnMap& map, uint32_t r0, uint32_t c0) {
  uint64_t rows[8];
  // Block row i holds source row y(c0 + i); its bytes are the source columns
  // of destination rows r0 + 7 down to r0 (counter-clockwise) or r0 up to
  // r0 + 7 (clockwise).
  const uint32_t firstColumn = map.clockwise ? r0 : map.w - 8 - r0;
  for (uint32_t i = 0; i < 8; ++i) {
    const uint32_t y = map.clockwise ? map.h - 1 - (c0 + i) : c0 + i;
    rows[i] = Load64(map.source + y * map.sourceRowBytes + firstColumn);
  }
  Transpose8x8Bytes(rows);
  for (uint32_t k = 0; k < 8; ++k) {
    const uint32_t r = map.clockwise ? r0 + k : r0 + 7 - k;
    Store64(map.destination + r * map.destinationRowBytes + c0, rows[k]);
  }
}

// Destination rows r0..r1 - 1, columns c0..c1 - 1 of an 8-bit image: 8 x 8
// blocks, then the pixels beside and below them.
void QuarterTurnGray(const QuarterTurnMap& map, uint32_t r0, uint32_t r1, uint32_t c0, uint32_t c1) {
  const uint32_t r8 = r0 + (r1 - r0) / 8 * 8, c8 = c0 + (c1 - c0) / 8 * 8;
  for (uint32_t r = r0; r < r8; r += 8) {
    for (uint32_t c = c0; c < c8; c += 8) QuarterTurnBlock(map, r, c);
  }
  QuarterTurnPixels<1>(map, r0, r8, c8, c1);
  QuarterTurnPixels<1>(map, r8, r1, c0, c1);
}

// The same region through the AVX2 transposition of 32 destination rows by
// 16 columns at a time, the rest as above.
void QuarterTurnGrayAvx2(const QuarterTurnMap& map, uint32_t r0, uint32_t r1, uint32_t c0, uint32_t c1) {
  const uint32_t r32 = r0 + (r1 - r0) / kTransposeDestinationRows * kTransposeDestinationRows;
  const uint32_t c16 = c0 + (c1 - c0) / kTransposeSourceRows * kTransposeSourceRows;
  const ptrdiff_t sourceRowBytes = static_cast<ptrdiff_t>(map.sourceRowBytes);
  const ptrdiff_t destinationRowBytes = static_cast<ptrdiff_t>(map.destinationRowBytes);
  for (uint32_t r = r0; r < r32; r += kTransposeDestinationRows) {
    // Byte k of the source rows is source column first + k; it goes to
    // destination row r + 31 - k (counter-clockwise) or r + k (clockwise).
    const uint32_t first = map.clockwise ? r : map.w - kTransposeDestinationRows - r;
    uint8_t* const to =
        map.destination + (map.clockwise ? r : r + kTransposeDestinationRows - 1) * map.destinationRowBytes;
    const ptrdiff_t toStep = map.clockwise ? destinationRowBytes : -destinationRowBytes;
    for (uint32_t c = c0; c < c16; c += kTransposeSourceRows) {
      const uint32_t y = map.clockwise ? map.h - 1 - c : c;
      TransposeBlockAvx2(map.source + y * map.sourceRowBytes + first,
                         map.clockwise ? -sourceRowBytes : sourceRowBytes, to + c, toStep);
    }
  }
  QuarterTurnGray(map, r0, r32, c16, c1);
  QuarterTurnGray(map, r32, r1, c0, c1);
}

template <uint32_t kPixelBytes>
void QuarterTurn(const Layout& layout, bool clockwise, const uint8_t* source, uint8_t* destination) {
  QuarterTurnMap map;
  map.source = source;
  map.destination = destination;
  map.sourceRowBytes = layout.sourceRowBytes;
  map.destinationRowBytes = layout.destinationRowBytes;
  map.w = layout.width;
  map.h = layout.height;
  map.clockwise = clockwise;
  const uint32_t rows = layout.width, columns = layout.height;  // of the destination
  bool avx2 = false;
  if constexpr (PLATFORM_AVX2_KERNELS)
    avx2 = kPixelBytes == 1 && PlatformProcessorLevel() >= ProcessorLevel::kAvx2;
  for (uint32_t c0 = 0; c0 < columns; c0 += kTile) {
    const uint32_t c1 = columns - c0 < kTile ? columns : c0 + kTile;
    for (uint32_t r0 = 0; r0 < rows; r0 += kTile) {
      const uint32_t r1 = rows - r0 < kTile ? rows : r0 + kTile;
      if (kPixelBytes != 1) {
        QuarterTurnPixels<kPixelBytes>(map, r0, r1, c0, c1);
      } else if (avx2) {
        QuarterTurnGrayAvx2(map, r0, r1, c0, c1);
      } else {
        QuarterTurnGray(map, r0, r1, c0, c1);
      }
    }
  }
}

template <uint32_t kPixelBytes>
void Bytewise(Transform transform, const Layout& layout, const uint8_t* source, uint8_t* destination) {
  const uint32_t h = layout.height;
  switch (transform) {
    case Transform::Rotate90: QuarterTurn<kPixelBytes>(layout, false, source, destination); break;
    case Transform::Rotate270: QuarterTurn<kPixelBytes>(layout, true, source, destination); break;
    case Transform::Rotate180:
      for (uint32_t y = 0; y < h; ++y) {
        MirrorRow<kPixelBytes>(source + (h - 1 - y) * layout.sourceRowBytes,
                               destination + y * layout.destinationRowBytes, layout.width);
      }
      break;
    case Transform::VerticalFlip:
      for (uint32_t y = 0; y < h; ++y) {
        MirrorRow<kPixelBytes>(source + y * layout.sourceRowBytes,
                               destination + y * layout.destinationRowBytes, layout.width);
      }
      break;
    case Transform::HorizontalFlip:
      for (uint32_t y = 0; y < h; ++y) {
        memcpy(destination + y * layout.destinationRowBytes, source + (h - 1 - y) * layout.sourceRowBytes,
               layout.sourceRowBytes);
      }
      break;
  }
}

// ------------------------------------------------------------------------ 1 bit

struct BitReversal {
  uint8_t table[256];
  BitReversal() {
    for (uint32_t v = 0; v < 256; ++v) {
      uint32_t reversed = 0;
      for (uint32_t b = 0; b < 8; ++b) reversed |= ((v >> b) & 1u) << (7 - b);
      table[v] = static_cast<uint8_t>(reversed);
    }
  }
};
const BitReversal kReversed;

// Writes the bits of `value` that `mask` selects; the others keep their value.
inline void MergeBits(uint8_t* to, uint32_t value, uint32_t mask) {
  *to = static_cast<uint8_t>((*to & ~mask) | (value & mask));
}

// The bits of the last byte of a row of `width` pixels that hold pixels.
inline uint32_t LastByteMask(uint32_t width) {
  return width % 8 == 0 ? 0xFFu : (0xFF00u >> (width % 8)) & 0xFFu;
}

// Stores whole bytes of a destination row; the last one keeps its unused bits.
inline void StoreRowByte(uint8_t* row, uint32_t index, uint32_t lastIndex, uint32_t lastMask,
                         uint32_t value) {
  if (index == lastIndex) {
    MergeBits(row + index, value, lastMask);
  } else {
    row[index] = static_cast<uint8_t>(value);
  }
}

// Destination pixel x is source pixel width - 1 - x: the bytes reversed with
// their bits, then shifted left by the unused bits of the source's last byte.
void MirrorBits(const uint8_t* source, uint8_t* destination, uint32_t width) {
  const uint32_t bytes = (width + 7) / 8;
  const uint32_t pad = bytes * 8 - width;
  const uint32_t mask = LastByteMask(width);
  for (uint32_t i = 0; i < bytes; ++i) {
    uint32_t value = kReversed.table[source[bytes - 1 - i]];
    if (pad != 0) {
      const uint32_t next = i + 1 < bytes ? kReversed.table[source[bytes - 2 - i]] : 0u;
      value = ((value << pad) | (next >> (8 - pad))) & 0xFFu;
    }
    StoreRowByte(destination, i, bytes - 1, mask, value);
  }
}

// Transposes an 8 x 8 bit matrix whose row i is byte i counted from the most
// significant one, with the column index counted from the top bit.
inline uint64_t Transpose8x8(uint64_t x) {
  uint64_t t = (x ^ (x >> 7)) & 0x00AA00AA00AA00AAull;
  x = x ^ t ^ (t << 7);
  t = (x ^ (x >> 14)) & 0x0000CCCC0000CCCCull;
  x = x ^ t ^ (t << 14);
  t = (x ^ (x >> 28)) & 0x00000000F0F0F0F0ull;
  return x ^ t ^ (t << 28);
}

// Destination byte q of each row gathers 8 source rows: rows 8q.. (Rotate90)
// or rows h - 1 - 8q downwards (Rotate270); a short last group leaves the
// unused bits of the destination's last byte alone.
void QuarterTurnBits(const Layout& layout, bool clockwise, const uint8_t* source, uint8_t* destination) {
  const uint32_t w = layout.width, h = layout.height;
  const uint32_t sourceBytes = (w + 7) / 8;
  const uint32_t lastByte = (h + 7) / 8 - 1;
  const uint32_t lastMask = LastByteMask(h);
  for (uint32_t q = 0; q * 8 < h; ++q) {
    const uint32_t rows = h - q * 8 < 8 ? h - q * 8 : 8;
    const uint8_t* from[8];
    for (uint32_t i = 0; i < rows; ++i) {
      const uint32_t y = clockwise ? h - 1 - q * 8 - i : q * 8 + i;
      from[i] = source + y * layout.sourceRowBytes;
    }
    for (uint32_t j = 0; j < sourceBytes; ++j) {
      uint64_t block = 0;
      for (uint32_t i = 0; i < rows; ++i) block |= static_cast<uint64_t>(from[i][j]) << (56 - 8 * i);
      block = Transpose8x8(block);
      const uint32_t columns = w - j * 8 < 8 ? w - j * 8 : 8;
      for (uint32_t b = 0; b < columns; ++b) {
        const uint32_t x = j * 8 + b;
        const uint32_t r = clockwise ? x : w - 1 - x;
        const uint32_t value = static_cast<uint32_t>(block >> (56 - 8 * b)) & 0xFFu;
        StoreRowByte(destination + r * layout.destinationRowBytes, q, lastByte, lastMask, value);
      }
    }
  }
}

void Bitwise(Transform transform, const Layout& layout, const uint8_t* source, uint8_t* destination) {
  const uint32_t h = layout.height;
  switch (transform) {
    case Transform::Rotate90: QuarterTurnBits(layout, false, source, destination); break;
    case Transform::Rotate270: QuarterTurnBits(layout, true, source, destination); break;
    case Transform::Rotate180:
      for (uint32_t y = 0; y < h; ++y) {
        MirrorBits(source + (h - 1 - y) * layout.sourceRowBytes, destination + y * layout.destinationRowBytes,
                   layout.width);
      }
      break;
    case Transform::VerticalFlip:
      for (uint32_t y = 0; y < h; ++y) {
        MirrorBits(source + y * layout.sourceRowBytes, destination + y * layout.destinationRowBytes,
                   layout.width);
      }
      break;
    case Transform::HorizontalFlip: {
      const uint32_t whole = layout.width / 8;
      const uint32_t mask = LastByteMask(layout.width);
      for (uint32_t y = 0; y < h; ++y) {
        const uint8_t* from = source + (h - 1 - y) * layout.sourceRowBytes;
        uint8_t* to = destination + y * layout.destinationRowBytes;
        memcpy(to, from, whole);
        if (layout.width % 8 != 0) MergeBits(to + whole, from[whole], mask);
      }
      break;
    }
  }
}

// Checks the request, answers the destination's byte count and, given a
// destination, transforms.
unsigned long Run(Transform transform, unsigned long width, unsigned long height, unsigned int bpp,
                  const unsigned char* source, unsigned char* destination) {
  if (bpp != 1 && bpp != 8 && bpp != 24) return c_ulApplyFailed;
  if (width == 0 || height == 0) return 0;
  const bool quarter = transform == Transform::Rotate90 || transform == Transform::Rotate270;
  const unsigned long destinationWidth = quarter ? height : width;
  const unsigned long destinationHeight = quarter ? width : height;
  uint32_t sourceRowBytes = 0, destinationRowBytes = 0, sourceBytes = 0, destinationBytes = 0;
  if (!CheckedRowBytes(width, bpp, 1, &sourceRowBytes) ||
      !CheckedBufferBytes(sourceRowBytes, height, &sourceBytes) ||
      !CheckedRowBytes(destinationWidth, bpp, 1, &destinationRowBytes) ||
      !CheckedBufferBytes(destinationRowBytes, destinationHeight, &destinationBytes)) {
    return c_ulApplyFailed;
  }
  if (destination == nullptr) return destinationBytes;
  if (source == nullptr) return c_ulApplyFailed;
  const Layout layout = {static_cast<uint32_t>(width), static_cast<uint32_t>(height), sourceRowBytes,
                         destinationRowBytes};
  switch (bpp) {
    case 1: Bitwise(transform, layout, source, destination); break;
    case 8: Bytewise<1>(transform, layout, source, destination); break;
    default: Bytewise<3>(transform, layout, source, destination); break;
  }
  return destinationBytes;
}

}  // namespace

CImageTransform::CImageTransform() {}
CImageTransform::CImageTransform(const CImageTransform&) {}
CImageTransform& CImageTransform::operator=(const CImageTransform&) { return *this; }
CImageTransform::~CImageTransform() {}

unsigned long CImageTransform::Rotate90(unsigned long width, unsigned long height, unsigned int bpp,
                                        unsigned char* source, unsigned char* destination) {
  return Run(Transform::Rotate90, width, height, bpp, source, destination);
}

unsigned long CImageTransform::Rotate180(unsigned long width, unsigned long height, unsigned int bpp,
                                         unsigned char* source, unsigned char* destination) {
  return Run(Transform::Rotate180, width, height, bpp, source, destination);
}

unsigned long CImageTransform::Rotate270(unsigned long width, unsigned long height, unsigned int bpp,
                                         unsigned char* source, unsigned char* destination) {
  return Run(Transform::Rotate270, width, height, bpp, source, destination);
}

unsigned long CImageTransform::VerticalFlip(unsigned long width, unsigned long height, unsigned int bpp,
                                            unsigned char* source, unsigned char* destination) {
  return Run(Transform::VerticalFlip, width, height, bpp, source, destination);
}

unsigned long CImageTransform::HorizontalFlip(unsigned long width, unsigned long height, unsigned int bpp,
                                              unsigned char* source, unsigned char* destination) {
  return Run(Transform::HorizontalFlip, width, height, bpp, source, destination);
}
