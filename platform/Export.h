// SPDX-License-Identifier: MIT
// Export marker of the library's public classes. The library is compiled with
// hidden visibility; only what carries IMAGEPROCESSING_API is visible to callers.
#pragma once

#if defined(_WIN32)
#  if defined(IMAGEPROCESSING_BUILDING)
#    define IMAGEPROCESSING_API __declspec(dllexport)
#  else
#    define IMAGEPROCESSING_API __declspec(dllimport)
#  endif
#else
#  define IMAGEPROCESSING_API __attribute__((visibility("default")))
#endif
