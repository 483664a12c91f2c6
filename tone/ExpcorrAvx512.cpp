// SPDX-License-Identifier: MIT
// The AVX-512 builds of the exposure correction's table lookups, for
// processors with the byte permutations of AVX-512 VBMI: a table of 256 bytes
// is four 64-byte registers, and 64 entries are looked up with two
// two-register permutations and a blend on the index's top bit. The smoothing
// looks up its range weights so and otherwise sums as its AVX2 build does
// (16-bit sums, exact single-precision quotients); the curves map 64 bytes at
// a time, three-byte pixels with one curve per byte of the pixel.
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
// below 2^24; as in the AVX2 build, whose limits these are.
constexpr int32_t kLargestWeight = 7281;
// The high byte of a weight is looked up only for differences below 64.
constexpr int kHighEntries = 64;

struct ByteTable {
  __m512i part[4];  // entries 0..63, 64..127, 128..191, 192..255
};

struct WeightTables {
  ByteTable low;   // low bytes by difference
  __m512i high;    // high bytes of differences 0..63
  __m256i centre;  // the centre's weight in every 16-bit lane
};

PLATFORM_TARGET_AVX512_VBMI void MakeByteTable(const unsigned char* table, ByteTable* out) {
  for (int k = 0; k < 4; ++k) out->part[k] = _mm512_loadu_si512(table + 64 * k);
}

// False when a weight lies outside what the sums hold or the high-byte table
// covers, as for the AVX2 build.
PLATFORM_TARGET_AVX512_VBMI bool MakeWeightTables(const int32_t* weights, WeightTables* tables) {
  const int32_t* weight = weights + 255;
  unsigned char low[256], high[kHighEntries];
  for (int d = 0; d < 256; ++d) {
    if (weight[d] < 1 || weight[d] > kLargestWeight || weight[-d] != weight[d]) return false;
    if (d >= kHighEntries && weight[d] > 255) return false;
    low[d] = static_cast<unsigned char>(weight[d] & 0xFF);
    if (d < kHighEntries) high[d] = static_cast<unsigned char>(weight[d] >> 8);
  }
  MakeByteTable(low, &tables->low);
  tables->high = _mm512_loadu_si512(high);
  tables->centre = _mm256_set1_epi16(static_cast<short>(weight[0]));
  return true;
}

// table[index] for 64 indexes.
PLATFORM_TARGET_AVX512_VBMI inline __m512i LookUp(const ByteTable& table, __m512i index) {
  const __m512i below = _mm512_permutex2var_epi8(table.part[0], index, table.part[1]);
  const __m512i above = _mm512_permutex2var_epi8(table.part[2], index, table.part[3]);
  return _mm512_mask_blend_epi8(_mm512_movepi8_mask(index), below, above);
}

PLATFORM_TARGET_AVX512_VBMI inline __m256i AbsoluteDifference(__m256i a, __m256i b) {
  return _mm256_or_si256(_mm256_subs_epu8(a, b), _mm256_subs_epu8(b, a));
}

// The weights of 32 differences, stored as 32 16-bit words at `out`.
PLATFORM_TARGET_AVX512_VBMI inline void LookUpWeights(const WeightTables& tables, __m256i difference,
                                                      uint16_t* out) {
  const __m512i index = _mm512_zextsi256_si512(difference);
  const __m512i low = LookUp(tables.low, index);
  const __m512i high = _mm512_maskz_permutexvar_epi8(
      _mm512_cmplt_epu8_mask(index, _mm512_set1_epi8(kHighEntries)), index, tables.high);
  const __m512i words =
      _mm512_or_si512(_mm512_cvtepu8_epi16(_mm512_castsi512_si256(low)),
                      _mm512_slli_epi16(_mm512_cvtepu8_epi16(_mm512_castsi512_si256(high)), 8));
  _mm512_storeu_si512(out, words);
}

PLATFORM_TARGET_AVX512_VBMI inline __m256i Widen(const unsigned char* pixels) {
  return _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(pixels)));
}

