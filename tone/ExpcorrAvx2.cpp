// SPDX-License-Identifier: MIT
// The AVX2 builds of the exposure correction's pixel kernels. Tables of 256
// bytes (a curve, the range weights) are looked up 32 entries at a time with
// byte shuffles from 16-entry slices; the smoothing's weighted sums of 16
// pixels at a time are formed in 16-bit lanes and paired products and divided
// in single precision, which is exact here (see Means); the write-back scales
// 16 pixels at a time in 16-bit lanes.
#include <algorithm>
#include <cstring>

#include <immintrin.h>

#include "platform/Vectorize.h"
#include "tone/ExpcorrKernels.h"

namespace {

constexpr uint32_t kTaps = 4;  // window of 9: 4 on each side of the centre
constexpr uint32_t kWindow = 2 * kTaps + 1;
constexpr uint32_t kLineBlock = 512;    // columns of a line smoothed at a time
constexpr uint32_t kColumnBlock = 256;  // columns smoothed down the plane at a time
// The largest weight whose sums fit: 9 weights in 16 bits, 9 x 255 x weight
// below 2^24.
constexpr int32_t kLargestWeight = 7281;
// The high byte of a weight is looked up only for differences below 64.
constexpr uint32_t kHighSlices = 4;

// A table of 256 bytes as shuffle tables. Slice j holds the entries
// 16j..16j+15. For an index d, d - 16j with signed saturation has its top bit
// clear, which makes the shuffle read entry d & 15 of the slice, exactly when
// 16j <= d < 128; d ^ 0x80 does the same for the upper half. Each slice is
// stored as the exclusive-or of itself and the slice below it in its half, so
// that the exclusive-or of everything read is the entry of slice d >> 4.
struct ByteSlices {
  __m256i slice[16];  // 0..7 for indexes below 128, 8..15 for the others
};

// The range weights by difference 0..255: their low bytes, their high bytes
// (slices of the lower half only, the last one cancelling the others from 64
// on, where the high bytes are 0), and the centre's weight in every 16-bit lane.
struct WeightSlices {
  ByteSlices low;
  __m256i high[kHighSlices + 1];
  __m256i centre;
};

PLATFORM_TARGET_AVX2 void MakeByteSlices(const unsigned char* table, ByteSlices* slices) {
  alignas(32) uint8_t lanes[32];
  for (uint32_t j = 0; j < 16; ++j) {
    for (uint32_t i = 0; i < 16; ++i) {
      const uint32_t index = 16 * j + i;
      const uint32_t below = j == 0 || j == 8 ? 0 : table[index - 16];
      lanes[i] = lanes[i + 16] = static_cast<uint8_t>(table[index] ^ below);
    }
    memcpy(&slices->slice[j], lanes, sizeof(lanes));
  }
}

// False when a weight lies outside what the sums hold or the shuffles cover.
PLATFORM_TARGET_AVX2 bool MakeWeightSlices(const int32_t* weights, WeightSlices* slices) {
  const int32_t* weight = weights + 255;
  uint16_t byDifference[256];
  unsigned char lowBytes[256];
  for (int d = 0; d < 256; ++d) {
    if (weight[d] < 1 || weight[d] > kLargestWeight || weight[-d] != weight[d]) return false;
    if (d >= static_cast<int>(16 * kHighSlices) && weight[d] > 255) return false;
    byDifference[d] = static_cast<uint16_t>(weight[d]);
    lowBytes[d] = static_cast<unsigned char>(weight[d] & 0xFF);
  }
  MakeByteSlices(lowBytes, &slices->low);
  alignas(32) uint8_t lanes[32];
  for (uint32_t j = 0; j <= kHighSlices; ++j) {
    for (uint32_t i = 0; i < 16; ++i) {
      const uint32_t here = j < kHighSlices ? byDifference[16 * j + i] >> 8 : 0;
      const uint32_t below = j == 0 ? 0 : byDifference[16 * (j - 1) + i] >> 8;
      lanes[i] = lanes[i + 16] = static_cast<uint8_t>(here ^ below);
    }
    memcpy(&slices->high[j], lanes, sizeof(lanes));
  }
  uint16_t centre[16];
  std::fill(centre, centre + 16, byDifference[0]);
  memcpy(&slices->centre, centre, sizeof(centre));
  return true;
}

PLATFORM_TARGET_AVX2 inline __m256i AbsoluteDifference(__m256i a, __m256i b) {
  return _mm256_or_si256(_mm256_subs_epu8(a, b), _mm256_subs_epu8(b, a));
}

// Reads slice J of both halves into the running exclusive-or `low` and, where
// `high` slices are given and J is one of them, slice J of those into `*high`.
template <uint32_t J>
PLATFORM_TARGET_AVX2 inline void ReadSlice(const ByteSlices& slices, const __m256i* highSlices, __m256i lower,
                                           __m256i upper, __m256i* low, __m256i* high) {
  const __m256i step = _mm256_set1_epi8(static_cast<char>(16 * J));
  const __m256i inLower = J == 0 ? lower : _mm256_subs_epi8(lower, step);
  const __m256i inUpper = J == 0 ? upper : _mm256_subs_epi8(upper, step);
  *low = _mm256_xor_si256(*low, _mm256_shuffle_epi8(slices.slice[J], inLower));
  *low = _mm256_xor_si256(*low, _mm256_shuffle_epi8(slices.slice[8 + J], inUpper));
  if (highSlices != nullptr && J <= kHighSlices) {
    *high = _mm256_xor_si256(*high, _mm256_shuffle_epi8(highSlices[J], inLower));
  }
}

// table[index] for 32 indexes, and the same from `highSlices` where given.
PLATFORM_TARGET_AVX2 inline __m256i LookUpBytes(const ByteSlices& slices, const __m256i* highSlices,
                                                __m256i index, __m256i* high) {
  const __m256i upper = _mm256_xor_si256(index, _mm256_set1_epi8(static_cast<char>(0x80)));
  __m256i low = _mm256_setzero_si256();
  ReadSlice<0>(slices, highSlices, index, upper, &low, high);
  ReadSlice<1>(slices, highSlices, index, upper, &low, high);
  ReadSlice<2>(slices, highSlices, index, upper, &low, high);
  ReadSlice<3>(slices, highSlices, index, upper, &low, high);
  ReadSlice<4>(slices, highSlices, index, upper, &low, high);
  ReadSlice<5>(slices, highSlices, index, upper, &low, high);
  ReadSlice<6>(slices, highSlices, index, upper, &low, high);
  ReadSlice<7>(slices, highSlices, index, upper, &low, high);
  return low;
}

// Slice J of the lower half into the running exclusive-or `low` and of the
// high bytes into `*high`.
template <uint32_t J>
PLATFORM_TARGET_AVX2 inline void ReadSmallSlice(const WeightSlices& slices, __m256i index, __m256i* low,
                                                __m256i* high) {
  const __m256i inSlice =
      J == 0 ? index : _mm256_subs_epi8(index, _mm256_set1_epi8(static_cast<char>(16 * J)));
  *low = _mm256_xor_si256(*low, _mm256_shuffle_epi8(slices.low.slice[J], inSlice));
  *high = _mm256_xor_si256(*high, _mm256_shuffle_epi8(slices.high[J], inSlice));
}

// The weights of 32 differences, stored as 32 16-bit words at `out`.
// Differences below 64, most of those of paper and of smooth areas, lie in
// the first four slices of the lower half: every other slice reads 0 for
// them, so those are left out where all 32 are so small.
PLATFORM_TARGET_AVX2 inline void LookUpWeights(const WeightSlices& slices, __m256i difference,
                                               uint16_t* out) {
  // Quadwords 0, 2 | 1, 3: unpacking the halves of each lane then gives the
  // differences 0..15 and 16..31 in order.
  const __m256i index = _mm256_permute4x64_epi64(difference, 0xD8);
  __m256i high = _mm256_setzero_si256();
  __m256i low = _mm256_setzero_si256();
  if (_mm256_testz_si256(index, _mm256_set1_epi8(static_cast<char>(0xC0)))) {
    ReadSmallSlice<0>(slices, index, &low, &high);
    ReadSmallSlice<1>(slices, index, &low, &high);
    ReadSmallSlice<2>(slices, index, &low, &high);
    ReadSmallSlice<3>(slices, index, &low, &high);
  } else {
    low = LookUpBytes(slices.low, slices.high, index, &high);
  }
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), _mm256_unpacklo_epi8(low, high));
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 16), _mm256_unpackhi_epi8(low, high));
}

