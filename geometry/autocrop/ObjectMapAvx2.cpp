// SPDX-License-Identifier: MIT
// The AVX2 build of the edge strengths: sqrt(s) / 4 rounded half toward zero
// and limited to 255 is the smallest k with s <= (4k + 2)^2, which is
// ceil((sqrt(s) - 2) / 4) limited to 0 .. 255. Every s below 2^24 is exact in
// single precision, and the correctly rounded square root keeps each
// comparison with the whole numbers 4k + 2: at most 4k + 2 from a square up
// to (4k + 2)^2, and above it from the next integer on, which lies more than
// 1 / 2100 above while a rounding step there is below 1 / 16000. The
// subtraction and the quarter keep those comparisons too, so the integer
// step the table finds is the one the ceiling finds.
#include <immintrin.h>

#include "geometry/autocrop/ObjectMap.h"
#include "platform/Vectorize.h"

namespace autocrop {

namespace {

constexpr uint32_t kBlock = 32;

PLATFORM_TARGET_AVX2 inline __m256i Strength8(const int32_t* squares) {
  const __m256 s = _mm256_cvtepi32_ps(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(squares)));
  const __m256 steps = _mm256_ceil_ps(
      _mm256_mul_ps(_mm256_sub_ps(_mm256_sqrt_ps(s), _mm256_set1_ps(2.0f)), _mm256_set1_ps(0.25f)));
  const __m256 limited = _mm256_min_ps(_mm256_max_ps(steps, _mm256_setzero_ps()), _mm256_set1_ps(255.0f));
  return _mm256_cvtps_epi32(limited);
}

PLATFORM_TARGET_AVX2 void Strengths(const int32_t* squares, uint32_t blocks, uint8_t* strengths) {
  // The packs interleave the 128-bit halves; the permutation puts the 32
  // bytes back in order.
  const __m256i order = _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7);
  for (uint32_t b = 0; b < blocks; ++b) {
    const int32_t* in = squares + kBlock * b;
    const __m256i low = _mm256_packs_epi32(Strength8(in), Strength8(in + 8));
    const __m256i high = _mm256_packs_epi32(Strength8(in + 16), Strength8(in + 24));
    const __m256i bytes = _mm256_permutevar8x32_epi32(_mm256_packus_epi16(low, high), order);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(strengths + kBlock * b), bytes);
  }
}

}  // namespace

uint32_t EdgeStrengthsAvx2(const int32_t* squares, uint32_t count, uint8_t* strengths) {
  if (PlatformProcessorLevel() < ProcessorLevel::kAvx2) return 0;
  Strengths(squares, count / kBlock, strengths);
  return count - count % kBlock;
}

}  // namespace autocrop
