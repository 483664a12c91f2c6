// SPDX-License-Identifier: MIT
// The one header through which library code reaches the operating system's
// Windows interfaces. On Windows it includes the system's own headers; on every
// other system it declares the project's stand-ins, one header per area.
#pragma once

#if defined(_WIN32)
#  include <windows.h>
#  include <shlobj.h>
#  include <shlwapi.h>
#  define PLATFORM_FUNCTION_SIGNATURE __FUNCSIG__
#  define PLATFORM_PRINTF_FORMAT(format_index, first_argument)
#  define PLATFORM_TARGET_CLONES_AVX2
#else
#  include "platform/Kernel.h"
#  include "platform/Shell.h"
#  define PLATFORM_FUNCTION_SIGNATURE __PRETTY_FUNCTION__
#  define PLATFORM_PRINTF_FORMAT(format_index, first_argument) \
    __attribute__((format(printf, format_index, first_argument)))
// Compiles a function for AVX2 and for the baseline; the loader picks the
// one the processor runs. Only x86 ELF targets have both.
#  if (defined(__x86_64__) || defined(__i386__)) && defined(__ELF__)
#    define PLATFORM_TARGET_CLONES_AVX2 __attribute__((target_clones("avx2", "default")))
#  else
#    define PLATFORM_TARGET_CLONES_AVX2
#  endif
#endif
