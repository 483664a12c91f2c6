// SPDX-License-Identifier: MIT
// The two line rings the fringe removal uses, built here once and exported.
#include "filters/ImageBuffer.h"

#include <cstring>
#include <type_traits>

#include "frame/PixelHelpers.h"
#include "platform/Platform.h"

namespace {

void CopyPixels(SRGBTripple* target, const unsigned char* source, unsigned long count) {
  memcpy(target, source, count * sizeof(SRGBTripple));
}

// The conversion of every pushed row, the larger part of the fringe removal's
// work on plain paper; a loop the compiler vectorises, built for every
// processor level (the same operations in the same order, so the same results
// bit for bit).
PLATFORM_KERNEL_INLINE void ToYiqPixels(SYIQTripple* target, const unsigned char* source,
                                        unsigned long count) {
  for (unsigned long x = 0; x < count; ++x) {
    const SRGBTripple pixel{source[3 * x], source[3 * x + 1], source[3 * x + 2]};
    target[x] = pixel.ToYIQ();
  }
}

void CopyPixels(SYIQTripple* target, const unsigned char* source, unsigned long count) {
  PlatformRunKernel<&ToYiqPixels>(target, source, count);
}

}  // namespace

template <typename T>
CImageBuffer<T>::~CImageBuffer() {
  release();
}

template <typename T>
bool CImageBuffer<T>::create(unsigned long width, unsigned long lines) {
  static_assert(std::is_trivially_copyable<T>::value && std::is_trivially_destructible<T>::value,
                "lines are raw heap memory");
  release();
  uint32_t lineBytes = 0;
  uint32_t blockBytes = 0;
  uint32_t pointerBytes = 0;
  if (!CheckedBufferBytes(width, sizeof(T), &lineBytes) ||
      !CheckedBufferBytes(lineBytes, lines, &blockBytes) ||
      !CheckedBufferBytes(lines, sizeof(T*), &pointerBytes)) {
    return false;
  }
  m_pBlock = static_cast<T*>(HeapAlloc(GetProcessHeap(), 0, blockBytes));
  m_ppLines = static_cast<T**>(HeapAlloc(GetProcessHeap(), 0, pointerBytes));
  if (m_pBlock == nullptr || m_ppLines == nullptr) {
    release();
    return false;
  }
  for (unsigned long k = 0; k < lines; ++k) m_ppLines[k] = m_pBlock + k * width;
  m_nWidth = width;
  m_nCapacity = lines;
  m_nLinesPushed = 0;
  m_nEmptyLinesPushed = 0;
  return true;
}

template <typename T>
bool CImageBuffer<T>::release() {
  if (m_pBlock != nullptr) HeapFree(GetProcessHeap(), 0, m_pBlock);
  if (m_ppLines != nullptr) HeapFree(GetProcessHeap(), 0, m_ppLines);
  m_pBlock = nullptr;
  m_ppLines = nullptr;
  m_nWidth = 0;
  m_nCapacity = 0;
  m_nLinesPushed = 0;
  m_nEmptyLinesPushed = 0;
  return true;
}

template <typename T>
void CImageBuffer<T>::moveLineToUp() {
  T* const oldest = m_ppLines[0];
  memmove(m_ppLines, m_ppLines + 1, (m_nCapacity - 1) * sizeof(T*));
  m_ppLines[m_nCapacity - 1] = oldest;
}

template <typename T>
void CImageBuffer<T>::pushLine(const unsigned char* line, unsigned long width) {
  if (m_nCapacity == 0) return;
  moveLineToUp();
  if (m_nLinesPushed < m_nCapacity) ++m_nLinesPushed;
  if (line == nullptr) {
    if (m_nEmptyLinesPushed < m_nLinesPushed) ++m_nEmptyLinesPushed;
    return;
  }
  CopyPixels(m_ppLines[m_nCapacity - 1], line, width < m_nWidth ? width : m_nWidth);
}

template class CImageBuffer<SRGBTripple>;
template class CImageBuffer<SYIQTripple>;
