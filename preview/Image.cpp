// SPDX-License-Identifier: MIT
// The preview bitmap. The source header always describes the whole source
// image; each chunk is drawn as its slice of it (rows in proportion to the
// bytes received, columns as counted), so that the display fills in step
// with the source. For the drawing only, the header is narrowed to the chunk
// (its height for down and up, its width for right and left) and restored
// afterwards.
#include "preview/Image.h"

#include <algorithm>
#include <cstring>

#include "Include/Services/Win/ModuleLogger.h"
#include "frame/PixelHelpers.h"

namespace {

// Bytes of a source's rows, each padded to 4 bytes as bitmap rows are;
// false when they do not fit 32 bits.
bool SourceImageBytes(const BITMAPINFOHEADER& header, uint32_t* bytes) {
  uint32_t stride = 0;
  return CheckedRowBytes(static_cast<uint64_t>(header.biWidth), header.biBitCount, 4, &stride) &&
         CheckedBufferBytes(stride, static_cast<uint64_t>(header.biHeight), bytes);
}

// Colour-table entries that follow a source header by the bitmap rule.
uint32_t SourceTableEntries(const BITMAPINFOHEADER& header) {
  if (header.biBitCount > 8) return 0;
  const uint32_t all = 1u << header.biBitCount;
  return header.biClrUsed == 0 || header.biClrUsed > all ? all : header.biClrUsed;
}

// A header StretchDIBits can read within the bytes it describes.
bool SoundSource(const BITMAPINFOHEADER& header) {
  if (header.biWidth <= 0 || header.biHeight <= 0 || header.biCompression != BI_RGB ||
      (header.biBitCount != 1 && header.biBitCount != 8 && header.biBitCount != 24)) {
    return false;
  }
  uint32_t rows = 0;
  return SourceImageBytes(header, &rows) && (header.biSizeImage == 0 || header.biSizeImage >= rows);
}

void WriteLittleEndian(BYTE* out, uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out[i] = static_cast<BYTE>(value >> (8 * i));
}

// Writes all of `bytes`; false when the file took less.
bool WriteAll(HANDLE file, const void* data, DWORD bytes) {
  DWORD written = 0;
  return WriteFile(file, data, bytes, &written, nullptr) && written == bytes;
}

const char kRule[] = "------------------------------------------------------------------------";

}  // namespace

CImage::CImage()
    : m_bitmap(nullptr),
      m_source(),
      m_colorMode(cmTrueColor),
      m_displayWidth(0),
      m_displayHeight(0),
      m_painted(0),
      m_rowBuffer(nullptr),
      m_rowBufferBytes(0),
      m_depth(0),
      m_dwOffset(0),
      m_direction(udDown),
      m_columns(0) {}

CImage::~CImage() {
  if (m_bitmap != nullptr) DeleteObject(m_bitmap);
  if (m_rowBuffer != nullptr) HeapFree(GetProcessHeap(), 0, m_rowBuffer);
}

CImage::operator HBITMAP() { return m_bitmap; }

void CImage::DumpHeader(const BITMAPINFOHEADER& header) {
  AbstractLogger* log = ModuleLogger();
  log->PrintRaw("\tbiBitCount:\t%d\n", header.biBitCount);
  log->PrintRaw("\tbiClrImportant:\t%d\n", static_cast<int>(header.biClrImportant));
  log->PrintRaw("\tbiClrUsed:\t%d\n", static_cast<int>(header.biClrUsed));
  log->PrintRaw("\tbiCompression:\t%d\n", static_cast<int>(header.biCompression));
  log->PrintRaw("\tbiHeight:\t%d\n", static_cast<int>(header.biHeight));
  log->PrintRaw("\tbiPlanes:\t%d\n", header.biPlanes);
  log->PrintRaw("\tbiSize:\t%d\n", static_cast<int>(header.biSize));
  log->PrintRaw("\tbiSizeImage:\t%d\n", static_cast<int>(header.biSizeImage));
  log->PrintRaw("\tbiWidth:\t%d\n", static_cast<int>(header.biWidth));
  log->PrintRaw("\tbiXPelsPerMeter:\t%d\n", static_cast<int>(header.biXPelsPerMeter));
}

