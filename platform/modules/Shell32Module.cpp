// SPDX-License-Identifier: MIT
// Stand-in for the system's shell library, loaded at run time by name as
// "Shell32.dll". It answers the version query the way the system library
// does; the build makes variants with other versions, or without the query,
// so that callers can be tested against older systems.
#include "platform/Shell.h"

#if defined(SHELL32_HAS_DLLGETVERSION)
extern "C" __attribute__((visibility("default"))) HRESULT DllGetVersion(DLLVERSIONINFO* info) {
  if (info == nullptr || info->cbSize != sizeof(DLLVERSIONINFO)) return E_INVALIDARG;
  info->dwMajorVersion = SHELL32_MAJOR_VERSION;
  info->dwMinorVersion = SHELL32_MINOR_VERSION;
  info->dwBuildNumber = SHELL32_BUILD_NUMBER;
  info->dwPlatformID = 2;  // the NT platform
  return S_OK;
}
#else
// A library that predates the version query still exports something.
extern "C" __attribute__((visibility("default"))) int ShellAbout() { return 0; }
#endif
