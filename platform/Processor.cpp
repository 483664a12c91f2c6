// SPDX-License-Identifier: MIT
// What the processor can run, for the kernels that choose their build at run
// time.
#include <atomic>

#include "platform/PlatformTestHooks.h"
#include "platform/Vectorize.h"

namespace {

std::atomic<bool> g_pretendNoAvx2{false};

}  // namespace

bool PlatformProcessorHasAvx2() {
#if PLATFORM_AVX2_KERNELS
  return !g_pretendNoAvx2.load() && __builtin_cpu_supports("avx2");
#else
  return false;
#endif
}

void PlatformPretendNoAvx2(bool pretend) { g_pretendNoAvx2.store(pretend); }
