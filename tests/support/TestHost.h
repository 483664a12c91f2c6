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
// Whether the tests run under Wine, which implements the system's interfaces
// but not every text and corner of them as Windows has them.
bool RunsUnderWine();
// `windowsText`, the text Windows and the stand-ins give for `code`; under
// Wine, whose message table words many texts differently, Wine's own text
// (FormatMessageA), so that a test checks the rest of a report exactly.
std::string SystemText(unsigned long code, const char* windowsText);
// Caps the kernels' level at "plain" or "avx2" where `level` names one.
void CapProcessorLevel(const std::string& level);

}  // namespace testsupport
