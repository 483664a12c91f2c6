// SPDX-License-Identifier: MIT
// The AVX-512 build of the document cut's inside columns, 16 at a time, as
// the AVX2 build does them: each lane's position is the first column's
// fraction plus its own steps in 32 bits, 32-bit gathers bring the pairs of
// neighbours, a paired multiply-add weighs them across, and Blend's own
// arithmetic in 32-bit lanes finishes them down.
#include <immintrin.h>

#include "geometry/DocumentCutKernels.h"
#include "platform/Vectorize.h"

namespace {

constexpr int kFraction = kDocumentCutFraction;
constexpr int64_t kLanes = kDocumentCutAvx512Columns;
constexpr int64_t kFractionMask = (int64_t(1) << kFraction) - 1;
// The odd 16-bit words of a vector.
constexpr __mmask32 kOddWords = 0xAAAAAAAA;

// Where one vector of columns reads the scan, and its weights.
struct Place {
  const uint8_t* base;  // the first column's upper-left neighbour
  __m512i offset;       // of each lane's upper-left neighbour from `base`
  __m512i wx;           // 16-bit words 256 - fx and fx
  __m512i fy;
};

// k x step in lane k.
PLATFORM_TARGET_AVX512 inline __m512i Steps(int64_t step) {
  return _mm512_mullo_epi32(_mm512_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15),
                            _mm512_set1_epi32(static_cast<int32_t>(step)));
}

template <uint32_t kBytes>
PLATFORM_TARGET_AVX512 inline Place PlaceAt(const DocumentCutSpan& s, int64_t column, __m512i stepsX,
                                            __m512i stepsY) {
  const int64_t px = s.x + column * s.stepX, py = s.y + column * s.stepY;
  const __m512i tx = _mm512_add_epi32(_mm512_set1_epi32(static_cast<int32_t>(px & kFractionMask)), stepsX);
  const __m512i ty = _mm512_add_epi32(_mm512_set1_epi32(static_cast<int32_t>(py & kFractionMask)), stepsY);
  const __m512i dx = _mm512_srai_epi32(tx, kFraction), dy = _mm512_srai_epi32(ty, kFraction);
  const __m512i byte = _mm512_set1_epi32(255);
  const __m512i fx = _mm512_and_si512(_mm512_srli_epi32(tx, kFraction - 8), byte);
  Place p;
  p.base = s.image + static_cast<size_t>(py >> kFraction) * s.stride +
           static_cast<size_t>(px >> kFraction) * kBytes;
  const __m512i across = kBytes == 1 ? dx : _mm512_add_epi32(dx, _mm512_add_epi32(dx, dx));
  p.offset =
      _mm512_add_epi32(_mm512_mullo_epi32(dy, _mm512_set1_epi32(static_cast<int32_t>(s.stride))), across);
  p.wx = _mm512_sub_epi32(_mm512_add_epi32(_mm512_set1_epi32(256), _mm512_slli_epi32(fx, 16)), fx);
  p.fy = _mm512_and_si512(_mm512_srli_epi32(ty, kFraction - 8), byte);
  return p;
}

PLATFORM_TARGET_AVX512 inline __m512i Gather(const uint8_t* base, __m512i offset) {
  return _mm512_i32gather_epi32(offset, base, 1);
}

// The scan row under the lower neighbours is the next output row's lower
// row: asked for now, it arrives before that row needs it.
PLATFORM_TARGET_AVX512 inline void Ask(const uint8_t* base, size_t stride) {
  _mm_prefetch(reinterpret_cast<const char*>(base + 2 * stride), _MM_HINT_T0);
}

// ((top << 8) + (bottom - top) fy + 32768) >> 16, as Blend.
PLATFORM_TARGET_AVX512 inline __m512i Finish(__m512i top, __m512i bottom, __m512i fy) {
  const __m512i down = _mm512_mullo_epi32(_mm512_sub_epi32(bottom, top), fy);
  return _mm512_srli_epi32(
      _mm512_add_epi32(_mm512_add_epi32(_mm512_slli_epi32(top, 8), down), _mm512_set1_epi32(32768)), 16);
}

// The bytes at each lane's upper-left neighbour (left) and three bytes on
// (right), from one 64-bit gather of each half of the lanes.
PLATFORM_TARGET_AVX512 inline void GatherPairs(const uint8_t* base, __m512i offset, __m512i* left,
                                               __m512i* right) {
  const __m512i low = _mm512_setr_epi32(0, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 22, 24, 26, 28, 30);
  const __m512i first = _mm512_i32gather_epi64(_mm512_castsi512_si256(offset), base, 1);
  const __m512i second = _mm512_i32gather_epi64(_mm512_extracti64x4_epi64(offset, 1), base, 1);
  *left = _mm512_permutex2var_epi32(first, low, second);
  *right = _mm512_permutex2var_epi32(_mm512_srli_epi64(first, 24), low, _mm512_srli_epi64(second, 24));
}

