// SPDX-License-Identifier: MIT
// The AVX2 build of the document cut's inside columns, 8 at a time: each
// lane's position is the first column's fraction plus its own steps in 32
// bits, so the whole pixels come out as an offset from the first column's
// upper-left neighbour. A 32-bit gather there brings a gray pair, a 64-bit
// one a colour pair; near upright, colour pairs come instead out of 16-byte
// windows of the scan rows by byte shuffles. The pairs are spread to 16-bit
// words and weighted by one paired multiply-add; the vertical blend is
// Blend's own arithmetic in 32-bit lanes.
#include <algorithm>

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
  __m256i dx;           // each lane's whole pixels across and down from there
  __m256i dy;
  __m256i wx;  // 16-bit words 256 - fx and fx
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
  p.dx = dx;
  p.dy = dy;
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

// The upper and the lower row's pairs of words weighted by wx across into
// top and bottom, then ((top << 8) + (bottom - top) fy + 32768) >> 16 down,
// as Blend.
PLATFORM_TARGET_AVX2 inline __m256i BlendPairs(__m256i upper, __m256i lower, __m256i wx, __m256i fy) {
  const __m256i top = _mm256_madd_epi16(upper, wx), bottom = _mm256_madd_epi16(lower, wx);
  const __m256i down = _mm256_mullo_epi32(_mm256_sub_epi32(bottom, top), fy);
  return _mm256_srli_epi32(
      _mm256_add_epi32(_mm256_add_epi32(_mm256_slli_epi32(top, 8), down), _mm256_set1_epi32(32768)), 16);
}

// Eight gray pixels from their values in the 32-bit lanes.
PLATFORM_TARGET_AVX2 inline void StoreGray(uint8_t* out, __m256i v) {
  const __m256i words = _mm256_packus_epi32(v, v);
  const __m256i bytes = _mm256_packus_epi16(words, words);
  _mm_storel_epi64(reinterpret_cast<__m128i*>(out),
                   _mm_unpacklo_epi32(_mm256_castsi256_si128(bytes), _mm256_extracti128_si256(bytes, 1)));
}

// Eight colour pixels from the values of two vectors of red and green and
// one of blue, packed to bytes, put in pixel order by `order` within each
// 128-bit half, and the halves' 12 bytes joined.
PLATFORM_TARGET_AVX2 inline void StoreColour(uint8_t* out, __m256i redGreen0, __m256i redGreen1, __m256i blue,
                                             __m256i order) {
  const __m256i bytes =
      _mm256_packus_epi16(_mm256_packus_epi32(redGreen0, redGreen1), _mm256_packus_epi32(blue, blue));
  const __m256i join = _mm256_setr_epi32(0, 1, 2, 4, 5, 6, 3, 7);
  const __m256i packed = _mm256_permutevar8x32_epi32(_mm256_shuffle_epi8(bytes, order), join);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm256_castsi256_si128(packed));
  _mm_storel_epi64(reinterpret_cast<__m128i*>(out + 16), _mm256_extracti128_si256(packed, 1));
}

}  // namespace

PLATFORM_TARGET_AVX2 void DocumentCutGrayAvx2(DocumentCutSpan span, int64_t count, uint8_t* out) {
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
    const __m256i v = BlendPairs(upper, lower, p.wx, p.fy);
    StoreGray(out + column, v);
    if (column + kLanes >= count) break;
  }
}

