// SPDX-License-Identifier: MIT
// The AVX2 build of the quarter turn's block transposition. Each 128-bit lane
// of 16 source rows holds a 16 x 16 block; four rounds of byte interleaving
// of register i with register i + 8 transpose both blocks at once (each round
// rotates the bits of a byte's position, row then column, by one).
#include <immintrin.h>

#include "geometry/QuarterTurnKernels.h"
#include "platform/Vectorize.h"

namespace {

PLATFORM_TARGET_AVX2 inline void InterleaveRound(__m256i (&in)[16], __m256i (&out)[16]) {
  for (int i = 0; i < 8; ++i) {
    out[2 * i] = _mm256_unpacklo_epi8(in[i], in[i + 8]);
    out[2 * i + 1] = _mm256_unpackhi_epi8(in[i], in[i + 8]);
  }
}

}  // namespace

PLATFORM_TARGET_AVX2 void TransposeBlockAvx2(const uint8_t* source, ptrdiff_t sourceStep,
                                             uint8_t* destination, ptrdiff_t destinationStep) {
  __m256i a[16], b[16];
  for (int i = 0; i < 16; ++i) {
    a[i] = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(source + i * sourceStep));
  }
  InterleaveRound(a, b);
  InterleaveRound(b, a);
  InterleaveRound(a, b);
  InterleaveRound(b, a);
  // Register k holds destination row k in its low lane and row k + 16 in its
  // high lane.
  for (int k = 0; k < 16; ++k) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(destination + k * destinationStep),
                     _mm256_castsi256_si128(a[k]));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(destination + (k + 16) * destinationStep),
                     _mm256_extracti128_si256(a[k], 1));
  }
}