PLATFORM_TARGET_AVX512_VBMI inline __m256i Load(const uint16_t* words) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(words));
}

// The weighted means of 16 centres, exactly as the AVX2 build forms them:
// before[k] and after[k] are the pixels k+1 away on either side,
// beforeWeight[k] and afterWeight[k] their weights. Numerators (below
// 9 x 7281 x 255 < 2^24) and denominators are exact in single precision, and
// the truncated correctly rounded quotient is the integer quotient.
PLATFORM_TARGET_AVX512_VBMI inline __m128i Means(const WeightTables& tables, __m256i centre,
                                                 const __m256i* before, const __m256i* after,
                                                 const __m256i* beforeWeight, const __m256i* afterWeight) {
  const __m256i zero = _mm256_setzero_si256();
  const __m256i centreWeight = _mm256_unpacklo_epi16(tables.centre, zero);
  __m256i denominator = tables.centre;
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
PLATFORM_TARGET_AVX512_VBMI inline void StoreMeans(__m128i means, unsigned char* out, uint32_t count) {
  if (count >= 16) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), means);
    return;
  }
  _mm_mask_storeu_epi8(out, static_cast<__mmask16>((1u << count) - 1), means);
}

// Columns first..first+count-1 of a line wider than 9 pixels, all at least 4
// columns from either end: each the mean of its columns x-4..x+4.
PLATFORM_TARGET_AVX512_VBMI void SmoothLineBlock(const WeightTables& tables, const unsigned char* line,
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
      LookUpWeights(tables, AbsoluteDifference(here, there), pair[k - 1] + i);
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
    const __m128i means = Means(tables, Widen(pixels + c), before, after, beforeWeight, afterWeight);
    StoreMeans(means, out + first + t, count - t);
  }
}

// The weights of the pairs (line j, line j + k) for k = 1..4 over `span`
// columns from `column`, into ring[k-1][j & 7].
PLATFORM_TARGET_AVX512_VBMI void LinePairs(const WeightTables& tables, const unsigned char* column,
                                           size_t stride, uint32_t j, uint32_t span,
                                           uint16_t (*ring)[8][kColumnBlock]) {
  const unsigned char* here = column + j * stride;
  for (uint32_t x = 0; x < span; x += 32) {
    const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(here + x));
    for (uint32_t k = 1; k <= kTaps; ++k) {
      const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(here + k * stride + x));
      LookUpWeights(tables, AbsoluteDifference(a, b), ring[k - 1][j & 7] + x);
    }
  }
}

// Columns first..first+count-1 of the lines 4..height-5 of a plane of more
// than 9 lines: each the mean of its lines y-4..y+4 of `plane`, which may be
// read up to 31 bytes past the end of its last line.
PLATFORM_TARGET_AVX512_VBMI void SmoothColumnsBlock(const WeightTables& tables, const unsigned char* plane,
                                                    unsigned char* out, size_t stride, uint32_t height,
                                                    uint32_t first, uint32_t count) {
  // ring[k-1][j & 7]: the weights of the pairs (line j, line j + k); the line
  // y needs those starting at y and at y - k, so five lines suffice.
  alignas(32) uint16_t ring[kTaps][8][kColumnBlock];
  const unsigned char* column = plane + first;
  const uint32_t span = (count + 31) & ~31u;
  for (uint32_t j = 0; j < kTaps; ++j) LinePairs(tables, column, stride, j, span, ring);
  for (uint32_t y = kTaps; y + kTaps < height; ++y) {
    LinePairs(tables, column, stride, y, span, ring);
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
      const __m128i means = Means(tables, Widen(centre + t), before, after, beforeWeight, afterWeight);
      StoreMeans(means, o + t, count - t);
    }
  }
}

PLATFORM_TARGET_AVX512_VBMI void SmoothPlane(const WeightTables& tables, const unsigned char* source,
                                             unsigned char* copy, unsigned char* destination, size_t w,
                                             size_t h) {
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
      SmoothLineBlock(tables, line, out, first, count);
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
    SmoothColumnsBlock(tables, copy, destination, w, static_cast<uint32_t>(h), first, count);
  }
}