PLATFORM_TARGET_AVX2 inline __m256i Widen(const unsigned char* pixels) {
  return _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(pixels)));
}

PLATFORM_TARGET_AVX2 inline __m256i Load(const uint16_t* words) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(words));
}

// The weighted means of 16 centres: before[k] and after[k] are the pixels k+1
// away on either side, beforeWeight[k] and afterWeight[k] their weights.
// Numerators (below 9 x 7281 x 255 < 2^24) and denominators are exact in
// single precision, and the correctly rounded quotient, at most 255, lies
// within 2^-16 of the true one, nearer than any quotient that is not whole
// lies to the next integer (1 / denominator > 2^-16): truncating it gives the
// integer quotient.
PLATFORM_TARGET_AVX2 inline __m128i Means(const WeightSlices& slices, __m256i centre, const __m256i* before,
                                          const __m256i* after, const __m256i* beforeWeight,
                                          const __m256i* afterWeight) {
  const __m256i zero = _mm256_setzero_si256();
  const __m256i centreWeight = _mm256_unpacklo_epi16(slices.centre, zero);
  __m256i denominator = slices.centre;
  __m256i low = _mm256_madd_epi16(_mm256_unpacklo_epi16(centre, zero), centreWeight);
  __m256i high = _mm256_madd_epi16(_mm256_unpackhi_epi16(centre, zero), centreWeight);
  for (uint32_t k = 0; k < kTaps; ++k) {
    denominator = _mm256_add_epi16(denominator, _mm256_add_epi16(beforeWeight[k], afterWeight[k]));
    low = _mm256_add_epi32(low, _mm256_madd_epi16(_mm256_unpacklo_epi16(before[k], after[k]),
                                                  _mm256_unpacklo_epi16(beforeWeight[k], afterWeight[k])));
    high = _mm256_add_epi32(high, _mm256_madd_epi16(_mm256_unpackhi_epi16(before[k], after[k]),
                                                    _mm256_unpackhi_epi16(beforeWeight[k], afterWeight[k])));
  }
  const __m256 lowQuotient =
      _mm256_div_ps(_mm256_cvtepi32_ps(low), _mm256_cvtepi32_ps(_mm256_unpacklo_epi16(denominator, zero)));
  const __m256 highQuotient =
      _mm256_div_ps(_mm256_cvtepi32_ps(high), _mm256_cvtepi32_ps(_mm256_unpackhi_epi16(denominator, zero)));
  // The unpacked halves hold centres 0-3 | 8-11 and 4-7 | 12-15; packing them
  // back restores the order.
  const __m256i words =
      _mm256_packus_epi32(_mm256_cvttps_epi32(lowQuotient), _mm256_cvttps_epi32(highQuotient));
  const __m256i bytes = _mm256_permute4x64_epi64(_mm256_packus_epi16(words, words), 0xD8);
  return _mm256_castsi256_si128(bytes);
}

