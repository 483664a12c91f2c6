// SPDX-License-Identifier: MIT
// The hand-written builds of the convolution's symmetric rows with float
// sums: the sums, exact integers below 2^24 in the plain build, are formed as
// 32-bit integers from 16-bit products (two at a time), then converted and
// finished in single precision exactly as the plain build finishes them, so
// every build gives the same bytes.
#pragma once

#include <cstddef>
#include <cstdint>

#include "filters/RowConvolution.h"

// The coefficients of a symmetric kernel of half side `half` (1 to 5) as the
// hand-written builds read them, from the plan's float table: pairs of 16-bit
// coefficients of kernel rows 2p and 2p + 1 in one 32-bit word, pairs[j *
// kMostPairs + p] for kernel column j. False where a coefficient leaves 16
// bits or the sums are not finished by a division, a multiplication or as
// they are.
constexpr uint32_t kMostPairs = 3;
bool PairCoefficients(const RowConvolution& plan, int32_t* pairs);

// SymmetricRow of the float sums for half sides 1 to 5, as the plain build
// computes it (same arguments), given PairCoefficients' pairs. Defined where
// PLATFORM_AVX2_KERNELS (PLATFORM_AVX512_KERNELS) is 1; call them only where
// PlatformProcessorLevel() reaches their level.
void SymmetricFloatRowAvx2(const RowConvolution& plan, const int32_t* pairs, const uint8_t* const* rows,
                           size_t step, size_t begin, size_t end, uint8_t* out);
void SymmetricFloatRowAvx512(const RowConvolution& plan, const int32_t* pairs, const uint8_t* const* rows,
                             size_t step, size_t begin, size_t end, uint8_t* out);
