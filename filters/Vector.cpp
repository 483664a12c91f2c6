// SPDX-License-Identifier: MIT
// The work arrays the fringe removal uses, built here once and exported.
#include "filters/Vector.h"

#include <type_traits>

#include "frame/PixelHelpers.h"
#include "platform/Platform.h"

template <typename T>
CVector<T>::~CVector() {
  release();
}

template <typename T>
bool CVector<T>::create(unsigned long n) {
  // HeapAlloc runs no constructors and HeapFree no destructors, so a type that relies on either
  // must be rejected at compile time.
  static_assert(std::is_trivially_copyable<T>::value && std::is_trivially_destructible<T>::value,
                "elements are raw heap memory");
  // The old array goes first, so a failure below leaves the vector empty, with the previous
  // contents lost, and never holding a stale pointer or size.
  release();
  uint32_t bytes = 0;
  if (!CheckedBufferBytes(n, sizeof(T), &bytes)) return false;
  m_pData = static_cast<T*>(HeapAlloc(GetProcessHeap(), 0, bytes));
  if (m_pData == nullptr) return false;
  // Set only once the memory exists, so a nonzero size implies a valid pointer.
  m_nSize = n;
  return true;
}

template <typename T>
void CVector<T>::release() {
  if (m_pData != nullptr) HeapFree(GetProcessHeap(), 0, m_pData);
  // Clearing the pointer makes a repeated release harmless, including the destructor's call after
  // an explicit one.
  m_pData = nullptr;
  m_nSize = 0;
}

// The member bodies are visible only here, so another element type needs its own instantiation
// line, matched by an extern declaration in the header.
template class CVector<double>;
