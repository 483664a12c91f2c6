// SPDX-License-Identifier: MIT
// The AVX-512 build of the document cut's inside columns, 16 at a time, as
// the AVX2 build does them: each lane's position is the first column's
// fraction plus its own steps in 32 bits, gathers (or, for colour near
// upright, byte shuffles of 16-byte windows of the scan rows) bring the pairs
// of neighbours, a paired multiply-add weighs them across, and Blend's own
// arithmetic in 32-bit lanes finishes them down.
#include <algorithm>

#include <immintrin.h>

#include "geometry/DocumentCutKernels.h"
#include "platform/Vectorize.h"

namespace {

constexpr int kFraction = kDocumentCutFraction;
constexpr int64_t kLanes = kDocumentCutAvx512Columns;
constexpr int64_t kFractionMask = (int64_t(1) << kFraction) - 1;

// Where one vector of columns reads the scan, and its weights.
struct Place {
  const uint8_t* base;  // the first column's upper-left neighbour
  __m512i offset;       // of each lane's upper-left neighbour from `base`
  __m512i dx;           // each lane's whole pixels across and down from there
  __m512i dy;
  __m512i wx;  // 16-bit words 256 - fx and fx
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
  p.dx = dx;
  p.dy = dy;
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

// The upper and the lower row's pairs of words weighted by wx across into
// top and bottom, then ((top << 8) + (bottom - top) fy + 32768) >> 16 down,
// as Blend.
PLATFORM_TARGET_AVX512 inline __m512i BlendPairs(__m512i upper, __m512i lower, __m512i wx, __m512i fy) {
  const __m512i top = _mm512_madd_epi16(upper, wx), bottom = _mm512_madd_epi16(lower, wx);
  const __m512i down = _mm512_mullo_epi32(_mm512_sub_epi32(bottom, top), fy);
  return _mm512_srli_epi32(
      _mm512_add_epi32(_mm512_add_epi32(_mm512_slli_epi32(top, 8), down), _mm512_set1_epi32(32768)), 16);
}

// Sixteen gray pixels from their values in the 32-bit lanes.
PLATFORM_TARGET_AVX512 inline void StoreGray(uint8_t* out, __m512i v) {
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm512_cvtepi32_epi8(v));
}

// Sixteen colour pixels from the values of two vectors of red and green and
// one of blue, packed to bytes, put in pixel order by `order` within each
// 128-bit quarter, and the quarters' 12 bytes joined.
PLATFORM_TARGET_AVX512 inline void StoreColour(uint8_t* out, __m512i redGreen0, __m512i redGreen1,
                                               __m512i blue, __m512i order) {
  const __m512i bytes =
      _mm512_packus_epi16(_mm512_packus_epi32(redGreen0, redGreen1), _mm512_packus_epi32(blue, blue));
  const __m512i join = _mm512_setr_epi32(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, 3, 7, 11, 15);
  constexpr __mmask64 kPixelBytes = (__mmask64(1) << (3 * kLanes)) - 1;
  _mm512_mask_storeu_epi8(out, kPixelBytes,
                          _mm512_permutexvar_epi32(join, _mm512_shuffle_epi8(bytes, order)));
}

// One row's pairs of neighbours for the colour build, as 16-bit words
// (left, right) in 32-bit lanes: red and green of the even columns (0, 2,
// ..., 14) in the two lanes of each 64-bit lane, likewise of the odd
// columns, and blue of every column in order.
struct ColourPairs {
  __m512i evenRedGreen;
  __m512i oddRedGreen;
  __m512i blue;
};

// The 8 bytes at each column's upper-left neighbour, both neighbours' three
// bytes, from one 64-bit gather of the even columns and one of the odd,
// given the offsets of columns 0, 2, ..., 14, 1, 3, ..., 15 in that order.
PLATFORM_TARGET_AVX512 inline ColourPairs GatherColourPairs(const uint8_t* base, __m512i evenThenOdd) {
  const __m512i even = _mm512_i32gather_epi64(_mm512_castsi512_si256(evenThenOdd), base, 1);
  const __m512i odd = _mm512_i32gather_epi64(_mm512_extracti64x4_epi64(evenThenOdd, 1), base, 1);
  const __m512i redGreen =
      _mm512_broadcast_i32x4(_mm_setr_epi8(0, -1, 3, -1, 1, -1, 4, -1, 8, -1, 11, -1, 9, -1, 12, -1));
  const __m512i blueLow =
      _mm512_broadcast_i32x4(_mm_setr_epi8(2, -1, 5, -1, -1, -1, -1, -1, 10, -1, 13, -1, -1, -1, -1, -1));
  const __m512i blueHigh =
      _mm512_broadcast_i32x4(_mm_setr_epi8(-1, -1, -1, -1, 2, -1, 5, -1, -1, -1, -1, -1, 10, -1, 13, -1));
  ColourPairs p;
  p.evenRedGreen = _mm512_shuffle_epi8(even, redGreen);
  p.oddRedGreen = _mm512_shuffle_epi8(odd, redGreen);
  p.blue = _mm512_or_si512(_mm512_shuffle_epi8(even, blueLow), _mm512_shuffle_epi8(odd, blueHigh));
  return p;
}

}  // namespace

