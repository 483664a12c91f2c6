// SPDX-License-Identifier: MIT
// Helpers of the preview tests: source descriptions as a driver lays them
// out, a CImage that opens its protected members, the display read back
// through the GDI layer, and the trace texts the log receives.
#pragma once

#include <string>
#include <vector>

#include "platform/Platform.h"
#include "preview/Image.h"

namespace previewtest {

// A header followed by room for a full colour table, as callers pass it.
struct Source {
  BITMAPINFOHEADER header;
  RGBQUAD colours[256];
  BITMAPINFO* Info() { return reinterpret_cast<BITMAPINFO*>(this); }
};

// A BI_RGB source of the size with its image size set; at 1 and 8 bits a
// gray table (black and white at 1 bit).
Source MakeSource(LONG width, LONG height, WORD depth);
// Bytes of a bitmap row padded to 4 bytes.
size_t Stride(size_t width, size_t depth);

class PreviewImage : public CImage {
 public:
  using CImage::Save;
  using CImage::SetPalette;
  using CImage::SetStretchMode;
};

// The display bitmap: its header and its rows from the top, as stored.
struct Display {
  BITMAPINFOHEADER header;
  RGBQUAD colours[256];
  std::vector<std::vector<unsigned char>> rows;
};
Display ReadDisplay(HBITMAP bitmap);

// What PrintRaw writes for the ten-line header dump.
std::string HeaderDump(const BITMAPINFOHEADER& header);

// A 24-bit source of width x height whose pixel (x, y), y from the top, is
// blue = green = red = value(x, y); rows bottom-up, padded.
std::vector<unsigned char> GraySource24(size_t width, size_t height, int (*value)(size_t x, size_t y));
// Rows first .. first + count - 1 (from the top) of a bottom-up image of
// `height` rows, as a bottom-up chunk.
std::vector<unsigned char> RowChunk(const std::vector<unsigned char>& image, size_t stride, size_t height,
                                    size_t first, size_t count);
// Columns first .. first + count - 1 of a bottom-up 24-bit image, as a
// bottom-up bitmap of `count` columns.
std::vector<unsigned char> ColumnChunk(const std::vector<unsigned char>& image, size_t width, size_t height,
                                       size_t first, size_t count);

}  // namespace previewtest