namespace {

// One row's pairs of neighbours for the colour build, as 16-bit words
// (left, right) in 32-bit lanes: red and green of the even columns (0, 2,
// 4, 6) in the two lanes of each 64-bit lane, likewise of the odd columns,
// and blue of every column in order.
struct ColourPairs {
  __m256i evenRedGreen;
  __m256i oddRedGreen;
  __m256i blue;
};

// The 8 bytes at each column's upper-left neighbour, both neighbours' three
// bytes, from one 64-bit gather of the even columns and one of the odd,
// given the offsets of columns 0, 2, 4, 6, 1, 3, 5, 7 in that order.
PLATFORM_TARGET_AVX2 inline ColourPairs GatherColourPairs(const uint8_t* base, __m256i evenThenOdd) {
  const long long* at = reinterpret_cast<const long long*>(base);
  const __m256i even = _mm256_i32gather_epi64(at, _mm256_castsi256_si128(evenThenOdd), 1);
  const __m256i odd = _mm256_i32gather_epi64(at, _mm256_extracti128_si256(evenThenOdd, 1), 1);
  const __m256i redGreen = _mm256_setr_epi8(0, -1, 3, -1, 1, -1, 4, -1, 8, -1, 11, -1, 9, -1, 12, -1, 0, -1,
                                            3, -1, 1, -1, 4, -1, 8, -1, 11, -1, 9, -1, 12, -1);
  const __m256i blueLow = _mm256_setr_epi8(2, -1, 5, -1, -1, -1, -1, -1, 10, -1, 13, -1, -1, -1, -1, -1, 2,
                                           -1, 5, -1, -1, -1, -1, -1, 10, -1, 13, -1, -1, -1, -1, -1);
  const __m256i blueHigh = _mm256_setr_epi8(-1, -1, -1, -1, 2, -1, 5, -1, -1, -1, -1, -1, 10, -1, 13, -1, -1,
                                            -1, -1, -1, 2, -1, 5, -1, -1, -1, -1, -1, 10, -1, 13, -1);
  ColourPairs p;
  p.evenRedGreen = _mm256_shuffle_epi8(even, redGreen);
  p.oddRedGreen = _mm256_shuffle_epi8(odd, redGreen);
  p.blue = _mm256_or_si256(_mm256_shuffle_epi8(even, blueLow), _mm256_shuffle_epi8(odd, blueHigh));
  return p;
}

}  // namespace

PLATFORM_TARGET_AVX2 void DocumentCutColourAvx2(DocumentCutSpan span, int64_t count, uint8_t* out) {
  const __m256i stepsX = Steps(span.stepX), stepsY = Steps(span.stepY);
  const __m256i evenThenOdd = _mm256_setr_epi32(0, 2, 4, 6, 1, 3, 5, 7);
  // The bytes as StoreColour packs them (red and green of columns 0, 2, 1,
  // 3, then blue of columns 0 to 3, twice, in each 128-bit half) in pixel
  // order.
  const __m256i order = _mm256_setr_epi8(0, 1, 8, 4, 5, 9, 2, 3, 10, 6, 7, 11, -1, -1, -1, -1, 0, 1, 8, 4, 5,
                                         9, 2, 3, 10, 6, 7, 11, -1, -1, -1, -1);
  for (int64_t column = 0;; column += kLanes) {
    if (column > count - kLanes) column = count - kLanes;
    const Place p = PlaceAt<3>(span, column, stepsX, stepsY);
    Ask(p.base, span.stride);
    const __m256i offsets = _mm256_permutevar8x32_epi32(p.offset, evenThenOdd);
    const ColourPairs upper = GatherColourPairs(p.base, offsets);
    const ColourPairs lower = GatherColourPairs(p.base + span.stride, offsets);
    // Each even (odd) column's weights in both lanes of its 64-bit lane.
    const __m256i wxEven = _mm256_shuffle_epi32(p.wx, 0xA0), wxOdd = _mm256_shuffle_epi32(p.wx, 0xF5);
    const __m256i fyEven = _mm256_shuffle_epi32(p.fy, 0xA0), fyOdd = _mm256_shuffle_epi32(p.fy, 0xF5);
    const __m256i even = BlendPairs(upper.evenRedGreen, lower.evenRedGreen, wxEven, fyEven);
    const __m256i odd = BlendPairs(upper.oddRedGreen, lower.oddRedGreen, wxOdd, fyOdd);
    const __m256i blue = BlendPairs(upper.blue, lower.blue, p.wx, p.fy);
    StoreColour(out + 3 * column, even, odd, blue, order);
    if (column + kLanes >= count) break;
  }
}

