// SPDX-License-Identifier: MIT
// The row functions of the convolution filter and the choice between them.
//
// Kernels symmetric about both centre lines (every predefined smoothing,
// sharpening and bell kernel) are computed in two passes over a chunk of the
// row. The vertical pass folds each row with its mirror row and forms, for
// every column 0..half of the kernel, the column-weighted sum of the folded
// rows; the horizontal pass adds each column sum at its two mirrored offsets.
// That is (half + 1)^2 multiplications per sample instead of size^2. Kernels of
// side 3 to 11 have unrolled forms; larger ones and kernels without that
// symmetry accumulate one coefficient at a time. Sums whose bound exceeds
// float's exact integers are formed sample by sample in 64 bits.
#include "filters/RowConvolution.h"

#include <cstring>
#include <type_traits>

#include "filters/RowConvolutionKernels.h"
#include "platform/Vectorize.h"

namespace {

typedef RowConvolution Plan;

constexpr size_t kChunk = 1024;  // output samples per pass: the column sums stay in the first-level cache
constexpr size_t kMaxStep = 3;   // bytes between samples of one channel at 24 bits
constexpr uint32_t kUnrolledHalf = 5;
constexpr uint64_t kShortBound = 32767;           // every partial sum fits int16_t
constexpr uint64_t kFloatBound = (1u << 24) - 1;  // every partial sum is an exact float
constexpr int32_t kAddBound = 1 << 26;            // with |quotient| < 2^24, a larger offset saturates

inline uint8_t Clamp(int32_t value) {
  return static_cast<uint8_t>(value < 0 ? 0 : value > 255 ? 255 : value);
}

size_t ChunkCount(size_t x, size_t end) { return end - x < kChunk ? end - x : kChunk; }

// The quotients of a chunk of sums, offset and clamped.
inline void Finish(const Plan& plan, const int16_t* sums, size_t count, uint8_t* out) {
  const int32_t add = plan.add;
  switch (plan.division) {
    case Plan::kAsIs:
      PLATFORM_INDEPENDENT_ITERATIONS
      for (size_t k = 0; k < count; ++k) out[k] = Clamp(sums[k] + add);
      break;
    case Plan::kPowerOfTwo: {
      // Division toward zero by 2^shift: negative sums are biased first.
      const int32_t shift = static_cast<int32_t>(plan.shift);
      const int32_t mask = (1 << shift) - 1;
      PLATFORM_INDEPENDENT_ITERATIONS
      for (size_t k = 0; k < count; ++k) {
        const int32_t sum = sums[k];
        out[k] = Clamp(((sum + ((sum >> 31) & mask)) >> shift) + add);
      }
      break;
    }
    case Plan::kDivide: {
      const float weight = plan.floatWeight;
      PLATFORM_INDEPENDENT_ITERATIONS
      for (size_t k = 0; k < count; ++k)
        out[k] = Clamp(static_cast<int32_t>(static_cast<float>(sums[k]) / weight) + add);
      break;
    }
    case Plan::kZero: memset(out, Clamp(add), count); break;
  }
}

// Float sums are exact integers below 2^24, so the truncated quotient of two
// of them is the integer quotient.
inline void Finish(const Plan& plan, const float* sums, size_t count, uint8_t* out) {
  const int32_t add = plan.add;
  switch (plan.division) {
    case Plan::kAsIs:
      PLATFORM_INDEPENDENT_ITERATIONS
      for (size_t k = 0; k < count; ++k) out[k] = Clamp(static_cast<int32_t>(sums[k]) + add);
      break;
    case Plan::kPowerOfTwo: {
      const float reciprocal = plan.reciprocal;
      PLATFORM_INDEPENDENT_ITERATIONS
      for (size_t k = 0; k < count; ++k) out[k] = Clamp(static_cast<int32_t>(sums[k] * reciprocal) + add);
      break;
    }
    case Plan::kDivide: {
      const float weight = plan.floatWeight;
      PLATFORM_INDEPENDENT_ITERATIONS
      for (size_t k = 0; k < count; ++k) out[k] = Clamp(static_cast<int32_t>(sums[k] / weight) + add);
      break;
    }
    case Plan::kZero: memset(out, Clamp(add), count); break;
  }
}

// Symmetric kernels of side 2H + 1 up to 11. The table holds the coefficients
// of the upper-left quadrant column by column: table[j * (H + 1) + i] is the
// coefficient of kernel row i and column j.
template <typename T, int H>
PLATFORM_KERNEL_INLINE void SymmetricRow(const Plan& plan, const uint8_t* const* rows, size_t step,
                                         size_t begin, size_t end, uint8_t* out) {
  constexpr int N = 2 * H + 1;
  const T* table = static_cast<const T*>(plan.table);
  T* columns = static_cast<T*>(plan.work);
  T* sums = columns + (H + 1) * plan.columnStride;
  const size_t reach = H * step;
  for (size_t x = begin; x < end; x += kChunk) {
    const size_t count = ChunkCount(x, end);
    const size_t span = count + 2 * reach;
    const uint8_t* row[N];
    for (int i = 0; i < N; ++i) row[i] = rows[i] + (x - reach);
    T* column[H + 1];
    for (int j = 0; j <= H; ++j) column[j] = columns + j * plan.columnStride;
    PLATFORM_INDEPENDENT_ITERATIONS
    for (size_t k = 0; k < span; ++k) {
      T folded[H + 1];
      for (int i = 0; i < H; ++i) folded[i] = static_cast<T>(T(row[i][k]) + T(row[N - 1 - i][k]));
      folded[H] = T(row[H][k]);
      for (int j = 0; j <= H; ++j) {
        T sum = static_cast<T>(table[j * (H + 1)] * folded[0]);
        for (int i = 1; i <= H; ++i) sum = static_cast<T>(sum + table[j * (H + 1) + i] * folded[i]);
        column[j][k] = sum;
      }
    }
    const T* left[H];
    const T* right[H];
    for (int j = 0; j < H; ++j) {
      left[j] = column[j] + reach - (H - j) * step;
      right[j] = column[j] + reach + (H - j) * step;
    }
    const T* centre = column[H] + reach;
    PLATFORM_INDEPENDENT_ITERATIONS
    for (size_t k = 0; k < count; ++k) {
      T sum = centre[k];
      for (int j = 0; j < H; ++j) sum = static_cast<T>(sum + static_cast<T>(left[j][k] + right[j][k]));
      sums[k] = sum;
    }
    Finish(plan, sums, count, out + x);
  }
}

// Kernels of side 3 without the symmetry. table[j * 3 + i] is the coefficient
// of kernel row i and column j.
template <typename T>
PLATFORM_KERNEL_INLINE void PlainRow3(const Plan& plan, const uint8_t* const* rows, size_t step, size_t begin,
                                      size_t end, uint8_t* out) {
  const T* table = static_cast<const T*>(plan.table);
  T* columns = static_cast<T*>(plan.work);
  T* sums = columns + 3 * plan.columnStride;
  for (size_t x = begin; x < end; x += kChunk) {
    const size_t count = ChunkCount(x, end);
    const size_t span = count + 2 * step;
    const uint8_t* top = rows[0] + (x - step);
    const uint8_t* middle = rows[1] + (x - step);
    const uint8_t* bottom = rows[2] + (x - step);
    T* column[3] = {columns, columns + plan.columnStride, columns + 2 * plan.columnStride};
    PLATFORM_INDEPENDENT_ITERATIONS
    for (size_t k = 0; k < span; ++k) {
      const T a = T(top[k]);
      const T b = T(middle[k]);
      const T c = T(bottom[k]);
      for (int j = 0; j < 3; ++j) {
        column[j][k] =
            static_cast<T>(static_cast<T>(table[j * 3] * a + table[j * 3 + 1] * b) + table[j * 3 + 2] * c);
      }
    }
    const T* left = column[0];
    const T* centre = column[1] + step;
    const T* right = column[2] + 2 * step;
    PLATFORM_INDEPENDENT_ITERATIONS
    for (size_t k = 0; k < count; ++k)
      sums[k] = static_cast<T>(static_cast<T>(left[k] + centre[k]) + right[k]);
    Finish(plan, sums, count, out + x);
  }
}

// Symmetric kernels of any side: one pass per coefficient of the upper-left
// quadrant, adding the up to four samples it weighs before multiplying.
// table[i * (H + 1) + j] is the coefficient of kernel row i and column j.
template <typename T>
PLATFORM_KERNEL_INLINE void SymmetricRowAnySize(const Plan& plan, const uint8_t* const* rows, size_t step,
                                                size_t begin, size_t end, uint8_t* out) {
  const T* table = static_cast<const T*>(plan.table);
  T* sums = static_cast<T*>(plan.work);
  const size_t half = plan.half;
  const size_t last = 2 * half;
  for (size_t x = begin; x < end; x += kChunk) {
    const size_t count = ChunkCount(x, end);
    for (size_t k = 0; k < count; ++k) sums[k] = 0;
    for (size_t i = 0; i <= half; ++i) {
      for (size_t j = 0; j <= half; ++j) {
        const T weight = table[i * (half + 1) + j];
        if (weight == 0) continue;
        const size_t offset = (half - j) * step;
        const uint8_t* a = rows[i] + x - offset;
        const uint8_t* b = rows[i] + x + offset;
        const uint8_t* c = rows[last - i] + x - offset;
        const uint8_t* d = rows[last - i] + x + offset;
        if (i < half && j < half) {
          PLATFORM_INDEPENDENT_ITERATIONS
          for (size_t k = 0; k < count; ++k) {
            const T samples = static_cast<T>(T(a[k]) + T(b[k]) + T(c[k]) + T(d[k]));
            sums[k] = static_cast<T>(sums[k] + weight * samples);
          }
        } else if (i < half) {
          PLATFORM_INDEPENDENT_ITERATIONS
          for (size_t k = 0; k < count; ++k)
            sums[k] = static_cast<T>(sums[k] + weight * static_cast<T>(T(a[k]) + T(c[k])));
        } else if (j < half) {
          PLATFORM_INDEPENDENT_ITERATIONS
          for (size_t k = 0; k < count; ++k)
            sums[k] = static_cast<T>(sums[k] + weight * static_cast<T>(T(a[k]) + T(b[k])));
        } else {
          PLATFORM_INDEPENDENT_ITERATIONS
          for (size_t k = 0; k < count; ++k) sums[k] = static_cast<T>(sums[k] + weight * T(a[k]));
        }
      }
    }
    Finish(plan, sums, count, out + x);
  }
}

// Any other kernel: one pass per non-zero coefficient. The table holds the
// coefficients row by row.
template <typename T>
PLATFORM_KERNEL_INLINE void PlainRowAnySize(const Plan& plan, const uint8_t* const* rows, size_t step,
                                            size_t begin, size_t end, uint8_t* out) {
  const T* table = static_cast<const T*>(plan.table);
  T* sums = static_cast<T*>(plan.work);
  const size_t size = plan.size;
  const size_t reach = plan.half * step;
  for (size_t x = begin; x < end; x += kChunk) {
    const size_t count = ChunkCount(x, end);
    for (size_t k = 0; k < count; ++k) sums[k] = 0;
    for (size_t r = 0; r < size; ++r) {
      for (size_t c = 0; c < size; ++c) {
        const T weight = table[r * size + c];
        if (weight == 0) continue;
        const uint8_t* samples = rows[r] + x - reach + c * step;
        PLATFORM_INDEPENDENT_ITERATIONS
        for (size_t k = 0; k < count; ++k) sums[k] = static_cast<T>(sums[k] + weight * T(samples[k]));
      }
    }
    Finish(plan, sums, count, out + x);
  }
}

// Kernels whose sums could leave float's exact integers: 64-bit sums.
void WideRow(const Plan& plan, const uint8_t* const* rows, size_t step, size_t begin, size_t end,
             uint8_t* out) {
  const size_t size = plan.size;
  const size_t reach = plan.half * step;
  for (size_t x = begin; x < end; ++x) {
    int64_t sum = 0;
    for (size_t r = 0; r < size; ++r) {
      const uint8_t* samples = rows[r] + x - reach;
      const int32_t* weights = plan.data + r * size;
      for (size_t c = 0; c < size; ++c) sum += static_cast<int64_t>(weights[c]) * samples[c * step];
    }
    out[x] = FinishSample(sum, plan.weight, plan.add);
  }
}

// A row function running the build of `Row` for the processor's level.
template <auto Row>
void AtProcessorLevel(const Plan& plan, const uint8_t* const* rows, size_t step, size_t begin, size_t end,
                      uint8_t* out) {
  PlatformRunKernel<Row>(plan, rows, step, begin, end, out);
}

// Symmetric rows of float sums: the hand-written build of the processor's
// level where the coefficients allow it, otherwise the compiler's.
template <int H>
void SymmetricFloatRow(const Plan& plan, const uint8_t* const* rows, size_t step, size_t begin, size_t end,
                       uint8_t* out) {
  if constexpr (PLATFORM_AVX2_KERNELS) {
    const ProcessorLevel level = PlatformProcessorLevel();
    int32_t pairs[(kUnrolledHalf + 1) * kMostPairs];
    if (level >= ProcessorLevel::kAvx2 && PairCoefficients(plan, pairs)) {
      if constexpr (PLATFORM_AVX512_KERNELS) {
        if (level >= ProcessorLevel::kAvx512) {
          SymmetricFloatRowAvx512(plan, pairs, rows, step, begin, end, out);
          return;
        }
      }
      SymmetricFloatRowAvx2(plan, pairs, rows, step, begin, end, out);
      return;
    }
  }
  PlatformRunKernel<&SymmetricRow<float, H>>(plan, rows, step, begin, end, out);
}

template <typename T, int H>
Plan::RowFunction SymmetricRowOf() {
  if constexpr (std::is_same<T, float>::value) {
    return SymmetricFloatRow<H>;
  } else {
    return AtProcessorLevel<&SymmetricRow<T, H>>;
  }
}

template <typename T>
Plan::RowFunction SymmetricRowFunction(uint32_t half) {
  switch (half) {
    case 1: return SymmetricRowOf<T, 1>();
    case 2: return SymmetricRowOf<T, 2>();
    case 3: return SymmetricRowOf<T, 3>();
    case 4: return SymmetricRowOf<T, 4>();
    case 5: return SymmetricRowOf<T, 5>();
  }
  return AtProcessorLevel<&SymmetricRowAnySize<T>>;
}

template <typename T>
Plan::RowFunction RowFunctionFor(bool symmetric, uint32_t half) {
  if (symmetric) return SymmetricRowFunction<T>(half);
  return half == 1 ? AtProcessorLevel<&PlainRow3<T>> : AtProcessorLevel<&PlainRowAnySize<T>>;
}

bool IsPowerOfTwo(uint64_t value) { return value != 0 && (value & (value - 1)) == 0; }

uint64_t RoundUp(uint64_t value) { return (value + 63) & ~static_cast<uint64_t>(63); }

}  // namespace

