// SPDX-License-Identifier: MIT
// A ring of image lines: the rows of context a neighbourhood filter keeps
// between strips. Pushing a line recycles the oldest one, so no pixel moves.
#pragma once

#include "filters/YIQTripple.h"
#include "platform/Export.h"

// Holds lines of T, SRGBTripple (the source pixels as they came) or
// SYIQTripple (converted on the way in). Line 0 is the oldest, line
// capacity() - 1 the newest. A null line pushed stands for a row past the end
// of the image: it is counted as empty and leaves the recycled line's old
// content in place. Empty lines are pushed only after every real one, as a
// filter does when it flushes its last rows.
template <typename T>
class IMAGEPROCESSING_API CImageBuffer {
 public:
  CImageBuffer() = default;
  ~CImageBuffer();
  CImageBuffer(const CImageBuffer&) = delete;
  CImageBuffer& operator=(const CImageBuffer&) = delete;

  // Frees what the buffer held and allocates `lines` lines of `width` pixels;
  // false (and an empty buffer) when an allocation fails or the size does not
  // fit 32 bits.
  bool create(unsigned long width, unsigned long lines);
  // Frees everything and clears the sizes and counters; true.
  bool release();
  // Recycles the oldest line as the newest and copies min(width, this->width())
  // pixels of `line` (packed red, green, blue bytes) into it; a null line is
  // counted as empty and copies nothing. Nothing happens on an empty buffer.
  void pushLine(const unsigned char* line, unsigned long width);

  T* operator[](unsigned long k) const { return m_ppLines[k]; }
  bool isValid() const { return m_pBlock != nullptr; }
  bool bufferFull() const { return m_nCapacity != 0 && m_nLinesPushed == m_nCapacity; }
  // True when line k holds no real row: never filled, or filled by a null push.
  bool lineEmpty(unsigned long k) const {
    return k >= m_nCapacity || k < m_nCapacity - m_nLinesPushed || k >= m_nCapacity - m_nEmptyLinesPushed;
  }

  unsigned long width() const { return m_nWidth; }
  unsigned long capacity() const { return m_nCapacity; }
  // Both saturate: lines pushed at the capacity, empty lines at lines pushed.
  unsigned long linesPushed() const { return m_nLinesPushed; }
  unsigned long emptyLinesPushed() const { return m_nEmptyLinesPushed; }

 private:
  void moveLineToUp();

  T* m_pBlock = nullptr;    // width x capacity pixels
  T** m_ppLines = nullptr;  // line k starts at element k x width of the block, rotated by pushes
  unsigned long m_nWidth = 0;
  unsigned long m_nCapacity = 0;
  unsigned long m_nLinesPushed = 0;
  unsigned long m_nEmptyLinesPushed = 0;
};

extern template class CImageBuffer<SRGBTripple>;
extern template class CImageBuffer<SYIQTripple>;