namespace {

// The three 16-byte windows of the scan rows under each 128-bit half's
// columns, from its upper row on.
struct Windows {
  __m256i row[3];
};

// Picks one row's pairs of neighbours out of the windows by byte shuffles
// (for colour as GatherColourPairs, but in order within each half: red and
// green of columns 0 and 1, of 2 and 3, blue of all four): `control` is the
// shuffle, `second` marks the bytes of columns whose upper neighbours lie in
// the half's second row.
struct WindowPick {
  __m256i control;
  __m256i second;
};

// From each column's byte in its window and -1 where its upper neighbours lie
// in the second row (in its 32-bit lane), spread over its bytes of the pick,
// and the pick's bytes from there.
PLATFORM_TARGET_AVX2 inline WindowPick PickOf(__m256i at, __m256i select, __m256i spread, __m256i pattern) {
  WindowPick p;
  p.control = _mm256_add_epi8(_mm256_shuffle_epi8(at, spread), pattern);
  p.second = _mm256_shuffle_epi8(select, spread);
  return p;
}

PLATFORM_TARGET_AVX2 inline void Pick(const Windows& w, const WindowPick& p, __m256i* upper, __m256i* lower) {
  const __m256i first = _mm256_shuffle_epi8(w.row[0], p.control);
  const __m256i second = _mm256_shuffle_epi8(w.row[1], p.control);
  const __m256i third = _mm256_shuffle_epi8(w.row[2], p.control);
  *upper = _mm256_blendv_epi8(first, second, p.second);
  *lower = _mm256_blendv_epi8(second, third, p.second);
}

// The three 16-byte windows of each half, from its upper row on: the half's
// upper row is the higher of its first and last columns', the windows start
// at its first column's left neighbour.
template <uint32_t kBytes>
PLATFORM_TARGET_AVX2 inline Windows WindowsAt(const DocumentCutSpan& span, int64_t column) {
  const uint8_t* base[2];
  for (int half = 0; half < 2; ++half) {
    const int64_t first = column + 4 * half;
    const int64_t y = span.y + first * span.stepY;
    const int64_t top = std::min(y, y + 3 * span.stepY) >> kFraction;
    base[half] = span.image + static_cast<size_t>(top) * span.stride +
                 static_cast<size_t>((span.x + first * span.stepX) >> kFraction) * kBytes;
  }
  Windows w;
  for (size_t r = 0; r < 3; ++r) {
    w.row[r] = _mm256_loadu2_m128i(reinterpret_cast<const __m128i*>(base[1] + r * span.stride),
                                   reinterpret_cast<const __m128i*>(base[0] + r * span.stride));
  }
  return w;
}

// Each column's whole pixels across from its half's first column, and -1
// in the lanes of the columns whose upper row is the half's second, 0 in
// the others.
PLATFORM_TARGET_AVX2 inline void PlaceInWindows(const Place& p, __m256i* across, __m256i* second) {
  *across = _mm256_sub_epi32(p.dx, _mm256_shuffle_epi32(p.dx, 0x00));
  const __m256i top = _mm256_min_epi32(_mm256_shuffle_epi32(p.dy, 0x00), _mm256_shuffle_epi32(p.dy, 0xFF));
  *second = _mm256_sub_epi32(top, p.dy);
}

// The windows reach the row under the lower neighbours: the next two output
// rows' windows reach one and two further, asked for now.
PLATFORM_TARGET_AVX2 inline void AskForWindows(const uint8_t* base, size_t stride) {
  Ask(base + stride, stride);
  Ask(base + 2 * stride, stride);
}

}  // namespace

