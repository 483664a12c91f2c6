// SPDX-License-Identifier: MIT
// The test host on POSIX: the stand-ins read their per-user folder from $HOME
// and $XDG_DATA_HOME and hand the debug output to a sink.
#include "tests/support/TestHost.h"

#include <cstdlib>

#include "platform/PlatformTestHooks.h"
#include "tests/support/TempFolder.h"

namespace testsupport {

void PrepareLoggerSettings(const TempFolder& home) {
  setenv("HOME", home.Path().c_str(), 1);
  setenv("XDG_DATA_HOME", (home.Path() + "/data").c_str(), 1);
  home.Write("data/Kestrune/Debug.ini", "[Modules]\r\nImageProcessing=1\r\n");
}

void CaptureDebugOutput(DebugOutputSink sink, void* context) { PlatformSetDebugOutputSink(sink, context); }

bool RunsUnderWine() { return false; }

std::string SystemText(unsigned long, const char* windowsText) { return windowsText; }

void CapProcessorLevel(const std::string& level) {
  if (level == "plain") PlatformCapProcessorLevel(ProcessorLevel::kPlain);
  if (level == "avx2") PlatformCapProcessorLevel(ProcessorLevel::kAvx2);
}

}  // namespace testsupport