int CImage::Create(BITMAPINFO* sourceInfo, ColorMode colorMode, SIZE* displaySize, RGBQUAD* palette,
                   UpdateDirection direction) {
  if (sourceInfo == nullptr) return 0;
  AbstractLogger* log = ModuleLogger();
  const BITMAPINFOHEADER& given = sourceInfo->bmiHeader;
  DumpHeader(given);

  // Checked before anything changes, so that a refused call keeps the
  // previous preview.
  if (colorMode < cmBlackWhite || colorMode > cmGray) {
    log->PrintLine("CImage::Create: colour mode %d is none of 1 to 5!", static_cast<int>(colorMode));
    return 0;
  }
  if (!SoundSource(given)) {
    log->PrintLine("CImage::Create: the source is no bitmap of 1, 8 or 24 bits with rows of its size!");
    return 0;
  }
  const LONG width = displaySize != nullptr ? displaySize->cx : given.biWidth;
  const LONG height = displaySize != nullptr ? displaySize->cy : given.biHeight;
  if (width <= 0 || height <= 0) {
    log->PrintLine("CImage::Create: display size {%d, %d} is not positive!", static_cast<int>(width),
                   static_cast<int>(height));
    return 0;
  }

  m_direction = direction;
  m_colorMode = colorMode;
  m_displayWidth = static_cast<DWORD>(width);
  m_displayHeight = static_cast<DWORD>(height);
  m_painted = 0;
  m_dwOffset = 0;
  m_columns = 0;
  DWORD entries = 0;
  switch (colorMode) {
    case cmBlackWhite:
    case cmBilevel:
      m_depth = 1;
      entries = 2;
      break;
    case cmPalette:
    case cmGray:
      m_depth = 8;
      entries = 256;
      break;
    case cmTrueColor: m_depth = 24; break;
  }

  const SIZE_T infoBytes =
      sizeof(BITMAPINFOHEADER) + (m_depth == 24 ? sizeof(RGBQUAD) : entries * sizeof(RGBQUAD));
  BITMAPINFO* info = static_cast<BITMAPINFO*>(LocalAlloc(LPTR, infoBytes));
  if (info == nullptr) {
    log->PrintLine("CImage::Create: no memory for the bitmap header!");
    return 0;
  }
  info->bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info->bmiHeader.biWidth = width;
  info->bmiHeader.biHeight = height;
  info->bmiHeader.biPlanes = 1;
  info->bmiHeader.biBitCount = m_depth;
  info->bmiHeader.biCompression = BI_RGB;
  if (m_depth != 24 && palette != nullptr) memcpy(info->bmiColors, palette, entries * sizeof(RGBQUAD));

  log->PrintLine("CImage::Create ->");
  log->PrintRaw("\twidth:%d\n", static_cast<int>(width));
  log->PrintRaw("\theight:%d\n", static_cast<int>(height));
  log->PrintRaw("\tDirection:%s\n", UpdateDirectionName(direction));
  log->PrintRaw("\n");

  if (m_bitmap != nullptr) DeleteObject(m_bitmap);
  m_bitmap = CreateDIBSection(nullptr, info, DIB_RGB_COLORS, nullptr, nullptr, 0);
  GdiFlush();
  if (m_bitmap == nullptr) {
    log->PrintLine("CImage::Create: CreateDIBSection failed - %u", static_cast<unsigned>(GetLastError()));
    LocalFree(info);
    return 0;
  }

  // The query may complete the format record it is given; it gets a copy, so
  // that the caller's record, which may hold no colour table, is not written.
  HDC dc = CreateCompatibleDC(nullptr);
  SourceFormat query = {};
  memcpy(&query, sourceInfo, sizeof(BITMAPINFO));
  GetDIBits(dc, m_bitmap, 0, 0, nullptr, reinterpret_cast<BITMAPINFO*>(&query), DIB_RGB_COLORS);
  m_source = SourceFormat();
  memcpy(&m_source, sourceInfo, sizeof(BITMAPINFO));
  memcpy(m_source.colours, sourceInfo->bmiColors, SourceTableEntries(given) * sizeof(RGBQUAD));
  if (m_source.header.biSizeImage == 0) {
    uint32_t bytes = 0;
    SourceImageBytes(given, &bytes);  // sound, as checked above
    m_source.header.biSizeImage = bytes;
  }

  // About 64 KB whatever the width, computed in 32 bits as the buffer always
  // was; AppendRawData grows it when a chunk needs more.
  const DWORD sourceWidth = static_cast<DWORD>(m_source.header.biWidth);
  const DWORD wanted = (sourceWidth * 196608u + 262144u) / (3u * sourceWidth);
  if (m_rowBufferBytes < wanted) {
    if (m_rowBuffer != nullptr) HeapFree(GetProcessHeap(), 0, m_rowBuffer);
    m_rowBuffer = static_cast<BYTE*>(HeapAlloc(GetProcessHeap(), 0, wanted));
    m_rowBufferBytes = m_rowBuffer != nullptr ? wanted : 0;
  }

  HGDIOBJ previous = SelectObject(dc, m_bitmap);
  BitBlt(dc, 0, 0, width, height, nullptr, 0, 0, WHITENESS);
  SelectObject(dc, previous);
  DeleteDC(dc);
  LocalFree(info);

  DumpHeader(m_source.header);
  log->PrintLine("%s", kRule);
  return 1;
}

