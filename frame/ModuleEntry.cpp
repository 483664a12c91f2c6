// SPDX-License-Identifier: MIT
// Module entry point: records the component handle at process attach and does
// nothing else, at attach or at any other notification. Where no system loader
// calls it, it is registered with the platform layer at start-up.
#include "frame/ModuleEntry.h"

namespace {
HINSTANCE g_componentInstance = nullptr;
}

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) g_componentInstance = instance;
  return TRUE;
}

namespace {
// Where no loader calls DllMain, the platform layer does, once it is told of it.
const BOOL g_entryRegistered = PlatformRegisterModuleEntry(&DllMain);
}  // namespace

HINSTANCE ComponentInstance() { return g_componentInstance; }
