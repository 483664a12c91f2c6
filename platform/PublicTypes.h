// SPDX-License-Identifier: MIT
// The Windows types that the library's exported signatures name, and nothing
// else of the platform layer: no other names, no macros. On Windows they are
// the system's own; elsewhere this header defines them with the system's
// names and layouts, and the POSIX platform layer takes them from here. A
// handle is a pointer to a structure that is never defined, so that handles
// of different kinds do not convert into one another.
#pragma once

#if defined(_WIN32)
#  include <windows.h>
#else
#  include <stdint.h>

// One entry of a bitmap's colour table: blue first.
struct RGBQUAD {
  uint8_t rgbBlue;
  uint8_t rgbGreen;
  uint8_t rgbRed;
  uint8_t rgbReserved;
};

struct PlatformPalette;
typedef PlatformPalette* HPALETTE;
#endif
