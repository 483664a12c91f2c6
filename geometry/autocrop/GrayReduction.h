// SPDX-License-Identifier: MIT
// The first stage of the automatic crop: the scan turned into an 8-bit gray
// image through a highlight-stretching table, and the bilinear reduction of
// that gray image to the working size. The fused form does both row by row,
// converting only the source rows the reduction reads, so the full-size gray
// image is never made; it gives the same bytes as the two steps in turn.
#pragma once

#include <cstddef>
#include <cstdint>

namespace autocrop {

// Entry i = integer part of 255 x (i / 255)^7 + 0.499999: everything darker
// than the lid is pushed far down.
void BuildHighlightTable(uint8_t table[256]);

// The gray value of one colour pixel: the mean of its three bytes through
// the highlight table, rounded down.
inline uint8_t GrayOfColour(const uint8_t* pixel, const uint8_t table[256]) {
  return static_cast<uint8_t>((static_cast<uint32_t>(table[pixel[0]]) + table[pixel[1]] + table[pixel[2]]) /
                              3);
}

// width x height gray bytes from an image of 8 or 24 bits per pixel (the three
// bytes of a colour pixel treated alike). Any other depth writes nothing and
// answers false.
bool ConvertToGray(const uint8_t* source, uint32_t width, uint32_t height, uint32_t bpp,
                   uint8_t* destination);

// W x H bytes sampled bilinearly (10 fraction bits) from a w x h gray image,
// sample positions starting at the top-left source pixel.
void ReduceBilinear(const uint8_t* source, uint32_t w, uint32_t h, uint8_t* destination, uint32_t W,
                    uint32_t H);

// ConvertToGray followed by ReduceBilinear, the same bytes, holding two gray
// rows of the source instead of the whole gray image. Answers false for a
// depth other than 8 or 24, or when the two rows cannot be allocated.
bool ConvertAndReduce(const uint8_t* source, uint32_t w, uint32_t h, uint32_t bpp, uint8_t* destination,
                      uint32_t W, uint32_t H);

// The gray values ConvertToGray gives one row, by the AVX-512 build, defined
// where PLATFORM_AVX512_KERNELS is 1 (platform/Vectorize.h). Answers false,
// having written nothing, where PlatformProcessorHasVbmi() does or the depth
// is neither 8 nor 24.
bool GrayRowAvx512(const uint8_t* source, uint32_t width, uint32_t bpp, const uint8_t table[256],
                   uint8_t* destination);

// The gray values of the pixels of one row at `columns`, by the AVX-512
// build, sixteen at a time: answers how many leading columns it converted, 0
// where GrayRowAvx512 would answer false. It reads four bytes from each
// pixel's first byte, which must all lie in the row, at offsets below 2^31.
uint32_t GatherGrayAvx512(const uint8_t* line, uint32_t bpp, const uint32_t* columns, uint32_t count,
                          const uint8_t table[256], uint8_t* destination);

}  // namespace autocrop
