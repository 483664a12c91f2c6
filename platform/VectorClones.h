// SPDX-License-Identifier: MIT
// Run-time choice of wider vector code. A function marked
// PLATFORM_VECTOR_CLONES is compiled for the baseline instruction set and for
// AVX2, and the loader binds the one the processor can run; where the
// toolchain cannot do that the mark is empty and the baseline code runs.
#pragma once

#if defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__) && defined(__ELF__)
#  define PLATFORM_VECTOR_CLONES __attribute__((target_clones("avx2", "default")))
#else
#  define PLATFORM_VECTOR_CLONES
#endif
