// SPDX-License-Identifier: MIT
// The automatic crop: finds, in a finished scan, the upright box that holds
// every document lying on the scanner glass, widened by a margin. The whole
// image is analysed in one call at a working resolution of 75 dots per inch;
// the image is never changed.
#pragma once

#include <cstdint>

#include "frame/ImageRecords.h"
#include "platform/Export.h"

// Usage: Create with the bytes per pixel (1 for 8-bit gray, 3 for 24-bit
// colour, the three bytes treated alike), the resolution in dots per inch and
// the margin, then Apply with the whole image (rows packed without padding,
// top row first). The box is in pixels of the full image: left and top are the
// first column and row inside it, right and bottom lie just past it. When
// nothing trustworthy is found the box is the whole image (0, 0, width,
// height). A margin of 25.4 widens the box by 75 pixels of the full image on
// each side, whatever the resolution.
//
// The object owns no memory; every working buffer lives inside one Apply.
class IMAGEPROCESSING_API CImageAutoCrop {
 public:
  CImageAutoCrop();
  CImageAutoCrop(const CImageAutoCrop& other);
  CImageAutoCrop& operator=(const CImageAutoCrop& other);
  ~CImageAutoCrop();

  // Stores the three settings and answers true; answers false and changes
  // nothing when the bytes per pixel are neither 1 nor 3, or when the
  // resolution is 0 or does not fit 32 bits.
  bool Create(unsigned char bytesPerPixel, unsigned long resolution, double margin);

  // Clears the box, analyses the image and answers its byte count
  // (bytes per pixel x width x height) with the box set; answers 0 with the
  // box (0, 0, 0, 0) when the width or height is 0, the image is null, no
  // successful Create came first, the sizes are beyond what can be analysed,
  // or working memory ran out.
  unsigned long Apply(unsigned char const* image, unsigned long width, unsigned long height);

  unsigned long getLeft() const;
  unsigned long getTop() const;
  unsigned long getRight() const;
  unsigned long getBottom() const;
  tagIMAGE_RECT const& getBBox() const;

  tagIMAGE_RECT m_bbox;        // the box of the last Apply
  uint32_t m_dwResolution;     // dots per inch
  uint32_t m_dwBytesPerPixel;  // 1 or 3
  double m_dMargin;            // margin; 25.4 is 75 full-image pixels
};
