// SPDX-License-Identifier: MIT
// Row and pixel arithmetic shared by all classes. RowBytes is the layout rule
// of strips; CheckedRowBytes and CheckedBufferBytes are what library code uses
// to size buffers, since they refuse sizes that would not fit 32 bits.
#pragma once

#include <cstdint>

// Bytes of one row of `width` pixels at `bpp` bits with rows padded to a
// multiple of `alignment` bytes (a power of two), in 32-bit arithmetic.
inline uint32_t RowBytes(uint32_t width, uint32_t bpp, uint32_t alignment) {
  return ((width * bpp + 8u * alignment - 1u) >> 3) & ((0u - 8u * alignment) >> 3);
}

// RowBytes, refusing an alignment that is 0, not a power of two or above 256
// (no row layout asks for more), and any row whose
// byte count does not fit 32 bits.
inline bool CheckedRowBytes(uint64_t width, uint64_t bpp, uint32_t alignment, uint32_t* rowBytes) {
  if (alignment == 0 || (alignment & (alignment - 1)) != 0 || alignment > 256) return false;
  if (width > 0xFFFFFFFFull || bpp > 32) return false;
  const uint64_t bits = width * bpp + 8ull * alignment - 1ull;
  const uint64_t bytes = (bits >> 3) & ~static_cast<uint64_t>(alignment - 1u);
  if (bytes > 0xFFFFFFFFull) return false;
  *rowBytes = static_cast<uint32_t>(bytes);
  return true;
}

// rowBytes x rows, refusing products that do not fit 32 bits.
inline bool CheckedBufferBytes(uint64_t rowBytes, uint64_t rows, uint32_t* bytes) {
  const uint64_t total = rowBytes * rows;
  if (rowBytes > 0xFFFFFFFFull || rows > 0xFFFFFFFFull || total > 0xFFFFFFFFull) return false;
  *bytes = static_cast<uint32_t>(total);
  return true;
}

// Brightness of a colour pixel, 0 to 255.
inline uint32_t PixelBrightness(uint32_t red, uint32_t green, uint32_t blue) {
  return (77u * red + 150u * green + 29u * blue + 128u) >> 8;
}
