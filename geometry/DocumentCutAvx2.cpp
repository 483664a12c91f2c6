// SPDX-License-Identifier: MIT
// The AVX2 build of the document cut's inside columns, 8 at a time: each
// lane's position is the first column's fraction plus its own steps in 32
// bits, so the whole pixels come out as an offset from the first column's
// upper-left neighbour. A 32-bit gather there brings a gray pair; a colour
// pair takes a second gather three bytes on. The pairs are spread to 16-bit
// words and weighted by one paired multiply-add; the vertical blend is
// Blend's own arithmetic in 32-bit lanes.
#include <immintrin.h>

#include "geometry/DocumentCutKernels.h"
#include "platform/Vectorize.h"

namespace {

constexpr int kFraction = kDocumentCutFraction;
constexpr int64_t kLanes = kDocumentCutAvx2Columns;
constexpr int64_t kFractionMask = (int64_t(1) << kFraction) - 1;

// Where one vector of columns reads the scan, and its weights.
struct Place {
  const uint8_t* base;  // the first column's upper-left neighbour
  __m256i offset;       // of each lane's upper-left neighbour from `base`
  __m256i wx;           // 16-bit words 256 - fx and fx
  __m256i fy;
};

// k x step in lane k.
PLATFORM_TARGET_AVX2 inline __m256i Steps(int64_t step) {
  return _mm256_mullo_epi32(_mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7),
                            _mm256_set1_epi32(static_cast<int32_t>(step)));
}

template <uint32_t kBytes>
PLATFORM_TARGET_AVX2 inline Place PlaceAt(const DocumentCutSpan& s, int64_t column, __m256i stepsX,
                                          __m256i stepsY) {
  const int64_t px = s.x + column * s.stepX, py = s.y + column * s.stepY;
  const __m256i tx = _mm256_add_epi32(_mm256_set1_epi32(static_cast<int32_t>(px & kFractionMask)), stepsX);
  const __m256i ty = _mm256_add_epi32(_mm256_set1_epi32(static_cast<int32_t>(py & kFractionMask)), stepsY);
  const __m256i dx = _mm256_srai_epi32(tx, kFraction), dy = _mm256_srai_epi32(ty, kFraction);
  const __m256i byte = _mm256_set1_epi32(255);
  const __m256i fx = _mm256_and_si256(_mm256_srli_epi32(tx, kFraction - 8), byte);
  Place p;
  p.base = s.image + static_cast<size_t>(py >> kFraction) * s.stride +
           static_cast<size_t>(px >> kFraction) * kBytes;
  const __m256i across = kBytes == 1 ? dx : _mm256_add_epi32(dx, _mm256_add_epi32(dx, dx));
  p.offset =
      _mm256_add_epi32(_mm256_mullo_epi32(dy, _mm256_set1_epi32(static_cast<int32_t>(s.stride))), across);
  p.wx = _mm256_sub_epi32(_mm256_add_epi32(_mm256_set1_epi32(256), _mm256_slli_epi32(fx, 16)), fx);
  p.fy = _mm256_and_si256(_mm256_srli_epi32(ty, kFraction - 8), byte);
  return p;
}

PLATFORM_TARGET_AVX2 inline __m256i Gather(const uint8_t* base, __m256i offset) {
  return _mm256_i32gather_epi32(reinterpret_cast<const int*>(base), offset, 1);
}

// The scan row under the lower neighbours is the next output row's lower
// row: asked for now, it arrives before that row needs it.
PLATFORM_TARGET_AVX2 inline void Ask(const uint8_t* base, size_t stride) {
  _mm_prefetch(reinterpret_cast<const char*>(base + 2 * stride), _MM_HINT_T0);
}

// ((top << 8) + (bottom - top) fy + 32768) >> 16, as Blend.
PLATFORM_TARGET_AVX2 inline __m256i Finish(__m256i top, __m256i bottom, __m256i fy) {
  const __m256i down = _mm256_mullo_epi32(_mm256_sub_epi32(bottom, top), fy);
  return _mm256_srli_epi32(
      _mm256_add_epi32(_mm256_add_epi32(_mm256_slli_epi32(top, 8), down), _mm256_set1_epi32(32768)), 16);
}

}  // namespace

PLATFORM_TARGET_AVX2 void DocumentCutGrayAvx2(const DocumentCutSpan& span, int64_t count, uint8_t* out) {
  const __m256i stepsX = Steps(span.stepX), stepsY = Steps(span.stepY);
  // Bytes 0 and 1 of each lane, the left and right neighbours, as words.
  const __m256i words = _mm256_setr_epi8(0, -1, 1, -1, 4, -1, 5, -1, 8, -1, 9, -1, 12, -1, 13, -1, 0, -1, 1,
                                         -1, 4, -1, 5, -1, 8, -1, 9, -1, 12, -1, 13, -1);
  // The vectors at columns 0, 8, ... and, for the rest, one more ending at
  // the last column, which writes some columns again with the same bytes.
  for (int64_t column = 0;; column += kLanes) {
    if (column > count - kLanes) column = count - kLanes;
    const Place p = PlaceAt<1>(span, column, stepsX, stepsY);
    Ask(p.base, span.stride);
    const __m256i upper = _mm256_shuffle_epi8(Gather(p.base, p.offset), words);
    const __m256i lower = _mm256_shuffle_epi8(Gather(p.base + span.stride, p.offset), words);
    const __m256i v = Finish(_mm256_madd_epi16(upper, p.wx), _mm256_madd_epi16(lower, p.wx), p.fy);
    const __m256i words16 = _mm256_packus_epi32(v, v);
    const __m256i bytes = _mm256_packus_epi16(words16, words16);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out + column),
                     _mm_unpacklo_epi32(_mm256_castsi256_si128(bytes), _mm256_extracti128_si256(bytes, 1)));
    if (column + kLanes >= count) break;
  }
}

