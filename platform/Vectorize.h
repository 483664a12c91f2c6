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
// PLATFORM_AVX2_KERNELS is 1 where the build compiles the hand-written AVX2
// kernels (library sources named *Avx2.cpp, which include <immintrin.h>) and
// 0 elsewhere; the build decides, and only it. A kernel marks its functions
// PLATFORM_TARGET_AVX2 and runs only where PlatformProcessorHasAvx2() says so,
// with a plain build of the same work beside it. Callers name a kernel only
// under `if constexpr (PLATFORM_AVX2_KERNELS)`, so that builds without the
// kernels need no definition of it.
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

#if defined(IMAGEPROCESSING_AVX2_KERNELS) && IMAGEPROCESSING_AVX2_KERNELS
#  define PLATFORM_AVX2_KERNELS 1
#  define PLATFORM_TARGET_AVX2 __attribute__((target("avx2")))
#else
#  define PLATFORM_AVX2_KERNELS 0
#  define PLATFORM_TARGET_AVX2
#endif

// Whether the processor runs the AVX2 kernels (false where there are none).
bool PlatformProcessorHasAvx2();