// Stores the 16 means at `out`, or the first `count` of them.
PLATFORM_TARGET_AVX2 inline void StoreMeans(__m128i means, unsigned char* out, uint32_t count) {
  if (count >= 16) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), means);
    return;
  }
  alignas(16) unsigned char spare[16];
  _mm_store_si128(reinterpret_cast<__m128i*>(spare), means);
  memcpy(out, spare, count);
}

// Columns first..first+count-1 of a line wider than 9 pixels, all at least 4
// columns from either end: each the mean of its columns x-4..x+4.
PLATFORM_TARGET_AVX2 void SmoothLineBlock(const WeightSlices& slices, const unsigned char* line,
                                          unsigned char* out, uint32_t first, uint32_t count) {
  // The block's pixels from first - 4, then zeros for the lookups and sums
  // that run past them.
  alignas(32) unsigned char pixels[kLineBlock + 96];
  const uint32_t present = count + 2 * kTaps;
  memcpy(pixels, line + first - kTaps, present);
  memset(pixels + present, 0, sizeof(pixels) - present);
  // pair[k-1][i]: the weight of the pixels i and i + k of `pixels`. The sums
  // read up to the entry count + 18.
  alignas(32) uint16_t pair[kTaps][kLineBlock + 64];
  const uint32_t pairs = (count + 19 + 31) & ~31u;
  for (uint32_t i = 0; i < pairs; i += 32) {
    const __m256i here = _mm256_load_si256(reinterpret_cast<const __m256i*>(pixels + i));
    for (uint32_t k = 1; k <= kTaps; ++k) {
      const __m256i there = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(pixels + i + k));
      LookUpWeights(slices, AbsoluteDifference(here, there), pair[k - 1] + i);
    }
  }
  for (uint32_t t = 0; t < count; t += 16) {
    const uint32_t c = t + kTaps;  // the first centre's place in `pixels`
    __m256i before[kTaps], after[kTaps], beforeWeight[kTaps], afterWeight[kTaps];
    for (uint32_t k = 1; k <= kTaps; ++k) {
      before[k - 1] = Widen(pixels + c - k);
      after[k - 1] = Widen(pixels + c + k);
      beforeWeight[k - 1] = Load(pair[k - 1] + c - k);
      afterWeight[k - 1] = Load(pair[k - 1] + c);
    }
    const __m128i means = Means(slices, Widen(pixels + c), before, after, beforeWeight, afterWeight);
    StoreMeans(means, out + first + t, count - t);
  }
}

