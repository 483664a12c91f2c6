// SPDX-License-Identifier: MIT
// Quarter and half turns and mirroring of a whole image, from a source buffer
// into a separate destination buffer, at 1, 8 and 24 bits per pixel.
#pragma once

#include "platform/Export.h"

// Every function takes the source's width and height, the bits per pixel, the
// source and the destination. Rows are packed to whole bytes (alignment 1);
// 1-bit rows hold the leftmost pixel in the most significant bit; the three
// bytes of a 24-bit pixel move together, whatever their channel order.
//
// Each answers the destination's byte count (destination rows x destination
// row bytes). A null destination only asks for that count. 0xFFFFFFFF is the
// answer, with nothing written, for a depth other than 1, 8 or 24, for sizes
// whose byte count does not fit 32 bits, and for a null source when there is
// something to read. An image without rows or columns writes nothing. Source
// and destination must not overlap.
//
// At 1 bit every destination pixel is set or cleared on its own, so the
// unused bits at the end of each destination row keep what they held before.
class IMAGEPROCESSING_API CImageTransform {
 public:
  CImageTransform();
  CImageTransform(const CImageTransform& other);
  CImageTransform& operator=(const CImageTransform& other);
  virtual ~CImageTransform();

  // A quarter turn counter-clockwise: the source's right edge becomes the top
  // row. Destination (row, column) is source (column, width - 1 - row); the
  // destination is height pixels wide and width rows high.
  static unsigned long Rotate90(unsigned long width, unsigned long height, unsigned int bpp,
                                unsigned char* source, unsigned char* destination);
  // Destination (row, column) is source (height - 1 - row, width - 1 - column).
  static unsigned long Rotate180(unsigned long width, unsigned long height, unsigned int bpp,
                                 unsigned char* source, unsigned char* destination);
  // A quarter turn clockwise. Destination (row, column) is source
  // (height - 1 - column, row); height pixels wide and width rows high.
  static unsigned long Rotate270(unsigned long width, unsigned long height, unsigned int bpp,
                                 unsigned char* source, unsigned char* destination);
  // Mirrors about the vertical axis: each row reversed left to right.
  static unsigned long VerticalFlip(unsigned long width, unsigned long height, unsigned int bpp,
                                    unsigned char* source, unsigned char* destination);
  // Mirrors about the horizontal axis: the order of the rows reversed.
  static unsigned long HorizontalFlip(unsigned long width, unsigned long height, unsigned int bpp,
                                      unsigned char* source, unsigned char* destination);
};
