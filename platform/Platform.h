// SPDX-License-Identifier: MIT
// The one header through which library code reaches the operating system's
// Windows interfaces. On Windows it includes the system's own headers; on every
// other system it declares the project's stand-ins, one header per area.
#pragma once

#if defined(_WIN32)
#  include <windows.h>
#  include <shlobj.h>
#  include <shlwapi.h>
#  include <icm.h>
#  define PLATFORM_FUNCTION_SIGNATURE __FUNCSIG__
#  define PLATFORM_PRINTF_FORMAT(format_index, first_argument)
#else
#  include "platform/Kernel.h"
#  include "platform/Gdi.h"
#  include "platform/ColorSystem.h"
#  include "platform/Shell.h"
#  define PLATFORM_FUNCTION_SIGNATURE __PRETTY_FUNCTION__
#  define PLATFORM_PRINTF_FORMAT(format_index, first_argument) \
    __attribute__((format(printf, format_index, first_argument)))
#endif

#include "platform/Vectorize.h"
