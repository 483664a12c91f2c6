// SPDX-License-Identifier: MIT
// The arithmetic of the convolution filter over whole rows. A kernel is
// prepared once into tables; Row then filters the inner samples of one output
// row from the 2 * half + 1 rows round it. The sums are formed in 16-bit
// integers, in float or in 64-bit integers, whichever is the narrowest that
// holds every partial sum the kernel can reach (255 times the sum of the
// magnitudes of its coefficients), so every path gives the exact sum and the
// result equals FinishSample of the plain sum.
#pragma once

#include <cstddef>
#include <cstdint>

// The output sample of an exact sum: divided toward zero, offset, clamped.
// `weight` is never 0; |sum| stays below 2^62.
inline unsigned char FinishSample(int64_t sum, int32_t weight, int32_t add) {
  const int64_t value = sum / weight + add;
  return static_cast<unsigned char>(value < 0 ? 0 : value > 255 ? 255 : value);
}

struct RowConvolution {
  typedef void (*RowFunction)(const RowConvolution& plan, const uint8_t* const* rows, size_t step,
                              size_t begin, size_t end, uint8_t* out);
  enum Arithmetic { kShort, kFloat, kWide };
  // How a 16-bit or float sum becomes the quotient: as it is (weight 1), by an
  // arithmetic shift or a multiplication by an exact reciprocal (weights that
  // are powers of two), by a division, or not at all (the weight exceeds every
  // sum). 64-bit sums always divide, in FinishSample.
  enum Division { kAsIs, kPowerOfTwo, kDivide, kZero };

  // Chooses the arithmetic and the row function for a kernel (weight not 0)
  // and sizes the tables and work memory. False when some sum could leave
  // 62 bits or the memory would be absurd.
  bool Choose(const int32_t* data, uint32_t size, int32_t weight, int32_t add, bool symmetric);
  // Bytes of memory Build needs.
  size_t MemoryBytes() const { return memoryBytes; }
  // Builds the tables in `memory` (MemoryBytes bytes, aligned to 8) and keeps
  // `data` (the size * size coefficients, which must outlive the plan).
  void Build(const int32_t* data, void* memory);

  // Output samples begin..end - 1 of one output row; rows[0] is the row half
  // rows above the centre row rows[half]; `step` is the distance in bytes to
  // the next pixel of the same channel. Needs begin >= half * step and the
  // rows to hold end + half * step bytes.
  void Row(const uint8_t* const* rows, size_t step, size_t begin, size_t end, uint8_t* out) const {
    row(*this, rows, step, begin, end, out);
  }

  RowFunction row;
  Arithmetic arithmetic;
  Division division;
  bool symmetric;
  uint32_t size;
  uint32_t half;
  int32_t weight;
  int32_t add;          // 16-bit and float sums: clamped to +-2^26, beyond which the output is constant
  uint32_t shift;       // weight == 1 << shift (kPowerOfTwo, 16-bit sums)
  float floatWeight;    // kDivide
  float reciprocal;     // 1 / weight (kPowerOfTwo, float sums)
  const int32_t* data;  // size * size coefficients, row by row
  const void* table;    // coefficients in the order the row function reads them
  void* work;           // column sums and final sums
  size_t columnStride;  // elements of one column-sum array
  size_t memoryBytes;
};