void CImage::SetStretchMode(HDC dc) {
  if (m_colorMode == cmBlackWhite) {
    SetStretchBltMode(dc, BLACKONWHITE);
  } else if ((GetVersion() & 0x80000000u) != 0) {
    SetStretchBltMode(dc, COLORONCOLOR);
  } else {
    SetStretchBltMode(dc, HALFTONE);
    SetBrushOrgEx(dc, 0, 0, nullptr);
  }
}

void CImage::AppendData(void* data, unsigned long size) {
  if (m_bitmap == nullptr) return;
  AbstractLogger* log = ModuleLogger();
  const bool rows = m_direction == udDown || m_direction == udUp;
  const bool columns = m_direction == udRight || m_direction == udLeft;
  if (!rows && !columns) return;
  if (data == nullptr || size == 0) {
    log->PrintLine("CImage::AppendData: no data (dwSize = %lu), nothing drawn", size);
    return;
  }
  BITMAPINFOHEADER& header = m_source.header;
  const DWORD W = static_cast<DWORD>(header.biWidth);
  const DWORD H = static_cast<DWORD>(header.biHeight);
  const DWORD total = header.biSizeImage;
  const DWORD O = m_dwOffset;
  const DWORD P = m_painted;
  DWORD T = 0;
  DWORD start = 0;
  DWORD slice = 0;  // source rows (down, up) or columns (right, left) of the chunk
  if (rows) {
    const DWORD left = total - std::min(O, total);
    if (left == 0) {
      log->PrintLine("CImage::AppendData: the image is complete, %lu bytes ignored", size);
      return;
    }
    if (size > left) {
      log->PrintLine("CImage::AppendData: %lu bytes past the end of the image ignored", size - left);
      size = left;
    }
    const double S = total;
    log->PrintLine("CImage::AppendData(dwSize = %d)", static_cast<int>(size));
    start = static_cast<DWORD>(static_cast<double>(O) * H / S);
    slice = static_cast<DWORD>(static_cast<double>(size) * H / S);
    T = static_cast<DWORD>(uint64_t{m_displayHeight} * (uint64_t{start} + slice) / H);
    DumpHeader(header);
    log->PrintRaw("sourceHeight:\t%d\n", static_cast<int>(start + slice));
    log->PrintRaw("destWidth:\t%d\n", static_cast<int>(m_displayWidth));
    log->PrintRaw("destHeight:\t%d\n", static_cast<int>(T));
    log->PrintRaw("startLine:\t%d\n", static_cast<int>(start));
    log->PrintRaw("offset:\t\t%d\n", static_cast<int>(slice));
    log->PrintRaw("size:\t\t{%d, %d}\n", static_cast<int>(m_displayWidth), static_cast<int>(m_displayHeight));
    log->PrintRaw("m_dwOffset:\t\t%d\n", static_cast<int>(O));
    log->PrintRaw("\n");
  } else {
    // Counted in columns, not in proportion to the bytes: a strip's rows are
    // padded on their own, so its bytes are no fixed share of the image's.
    if (m_columns >= W) {
      log->PrintLine("CImage::AppendData: the image is complete, %lu bytes ignored", size);
      return;
    }
    start = m_columns;
    const uint64_t held = (((size / H) >> 2) << 5) / header.biBitCount;
    if (held == 0) {
      log->PrintLine("CImage::AppendData: %lu bytes hold no column of %u rows, nothing drawn", size,
                     static_cast<unsigned>(H));
      return;
    }
    slice = static_cast<DWORD>(std::min<uint64_t>(held, W - start));
    if (held > slice) {
      log->PrintLine("CImage::AppendData: %u columns past the end of the image ignored",
                     static_cast<unsigned>(held - slice));
    }
    T = static_cast<DWORD>((uint64_t{start} + slice) * m_displayWidth / W);
  }

  const DWORD savedSize = header.biSizeImage;
  const LONG savedHeight = header.biHeight;
  const LONG savedWidth = header.biWidth;
  header.biSizeImage = static_cast<DWORD>(size);
  if (rows) {
    header.biHeight = static_cast<LONG>(slice);
  } else {
    header.biWidth = static_cast<LONG>(slice);
  }

  const int Dw = static_cast<int>(m_displayWidth);
  const int Dh = static_cast<int>(m_displayHeight);
  const int painted = static_cast<int>(P);
  const int reached = static_cast<int>(T);
  int destX = 0, destY = 0, destWidth = 0, destHeight = 0, sourceWidth = 0, sourceHeight = 0;
  switch (m_direction) {
    case udDown:
      destY = painted;
      destWidth = Dw;
      destHeight = reached - painted;
      break;
    case udUp:
      destY = Dh - reached;
      destWidth = Dw;
      destHeight = reached - painted;
      break;
    case udRight:
      destX = painted;
      destWidth = reached - painted;
      destHeight = Dh;
      break;
    case udLeft:
      destX = Dw - reached;
      destWidth = reached - painted;
      destHeight = Dh;
      break;
  }
  if (rows) {
    sourceWidth = static_cast<int>(W);
    sourceHeight = static_cast<int>(slice);
  } else {
    sourceWidth = static_cast<int>(slice);
    sourceHeight = static_cast<int>(H);
  }

  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ previous = SelectObject(dc, m_bitmap);
  SetStretchMode(dc);
  const int copied = StretchDIBits(dc, destX, destY, destWidth, destHeight, 0, 0, sourceWidth, sourceHeight,
                                   data, reinterpret_cast<BITMAPINFO*>(&m_source), DIB_RGB_COLORS, SRCCOPY);
  const DWORD error = GetLastError();

  log->PrintLine(rows ? "CImage::AppendData -> StretchDIBits()" : "CImage::AppendData -> StretchDIBits");
  log->PrintRaw("\tScan direction:%s\n", UpdateDirectionName(m_direction));
  log->PrintRaw("\tx-coord of destination upper-left corner:%d\n", destX);
  log->PrintRaw("\ty-coord of destination upper-left corner:%d\n", destY);
  log->PrintRaw("\twidth of destination rectangle:%d\n", destWidth);
  log->PrintRaw("\theight of destination rectangle:%d\n", destHeight);
  log->PrintRaw("\tx-coord of source upper-left corner:%d\n", 0);
  log->PrintRaw("\ty-coord of source upper-left corner:%d\n", 0);
  log->PrintRaw("\twidth of source rectangle:%d\n", sourceWidth);
  log->PrintRaw("\theight of source rectangle:%d\n", sourceHeight);
  DumpHeader(header);
  if (copied == static_cast<int>(GDI_ERROR)) {
    log->PrintRaw("\tStretchDIBits result: GDI_ERROR - %d\n", static_cast<int>(error));
  } else {
    log->PrintRaw("\tStretchDIBits result: %d of scan lines copied\n", copied);
  }
  log->PrintRaw("\n");

  header.biSizeImage = savedSize;
  header.biHeight = savedHeight;
  header.biWidth = savedWidth;
  m_painted = T;
  m_dwOffset += static_cast<DWORD>(size);
  if (!rows) m_columns += slice;
  SelectObject(dc, previous);
  DeleteDC(dc);
}

