// SPDX-License-Identifier: MIT
// Owned heap texts.
#include "colour_management/HeapText.h"

#include <cstring>

#include "platform/Platform.h"

HeapText::~HeapText() { Clear(); }

bool HeapText::Allocate(size_t bytes) {
  Clear();
  text_ = static_cast<char*>(HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, bytes != 0 ? bytes : 1));
  return text_ != nullptr;
}

bool HeapText::Assign(const char* text) {
  const size_t length = text != nullptr ? strlen(text) : 0;
  if (!Allocate(length + 1)) return false;
  if (length != 0) memcpy(text_, text, length);
  return true;
}

void HeapText::Take(HeapText& other) {
  Clear();
  text_ = other.text_;
  other.text_ = nullptr;
}

void HeapText::Clear() {
  if (text_ != nullptr) HeapFree(GetProcessHeap(), 0, text_);
  text_ = nullptr;
}
