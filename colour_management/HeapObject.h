// SPDX-License-Identifier: MIT
// Objects of the colour-management classes live on the process heap, like
// every other allocation of the library: a failed allocation answers null
// instead of throwing, and tests can make it fail through the heap seam.
#pragma once

#include <new>
#include <utility>

#include "platform/Platform.h"

template <typename T, typename... Arguments>
T* NewOnHeap(Arguments&&... arguments) {
  void* memory = HeapAlloc(GetProcessHeap(), 0, sizeof(T));
  if (memory == nullptr) return nullptr;
  return new (memory) T(std::forward<Arguments>(arguments)...);
}

template <typename T>
void DeleteOnHeap(T* object) {
  if (object == nullptr) return;
  object->~T();
  HeapFree(GetProcessHeap(), 0, object);
}
