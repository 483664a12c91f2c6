// SPDX-License-Identifier: MIT
// An owned array of plain values from the process heap: the work arrays of
// the fringe removal, sized once per image rather than per pixel.
#pragma once

#include "platform/Export.h"

template <typename T>
class IMAGEPROCESSING_API CVector {
 public:
  CVector() = default;
  ~CVector();
  CVector(const CVector&) = delete;
  CVector& operator=(const CVector&) = delete;

  // Frees what the vector held and allocates n elements (left uninitialised);
  // false, and an empty vector, when the allocation fails or does not fit
  // 32 bits.
  bool create(unsigned long n);
  void release();

  T* data() const { return m_pData; }
  T& operator[](unsigned long i) const { return m_pData[i]; }
  unsigned long size() const { return m_nSize; }
  bool isValid() const { return m_pData != nullptr; }

 private:
  T* m_pData = nullptr;
  unsigned long m_nSize = 0;
};

extern template class CVector<double>;
