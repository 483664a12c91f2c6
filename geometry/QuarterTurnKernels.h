// SPDX-License-Identifier: MIT
// The quarter turn's kernel with an AVX2 build: the transposition of a block
// of 8-bit pixels, with the rows of the source and of the destination each
// walked in either direction, so that one block serves both turns.
#pragma once

#include <cstddef>
#include <cstdint>

// Source rows and destination rows per block.
constexpr uint32_t kTransposeSourceRows = 16;
constexpr uint32_t kTransposeDestinationRows = 32;

// Byte i of destination row k is byte k of source row i, for 16 source rows
// of 32 bytes lying `sourceStep` bytes apart and 32 destination rows of 16
// bytes lying `destinationStep` bytes apart (either step may be negative).
// Defined where PLATFORM_AVX2_KERNELS is 1; call it only where
// PlatformProcessorLevel() is AVX2 or higher.
void TransposeBlockAvx2(const uint8_t* source, ptrdiff_t sourceStep, uint8_t* destination,
                        ptrdiff_t destinationStep);
