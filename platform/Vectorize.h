// SPDX-License-Identifier: MIT
// Compiler hints for pixel loops, so that library code states what it needs
// without conditionals of its own.
// PLATFORM_TARGET_CLONES_AVX2 compiles a function for AVX2 and for the
// baseline processor; the loader binds the one the processor can run, so the
// build never needs -march. Only x86 ELF targets have both; elsewhere the
// baseline compilation is the only one.
// PLATFORM_INDEPENDENT_ITERATIONS, placed before a loop, promises that its
// iterations do not depend on one another through memory (the buffers it
// reads and writes do not overlap), so the vectoriser can skip its overlap
// tests.
#pragma once

#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__)) && defined(__ELF__)
#  define PLATFORM_TARGET_CLONES_AVX2 __attribute__((target_clones("avx2", "default")))
#else
#  define PLATFORM_TARGET_CLONES_AVX2
#endif

#if defined(__clang__)
#  define PLATFORM_INDEPENDENT_ITERATIONS _Pragma("clang loop vectorize(assume_safety)")
#elif defined(__GNUC__)
#  define PLATFORM_INDEPENDENT_ITERATIONS _Pragma("GCC ivdep")
#elif defined(_MSC_VER)
#  define PLATFORM_INDEPENDENT_ITERATIONS __pragma(loop(ivdep))
#else
#  define PLATFORM_INDEPENDENT_ITERATIONS
#endif