// The weights of the pairs (line j, line j + k) for k = 1..4 over `span`
// columns from `column`, into ring[k-1][j & 7].
PLATFORM_TARGET_AVX2 void LinePairs(const WeightSlices& slices, const unsigned char* column, size_t stride,
                                    uint32_t j, uint32_t span, uint16_t (*ring)[8][kColumnBlock]) {
  const unsigned char* here = column + j * stride;
  for (uint32_t x = 0; x < span; x += 32) {
    const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(here + x));
    for (uint32_t k = 1; k <= kTaps; ++k) {
      const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(here + k * stride + x));
      LookUpWeights(slices, AbsoluteDifference(a, b), ring[k - 1][j & 7] + x);
    }
  }
}

// Columns first..first+count-1 of the lines 4..height-5 of a plane of more
// than 9 lines: each the mean of its lines y-4..y+4 of `plane`, which may be
// read up to 31 bytes past the end of its last line.
PLATFORM_TARGET_AVX2 void SmoothColumnsBlock(const WeightSlices& slices, const unsigned char* plane,
                                             unsigned char* out, size_t stride, uint32_t height,
                                             uint32_t first, uint32_t count) {
  // ring[k-1][j & 7]: the weights of the pairs (line j, line j + k); the line
  // y needs those starting at y and at y - k, so five lines suffice.
  alignas(32) uint16_t ring[kTaps][8][kColumnBlock];
  const unsigned char* column = plane + first;
  const uint32_t span = (count + 31) & ~31u;
  for (uint32_t j = 0; j < kTaps; ++j) LinePairs(slices, column, stride, j, span, ring);
  for (uint32_t y = kTaps; y + kTaps < height; ++y) {
    LinePairs(slices, column, stride, y, span, ring);
    const unsigned char* centre = column + y * stride;
    unsigned char* o = out + y * stride + first;
    for (uint32_t t = 0; t < count; t += 16) {
      __m256i before[kTaps], after[kTaps], beforeWeight[kTaps], afterWeight[kTaps];
      for (uint32_t k = 1; k <= kTaps; ++k) {
        before[k - 1] = Widen(centre - k * stride + t);
        after[k - 1] = Widen(centre + k * stride + t);
        beforeWeight[k - 1] = Load(ring[k - 1][(y - k) & 7] + t);
        afterWeight[k - 1] = Load(ring[k - 1][y & 7] + t);
      }
      const __m128i means = Means(slices, Widen(centre + t), before, after, beforeWeight, afterWeight);
      StoreMeans(means, o + t, count - t);
    }
  }
}

PLATFORM_TARGET_AVX2 void SmoothPlane(const WeightSlices& slices, const unsigned char* source,
                                      unsigned char* copy, unsigned char* destination, size_t w, size_t h) {
  for (size_t y = 0; y < h; ++y) {
    const unsigned char* line = source + y * w;
    unsigned char* out = copy + y * w;
    if (w <= kWindow) {
      memcpy(out, line, w);
      continue;
    }
    memcpy(out, line, kTaps);
    memcpy(out + w - kTaps, line + w - kTaps, kTaps);
    for (uint32_t first = kTaps; first + kTaps < w; first += kLineBlock) {
      const uint32_t count = static_cast<uint32_t>(std::min<size_t>(kLineBlock, w - kTaps - first));
      SmoothLineBlock(slices, line, out, first, count);
    }
  }
  if (h <= kWindow) {
    memcpy(destination, copy, w * h);
    return;
  }
  memcpy(destination, copy, kTaps * w);
  memcpy(destination + (h - kTaps) * w, copy + (h - kTaps) * w, kTaps * w);
  for (uint32_t first = 0; first < w; first += kColumnBlock) {
    const uint32_t count = static_cast<uint32_t>(std::min<size_t>(kColumnBlock, w - first));
    SmoothColumnsBlock(slices, copy, destination, w, static_cast<uint32_t>(h), first, count);
  }
}