PLATFORM_TARGET_AVX2 void DocumentCutColourNearUprightAvx2(DocumentCutSpan span, int64_t count,
                                                           uint8_t* out) {
  const __m256i stepsX = Steps(span.stepX), stepsY = Steps(span.stepY);
  // Byte 0 of the lane of columns 0 and 1, 2 and 3, and each column, spread
  // over the bytes of its pairs; the pairs' bytes from there.
  const __m256i spread01 = _mm256_setr_epi8(0, 0, 0, 0, 0, 0, 0, 0, 4, 4, 4, 4, 4, 4, 4, 4, 0, 0, 0, 0, 0, 0,
                                            0, 0, 4, 4, 4, 4, 4, 4, 4, 4);
  const __m256i spread23 = _mm256_add_epi8(spread01, _mm256_set1_epi8(8));
  const __m256i spreadBlue = _mm256_setr_epi8(0, 0, 0, 0, 4, 4, 4, 4, 8, 8, 8, 8, 12, 12, 12, 12, 0, 0, 0, 0,
                                              4, 4, 4, 4, 8, 8, 8, 8, 12, 12, 12, 12);
  const int8_t z = -128;
  const __m256i redGreen = _mm256_setr_epi8(0, z, 3, z, 1, z, 4, z, 0, z, 3, z, 1, z, 4, z, 0, z, 3, z, 1, z,
                                            4, z, 0, z, 3, z, 1, z, 4, z);
  const __m256i blue = _mm256_setr_epi8(2, z, 5, z, 2, z, 5, z, 2, z, 5, z, 2, z, 5, z, 2, z, 5, z, 2, z, 5,
                                        z, 2, z, 5, z, 2, z, 5, z);
  // The bytes as StoreColour packs them (red and green of columns 0 to 3,
  // then blue of columns 0 to 3, twice, in each 128-bit half) in pixel
  // order.
  const __m256i order = _mm256_setr_epi8(0, 1, 8, 2, 3, 9, 4, 5, 10, 6, 7, 11, -1, -1, -1, -1, 0, 1, 8, 2, 3,
                                         9, 4, 5, 10, 6, 7, 11, -1, -1, -1, -1);
  for (int64_t column = 0;; column += kLanes) {
    if (column > count - kLanes) column = count - kLanes;
    const Place p = PlaceAt<3>(span, column, stepsX, stepsY);
    AskForWindows(p.base, span.stride);
    const Windows w = WindowsAt<3>(span, column);
    __m256i across, select;
    PlaceInWindows(p, &across, &select);
    // Each column's byte in its half's windows.
    const __m256i bytes3 = _mm256_add_epi32(across, _mm256_add_epi32(across, across));
    __m256i upper01, lower01, upper23, lower23, upperBlue, lowerBlue;
    Pick(w, PickOf(bytes3, select, spread01, redGreen), &upper01, &lower01);
    Pick(w, PickOf(bytes3, select, spread23, redGreen), &upper23, &lower23);
    Pick(w, PickOf(bytes3, select, spreadBlue, blue), &upperBlue, &lowerBlue);
    const __m256i wx01 = _mm256_shuffle_epi32(p.wx, 0x50), wx23 = _mm256_shuffle_epi32(p.wx, 0xFA);
    const __m256i fy01 = _mm256_shuffle_epi32(p.fy, 0x50), fy23 = _mm256_shuffle_epi32(p.fy, 0xFA);
    const __m256i v01 = BlendPairs(upper01, lower01, wx01, fy01);
    const __m256i v23 = BlendPairs(upper23, lower23, wx23, fy23);
    const __m256i vBlue = BlendPairs(upperBlue, lowerBlue, p.wx, p.fy);
    StoreColour(out + 3 * column, v01, v23, vBlue, order);
    if (column + kLanes >= count) break;
  }
}

PLATFORM_TARGET_AVX2 void DocumentCutGrayNearUprightAvx2(DocumentCutSpan span, int64_t count, uint8_t* out) {
  const __m256i stepsX = Steps(span.stepX), stepsY = Steps(span.stepY);
  // Byte 0 of each column's lane spread over its bytes; its pair from there.
  const __m256i spread = _mm256_setr_epi8(0, 0, 0, 0, 4, 4, 4, 4, 8, 8, 8, 8, 12, 12, 12, 12, 0, 0, 0, 0, 4,
                                          4, 4, 4, 8, 8, 8, 8, 12, 12, 12, 12);
  const int8_t z = -128;
  const __m256i pair = _mm256_setr_epi8(0, z, 1, z, 0, z, 1, z, 0, z, 1, z, 0, z, 1, z, 0, z, 1, z, 0, z, 1,
                                        z, 0, z, 1, z, 0, z, 1, z);
  for (int64_t column = 0;; column += kLanes) {
    if (column > count - kLanes) column = count - kLanes;
    const Place p = PlaceAt<1>(span, column, stepsX, stepsY);
    AskForWindows(p.base, span.stride);
    const Windows w = WindowsAt<1>(span, column);
    __m256i across, select;
    PlaceInWindows(p, &across, &select);
    __m256i upper, lower;
    Pick(w, PickOf(across, select, spread, pair), &upper, &lower);
    const __m256i v = BlendPairs(upper, lower, p.wx, p.fy);
    StoreGray(out + column, v);
    if (column + kLanes >= count) break;
  }
}