void CImage::AppendRawData(unsigned long rawWidth, void* data, unsigned long size) {
  AbstractLogger* log = ModuleLogger();
  if (rawWidth == 0 || data == nullptr) {
    log->PrintLine("CImage::AppendRawData: %s, nothing appended",
                   rawWidth == 0 ? "raw data width 0" : "no data");
    return;
  }
  const bool columns = m_direction == udRight || m_direction == udLeft;
  const uint64_t bitmapWidth =
      columns ? rawWidth : static_cast<uint64_t>(std::max<LONG>(m_source.header.biWidth, 0));
  const uint64_t rawBytes = 3 * uint64_t{rawWidth};
  const uint64_t count = size / rawBytes;
  const uint64_t bitmapBytes = 3 * bitmapWidth;
  const uint64_t stride = (bitmapBytes + 3) & ~uint64_t{3};
  const uint64_t padding = stride - bitmapBytes;
  const uint64_t bufferBytes = count * stride;
  if (bufferBytes > 0xFFFFFFFFu) {
    log->PrintLine("CImage::AppendRawData: %llu bytes of bitmap rows are too many, nothing appended",
                   static_cast<unsigned long long>(bufferBytes));
    return;
  }
  if (m_rowBufferBytes < bufferBytes) {
    if (m_rowBuffer != nullptr) HeapFree(GetProcessHeap(), 0, m_rowBuffer);
    m_rowBuffer = static_cast<BYTE*>(HeapAlloc(GetProcessHeap(), 0, static_cast<SIZE_T>(bufferBytes)));
    m_rowBufferBytes = m_rowBuffer != nullptr ? static_cast<DWORD>(bufferBytes) : 0;
    if (m_rowBuffer == nullptr) {
      log->PrintLine("CImage::AppendRawData: no memory for %u bytes of rows, nothing appended",
                     static_cast<unsigned>(bufferBytes));
      return;
    }
  }
  log->PrintLine(
      "CImage::AppendRawData ->\nRaw data width:    %u\nRaw data height:   %u\nRaw data size:     %u\n"
      "DIB data width:    %u\nDIB data buf size: %u\nDIB data padding:  %u\n",
      static_cast<unsigned>(rawWidth), static_cast<unsigned>(count), static_cast<unsigned>(size),
      static_cast<unsigned>(bitmapWidth), static_cast<unsigned>(bufferBytes), static_cast<unsigned>(padding));

  // The first raw row becomes the last buffer row: bitmaps are bottom-up.
  const BYTE* raw = static_cast<const BYTE*>(data);
  const uint64_t copied = std::min(rawBytes, bitmapBytes);
  for (uint64_t k = 0; k < count; ++k) {
    const BYTE* in = raw + k * rawBytes;
    BYTE* out = m_rowBuffer + (count - 1 - k) * stride;
    for (uint64_t i = 0; i + 2 < copied; i += 3) {
      out[i] = in[i + 2];
      out[i + 1] = in[i + 1];
      out[i + 2] = in[i];
    }
    std::fill(out + copied, out + bitmapBytes, BYTE{0xFF});
    std::fill(out + bitmapBytes, out + stride, BYTE{0});
  }
  AppendData(m_rowBuffer, static_cast<unsigned long>(bufferBytes));
}

