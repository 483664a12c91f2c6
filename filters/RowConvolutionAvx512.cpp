// SPDX-License-Identifier: MIT
// The AVX-512 build of the convolution's symmetric rows with float sums, 32
// samples at a time: folded rows in 16-bit lanes, column sums by paired
// multiply-adds into 32-bit lanes, the row sums added and finished in single
// precision as the plain build does.
#include <immintrin.h>

#include "filters/RowConvolutionKernels.h"
#include "platform/Vectorize.h"

namespace {

typedef RowConvolution Plan;

constexpr size_t kChunk = 1024;  // as the plain build: the column sums it has room for

// The finished sample of one sum, as the plain build's Finish of float sums.
inline uint8_t FinishOne(const Plan& plan, int32_t sum) {
  const float value = static_cast<float>(sum);
  int32_t quotient = 0;
  switch (plan.division) {
    case Plan::kAsIs: quotient = static_cast<int32_t>(value); break;
    case Plan::kPowerOfTwo: quotient = static_cast<int32_t>(value * plan.reciprocal); break;
    default: quotient = static_cast<int32_t>(value / plan.floatWeight); break;
  }
  const int32_t result = quotient + plan.add;
  return static_cast<uint8_t>(result < 0 ? 0 : result > 255 ? 255 : result);
}

// 32 bytes from each of two rows, added in 16-bit lanes whose quadwords are in
// the order 0, 4, 1, 5, 2, 6, 3, 7, so that interleaving the halves of each
// lane gives samples 0..15 and 16..31 in order.
PLATFORM_TARGET_AVX512 inline __m512i Folded(const uint8_t* a, const uint8_t* b) {
  __m512i sum = _mm512_cvtepu8_epi16(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(a)));
  if (b != nullptr) {
    sum =
        _mm512_add_epi16(sum, _mm512_cvtepu8_epi16(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(b))));
  }
  return _mm512_permutexvar_epi64(_mm512_setr_epi64(0, 4, 1, 5, 2, 6, 3, 7), sum);
}

// The quotients of 16 sums, offset and clamped, as bytes.
PLATFORM_TARGET_AVX512 inline __m128i Finish(const Plan& plan, __m512i sums) {
  if (plan.division == Plan::kPowerOfTwo) {
    sums = _mm512_cvttps_epi32(_mm512_mul_ps(_mm512_cvtepi32_ps(sums), _mm512_set1_ps(plan.reciprocal)));
  } else if (plan.division != Plan::kAsIs) {
    sums = _mm512_cvttps_epi32(_mm512_div_ps(_mm512_cvtepi32_ps(sums), _mm512_set1_ps(plan.floatWeight)));
  }
  const __m512i value = _mm512_add_epi32(sums, _mm512_set1_epi32(plan.add));
  const __m512i clamped =
      _mm512_min_epi32(_mm512_max_epi32(value, _mm512_setzero_si512()), _mm512_set1_epi32(255));
  return _mm512_cvtepi32_epi8(clamped);
}

PLATFORM_TARGET_AVX512 inline __m512i Load(const int32_t* from) { return _mm512_loadu_si512(from); }