bool RowConvolution::Choose(const int32_t* coefficients, uint32_t kernelSize, int32_t kernelWeight,
                            int32_t kernelAdd, bool kernelSymmetric) {
  // Beyond this side the magnitudes could overflow 64 bits; no such record
  // can be allocated anyway.
  if (kernelSize > 65535 || kernelWeight == 0) return false;
  size = kernelSize;
  half = (kernelSize - 1) / 2;
  weight = kernelWeight;
  symmetric = kernelSymmetric;
  const uint64_t cells = static_cast<uint64_t>(size) * size;
  uint64_t magnitude = 0;
  for (uint64_t i = 0; i < cells; ++i) {
    const int64_t c = coefficients[i];
    magnitude += static_cast<uint64_t>(c < 0 ? -c : c);
  }
  if (magnitude > (1ull << 62) / 255) return false;
  const uint64_t bound = magnitude * 255;  // no partial sum exceeds it

  arithmetic = bound <= kShortBound ? kShort : bound <= kFloatBound ? kFloat : kWide;
  const uint64_t weightMagnitude = kernelWeight < 0
                                       ? 0ull - static_cast<uint64_t>(static_cast<int64_t>(kernelWeight))
                                       : static_cast<uint64_t>(kernelWeight);
  shift = 0;
  reciprocal = 0;
  floatWeight = static_cast<float>(kernelWeight);
  if (arithmetic == kWide) {
    add = kernelAdd;
    division = kDivide;
  } else {
    add = kernelAdd < -kAddBound ? -kAddBound : kernelAdd > kAddBound ? kAddBound : kernelAdd;
    if (kernelWeight == 1) {
      division = kAsIs;
    } else if (weightMagnitude > bound) {
      division = kZero;
    } else if (arithmetic == kShort && kernelWeight > 0 && IsPowerOfTwo(weightMagnitude)) {
      division = kPowerOfTwo;
      while ((1u << shift) != weightMagnitude) ++shift;
    } else if (arithmetic == kFloat && IsPowerOfTwo(weightMagnitude)) {
      division = kPowerOfTwo;
      reciprocal = 1.0f / floatWeight;
    } else {
      division = kDivide;
    }
  }

  const uint64_t element = arithmetic == kShort ? sizeof(int16_t) : sizeof(float);
  const uint64_t quadrant = static_cast<uint64_t>(half + 1) * (half + 1);
  uint64_t tableElements = 0;
  uint64_t workElements = 0;
  columnStride = kChunk + 2 * static_cast<size_t>(kUnrolledHalf) * kMaxStep;
  if (arithmetic == kWide) {
    row = WideRow;
  } else {
    row = arithmetic == kShort ? RowFunctionFor<int16_t>(symmetric, half)
                               : RowFunctionFor<float>(symmetric, half);
    if (symmetric && half <= kUnrolledHalf) {
      tableElements = quadrant;
      workElements = (half + 1) * columnStride + kChunk;
    } else if (symmetric) {
      tableElements = quadrant;
      workElements = kChunk;
    } else if (half == 1) {
      tableElements = 9;
      workElements = 3 * columnStride + kChunk;
    } else {
      tableElements = cells;
      workElements = kChunk;
    }
  }
  const uint64_t bytes = RoundUp(tableElements * element) + workElements * element;
  if (bytes > 0x7FFFFFFFull) return false;
  memoryBytes = static_cast<size_t>(bytes);
  return true;
}