void CImage::SetPalette(RGBQUAD* palette) {
  if (palette == nullptr || (m_depth != 1 && m_depth != 8)) return;
  const int entries = 1 << m_depth;
  for (int i = 0; i < entries; ++i) {
    palette[i].rgbRed = palette[i].rgbGreen = palette[i].rgbBlue = static_cast<BYTE>(i);
  }
}

void CImage::Save(char const* fileName) {
  HDC dc = CreateCompatibleDC(nullptr);
  SourceFormat format = {};  // room for the colour table GetDIBits writes with the rows
  format.header.biSize = sizeof(BITMAPINFOHEADER);
  if (GetDIBits(dc, m_bitmap, 0, 0, nullptr, reinterpret_cast<BITMAPINFO*>(&format), DIB_RGB_COLORS) == 0) {
    DeleteDC(dc);
    return;
  }
  HANDLE file =
      CreateFileA(fileName, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    DeleteDC(dc);
    return;
  }
  const BITMAPINFOHEADER header = format.header;
  // A count of 0 is the depth's full table, as the system answers it.
  const DWORD used = SourceTableEntries(header);
  const DWORD offset = 14 + sizeof(BITMAPINFOHEADER) + 4 * used;
  BYTE fileHeader[14] = {'B', 'M'};
  WriteLittleEndian(fileHeader + 2, header.biSizeImage + offset, 4);
  WriteLittleEndian(fileHeader + 10, offset, 4);
  RGBQUAD* table = nullptr;
  BYTE* pixels = nullptr;
  bool ok = WriteAll(file, fileHeader, sizeof(fileHeader)) && WriteAll(file, &header, sizeof(header));
  if (ok && used != 0) {
    // The colour table is read through a context the bitmap is selected
    // into, and the bitmap deselected before its rows are read.
    table = static_cast<RGBQUAD*>(HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, 4 * used));
    ok = table != nullptr;
    if (ok) {
      HGDIOBJ previous = SelectObject(dc, m_bitmap);
      GetDIBColorTable(dc, 0, used, table);
      SelectObject(dc, previous);
      ok = WriteAll(file, table, 4 * used);
    }
  }
  if (ok) {
    pixels = static_cast<BYTE*>(HeapAlloc(GetProcessHeap(), 0, header.biSizeImage));
    if (pixels != nullptr && GetDIBits(dc, m_bitmap, 0, static_cast<UINT>(header.biHeight), pixels,
                                       reinterpret_cast<BITMAPINFO*>(&format), DIB_RGB_COLORS) != 0) {
      WriteAll(file, pixels, header.biSizeImage);
    }
  }
  CloseHandle(file);
  if (table != nullptr) HeapFree(GetProcessHeap(), 0, table);
  if (pixels != nullptr) HeapFree(GetProcessHeap(), 0, pixels);
  DeleteDC(dc);
}