PLATFORM_TARGET_AVX512 void DocumentCutGrayAvx512(DocumentCutSpan span, int64_t count, uint8_t* out) {
  const __m512i stepsX = Steps(span.stepX), stepsY = Steps(span.stepY);
  // Bytes 0 and 1 of each lane, the left and right neighbours, as words.
  const __m512i words =
      _mm512_broadcast_i32x4(_mm_setr_epi8(0, -1, 1, -1, 4, -1, 5, -1, 8, -1, 9, -1, 12, -1, 13, -1));
  // The vectors at columns 0, 16, ... and, for the rest, one more ending at
  // the last column, which writes some columns again with the same bytes.
  for (int64_t column = 0;; column += kLanes) {
    if (column > count - kLanes) column = count - kLanes;
    const Place p = PlaceAt<1>(span, column, stepsX, stepsY);
    Ask(p.base, span.stride);
    const __m512i upper = _mm512_shuffle_epi8(Gather(p.base, p.offset), words);
    const __m512i lower = _mm512_shuffle_epi8(Gather(p.base + span.stride, p.offset), words);
    const __m512i v = BlendPairs(upper, lower, p.wx, p.fy);
    StoreGray(out + column, v);
    if (column + kLanes >= count) break;
  }
}

PLATFORM_TARGET_AVX512 void DocumentCutColourAvx512(DocumentCutSpan span, int64_t count, uint8_t* out) {
  const __m512i stepsX = Steps(span.stepX), stepsY = Steps(span.stepY);
  const __m512i evenThenOdd = _mm512_setr_epi32(0, 2, 4, 6, 8, 10, 12, 14, 1, 3, 5, 7, 9, 11, 13, 15);
  // The bytes as StoreColour packs them (red and green of columns 0, 2, 1,
  // 3, then blue of columns 0 to 3, twice, in each 128-bit quarter) in pixel
  // order.
  const __m512i order =
      _mm512_broadcast_i32x4(_mm_setr_epi8(0, 1, 8, 4, 5, 9, 2, 3, 10, 6, 7, 11, -1, -1, -1, -1));
  for (int64_t column = 0;; column += kLanes) {
    if (column > count - kLanes) column = count - kLanes;
    const Place p = PlaceAt<3>(span, column, stepsX, stepsY);
    Ask(p.base, span.stride);
    const __m512i offsets = _mm512_permutexvar_epi32(evenThenOdd, p.offset);
    const ColourPairs upper = GatherColourPairs(p.base, offsets);
    const ColourPairs lower = GatherColourPairs(p.base + span.stride, offsets);
    // Each even (odd) column's weights in both lanes of its 64-bit lane.
    const __m512i wxEven = _mm512_shuffle_epi32(p.wx, _MM_PERM_CCAA),
                  wxOdd = _mm512_shuffle_epi32(p.wx, _MM_PERM_DDBB);
    const __m512i fyEven = _mm512_shuffle_epi32(p.fy, _MM_PERM_CCAA),
                  fyOdd = _mm512_shuffle_epi32(p.fy, _MM_PERM_DDBB);
    const __m512i even = BlendPairs(upper.evenRedGreen, lower.evenRedGreen, wxEven, fyEven);
    const __m512i odd = BlendPairs(upper.oddRedGreen, lower.oddRedGreen, wxOdd, fyOdd);
    const __m512i blue = BlendPairs(upper.blue, lower.blue, p.wx, p.fy);
    StoreColour(out + 3 * column, even, odd, blue, order);
    if (column + kLanes >= count) break;
  }
}

