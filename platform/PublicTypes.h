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

// The header of a device-independent bitmap (40 bytes). A positive height
// stores the rows bottom-up (the first row in memory is the lowest on the
// screen), a negative one top-down; each row is padded to 4 bytes.
struct BITMAPINFOHEADER {
  uint32_t biSize;
  int32_t biWidth;
  int32_t biHeight;
  uint16_t biPlanes;
  uint16_t biBitCount;
  uint32_t biCompression;
  uint32_t biSizeImage;
  int32_t biXPelsPerMeter;
  int32_t biYPelsPerMeter;
  uint32_t biClrUsed;
  uint32_t biClrImportant;
};

// A header and its colour table: biClrUsed entries, or 2^biBitCount when that
// is 0, at depths of 8 bits and less; none at 24 bits. The array is declared
// with one entry and reaches as far as the table does.
struct BITMAPINFO {
  BITMAPINFOHEADER bmiHeader;
  RGBQUAD bmiColors[1];
};

struct SIZE {
  int32_t cx;
  int32_t cy;
};

struct PlatformDeviceContext;
struct PlatformPalette;
struct PlatformBitmap;
typedef PlatformDeviceContext* HDC;
typedef PlatformPalette* HPALETTE;
typedef PlatformBitmap* HBITMAP;
#endif
