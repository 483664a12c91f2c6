// SPDX-License-Identifier: MIT
// The POSIX stand-ins' test seams (platform/PlatformTestHooks.h) in the test
// executables cross-built for Windows, so that one test source serves both
// builds. What the system itself can answer is answered from it (the debug
// output, the folder plainly named system modules come from, the process's
// GDI objects, the only processor level the build has). A seam that would
// change the system's behaviour has no counterpart: a test that needs one
// skips on Windows (TESTSUPPORT_REQUIRE_STAND_IN, TESTSUPPORT_REQUIRE_HEAP_SEAM),
// so reaching one here fails the test; restoring a seam's default is harmless.
#include "platform/PlatformTestHooks.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/Platform.h"
#include "tests/support/TestHost.h"

namespace {

void NoSeam(const char* seam) {
  ADD_FAILURE() << seam << " is a seam of the POSIX stand-ins; a test that needs it must skip on Windows";
}

}  // namespace

void PlatformSetDebugOutputSink(PlatformDebugOutputSink sink, void* context) {
  testsupport::CaptureDebugOutput(sink, context);
}

void PlatformSetModuleFolder(const char* folder) {
  if (folder != nullptr) NoSeam("PlatformSetModuleFolder");
}

// The system loads plainly named system modules from its own folder.
const char* PlatformModuleFolder() {
  static const std::string folder = [] {
    char path[MAX_PATH];
    const UINT length = GetSystemDirectoryA(path, MAX_PATH);
    return std::string(path, length < MAX_PATH ? length : 0);
  }();
  return folder.c_str();
}

void PlatformSetOwnModulePath(const char* path) {
  if (path != nullptr) NoSeam("PlatformSetOwnModulePath");
}

void PlatformRaiseInGuardedCalls(unsigned long code) {
  if (code != 0) NoSeam("PlatformRaiseInGuardedCalls");
}

void PlatformFailHeapAllocationsAfter(long successes) {
  if (successes >= 0) NoSeam("PlatformFailHeapAllocationsAfter");
}

// The Windows build has the plain kernels only.
ProcessorLevel PlatformProcessorLevel() { return ProcessorLevel::kPlain; }
bool PlatformProcessorHasVbmi() { return false; }
ProcessorLevel PlatformCapProcessorLevel(ProcessorLevel) { return ProcessorLevel::kPlain; }

void PlatformSetHalftonePaletteEntries(int entries) {
  if (entries != 256) NoSeam("PlatformSetHalftonePaletteEntries");
}

void PlatformFailDeviceContexts(bool fail) {
  if (fail) NoSeam("PlatformFailDeviceContexts");
}

// The system's count of the process's GDI objects (Wine's answers 0 always,
// so there the checks built on it hold trivially).
size_t PlatformLiveGdiObjects() { return GetGuiResources(GetCurrentProcess(), GR_GDIOBJECTS); }