namespace {

// The three 16-byte windows of the scan rows under each 128-bit quarter's
// columns, from its upper row on.
struct Windows {
  __m512i row[3];
};

// Picks one row's pairs of neighbours out of the windows by byte shuffles
// (for colour as GatherColourPairs, but in order within each quarter: red
// and green of columns 0 and 1, of 2 and 3, blue of all four): `control` is
// the shuffle, `second` marks the bytes of columns whose upper neighbours
// lie in the quarter's second row.
struct WindowPick {
  __m512i control;
  __mmask64 second;
};

// From each column's byte in its window and -1 where its upper neighbours lie
// in the second row (in its 32-bit lane), spread over its bytes of the pick,
// and the pick's bytes from there.
PLATFORM_TARGET_AVX512 inline WindowPick PickOf(__m512i at, __m512i select, __m512i spread, __m512i pattern) {
  WindowPick p;
  p.control = _mm512_add_epi8(_mm512_shuffle_epi8(at, spread), pattern);
  p.second = _mm512_movepi8_mask(_mm512_shuffle_epi8(select, spread));
  return p;
}

PLATFORM_TARGET_AVX512 inline void Pick(const Windows& w, const WindowPick& p, __m512i* upper,
                                        __m512i* lower) {
  const __m512i first = _mm512_shuffle_epi8(w.row[0], p.control);
  const __m512i second = _mm512_shuffle_epi8(w.row[1], p.control);
  const __m512i third = _mm512_shuffle_epi8(w.row[2], p.control);
  *upper = _mm512_mask_blend_epi8(p.second, first, second);
  *lower = _mm512_mask_blend_epi8(p.second, second, third);
}

// The three 16-byte windows of each quarter, from its upper row on: the
// quarter's upper row is the higher of its first and last columns', the
// windows start at its first column's left neighbour.
template <uint32_t kBytes>
PLATFORM_TARGET_AVX512 inline Windows WindowsAt(const DocumentCutSpan& span, int64_t column) {
  const uint8_t* base[4];
  for (int quarter = 0; quarter < 4; ++quarter) {
    const int64_t first = column + 4 * quarter;
    const int64_t y = span.y + first * span.stepY;
    const int64_t top = std::min(y, y + 3 * span.stepY) >> kFraction;
    base[quarter] = span.image + static_cast<size_t>(top) * span.stride +
                    static_cast<size_t>((span.x + first * span.stepX) >> kFraction) * kBytes;
  }
  Windows w;
  for (size_t r = 0; r < 3; ++r) {
    __m128i q[4];
    for (int quarter = 0; quarter < 4; ++quarter) {
      q[quarter] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(base[quarter] + r * span.stride));
    }
    const __m256i low = _mm256_inserti128_si256(_mm256_castsi128_si256(q[0]), q[1], 1);
    const __m256i high = _mm256_inserti128_si256(_mm256_castsi128_si256(q[2]), q[3], 1);
    w.row[r] = _mm512_inserti64x4(_mm512_castsi256_si512(low), high, 1);
  }
  return w;
}

// Each column's whole pixels across from its quarter's first column, and -1
// in the lanes of the columns whose upper row is the quarter's second, 0 in
// the others.
PLATFORM_TARGET_AVX512 inline void PlaceInWindows(const Place& p, __m512i* across, __m512i* second) {
  *across = _mm512_sub_epi32(p.dx, _mm512_shuffle_epi32(p.dx, _MM_PERM_AAAA));
  const __m512i top =
      _mm512_min_epi32(_mm512_shuffle_epi32(p.dy, _MM_PERM_AAAA), _mm512_shuffle_epi32(p.dy, _MM_PERM_DDDD));
  *second = _mm512_sub_epi32(top, p.dy);
}

// The windows reach the row under the lower neighbours: the next two output
// rows' windows reach one and two further, asked for now.
PLATFORM_TARGET_AVX512 inline void AskForWindows(const uint8_t* base, size_t stride) {
  Ask(base + stride, stride);
  Ask(base + 2 * stride, stride);
}

}  // namespace

