// SPDX-License-Identifier: MIT
// One document cut out of a whole scan and turned upright: the rectangle
// given by its four corners is resampled by bilinear interpolation at any
// angle, row by row of the output, straight from the scan (8-bit gray or
// 24-bit colour). Where the rectangle runs past the scan's border the output
// is white.
#pragma once

#include <cstdint>

#include "platform/Export.h"

// Usage: Create with the scan's layout and the document's four corners, read
// the output's size, then Apply for any run of output rows (all at once or a
// strip at a time, in any order). The scan's rows are packed without
// padding, top row first; the three bytes of a colour pixel are treated
// alike. Corners are in scan pixels, as edges (pixel k spans k .. k + 1),
// in the order top-left, top-right, bottom-right, bottom-left of the
// upright document; a turned rectangle such as CImageDocumentFinder answers.
//
// The output is as wide as the mean of the top and bottom sides and as high
// as the mean of the left and right sides, rounded, and is turned by the
// mean direction of the top and bottom sides; its centre is the corners'
// centre. Output pixel (column, row) takes the scan at its centre, weights
// in 1/256 of a pixel.
//
// The object owns no memory; copies are independent.
class IMAGEPROCESSING_API CImageDocumentCut {
 public:
  CImageDocumentCut();
  CImageDocumentCut(const CImageDocumentCut& other);
  CImageDocumentCut& operator=(const CImageDocumentCut& other);
  ~CImageDocumentCut();

  // Answers true with the output's size set; false, logging why, with the
  // size 0 x 0, when the bytes per pixel are neither 1 nor 3, the scan is
  // empty or a side exceeds 4194304 pixels, a corner is not finite or lies
  // more than 4194304 pixels outside the scan, or the outline is degenerate
  // (three corners on one line, or no width or height once rounded).
  bool Create(unsigned char bytesPerPixel, unsigned long width, unsigned long height, const double x[4],
              const double y[4]);

  unsigned long getWidth() const;
  unsigned long getHeight() const;
  // Bytes of one output row: bytes per pixel x width, rows packed.
  unsigned long getRowBytes() const;
  // The turn that straightens the document, in degrees, positive when its
  // top side falls to the right.
  double getDegrees() const;

  // Writes output rows firstRow .. firstRow + rows - 1 into `destination`,
  // packed, and answers their byte count; 0xFFFFFFFF (c_ulApplyFailed),
  // logged, with nothing written, when no Create succeeded, the scan or the
  // destination is null, or the rows run past the output's height.
  unsigned long Apply(unsigned char const* image, unsigned long firstRow, unsigned long rows,
                      unsigned char* destination) const;

 private:
  uint32_t m_dwBytesPerPixel;  // 1 or 3; 0 until a Create succeeds
  uint32_t m_dwSourceWidth;
  uint32_t m_dwSourceHeight;
  uint32_t m_dwWidth;  // of the output
  uint32_t m_dwHeight;
  double m_dDegrees;
  // Scan position, less half a pixel, of the output's top-left corner, and
  // the scan distance of one output column (along) and one output row (down).
  double m_dOriginX;
  double m_dOriginY;
  double m_dAlongX;
  double m_dAlongY;
  double m_dDownX;
  double m_dDownY;
};
