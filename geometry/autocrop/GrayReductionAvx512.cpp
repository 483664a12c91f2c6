// SPDX-License-Identifier: MIT
// The AVX-512 build of the gray conversion of one row, for processors with
// the byte permutations of AVX-512 VBMI: the 256-byte table is four
// registers, and 64 bytes are looked up with two two-register permutations
// and a blend on the index's top bit. Colour rows are looked up byte by byte
// first, then split into their three planes by permutations, summed in 16
// bits and divided by 3 exactly, as the plain build does pixel by pixel.
#include <immintrin.h>

#include "geometry/autocrop/GrayReduction.h"
#include "platform/Vectorize.h"

namespace autocrop {

namespace {

constexpr uint32_t kLanes = 64;

struct ByteTable {
  __m512i part[4];  // entries 0..63, 64..127, 128..191, 192..255
};

// Where plane c of 64 pixels lies in their 192 bytes: `low` picks the bytes
// below 128 from the first two registers, `high` the others from the third,
// for the lanes of `fromThird`.
struct PlaneIndexes {
  __m512i low[3];
  __m512i high[3];
  __mmask64 fromThird[3];
};

PLATFORM_TARGET_AVX512_VBMI void MakePlaneIndexes(PlaneIndexes* indexes) {
  for (uint32_t c = 0; c < 3; ++c) {
    alignas(64) uint8_t low[kLanes], high[kLanes];
    __mmask64 third = 0;
    for (uint32_t i = 0; i < kLanes; ++i) {
      const uint32_t at = 3 * i + c;
      low[i] = static_cast<uint8_t>(at & 127);
      high[i] = static_cast<uint8_t>(at >= 128 ? at - 128 : 0);
      if (at >= 128) third |= __mmask64{1} << i;
    }
    indexes->low[c] = _mm512_load_si512(low);
    indexes->high[c] = _mm512_load_si512(high);
    indexes->fromThird[c] = third;
  }
}

PLATFORM_TARGET_AVX512_VBMI inline __m512i LookUp(const ByteTable& table, __m512i index) {
  const __m512i below = _mm512_permutex2var_epi8(table.part[0], index, table.part[1]);
  const __m512i above = _mm512_permutex2var_epi8(table.part[2], index, table.part[3]);
  return _mm512_mask_blend_epi8(_mm512_movepi8_mask(index), below, above);
}

// The first n lanes (all from 64 on).
inline __mmask64 FirstLanes(uint32_t n) { return n >= kLanes ? ~__mmask64{0} : (__mmask64{1} << n) - 1; }

// floor(x / 3) for every 16-bit x: (x * 43691) >> 17.
PLATFORM_TARGET_AVX512_VBMI inline __m512i DivideBy3(__m512i x) {
  return _mm512_srli_epi16(_mm512_mulhi_epu16(x, _mm512_set1_epi16(static_cast<short>(43691))), 1);
}

PLATFORM_TARGET_AVX512_VBMI inline __m512i Plane(const PlaneIndexes& p, uint32_t c, __m512i b0, __m512i b1,
                                                 __m512i b2) {
  const __m512i low = _mm512_permutex2var_epi8(b0, p.low[c], b1);
  return _mm512_mask_permutexvar_epi8(low, p.fromThird[c], p.high[c], b2);
}

// The low and the high 32 bytes widened to 16-bit words.
PLATFORM_TARGET_AVX512_VBMI inline __m512i LowWords(__m512i v) {
  return _mm512_cvtepu8_epi16(_mm512_castsi512_si256(v));
}
PLATFORM_TARGET_AVX512_VBMI inline __m512i HighWords(__m512i v) {
  return _mm512_cvtepu8_epi16(_mm512_extracti64x4_epi64(v, 1));
}

// 64 gray values from 64 looked-up pixels.
PLATFORM_TARGET_AVX512_VBMI inline __m512i Average(const PlaneIndexes& p, __m512i b0, __m512i b1,
                                                   __m512i b2) {
  const __m512i r = Plane(p, 0, b0, b1, b2);
  const __m512i g = Plane(p, 1, b0, b1, b2);
  const __m512i b = Plane(p, 2, b0, b1, b2);
  const __m512i sumLow = _mm512_add_epi16(_mm512_add_epi16(LowWords(r), LowWords(g)), LowWords(b));
  const __m512i sumHigh = _mm512_add_epi16(_mm512_add_epi16(HighWords(r), HighWords(g)), HighWords(b));
  const __m256i low = _mm512_cvtepi16_epi8(DivideBy3(sumLow));
  const __m256i high = _mm512_cvtepi16_epi8(DivideBy3(sumHigh));
  return _mm512_inserti64x4(_mm512_castsi256_si512(low), high, 1);
}

PLATFORM_TARGET_AVX512_VBMI void GrayRowColour(const ByteTable& table, const uint8_t* source, uint32_t width,
                                               uint8_t* destination) {
  PlaneIndexes planes;
  MakePlaneIndexes(&planes);
  for (uint32_t x = 0; x < width; x += kLanes) {
    const uint32_t n = width - x < kLanes ? width - x : kLanes;
    const uint8_t* in = source + 3 * static_cast<size_t>(x);
    // Masked loads read nothing past the row's last pixel.
    const uint32_t bytes = 3 * n;
    const __m512i b0 = LookUp(table, _mm512_maskz_loadu_epi8(FirstLanes(bytes), in));
    const __m512i b1 =
        LookUp(table, _mm512_maskz_loadu_epi8(FirstLanes(bytes > kLanes ? bytes - kLanes : 0), in + kLanes));
    const __m512i b2 = LookUp(
        table,
        _mm512_maskz_loadu_epi8(FirstLanes(bytes > 2 * kLanes ? bytes - 2 * kLanes : 0), in + 2 * kLanes));
    _mm512_mask_storeu_epi8(destination + x, FirstLanes(n), Average(planes, b0, b1, b2));
  }
}

PLATFORM_TARGET_AVX512_VBMI void GrayRowBytes(const ByteTable& table, const uint8_t* source, uint32_t width,
                                              uint8_t* destination) {
  for (uint32_t x = 0; x < width; x += kLanes) {
    const __mmask64 lanes = FirstLanes(width - x);
    _mm512_mask_storeu_epi8(destination + x, lanes,
                            LookUp(table, _mm512_maskz_loadu_epi8(lanes, source + x)));
  }
}

PLATFORM_TARGET_AVX512_VBMI void GrayRow(const uint8_t* source, uint32_t width, uint32_t bpp,
                                         const uint8_t* table, uint8_t* destination) {
  ByteTable bytes;
  for (int k = 0; k < 4; ++k) bytes.part[k] = _mm512_loadu_si512(table + 64 * k);
  if (bpp == 24) {
    GrayRowColour(bytes, source, width, destination);
  } else {
    GrayRowBytes(bytes, source, width, destination);
  }
}

// The gray values of `count` pixels of a row at the given columns, 16 at a
// time: each pixel's bytes come in with one four-byte gather, are looked up,
// and the three colour bytes are summed by two multiply-adds with the
// fourth byte cleared.
PLATFORM_TARGET_AVX512_VBMI void GatherGray(const uint8_t* line, uint32_t bpp, const uint32_t* columns,
                                            uint32_t count, const uint8_t* table, uint8_t* destination) {
  ByteTable bytes;
  for (int k = 0; k < 4; ++k) bytes.part[k] = _mm512_loadu_si512(table + 64 * k);
  const __m512i three = _mm512_set1_epi32(bpp == 24 ? 3 : 1);
  const __m512i colourBytes = _mm512_set1_epi32(0x00FFFFFF);
  const __m512i ones = _mm512_set1_epi8(1);
  const __m512i pairs = _mm512_set1_epi16(1);
  for (uint32_t x = 0; x + 16 <= count; x += 16) {
    const __m512i at = _mm512_mullo_epi32(_mm512_loadu_si512(columns + x), three);
    const __m512i looked = LookUp(bytes, _mm512_i32gather_epi32(at, line, 1));
    __m512i gray;
    if (bpp == 24) {
      const __m512i sums =
          _mm512_madd_epi16(_mm512_maddubs_epi16(_mm512_and_si512(looked, colourBytes), ones), pairs);
      gray = _mm512_srli_epi32(_mm512_mullo_epi32(sums, _mm512_set1_epi32(43691)), 17);
    } else {
      gray = _mm512_and_si512(looked, _mm512_set1_epi32(0xFF));
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(destination + x), _mm512_cvtepi32_epi8(gray));
  }
}

}  // namespace

uint32_t GatherGrayAvx512(const uint8_t* line, uint32_t bpp, const uint32_t* columns, uint32_t count,
                          const uint8_t table[256], uint8_t* destination) {
  if (!PlatformProcessorHasVbmi() || (bpp != 8 && bpp != 24)) return 0;
  GatherGray(line, bpp, columns, count, table, destination);
  return count - count % 16;
}

bool GrayRowAvx512(const uint8_t* source, uint32_t width, uint32_t bpp, const uint8_t table[256],
                   uint8_t* destination) {
  if (!PlatformProcessorHasVbmi() || (bpp != 8 && bpp != 24)) return false;
  GrayRow(source, width, bpp, table, destination);
  return true;
}

}  // namespace autocrop