// The mask of the bytes of one 64-byte register that lie at `channel` (0..2)
// of their three-byte pixel, for the register `part` (0..2) of a run of 64
// pixels.
constexpr uint64_t ChannelMask(uint32_t part, uint32_t channel) {
  uint64_t mask = 0;
  for (uint32_t b = 0; b < 64; ++b) {
    if ((64 * part + b) % 3 == channel) mask |= uint64_t{1} << b;
  }
  return mask;
}

PLATFORM_TARGET_AVX512_VBMI void MapPlane(const ByteTable& table, const unsigned char* source,
                                          size_t sourceStride, unsigned char* destination,
                                          size_t destinationStride, size_t count, size_t lines,
                                          const unsigned char* curve) {
  for (size_t y = 0; y < lines; ++y) {
    const unsigned char* in = source + y * sourceStride;
    unsigned char* out = destination + y * destinationStride;
    size_t x = 0;
    for (; x + 64 <= count; x += 64) _mm512_storeu_si512(out + x, LookUp(table, _mm512_loadu_si512(in + x)));
    for (; x < count; ++x) out[x] = curve[in[x]];
  }
}

PLATFORM_TARGET_AVX512_VBMI void MapTriplePlane(const ByteTable (&tables)[3], const unsigned char* source,
                                                size_t sourceStride, unsigned char* destination,
                                                size_t destinationStride, uint32_t width, size_t lines,
                                                const unsigned char* const (&curves)[3]) {
  constexpr uint64_t kMasks[3][2] = {{ChannelMask(0, 1), ChannelMask(0, 2)},
                                     {ChannelMask(1, 1), ChannelMask(1, 2)},
                                     {ChannelMask(2, 1), ChannelMask(2, 2)}};
  const size_t bytes = 3 * static_cast<size_t>(width);
  for (size_t y = 0; y < lines; ++y) {
    const unsigned char* in = source + y * sourceStride;
    unsigned char* out = destination + y * destinationStride;
    size_t x = 0;
    for (; x + 192 <= bytes; x += 192) {
      for (uint32_t part = 0; part < 3; ++part) {
        const __m512i index = _mm512_loadu_si512(in + x + 64 * part);
        __m512i mapped = LookUp(tables[0], index);
        mapped = _mm512_mask_blend_epi8(kMasks[part][0], mapped, LookUp(tables[1], index));
        mapped = _mm512_mask_blend_epi8(kMasks[part][1], mapped, LookUp(tables[2], index));
        _mm512_storeu_si512(out + x + 64 * part, mapped);
      }
    }
    for (; x < bytes; ++x) out[x] = curves[x % 3][in[x]];
  }
}

}  // namespace

bool MapBytesAvx512(const unsigned char* source, size_t sourceStride, unsigned char* destination,
                    size_t destinationStride, size_t count, size_t lines, const unsigned char* curve) {
  if (!PlatformProcessorHasVbmi()) return false;
  ByteTable table;
  MakeByteTable(curve, &table);
  MapPlane(table, source, sourceStride, destination, destinationStride, count, lines, curve);
  return true;
}

bool MapTriplesAvx512(const unsigned char* source, size_t sourceStride, unsigned char* destination,
                      size_t destinationStride, uint32_t width, size_t lines,
                      const unsigned char* const (&curves)[3]) {
  if (!PlatformProcessorHasVbmi()) return false;
  ByteTable tables[3];
  for (int c = 0; c < 3; ++c) MakeByteTable(curves[c], &tables[c]);
  MapTriplePlane(tables, source, sourceStride, destination, destinationStride, width, lines, curves);
  return true;
}

bool SmoothValuePlaneAvx512(const unsigned char* source, unsigned char* copy, unsigned char* destination,
                            uint32_t width, uint32_t height, const int32_t* weights) {
  if (!PlatformProcessorHasVbmi()) return false;
  WeightTables tables;
  if (!MakeWeightTables(weights, &tables)) return false;
  SmoothPlane(tables, source, copy, destination, width, height);
  return true;
}
