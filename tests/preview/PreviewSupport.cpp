// SPDX-License-Identifier: MIT
// Helpers of the preview tests (PreviewSupport.h).
#include "tests/preview/PreviewSupport.h"

#include <cstdio>
#include <cstring>

namespace previewtest {

size_t Stride(size_t width, size_t depth) { return ((width * depth + 31) / 32) * 4; }

Source MakeSource(LONG width, LONG height, WORD depth) {
  Source source;
  memset(&source, 0, sizeof(source));
  source.header.biSize = sizeof(BITMAPINFOHEADER);
  source.header.biWidth = width;
  source.header.biHeight = height;
  source.header.biPlanes = 1;
  source.header.biBitCount = depth;
  source.header.biCompression = BI_RGB;
  const LONG rows = height < 0 ? -height : height;
  source.header.biSizeImage = static_cast<DWORD>(Stride(width > 0 ? width : 0, depth) * rows);
  if (depth == 8) {
    for (int i = 0; i < 256; ++i) source.colours[i] = RGBQUAD{BYTE(i), BYTE(i), BYTE(i), 0};
  } else if (depth == 1) {
    source.colours[1] = RGBQUAD{255, 255, 255, 0};
  }
  return source;
}

Display ReadDisplay(HBITMAP bitmap) {
  Display display;
  memset(&display.header, 0, sizeof(display.header));
  memset(display.colours, 0, sizeof(display.colours));
  display.header.biSize = sizeof(BITMAPINFOHEADER);
  HDC dc = CreateCompatibleDC(nullptr);
  BITMAPINFO* info = reinterpret_cast<BITMAPINFO*>(&display);
  if (GetDIBits(dc, bitmap, 0, 0, nullptr, info, DIB_RGB_COLORS) != 0) {
    const size_t stride = Stride(display.header.biWidth, display.header.biBitCount);
    const size_t height = display.header.biHeight;
    std::vector<unsigned char> bits(stride * height);
    GetDIBits(dc, bitmap, 0, static_cast<UINT>(height), bits.data(), info, DIB_RGB_COLORS);
    for (size_t y = 0; y < height; ++y) {
      const unsigned char* row = bits.data() + (height - 1 - y) * stride;
      display.rows.emplace_back(row, row + stride);
    }
  }
  DeleteDC(dc);
  return display;
}

std::string HeaderDump(const BITMAPINFOHEADER& header) {
  char text[512];
  snprintf(text, sizeof(text),
           "\tbiBitCount:\t%d\r\n\tbiClrImportant:\t%d\r\n\tbiClrUsed:\t%d\r\n\tbiCompression:\t%d\r\n"
           "\tbiHeight:\t%d\r\n\tbiPlanes:\t%d\r\n\tbiSize:\t%d\r\n\tbiSizeImage:\t%d\r\n\tbiWidth:\t%d\r\n"
           "\tbiXPelsPerMeter:\t%d\r\n",
           header.biBitCount, int(header.biClrImportant), int(header.biClrUsed), int(header.biCompression),
           int(header.biHeight), header.biPlanes, int(header.biSize), int(header.biSizeImage),
           int(header.biWidth), int(header.biXPelsPerMeter));
  return text;
}

std::vector<unsigned char> GraySource24(size_t width, size_t height, int (*value)(size_t x, size_t y)) {
  const size_t stride = Stride(width, 24);
  std::vector<unsigned char> image(stride * height, 0);
  for (size_t y = 0; y < height; ++y) {
    unsigned char* row = image.data() + (height - 1 - y) * stride;
    for (size_t x = 0; x < width; ++x) memset(row + 3 * x, value(x, y), 3);
  }
  return image;
}

std::vector<unsigned char> RowChunk(const std::vector<unsigned char>& image, size_t stride, size_t height,
                                    size_t first, size_t count) {
  std::vector<unsigned char> chunk;
  for (size_t k = 0; k < count; ++k) {
    const size_t y = first + count - 1 - k;  // bottom row of the chunk first
    const unsigned char* row = image.data() + (height - 1 - y) * stride;
    chunk.insert(chunk.end(), row, row + stride);
  }
  return chunk;
}

std::vector<unsigned char> ColumnChunk(const std::vector<unsigned char>& image, size_t width, size_t height,
                                       size_t first, size_t count) {
  const size_t stride = Stride(width, 24);
  const size_t chunkStride = Stride(count, 24);
  std::vector<unsigned char> chunk(chunkStride * height, 0);
  for (size_t m = 0; m < height; ++m) {
    memcpy(chunk.data() + m * chunkStride, image.data() + m * stride + 3 * first, 3 * count);
  }
  return chunk;
}

}  // namespace previewtest