template <int H>
PLATFORM_TARGET_AVX512 void SymmetricRows(const Plan& plan, const int32_t* pairs, const uint8_t* const* rows,
                                          size_t step, size_t begin, size_t end, uint8_t* out) {
  constexpr int N = 2 * H + 1;
  constexpr int P = (H + 2) / 2;  // pairs of folded rows, the last one perhaps with a zero
  int32_t* columns = static_cast<int32_t*>(plan.work);
  const size_t reach = H * step;
  __m512i coefficient[H + 1][P];
  for (int j = 0; j <= H; ++j) {
    for (int p = 0; p < P; ++p) coefficient[j][p] = _mm512_set1_epi32(pairs[j * kMostPairs + p]);
  }
  int32_t* column[H + 1];
  for (int j = 0; j <= H; ++j) column[j] = columns + j * plan.columnStride;
  for (size_t x = begin; x < end; x += kChunk) {
    const size_t count = end - x < kChunk ? end - x : kChunk;
    const size_t span = count + 2 * reach;
    const uint8_t* row[N];
    for (int i = 0; i < N; ++i) row[i] = rows[i] + (x - reach);
    size_t k = 0;
    for (; k + 32 <= span; k += 32) {
      __m512i folded[2 * P];
      for (int i = 0; i < H; ++i) folded[i] = Folded(row[i] + k, row[N - 1 - i] + k);
      folded[H] = Folded(row[H] + k, nullptr);
      if (H + 1 < 2 * P) folded[H + 1] = _mm512_setzero_si512();
      __m512i low[P], high[P];
      for (int p = 0; p < P; ++p) {
        low[p] = _mm512_unpacklo_epi16(folded[2 * p], folded[2 * p + 1]);
        high[p] = _mm512_unpackhi_epi16(folded[2 * p], folded[2 * p + 1]);
      }
      for (int j = 0; j <= H; ++j) {
        __m512i sumLow = _mm512_madd_epi16(low[0], coefficient[j][0]);
        __m512i sumHigh = _mm512_madd_epi16(high[0], coefficient[j][0]);
        for (int p = 1; p < P; ++p) {
          sumLow = _mm512_add_epi32(sumLow, _mm512_madd_epi16(low[p], coefficient[j][p]));
          sumHigh = _mm512_add_epi32(sumHigh, _mm512_madd_epi16(high[p], coefficient[j][p]));
        }
        _mm512_storeu_si512(column[j] + k, sumLow);
        _mm512_storeu_si512(column[j] + k + 16, sumHigh);
      }
    }
    for (; k < span; ++k) {
      int32_t folded[2 * P] = {};
      for (int i = 0; i < H; ++i) folded[i] = row[i][k] + row[N - 1 - i][k];
      folded[H] = row[H][k];
      for (int j = 0; j <= H; ++j) {
        int32_t sum = 0;
        for (int p = 0; p < P; ++p) {
          const int32_t pair = pairs[j * kMostPairs + p];
          sum += static_cast<int16_t>(pair & 0xFFFF) * folded[2 * p] + (pair >> 16) * folded[2 * p + 1];
        }
        column[j][k] = sum;
      }
    }
    const int32_t* left[H];
    const int32_t* right[H];
    for (int j = 0; j < H; ++j) {
      left[j] = column[j] + reach - (H - j) * step;
      right[j] = column[j] + reach + (H - j) * step;
    }
    const int32_t* centre = column[H] + reach;
    uint8_t* o = out + x;
    k = 0;
    for (; k + 16 <= count; k += 16) {
      __m512i sum = Load(centre + k);
      for (int j = 0; j < H; ++j)
        sum = _mm512_add_epi32(sum, _mm512_add_epi32(Load(left[j] + k), Load(right[j] + k)));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(o + k), Finish(plan, sum));
    }
    for (; k < count; ++k) {
      int32_t sum = centre[k];
      for (int j = 0; j < H; ++j) sum += left[j][k] + right[j][k];
      o[k] = FinishOne(plan, sum);
    }
  }
}

}  // namespace

void SymmetricFloatRowAvx512(const Plan& plan, const int32_t* pairs, const uint8_t* const* rows, size_t step,
                             size_t begin, size_t end, uint8_t* out) {
  switch (plan.half) {
    case 1: SymmetricRows<1>(plan, pairs, rows, step, begin, end, out); break;
    case 2: SymmetricRows<2>(plan, pairs, rows, step, begin, end, out); break;
    case 3: SymmetricRows<3>(plan, pairs, rows, step, begin, end, out); break;
    case 4: SymmetricRows<4>(plan, pairs, rows, step, begin, end, out); break;
    default: SymmetricRows<5>(plan, pairs, rows, step, begin, end, out); break;
  }
}