PLATFORM_TARGET_AVX2 void MapPlane(const ByteSlices& slices, const unsigned char* source, size_t sourceStride,
                                   unsigned char* destination, size_t destinationStride, size_t count,
                                   size_t lines, const unsigned char* curve) {
  for (size_t y = 0; y < lines; ++y) {
    const unsigned char* in = source + y * sourceStride;
    unsigned char* out = destination + y * destinationStride;
    size_t x = 0;
    for (; x + 32 <= count; x += 32) {
      const __m256i index = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + x));
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + x), LookUpBytes(slices, nullptr, index, nullptr));
    }
    for (; x < count; ++x) out[x] = curve[in[x]];
  }
}

// Spreads the 16-bit factors of pixels 0..15 to the 48 bytes they scale,
// three to a pixel: bytes 0..15, 16..31 and 32..47.
struct Spread {
  __m256i first, second, third;
};

PLATFORM_TARGET_AVX2 inline Spread SpreadToTriples(__m256i factors) {
  // Word patterns of one lane: pixels 0,0,0,1,1,1,2,2 / 2,3,3,3,4,4,4,5 /
  // 5,5,6,6,6,7,7,7 of the eight pixels the lane holds.
  const __m256i oneTwo = _mm256_setr_epi8(0, 1, 0, 1, 0, 1, 2, 3, 2, 3, 2, 3, 4, 5, 4, 5,  //
                                          4, 5, 6, 7, 6, 7, 6, 7, 8, 9, 8, 9, 8, 9, 10, 11);
  const __m256i threeOne =
      _mm256_setr_epi8(10, 11, 10, 11, 12, 13, 12, 13, 12, 13, 14, 15, 14, 15, 14, 15,  //
                       0, 1, 0, 1, 0, 1, 2, 3, 2, 3, 2, 3, 4, 5, 4, 5);
  const __m256i twoThree = _mm256_setr_epi8(4, 5, 6, 7, 6, 7, 6, 7, 8, 9, 8, 9, 8, 9, 10, 11,  //
                                            10, 11, 10, 11, 12, 13, 12, 13, 12, 13, 14, 15, 14, 15, 14, 15);
  Spread spread;
  spread.first = _mm256_shuffle_epi8(_mm256_permute4x64_epi64(factors, 0x44), oneTwo);
  spread.second = _mm256_shuffle_epi8(factors, threeOne);
  spread.third = _mm256_shuffle_epi8(_mm256_permute4x64_epi64(factors, 0xEE), twoThree);
  return spread;
}

// f = (n * 4096) / v for eight pixels in 32-bit lanes, v at least 1, as the
// truncated single-precision quotient. That is exact: for v up to 15 the
// quotient lies below 2^20, within 2^-5 of the true one, and for v from 16
// below 2^16, within 2^-9; a quotient that is not whole lies at least 1 / v
// from the next integer, farther than that in both cases.
PLATFORM_TARGET_AVX2 inline __m256i Factors(__m256i corrected, __m256i value) {
  const __m256 numerator = _mm256_cvtepi32_ps(_mm256_slli_epi32(corrected, 12));
  return _mm256_cvttps_epi32(_mm256_div_ps(numerator, _mm256_cvtepi32_ps(value)));
}

// x h + (8 x l + 2^14) / 2^15 in 16-bit lanes.
PLATFORM_TARGET_AVX2 inline __m256i Scale(__m256i x, __m256i whole, __m256i part) {
  return _mm256_add_epi16(_mm256_mullo_epi16(x, whole), _mm256_mulhrs_epi16(x, part));
}

