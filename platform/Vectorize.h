// SPDX-License-Identifier: MIT
// Compiler hints for pixel loops, so that library code states what it needs
// without conditionals of its own. PLATFORM_VECTOR_CLONES compiles a function
// for AVX2 and for the baseline instruction set and picks one at run time.
// PLATFORM_INDEPENDENT_ITERATIONS, placed before a loop, promises that its
// iterations do not depend on one another through memory (the buffers it reads
// and writes do not overlap), which lets the vectoriser skip its overlap tests.
#pragma once

#if defined(__clang__) && (defined(__x86_64__) || defined(__i386__)) && defined(__ELF__)
#  define PLATFORM_VECTOR_CLONES __attribute__((target_clones("avx2", "default")))
#  define PLATFORM_INDEPENDENT_ITERATIONS _Pragma("clang loop vectorize(assume_safety)")
#elif defined(__GNUC__) && !defined(__clang__) && (defined(__x86_64__) || defined(__i386__)) && defined(__ELF__)
#  define PLATFORM_VECTOR_CLONES __attribute__((target_clones("avx2", "default")))
#  define PLATFORM_INDEPENDENT_ITERATIONS _Pragma("GCC ivdep")
#elif defined(__GNUC__)
#  define PLATFORM_VECTOR_CLONES
#  define PLATFORM_INDEPENDENT_ITERATIONS _Pragma("GCC ivdep")
#elif defined(_MSC_VER)
#  define PLATFORM_VECTOR_CLONES
#  define PLATFORM_INDEPENDENT_ITERATIONS __pragma(loop(ivdep))
#else
#  define PLATFORM_VECTOR_CLONES
#  define PLATFORM_INDEPENDENT_ITERATIONS
#endif
