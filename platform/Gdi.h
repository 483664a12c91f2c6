// SPDX-License-Identifier: MIT
// GDI services the library calls by their Windows names: device contexts,
// palettes, the system's halftone palette, device-independent bitmap
// sections with their copying and stretching, and the records of palettes
// and bitmaps. Only what the library uses is declared. On POSIX,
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
// is a number in pointer form. HDC, HPALETTE, HBITMAP and the bitmap records
// RGBQUAD, BITMAPINFOHEADER, BITMAPINFO and SIZE, which exported signatures
// name, come from platform/PublicTypes.h.
typedef void* HGDIOBJ;

// One entry of a logical palette.
struct PALETTEENTRY {
  BYTE peRed;
  BYTE peGreen;
  BYTE peBlue;
  BYTE peFlags;
};
typedef PALETTEENTRY* LPPALETTEENTRY;

typedef BITMAPINFOHEADER* LPBITMAPINFOHEADER;
typedef BITMAPINFO* LPBITMAPINFO;

struct POINT {
  LONG x;
  LONG y;
};
typedef POINT* LPPOINT;

#define BI_RGB 0u
#define DIB_RGB_COLORS 0u
#define GDI_ERROR (-1)
// Raster operations: fill with white; copy the source.
#define WHITENESS 0x00FF0062u
#define SRCCOPY 0x00CC0020u
// Stretch modes: what a reduction does with the pixels it folds together.
// Black on white keeps the darker of them (the smaller value of each
// channel), white on black the lighter, colour on colour drops all but one,
// halftone averages the source area of each destination pixel.
#define BLACKONWHITE 1
#define WHITEONBLACK 2
#define COLORONCOLOR 3
#define HALFTONE 4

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

// Bitmap sections. CreateDIBSection takes a BI_RGB header of 1, 8 or 24 bits
// with its colour table (DIB_RGB_COLORS) and gives zeroed pixels; `bits`, if
// not null, receives their address. No file section is stood in: `section`
// must be null.
HBITMAP CreateDIBSection(HDC dc, const BITMAPINFO* info, UINT usage, void** bits, HANDLE section,
                         DWORD offset);
// Drawing is done at once; there is nothing to flush.
BOOL GdiFlush();
// With null `bits` and a bit count of 0 in `info`, fills the header from the
// bitmap (biClrUsed: the entries of its colour table) and answers nonzero.
// With null `bits` and a bit count, fills biSizeImage and, at 8 bits and less,
// the colour table. With `bits`, copies `lines` scan lines from `start` (scan
// line 0 is the bottom one) in the order of info's height sign, and the
// colour table; answers the lines copied. The format asked for must be the
// bitmap's own depth and width; the bitmap must not be selected into a
// context. 0 on failure.
int GetDIBits(HDC dc, HBITMAP bitmap, UINT start, UINT lines, void* bits, BITMAPINFO* info, UINT usage);
// Copies colour-table entries of the bitmap section selected into `dc`;
// answers how many were copied, 0 when none is selected or it has no table.
UINT GetDIBColorTable(HDC dc, UINT start, UINT entries, RGBQUAD* colors);

// Selects a bitmap into a memory context and answers the one selected before
// (at first the context's default bitmap, which selects back like any other).
// A bitmap can be selected into one context at a time; null on failure.
HGDIOBJ SelectObject(HDC dc, HGDIOBJ object);

// Fills the rectangle of the bitmap selected into `dc` with white (the colour
// table's entry nearest to white at 8 bits and less), clipped to the bitmap.
// Only WHITENESS is stood in; `source` is not read.
BOOL BitBlt(HDC dc, int x, int y, int width, int height, HDC source, int sourceX, int sourceY, DWORD rop);
// Answers the previous mode, 0 for an unknown mode or handle.
int SetStretchBltMode(HDC dc, int mode);
BOOL SetBrushOrgEx(HDC dc, int x, int y, LPPOINT previous);
// Stretches the source rectangle of a DIB (y measured from the bottom row of
// a bottom-up source, from the top of a top-down one) onto the destination
// rectangle of the bitmap selected into `dc`, clipped to that bitmap, with
// the context's stretch mode, and converts the pixels to the bitmap's depth
// (the nearest colour-table entry at 8 bits and less). Only SRCCOPY and
// positive widths and heights are stood in. Answers the source height,
// 0 when nothing was copied or on failure (with the error set).
int StretchDIBits(HDC dc, int destX, int destY, int destWidth, int destHeight, int sourceX, int sourceY,
                  int sourceWidth, int sourceHeight, const void* bits, const BITMAPINFO* info, UINT usage,
                  DWORD rop);

// Any GDI object. A bitmap selected into a context is not deleted.
BOOL DeleteObject(HGDIOBJ object);
