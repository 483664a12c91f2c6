// SPDX-License-Identifier: MIT
// Stand-in for GDI's ICM profile query, loaded at run time by name as
// "GDI32.dll". The screen's profile is the file named by
// $IMAGEPROCESSING_MONITOR_PROFILE when that names a file, else the standard
// sRGB profile beside the module. The size rules are the system's: a missing
// or short buffer gets the size in characters, terminating zero included.
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/ColorSystem.h"
#include "platform/modules/ColourModuleSupport.h"

namespace {

std::string ScreenProfile() {
  const char* setting = getenv("IMAGEPROCESSING_MONITOR_PROFILE");
  if (setting != nullptr && setting[0] != '\0' && colourmodules::IsRegularFile(setting)) return setting;
  return colourmodules::StandardProfilePath();
}

bool Usable(HDC dc, LPDWORD size) {
  if (COLOUR_MODULE_FAIL_ALWAYS) {
    colourmodules::ReportError(ERROR_GEN_FAILURE);
    return false;
  }
  if (dc == nullptr || size == nullptr) {
    colourmodules::ReportError(ERROR_INVALID_PARAMETER);
    return false;
  }
  return true;
}

}  // namespace

COLOUR_MODULE_EXPORT BOOL GetICMProfileA(HDC dc, LPDWORD size, LPSTR name) {
  if (!Usable(dc, size)) return FALSE;
  const std::string profile = ScreenProfile();
  const DWORD needed = static_cast<DWORD>(profile.size() + 1);
  if (name == nullptr || *size < needed) {
    *size = needed;
    colourmodules::ReportError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  memcpy(name, profile.c_str(), needed);
  *size = needed;
  return TRUE;
}

#if !defined(COLOUR_MODULE_OMITS_GetICMProfileW)
COLOUR_MODULE_EXPORT BOOL GetICMProfileW(HDC dc, LPDWORD size, LPWSTR name) {
  if (!Usable(dc, size)) return FALSE;
  const std::string profile = ScreenProfile();
  const DWORD needed = static_cast<DWORD>(profile.size() + 1);
  if (name == nullptr || *size < needed) {
    *size = needed;
    colourmodules::ReportError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  for (DWORD i = 0; i < needed; ++i) name[i] = static_cast<unsigned char>(profile[i]);
  *size = needed;
  return TRUE;
}
#endif