bool PairCoefficients(const RowConvolution& plan, int32_t* pairs) {
  if (plan.arithmetic != RowConvolution::kFloat || !plan.symmetric || plan.half < 1 ||
      plan.half > kUnrolledHalf || plan.division == RowConvolution::kZero) {
    return false;
  }
  const float* table = static_cast<const float*>(plan.table);
  const uint32_t quarter = plan.half + 1;
  for (uint32_t j = 0; j < quarter; ++j) {
    for (uint32_t p = 0; p < kMostPairs; ++p) {
      // Kernel rows 2p and 2p + 1 of column j; rows past the centre weigh 0.
      int32_t both[2] = {0, 0};
      for (uint32_t r = 0; r < 2; ++r) {
        const uint32_t i = 2 * p + r;
        if (i >= quarter) continue;
        const float coefficient = table[j * quarter + i];
        if (!(coefficient >= -32768.0f && coefficient <= 32767.0f)) return false;
        both[r] = static_cast<int32_t>(coefficient);
      }
      pairs[j * kMostPairs + p] = static_cast<int32_t>((static_cast<uint32_t>(both[1]) << 16) |
                                                       (static_cast<uint32_t>(both[0]) & 0xFFFFu));
    }
  }
  return true;
}

void RowConvolution::Build(const int32_t* coefficients, void* memory) {
  data = coefficients;
  uint8_t* base = static_cast<uint8_t*>(memory);
  const size_t side = size;
  const size_t quarter = half + 1;
  size_t tableElements = 0;
  // The order of the table as each row function reads it.
  auto entry = [&](size_t index) -> int32_t {
    if (symmetric && half <= kUnrolledHalf) return coefficients[(index % quarter) * side + index / quarter];
    if (symmetric) return coefficients[(index / quarter) * side + index % quarter];
    if (half == 1) return coefficients[(index % 3) * 3 + index / 3];
    return coefficients[index];
  };
  if (arithmetic != kWide) tableElements = symmetric ? quarter * quarter : half == 1 ? 9 : side * side;
  if (arithmetic == kShort) {
    int16_t* table16 = reinterpret_cast<int16_t*>(base);
    for (size_t i = 0; i < tableElements; ++i) table16[i] = static_cast<int16_t>(entry(i));
    work = base + RoundUp(tableElements * sizeof(int16_t));
  } else if (arithmetic == kFloat) {
    float* tableFloat = reinterpret_cast<float*>(base);
    for (size_t i = 0; i < tableElements; ++i) tableFloat[i] = static_cast<float>(entry(i));
    work = base + RoundUp(tableElements * sizeof(float));
  } else {
    work = nullptr;
  }
  table = tableElements != 0 ? base : nullptr;
}
