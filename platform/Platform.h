// SPDX-License-Identifier: MIT
// The one header through which library code reaches the operating system's
// Windows interfaces. On Windows it includes the system's own headers; on every
// other system it declares the project's stand-ins, one header per area.
#pragma once

#if defined(_WIN32)
#  include <windows.h>
#  include <icm.h>
#  include <shlobj.h>
#  include <shlwapi.h>
#  if defined(_MSC_VER)
#    define PLATFORM_FUNCTION_SIGNATURE __FUNCSIG__
#  else
#    define PLATFORM_FUNCTION_SIGNATURE __PRETTY_FUNCTION__
#  endif
#  define PLATFORM_PRINTF_FORMAT(format_index, first_argument)
#  define PLATFORM_PATH_SEPARATOR "\\"
// The system's loader calls the library's entry point itself.
typedef BOOL(WINAPI* PlatformModuleEntry)(HINSTANCE instance, DWORD reason, LPVOID reserved);
inline BOOL PlatformRegisterModuleEntry(PlatformModuleEntry entry) { return entry != nullptr ? TRUE : FALSE; }
// The structured-exception guard: the call's frame holds no object, so the
// system's own handler can catch a fault inside it.
typedef void (*PlatformGuardedProcedure)(void* context);
#  if defined(_MSC_VER)
inline bool PlatformGuardedCall(PlatformGuardedProcedure call, void* context, DWORD* exceptionCode) {
  __try {
    call(context);
    return true;
  } __except (EXCEPTION_EXECUTE_HANDLER) {
    if (exceptionCode != nullptr) *exceptionCode = GetExceptionCode();
    return false;
  }
}
#  else
// Without __try the guard links its own exception record (platform/windows/).
bool PlatformGuardedCall(PlatformGuardedProcedure call, void* context, DWORD* exceptionCode);
#  endif
#else
#  include "platform/ColorSystem.h"
#  include "platform/Gdi.h"
#  include "platform/Kernel.h"
#  include "platform/Shell.h"
#  define PLATFORM_FUNCTION_SIGNATURE __PRETTY_FUNCTION__
#  define PLATFORM_PRINTF_FORMAT(format_index, first_argument) \
    __attribute__((format(printf, format_index, first_argument)))
#endif

#include "platform/Vectorize.h"
