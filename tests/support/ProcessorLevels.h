// SPDX-License-Identifier: MIT
// The processor levels a test can run the kernels at, and a cap on the level
// for the length of a scope, so that every build of a kernel is run and
// compared with the plain one.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#if !defined(_WIN32)
#  include "platform/PlatformTestHooks.h"
#endif
#include "platform/Vectorize.h"

namespace testsupport {

// Every level this processor and build run, plain first, whatever cap is in
// effect.
std::vector<ProcessorLevel> ProcessorLevelsToTest();

// "plain", "AVX2" or "AVX-512", for messages.
const char* LevelName(ProcessorLevel level);

// Caps the level while alive, then restores the cap it replaced. The Windows
// build has the plain kernels only, so there is nothing to cap there.
#if defined(_WIN32)
class ScopedProcessorLevel {
 public:
  explicit ScopedProcessorLevel(ProcessorLevel) {}
  ScopedProcessorLevel(const ScopedProcessorLevel&) = delete;
  ScopedProcessorLevel& operator=(const ScopedProcessorLevel&) = delete;
};
#else
class ScopedProcessorLevel {
 public:
  explicit ScopedProcessorLevel(ProcessorLevel cap) : m_previous(PlatformCapProcessorLevel(cap)) {}
  ~ScopedProcessorLevel() { PlatformCapProcessorLevel(m_previous); }
  ScopedProcessorLevel(const ScopedProcessorLevel&) = delete;
  ScopedProcessorLevel& operator=(const ScopedProcessorLevel&) = delete;

 private:
  ProcessorLevel m_previous;
};
#endif

// Runs `work` (answering the bytes it made) at every level and expects each
// level's bytes to be the plain level's.
template <typename Work>
void ExpectSameBytesAtEveryLevel(Work work) {
  std::vector<unsigned char> plain;
  for (ProcessorLevel level : ProcessorLevelsToTest()) {
    ScopedProcessorLevel cap(level);
    const std::vector<unsigned char> bytes = work();
    if (level == ProcessorLevel::kPlain) {
      plain = bytes;
    } else {
      EXPECT_EQ(bytes, plain) << LevelName(level) << " against plain";
    }
  }
}

// Runs `work` once at every level, for checks against a reference.
template <typename Work>
void AtEveryProcessorLevel(Work work) {
  for (ProcessorLevel level : ProcessorLevelsToTest()) {
    SCOPED_TRACE(LevelName(level));
    ScopedProcessorLevel cap(level);
    work();
  }
}

}  // namespace testsupport
