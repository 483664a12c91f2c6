// SPDX-License-Identifier: MIT
// The processor levels a test can run the kernels at.
#include "tests/support/ProcessorLevels.h"

namespace testsupport {

std::vector<ProcessorLevel> ProcessorLevelsToTest() {
#if defined(_WIN32)
  return {ProcessorLevel::kPlain};  // the Windows build has the plain kernels only
#else
  ProcessorLevel best = ProcessorLevel::kPlain;
  {
    ScopedProcessorLevel uncapped(ProcessorLevel::kAvx512);
    best = PlatformProcessorLevel();
  }
  std::vector<ProcessorLevel> levels;
  for (int level = 0; level <= static_cast<int>(best); ++level)
    levels.push_back(static_cast<ProcessorLevel>(level));
  return levels;
#endif
}

const char* LevelName(ProcessorLevel level) {
  switch (level) {
    case ProcessorLevel::kPlain: return "plain";
    case ProcessorLevel::kAvx2: return "AVX2";
    case ProcessorLevel::kAvx512: return "AVX-512";
  }
  return "unknown";
}

}  // namespace testsupport
