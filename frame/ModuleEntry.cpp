// SPDX-License-Identifier: MIT
// Module entry point: records the component handle at process attach and does
// nothing else, at attach or at any other notification.
#include "frame/ModuleEntry.h"

namespace {
HINSTANCE g_componentInstance = nullptr;
}

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) g_componentInstance = instance;
  return TRUE;
}

HINSTANCE ComponentInstance() { return g_componentInstance; }
