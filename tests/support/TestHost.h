// SPDX-License-Identifier: MIT
// What main() of the test executables needs from the system it runs on: the
// per-user settings that switch the module logger on, the debug output
// captured, and the kernels' processor level capped. The POSIX build does it
// through the stand-ins' seams; the Windows build through the system itself.
#pragma once

#include <string>

namespace testsupport {

class TempFolder;

typedef void (*DebugOutputSink)(const char* text, void* context);

// Writes the logger's settings ("[Modules]" ImageProcessing=1) where the
// library looks for them, using `home` as the per-user folder where the
// system lets a test choose it.
void PrepareLoggerSettings(const TempFolder& home);
// Hands every text passed to OutputDebugStringA to `sink`; null stops that.
void CaptureDebugOutput(DebugOutputSink sink, void* context);
// Caps the kernels' level at "plain" or "avx2" where `level` names one.
void CapProcessorLevel(const std::string& level);

}  // namespace testsupport
