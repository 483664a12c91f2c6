// SPDX-License-Identifier: MIT
// Loading, resolving and freeing of run-time libraries, with the debug-output
// messages that say which file or function is missing.
#include "colour_management/RuntimeLibrary.h"

#include <cstdio>

RuntimeLibrary::~RuntimeLibrary() { Free(); }

bool RuntimeLibrary::Load(const char* fileName) {
  if (module_ != nullptr) OutputDebugStringA("Attempt to load already loaded library\n");
  const UINT previousMode = SetErrorMode(SEM_NOOPENFILEERRORBOX);
  HMODULE loaded = LoadLibraryA(fileName);
  SetErrorMode(previousMode);
  if (loaded == nullptr) {
    OutputDebugStringA("Library ");
    if (fileName != nullptr) OutputDebugStringA(fileName);
    OutputDebugStringA(" not found!\n");
    return false;
  }
  // A second load of the same binding keeps one reference only.
  if (module_ != nullptr) FreeLibrary(module_);
  module_ = loaded;
  return true;
}

FARPROC RuntimeLibrary::ResolveAddress(const char* name) {
  const FARPROC address = GetProcAddress(module_, name);
  if (address == nullptr) {
    char error[16];
    snprintf(error, sizeof error, "%u", static_cast<unsigned>(GetLastError()));
    OutputDebugStringA("Function ");
    OutputDebugStringA(name);
    OutputDebugStringA(" not resolved due to <");
    OutputDebugStringA(error);
    OutputDebugStringA(">!\n");
  }
  return address;
}

void RuntimeLibrary::Free() {
  if (module_ == nullptr) return;
  if (FreeLibrary(module_)) {
    module_ = nullptr;
  } else {
    OutputDebugStringA("FreeLibrary failed!!!\n");
  }
}
