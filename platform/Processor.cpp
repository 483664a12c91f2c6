// SPDX-License-Identifier: MIT
// What the processor can run, for the kernels that choose their build at run
// time, and the cap tests put on it.
#include <atomic>

#include "platform/PlatformTestHooks.h"
#include "platform/Vectorize.h"

namespace {

std::atomic<int> g_levelCap{static_cast<int>(ProcessorLevel::kAvx512)};

// The best level both the processor and the build have.
ProcessorLevel DetectLevel() {
#if PLATFORM_AVX2_KERNELS || PLATFORM_AVX512_KERNELS
  __builtin_cpu_init();
  if (PLATFORM_AVX512_KERNELS && __builtin_cpu_supports("avx2") && __builtin_cpu_supports("avx512f") &&
      __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vl")) {
    return ProcessorLevel::kAvx512;
  }
  if (PLATFORM_AVX2_KERNELS && __builtin_cpu_supports("avx2")) return ProcessorLevel::kAvx2;
#endif
  return ProcessorLevel::kPlain;
}

}  // namespace

ProcessorLevel PlatformProcessorLevel() {
  static const ProcessorLevel detected = DetectLevel();
  const int cap = g_levelCap.load(std::memory_order_relaxed);
  return static_cast<int>(detected) < cap ? detected : static_cast<ProcessorLevel>(cap);
}

ProcessorLevel PlatformCapProcessorLevel(ProcessorLevel cap) {
  return static_cast<ProcessorLevel>(g_levelCap.exchange(static_cast<int>(cap)));
}

bool PlatformProcessorHasVbmi() {
#if PLATFORM_AVX512_KERNELS
  // The level first: finding it also readies the processor's feature bits.
  const bool avx512 = PlatformProcessorLevel() >= ProcessorLevel::kAvx512;
  static const bool vbmi = __builtin_cpu_supports("avx512vbmi");
  return avx512 && vbmi;
#else
  return false;
#endif
}
