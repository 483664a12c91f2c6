// SPDX-License-Identifier: MIT
// The run-time binding of a system library: load it by name, resolve its
// functions one by one, free it. Every message goes to the debug output, not
// to the module logger, so that a binding can be used before logging works.
#pragma once

#include "platform/Platform.h"

class RuntimeLibrary {
 public:
  RuntimeLibrary() = default;
  ~RuntimeLibrary();
  RuntimeLibrary(const RuntimeLibrary&) = delete;
  RuntimeLibrary& operator=(const RuntimeLibrary&) = delete;

  // Loads the module without the system's open-file error box.
  bool Load(const char* fileName);
  // Stores the function's address in `*function`, null when it is missing.
  template <typename Function>
  bool Resolve(const char* name, Function* function) {
    const FARPROC address = ResolveAddress(name);
    // Through the generic function type, which converts to any other.
    *function = reinterpret_cast<Function>(reinterpret_cast<void (*)()>(address));
    return address != nullptr;
  }
  // Frees the module; on failure the handle is kept.
  void Free();
  bool IsLoaded() const { return module_ != nullptr; }

 private:
  FARPROC ResolveAddress(const char* name);

  HMODULE module_ = nullptr;
};
