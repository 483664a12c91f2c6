// SPDX-License-Identifier: MIT
// CImage: the preview bitmap shown while a scan comes in. It owns one
// device-independent bitmap section of the display size; Create describes the
// whole source image once, and every chunk of source data appended is
// stretched into its proportional share of the display, so that the preview
// grows in the scan direction. Every step is traced to the module logger.
#pragma once

#include <cstdint>

#include "platform/Export.h"
#include "platform/PublicTypes.h"
#include "preview/ImageModes.h"

class IMAGEPROCESSING_API CImage {
 public:
  CImage();
  // Deletes the bitmap and frees the row buffer. Not virtual: the class is
  // used by value, and derived classes are not deleted through it.
  ~CImage();
  // A copy would delete the same bitmap and buffer twice.
  CImage(const CImage&) = delete;
  CImage& operator=(const CImage&) = delete;

  // Describes the source image (`sourceInfo`: a BI_RGB header of 1, 8 or 24
  // bits with a positive width and height, followed by its colour table at 8
  // bits and less; biSizeImage 0 means rows padded to 4 bytes) and makes a
  // white display bitmap of `displaySize` (the source size when null) in the
  // depth of `colorMode`, with `palette` as its colour table at 1 and 8 bits.
  // Answers 1; 0 for a null `sourceInfo` (nothing logged), and, with a line
  // in the log, for a colour mode outside 1 to 5, a source that is not as
  // above or whose image size is short of its rows, a display size that is
  // not positive, or a bitmap that cannot be made. The caller's record is
  // read, never written.
  virtual int Create(BITMAPINFO* sourceInfo, ColorMode colorMode, SIZE* displaySize, RGBQUAD* palette,
                     UpdateDirection direction);
  // Stretches the next `size` bytes of the source into their share of the
  // display. For down and up they are bottom-up bitmap rows of the source's
  // layout, the share is in proportion to the bytes, and bytes past the end
  // of the image are ignored. For right and left they are a strip of the
  // next columns, bottom-up rows of the strip's width padded to 4 bytes: the
  // strip holds as many columns as its padded rows can, up to the last
  // column of the image. A chunk with null data or no bytes is ignored.
  // Whatever is ignored is logged.
  virtual void AppendData(void* data, unsigned long size);
  // Turns packed 24-bit rows of `rawWidth` pixels (red, green, blue; the
  // first row on top) into bottom-up bitmap rows (blue, green, red; the
  // source width for down and up, cut or filled with white; `rawWidth` for
  // right and left) and appends them. A width of 0 or null data is logged
  // and ignored.
  virtual void AppendRawData(unsigned long rawWidth, void* data, unsigned long size);
  // The display bitmap; null before a successful Create.
  virtual operator HBITMAP();

 protected:
  // At depths 1 and 8, writes the 2 or 256 entries with red = green = blue =
  // the entry's index, leaving the reserved bytes; nothing for null or at
  // other depths.
  void SetPalette(RGBQUAD* palette);
  // Colour mode 1: black on white; otherwise halftone (brush origin 0, 0),
  // or colour on colour on a system whose version has the top bit set.
  void SetStretchMode(HDC dc);
  // Writes the display bitmap to a bitmap file, replacing any file of that
  // name: the file header, the 40-byte information header, the colour table
  // and the bottom-up rows as the bitmap holds them (blue, green, red at 24
  // bits). Without a bitmap, or when the file cannot be made, nothing is
  // written; a write that fails leaves the file short.
  void Save(char const* fileName);

 private:
  // The source header and its colour table, as StretchDIBits reads them.
  struct SourceFormat {
    BITMAPINFOHEADER header;
    RGBQUAD colours[256];
  };

  void DumpHeader(const BITMAPINFOHEADER& header);

  HBITMAP m_bitmap;
  SourceFormat m_source;
  ColorMode m_colorMode;
  uint32_t m_displayWidth;
  uint32_t m_displayHeight;
  uint32_t m_painted;    // display rows (down, up) or columns (right, left) painted
  uint8_t* m_rowBuffer;  // AppendRawData's converted rows
  uint32_t m_rowBufferBytes;
  uint8_t m_depth;
  uint32_t m_dwOffset;  // source bytes appended
  UpdateDirection m_direction;
  uint32_t m_columns;  // source columns appended (right, left)
};
