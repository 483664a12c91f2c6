// SPDX-License-Identifier: MIT
// Instruction-set levels of the pixel kernels and their run-time choice, so
// that library code states what it needs without conditionals of its own.
//
// A kernel the compiler vectorises is one function marked
// PLATFORM_KERNEL_INLINE and called through PlatformRunKernel<&Kernel>(...):
// its body is compiled for the plain level and for AVX2, and each call runs
// the build of PlatformProcessorLevel() (AVX-512 runs the AVX2 build). Both
// builds perform the same operations in the same order, so they give the same
// bytes; tests cap the level to run each one. There is no compiler-vectorised
// AVX-512 build because AVX-512 brings fused multiply-add, and GCC 12 fuses
// double multiply-add-subtract pairs into one rounding (vfmsubadd) even under
// -ffp-contract=off, which changes results; AVX-512 kernels are hand-written.
//
// Hand-written kernels live in library sources named *Avx2.cpp (*Avx512.cpp),
// which include <immintrin.h>; PLATFORM_AVX2_KERNELS (PLATFORM_AVX512_KERNELS)
// is 1 where the build compiles them and 0 elsewhere, and only the build
// decides. Their functions are marked PLATFORM_TARGET_AVX2
// (PLATFORM_TARGET_AVX512, or PLATFORM_TARGET_AVX512_VBMI where they need the
// byte permutations PlatformProcessorHasVbmi() reports), run only where
// PlatformProcessorLevel() reaches their level, and have a plain build of the same work beside them. Callers
// name them only under `if constexpr (PLATFORM_AVX2_KERNELS)`, so that builds
// without them need no definition.
//
// PLATFORM_INDEPENDENT_ITERATIONS, placed before a loop, promises that its
// iterations do not depend on one another through memory (the buffers it
// reads and writes do not overlap), so the vectoriser can skip its overlap
// tests.
#pragma once

#include <utility>

// The instruction sets a kernel can be built for, in increasing order.
enum class ProcessorLevel : int {
  kPlain = 0,   // the baseline processor of the build
  kAvx2 = 1,    // AVX2
  kAvx512 = 2,  // AVX-512 F, BW and VL
};

// The best level the processor has among those the build compiled, lowered
// by the test seam PlatformCapProcessorLevel. The processor is asked once.
ProcessorLevel PlatformProcessorLevel();

// Whether the AVX-512 level also has the byte permutations of AVX-512 VBMI,
// which some AVX-512 kernels need: false below that level, the cap included.
bool PlatformProcessorHasVbmi();

#if defined(IMAGEPROCESSING_AVX2_KERNELS) && IMAGEPROCESSING_AVX2_KERNELS
#  define PLATFORM_AVX2_KERNELS 1
#  define PLATFORM_TARGET_AVX2 __attribute__((target("avx2")))
#else
#  define PLATFORM_AVX2_KERNELS 0
#  define PLATFORM_TARGET_AVX2
#endif

#if defined(IMAGEPROCESSING_AVX512_KERNELS) && IMAGEPROCESSING_AVX512_KERNELS
#  define PLATFORM_AVX512_KERNELS 1
#  define PLATFORM_TARGET_AVX512 __attribute__((target("avx2,avx512f,avx512bw,avx512vl")))
#  define PLATFORM_TARGET_AVX512_VBMI __attribute__((target("avx2,avx512f,avx512bw,avx512vl,avx512vbmi")))
#else
#  define PLATFORM_AVX512_KERNELS 0
#  define PLATFORM_TARGET_AVX512
#  define PLATFORM_TARGET_AVX512_VBMI
#endif

#if defined(__GNUC__)
#  define PLATFORM_KERNEL_INLINE __attribute__((always_inline)) inline
#elif defined(_MSC_VER)
#  define PLATFORM_KERNEL_INLINE __forceinline
#else
#  define PLATFORM_KERNEL_INLINE inline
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

// PLATFORM_PREFETCH(address) asks for the cache line at `address` ahead of
// its use; a hint that reads nothing and changes no result.
#if defined(__GNUC__)
#  define PLATFORM_PREFETCH(address) __builtin_prefetch(address)
#else
#  define PLATFORM_PREFETCH(address) ((void)(address))
#endif

namespace platform_kernels {

// The AVX2 build of one kernel: the kernel's body is inlined into it, and so
// compiled with AVX2.
template <auto Kernel, typename... Args>
PLATFORM_TARGET_AVX2 auto RunAvx2(Args&&... args) {
  return Kernel(std::forward<Args>(args)...);
}

}  // namespace platform_kernels

// Runs `Kernel(args...)` in the build of the processor's level.
template <auto Kernel, typename... Args>
inline auto PlatformRunKernel(Args&&... args) {
  if constexpr (PLATFORM_AVX2_KERNELS) {
    if (PlatformProcessorLevel() >= ProcessorLevel::kAvx2) {
      return platform_kernels::RunAvx2<Kernel>(std::forward<Args>(args)...);
    }
  }
  return Kernel(std::forward<Args>(args)...);
}