// Writes back 16 pixels of three bytes. With f = 4096 h + l (l below 4096),
// (x f + 2048) / 4096 = x h + (x l + 2048) / 4096: x h stays within 255 (it is
// at most the corrected value), and the second term is the rounded high half
// of x times 8 l, which fits a signed 16-bit lane.
PLATFORM_TARGET_AVX2 inline void CorrectSixteen(unsigned char* pixels, const unsigned char* values,
                                                const unsigned char* smoothed, const unsigned char* table) {
  const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(values));
  const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(smoothed));
  alignas(16) uint16_t index[16];
  _mm_store_si128(reinterpret_cast<__m128i*>(index), _mm_unpacklo_epi8(s, v));
  _mm_store_si128(reinterpret_cast<__m128i*>(index + 8), _mm_unpackhi_epi8(s, v));
  alignas(16) unsigned char entries[16];
  for (uint32_t i = 0; i < 16; ++i) entries[i] = table[index[i]];
  const __m128i n = _mm_load_si128(reinterpret_cast<const __m128i*>(entries));
  const __m256i valueLow = _mm256_cvtepu8_epi32(v);
  const __m256i valueHigh = _mm256_cvtepu8_epi32(_mm_srli_si128(v, 8));
  const __m256i correctedLow = _mm256_cvtepu8_epi32(n);
  const __m256i correctedHigh = _mm256_cvtepu8_epi32(_mm_srli_si128(n, 8));
  const __m256i one = _mm256_set1_epi32(1);
  const __m256i low = Factors(correctedLow, _mm256_max_epi32(valueLow, one));
  const __m256i high = Factors(correctedHigh, _mm256_max_epi32(valueHigh, one));
  const __m256i mask = _mm256_set1_epi32(4095);
  // Packing the halves mixes their lanes; the permutation restores pixels 0..15.
  const __m256i whole = _mm256_permute4x64_epi64(
      _mm256_packus_epi32(_mm256_srli_epi32(low, 12), _mm256_srli_epi32(high, 12)), 0xD8);
  const __m256i part =
      _mm256_permute4x64_epi64(_mm256_packus_epi32(_mm256_slli_epi32(_mm256_and_si256(low, mask), 3),
                                                   _mm256_slli_epi32(_mm256_and_si256(high, mask), 3)),
                               0xD8);
  const Spread wholes = SpreadToTriples(whole);
  const Spread parts = SpreadToTriples(part);
  const __m256i first = Scale(Widen(pixels), wholes.first, parts.first);
  const __m256i second = Scale(Widen(pixels + 16), wholes.second, parts.second);
  const __m256i third = Scale(Widen(pixels + 32), wholes.third, parts.third);
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(pixels),
                      _mm256_permute4x64_epi64(_mm256_packus_epi16(first, second), 0xD8));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(pixels + 32),
                   _mm256_castsi256_si128(_mm256_permute4x64_epi64(_mm256_packus_epi16(third, third), 0xD8)));
}

PLATFORM_TARGET_AVX2 void CorrectTriples(unsigned char* pixels, size_t stride, const unsigned char* values,
                                         const unsigned char* smoothed, uint32_t width, size_t lines,
                                         const unsigned char* table) {
  for (size_t y = 0; y < lines; ++y) {
    unsigned char* line = pixels + y * stride;
    const unsigned char* value = values + y * width;
    const unsigned char* smooth = smoothed + y * width;
    uint32_t x = 0;
    for (; x + 16 <= width; x += 16) CorrectSixteen(line + 3 * x, value + x, smooth + x, table);
    for (; x < width; ++x) {
      const uint32_t v = value[x];
      const uint32_t f = v == 0 ? 0 : (static_cast<uint32_t>(table[v << 8 | smooth[x]]) * 4096) / v;
      unsigned char* p = line + 3 * x;
      for (uint32_t c = 0; c < 3; ++c) p[c] = static_cast<unsigned char>((p[c] * f + 2048) / 4096);
    }
  }
}

}  // namespace

bool MapBytesAvx2(const unsigned char* source, size_t sourceStride, unsigned char* destination,
                  size_t destinationStride, size_t count, size_t lines, const unsigned char* curve) {
  if (PlatformProcessorLevel() < ProcessorLevel::kAvx2) return false;
  ByteSlices slices;
  MakeByteSlices(curve, &slices);
  MapPlane(slices, source, sourceStride, destination, destinationStride, count, lines, curve);
  return true;
}

bool CorrectTriplesAvx2(unsigned char* pixels, size_t stride, const unsigned char* values,
                        const unsigned char* smoothed, uint32_t width, size_t lines,
                        const unsigned char* table) {
  if (PlatformProcessorLevel() < ProcessorLevel::kAvx2) return false;
  CorrectTriples(pixels, stride, values, smoothed, width, lines, table);
  return true;
}

bool SmoothValuePlaneAvx2(const unsigned char* source, unsigned char* copy, unsigned char* destination,
                          uint32_t width, uint32_t height, const int32_t* weights) {
  if (PlatformProcessorLevel() < ProcessorLevel::kAvx2) return false;
  WeightSlices slices;
  if (!MakeWeightSlices(weights, &slices)) return false;
  SmoothPlane(slices, source, copy, destination, width, height);
  return true;
}
