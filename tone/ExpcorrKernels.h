// SPDX-License-Identifier: MIT
// Pixel kernels of the exposure correction that have an AVX2 build beside the
// plain one: the edge-preserving smoothing of the value plane, the lookup of
// one curve over a plane of bytes, and the write-back of three-byte pixels;
// and AVX-512 builds of the smoothing and the lookups, also of three curves
// over three-byte pixels. Every build gives the bytes of the plain work
// exactly.
#pragma once

#include <cstddef>
#include <cstdint>

// Bytes the smoothing's working copy needs past its width x height bytes: the
// AVX2 build reads up to this far past the end of a line, and never uses what
// it reads there.
constexpr size_t kSmoothingCopyPadding = 32;

// Smooths `source` (width x height bytes) into `destination` (as large)
// through `copy` (width x height + kSmoothingCopyPadding bytes). Lines wider
// than 9 pixels are smoothed along the line into the copy, otherwise copied;
// with more than 9 lines the copy is then smoothed down the columns into the
// destination, otherwise copied. Outside its first and last 4 columns (lines)
// every sample becomes the mean of its 9-pixel window weighted by
// weights[centre - pixel + 255] and truncated. The 511 weights must be
// symmetric in the difference, at least 1, and small enough that 9 x 255 x
// the largest weight stays below 2^24. Runs the AVX2 build where it can.
void SmoothValuePlane(const unsigned char* source, unsigned char* copy, unsigned char* destination,
                      uint32_t width, uint32_t height, const int32_t* weights);

// The plain build of SmoothValuePlane.
void SmoothValuePlanePlain(const unsigned char* source, unsigned char* copy, unsigned char* destination,
                           uint32_t width, uint32_t height, const int32_t* weights);

// The AVX2 builds, defined where PLATFORM_AVX2_KERNELS is 1. Each answers
// false, having written nothing, when the processor lacks AVX2.

// SmoothValuePlane; also false when a weight exceeds what its 16-bit sums
// hold (7281, or 255 for differences of 64 and more).
bool SmoothValuePlaneAvx2(const unsigned char* source, unsigned char* copy, unsigned char* destination,
                          uint32_t width, uint32_t height, const int32_t* weights);

// destination[x] = curve[source[x]] for the first `count` bytes of `lines`
// lines lying `sourceStride` and `destinationStride` bytes apart.
bool MapBytesAvx2(const unsigned char* source, size_t sourceStride, unsigned char* destination,
                  size_t destinationStride, size_t count, size_t lines, const unsigned char* curve);

// The write-back of pixels of three colour bytes (layouts 3 and 4), `lines`
// lines of `width` pixels lying `stride` bytes apart, with packed value and
// smoothed planes: with v the pixel's value and n = table[v * 256 + smoothed],
// f = (n * 4096) / v and every byte x becomes (x * f + 2048) / 4096; bytes of
// a pixel whose value is 0 are 0 and stay so.
bool CorrectTriplesAvx2(unsigned char* pixels, size_t stride, const unsigned char* values,
                        const unsigned char* smoothed, uint32_t width, size_t lines,
                        const unsigned char* table);

// The AVX-512 builds, defined where PLATFORM_AVX512_KERNELS is 1, for
// processors with AVX-512 VBMI. Each answers false, having written nothing,
// where PlatformProcessorHasVbmi() does; SmoothValuePlaneAvx512 also where its
// AVX2 build would decline the weights.
bool SmoothValuePlaneAvx512(const unsigned char* source, unsigned char* copy, unsigned char* destination,
                            uint32_t width, uint32_t height, const int32_t* weights);
bool MapBytesAvx512(const unsigned char* source, size_t sourceStride, unsigned char* destination,
                    size_t destinationStride, size_t count, size_t lines, const unsigned char* curve);

// Byte c of every three-byte pixel takes curves[c], for `width` pixels of
// `lines` lines lying `sourceStride` and `destinationStride` bytes apart
// (source and destination may be the same lines).
bool MapTriplesAvx512(const unsigned char* source, size_t sourceStride, unsigned char* destination,
                      size_t destinationStride, uint32_t width, size_t lines,
                      const unsigned char* const (&curves)[3]);
