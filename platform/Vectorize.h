// SPDX-License-Identifier: MIT
// Run-time dispatch of hot pixel loops. A function marked PLATFORM_HOT_LOOP
// is compiled twice, for AVX2 and for the baseline processor, and the loader
// binds the one the processor can run, so the build never needs -march.
// Elsewhere (and with clang, which cannot clone function templates) the
// mark is empty and the baseline compilation is the only one.
#pragma once

#if defined(__GNUC__) && !defined(__clang__) && defined(__ELF__) && (defined(__x86_64__) || defined(__i386__))
#  define PLATFORM_HOT_LOOP __attribute__((target_clones("avx2", "default")))
#else
#  define PLATFORM_HOT_LOOP
#endif