// Channel c of the left and right neighbours as the words of each lane,
// from the lane's bytes at the left neighbour (left, right) and three bytes
// on (right).
struct Pairs {
  __m512i c[3];
};

PLATFORM_TARGET_AVX512 inline Pairs SpreadPairs(__m512i left, __m512i right) {
  const __m512i low = _mm512_set1_epi32(0x00FF00FF);
  Pairs p;
  p.c[0] = _mm512_and_si512(_mm512_mask_blend_epi16(kOddWords, left, _mm512_slli_epi32(right, 16)), low);
  p.c[1] = _mm512_and_si512(
      _mm512_mask_blend_epi16(kOddWords, _mm512_srli_epi32(left, 8), _mm512_slli_epi32(right, 8)), low);
  p.c[2] = _mm512_and_si512(_mm512_mask_blend_epi16(kOddWords, _mm512_srli_epi32(left, 16), right), low);
  return p;
}

}  // namespace

PLATFORM_TARGET_AVX512 void DocumentCutGrayAvx512(const DocumentCutSpan& span, int64_t count, uint8_t* out) {
  const __m512i stepsX = Steps(span.stepX), stepsY = Steps(span.stepY);
  // Bytes 0 and 1 of each lane, the left and right neighbours, as words.
  const __m512i words = _mm512_set4_epi32(0xFF0DFF0C, 0xFF09FF08, 0xFF05FF04, 0xFF01FF00);
  // The vectors at columns 0, 16, ... and, for the rest, one more ending at
  // the last column, which writes some columns again with the same bytes.
  for (int64_t column = 0;; column += kLanes) {
    if (column > count - kLanes) column = count - kLanes;
    const Place p = PlaceAt<1>(span, column, stepsX, stepsY);
    Ask(p.base, span.stride);
    const __m512i upper = _mm512_shuffle_epi8(Gather(p.base, p.offset), words);
    const __m512i lower = _mm512_shuffle_epi8(Gather(p.base + span.stride, p.offset), words);
    const __m512i v = Finish(_mm512_madd_epi16(upper, p.wx), _mm512_madd_epi16(lower, p.wx), p.fy);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + column), _mm512_cvtepi32_epi8(v));
    if (column + kLanes >= count) break;
  }
}

PLATFORM_TARGET_AVX512 void DocumentCutColourAvx512(const DocumentCutSpan& span, int64_t count,
                                                    uint8_t* out) {
  const __m512i stepsX = Steps(span.stepX), stepsY = Steps(span.stepY);
  // The three bytes of each lane, packed within each 128-bit quarter, then
  // the quarters joined.
  const __m512i pack = _mm512_set4_epi32(-1, 0x0E0D0C0A, 0x09080605, 0x04020100);
  const __m512i join = _mm512_setr_epi32(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, 3, 7, 11, 15);
  constexpr __mmask64 kPixelBytes = (__mmask64(1) << (3 * kLanes)) - 1;
  for (int64_t column = 0;; column += kLanes) {
    if (column > count - kLanes) column = count - kLanes;
    const Place p = PlaceAt<3>(span, column, stepsX, stepsY);
    Ask(p.base, span.stride);
    const uint8_t* below = p.base + span.stride;
    __m512i left, right;
    GatherPairs(p.base, p.offset, &left, &right);
    const Pairs upper = SpreadPairs(left, right);
    GatherPairs(below, p.offset, &left, &right);
    const Pairs lower = SpreadPairs(left, right);
    __m512i v[3];
    for (int c = 0; c < 3; ++c) {
      v[c] = Finish(_mm512_madd_epi16(upper.c[c], p.wx), _mm512_madd_epi16(lower.c[c], p.wx), p.fy);
    }
    const __m512i pixel =
        _mm512_or_si512(_mm512_or_si512(v[0], _mm512_slli_epi32(v[1], 8)), _mm512_slli_epi32(v[2], 16));
    const __m512i packed = _mm512_permutexvar_epi32(join, _mm512_shuffle_epi8(pixel, pack));
    _mm512_mask_storeu_epi8(out + 3 * column, kPixelBytes, packed);
    if (column + kLanes >= count) break;
  }
}
