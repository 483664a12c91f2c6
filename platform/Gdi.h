// SPDX-License-Identifier: MIT
// GDI services the library calls by their Windows names: device contexts,
// palettes, the system's halftone palette, and the colour records of
// palettes and bitmaps. Only what the library uses is declared. On POSIX,
// Gdi.cpp implements them: every device context and GDI object is a slot of
// one process-wide table, and a handle names its slot and the slot's reuse
// count, so that a handle of a deleted object is refused, never confused
// with a newer one.
#pragma once

#include "platform/Kernel.h"
#include "platform/PublicTypes.h"

// Distinct handle types, as the system's: a device context is not a GDI
// object; HGDIOBJ takes any object (a palette, and later a bitmap) for the
// calls common to all of them. The structures are never defined: a handle
// is a number in pointer form. HPALETTE and RGBQUAD, which exported
// signatures name, come from platform/PublicTypes.h.
struct PlatformDeviceContext;
typedef PlatformDeviceContext* HDC;
typedef void* HGDIOBJ;

// One entry of a logical palette.
struct PALETTEENTRY {
  BYTE peRed;
  BYTE peGreen;
  BYTE peBlue;
  BYTE peFlags;
};
typedef PALETTEENTRY* LPPALETTEENTRY;

// Device contexts. CreateCompatibleDC(null) gives a memory context
// compatible with the screen; with a context, one compatible with it.
HDC CreateCompatibleDC(HDC dc);
BOOL DeleteDC(HDC dc);

// Palettes. The halftone palette holds 256 entries: the 20 static colours
// (the first ten at the start, the last ten at the end), a 6 x 6 x 6 colour
// cube and 20 grays between them.
HPALETTE CreateHalftonePalette(HDC dc);
// Copies up to `entries` entries from `start` on and answers how many were
// copied; with a null `out`, answers the palette's size. 0 on failure.
UINT GetPaletteEntries(HPALETTE palette, UINT start, UINT entries, LPPALETTEENTRY out);

// Any GDI object.
BOOL DeleteObject(HGDIOBJ object);