namespace {

// Channel c of the left and right neighbours as the words of each lane,
// from the lane's bytes at the left neighbour (left, right) and three bytes
// on (right).
struct Pairs {
  __m256i c[3];
};

// The low 32 bits of each 64-bit lane of a, then of b, in each 128-bit half.
PLATFORM_TARGET_AVX2 inline __m256i LowHalves(__m256i a, __m256i b) {
  return _mm256_castps_si256(_mm256_shuffle_ps(_mm256_castsi256_ps(a), _mm256_castsi256_ps(b), 0x88));
}

// The bytes at each lane's upper-left neighbour (left) and three bytes on
// (right), from one 64-bit gather of each half of the lanes, given the
// offsets of lanes 0, 1, 4, 5, 2, 3, 6, 7 in that order, which brings the
// gathered halves' low 32 bits together in lane order.
PLATFORM_TARGET_AVX2 inline void GatherPairs(const uint8_t* base, __m256i mixed, __m256i* left,
                                             __m256i* right) {
  const long long* at = reinterpret_cast<const long long*>(base);
  const __m256i first = _mm256_i32gather_epi64(at, _mm256_castsi256_si128(mixed), 1);
  const __m256i second = _mm256_i32gather_epi64(at, _mm256_extracti128_si256(mixed, 1), 1);
  *left = LowHalves(first, second);
  *right = LowHalves(_mm256_srli_epi64(first, 24), _mm256_srli_epi64(second, 24));
}

PLATFORM_TARGET_AVX2 inline Pairs SpreadPairs(__m256i left, __m256i right) {
  const __m256i low = _mm256_set1_epi32(0x00FF00FF);
  Pairs p;
  p.c[0] = _mm256_and_si256(_mm256_blend_epi16(left, _mm256_slli_epi32(right, 16), 0xAA), low);
  p.c[1] = _mm256_and_si256(_mm256_blend_epi16(_mm256_srli_epi32(left, 8), _mm256_slli_epi32(right, 8), 0xAA),
                            low);
  p.c[2] = _mm256_and_si256(_mm256_blend_epi16(_mm256_srli_epi32(left, 16), right, 0xAA), low);
  return p;
}

}  // namespace

PLATFORM_TARGET_AVX2 void DocumentCutColourAvx2(const DocumentCutSpan& span, int64_t count, uint8_t* out) {
  const __m256i stepsX = Steps(span.stepX), stepsY = Steps(span.stepY);
  // The three bytes of each lane, packed within each 128-bit half, then
  // the halves joined.
  const __m256i pack = _mm256_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1, 0, 1, 2, 4, 5,
                                        6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1);
  const __m256i join = _mm256_setr_epi32(0, 1, 2, 4, 5, 6, 3, 7);
  const __m256i mix = _mm256_setr_epi32(0, 1, 4, 5, 2, 3, 6, 7);
  for (int64_t column = 0;; column += kLanes) {
    if (column > count - kLanes) column = count - kLanes;
    const Place p = PlaceAt<3>(span, column, stepsX, stepsY);
    Ask(p.base, span.stride);
    const uint8_t* below = p.base + span.stride;
    const __m256i mixed = _mm256_permutevar8x32_epi32(p.offset, mix);
    __m256i left, right;
    GatherPairs(p.base, mixed, &left, &right);
    const Pairs upper = SpreadPairs(left, right);
    GatherPairs(below, mixed, &left, &right);
    const Pairs lower = SpreadPairs(left, right);
    __m256i v[3];
    for (int c = 0; c < 3; ++c) {
      v[c] = Finish(_mm256_madd_epi16(upper.c[c], p.wx), _mm256_madd_epi16(lower.c[c], p.wx), p.fy);
    }
    const __m256i pixel =
        _mm256_or_si256(_mm256_or_si256(v[0], _mm256_slli_epi32(v[1], 8)), _mm256_slli_epi32(v[2], 16));
    const __m256i packed = _mm256_permutevar8x32_epi32(_mm256_shuffle_epi8(pixel, pack), join);
    uint8_t* o = out + 3 * column;
    _mm_storeu_si128(reinterpret_cast<__m128i*>(o), _mm256_castsi256_si128(packed));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(o + 16), _mm256_extracti128_si256(packed, 1));
    if (column + kLanes >= count) break;
  }
}