PLATFORM_TARGET_AVX512 void DocumentCutColourNearUprightAvx512(DocumentCutSpan span, int64_t count,
                                                               uint8_t* out) {
  const __m512i stepsX = Steps(span.stepX), stepsY = Steps(span.stepY);
  // Byte 0 of the lane of columns 0 and 1, 2 and 3, and each column, spread
  // over the bytes of its pairs; the pairs' bytes from there.
  const __m512i spread01 =
      _mm512_broadcast_i32x4(_mm_setr_epi8(0, 0, 0, 0, 0, 0, 0, 0, 4, 4, 4, 4, 4, 4, 4, 4));
  const __m512i spread23 = _mm512_add_epi8(spread01, _mm512_set1_epi8(8));
  const __m512i spreadBlue =
      _mm512_broadcast_i32x4(_mm_setr_epi8(0, 0, 0, 0, 4, 4, 4, 4, 8, 8, 8, 8, 12, 12, 12, 12));
  const int8_t z = -128;
  const __m512i redGreen =
      _mm512_broadcast_i32x4(_mm_setr_epi8(0, z, 3, z, 1, z, 4, z, 0, z, 3, z, 1, z, 4, z));
  const __m512i blue = _mm512_broadcast_i32x4(_mm_setr_epi8(2, z, 5, z, 2, z, 5, z, 2, z, 5, z, 2, z, 5, z));
  // The bytes as StoreColour packs them (red and green of columns 0 to 3,
  // then blue of columns 0 to 3, twice, in each quarter) in pixel order.
  const __m512i order =
      _mm512_broadcast_i32x4(_mm_setr_epi8(0, 1, 8, 2, 3, 9, 4, 5, 10, 6, 7, 11, -1, -1, -1, -1));
  for (int64_t column = 0;; column += kLanes) {
    if (column > count - kLanes) column = count - kLanes;
    const Place p = PlaceAt<3>(span, column, stepsX, stepsY);
    AskForWindows(p.base, span.stride);
    const Windows w = WindowsAt<3>(span, column);
    __m512i across, select;
    PlaceInWindows(p, &across, &select);
    // Each column's byte in its quarter's windows.
    const __m512i bytes3 = _mm512_add_epi32(across, _mm512_add_epi32(across, across));
    __m512i upper01, lower01, upper23, lower23, upperBlue, lowerBlue;
    Pick(w, PickOf(bytes3, select, spread01, redGreen), &upper01, &lower01);
    Pick(w, PickOf(bytes3, select, spread23, redGreen), &upper23, &lower23);
    Pick(w, PickOf(bytes3, select, spreadBlue, blue), &upperBlue, &lowerBlue);
    const __m512i wx01 = _mm512_shuffle_epi32(p.wx, _MM_PERM_BBAA),
                  wx23 = _mm512_shuffle_epi32(p.wx, _MM_PERM_DDCC);
    const __m512i fy01 = _mm512_shuffle_epi32(p.fy, _MM_PERM_BBAA),
                  fy23 = _mm512_shuffle_epi32(p.fy, _MM_PERM_DDCC);
    const __m512i v01 = BlendPairs(upper01, lower01, wx01, fy01);
    const __m512i v23 = BlendPairs(upper23, lower23, wx23, fy23);
    const __m512i vBlue = BlendPairs(upperBlue, lowerBlue, p.wx, p.fy);
    StoreColour(out + 3 * column, v01, v23, vBlue, order);
    if (column + kLanes >= count) break;
  }
}

PLATFORM_TARGET_AVX512 void DocumentCutGrayNearUprightAvx512(DocumentCutSpan span, int64_t count,
                                                             uint8_t* out) {
  const __m512i stepsX = Steps(span.stepX), stepsY = Steps(span.stepY);
  // Byte 0 of each column's lane spread over its bytes; its pair from there.
  const __m512i spread =
      _mm512_broadcast_i32x4(_mm_setr_epi8(0, 0, 0, 0, 4, 4, 4, 4, 8, 8, 8, 8, 12, 12, 12, 12));
  const int8_t z = -128;
  const __m512i pair = _mm512_broadcast_i32x4(_mm_setr_epi8(0, z, 1, z, 0, z, 1, z, 0, z, 1, z, 0, z, 1, z));
  for (int64_t column = 0;; column += kLanes) {
    if (column > count - kLanes) column = count - kLanes;
    const Place p = PlaceAt<1>(span, column, stepsX, stepsY);
    AskForWindows(p.base, span.stride);
    const Windows w = WindowsAt<1>(span, column);
    __m512i across, select;
    PlaceInWindows(p, &across, &select);
    __m512i upper, lower;
    Pick(w, PickOf(across, select, spread, pair), &upper, &lower);
    const __m512i v = BlendPairs(upper, lower, p.wx, p.fy);
    StoreGray(out + column, v);
    if (column + kLanes >= count) break;
  }
}
