// SPDX-License-Identifier: MIT
// An owned text on the process heap, for the paths the colour management
// builds. Empty (null) until Allocate or Assign succeeds; freed by its
// destructor.
#pragma once

#include <cstddef>

class HeapText {
 public:
  HeapText() = default;
  ~HeapText();
  HeapText(const HeapText&) = delete;
  HeapText& operator=(const HeapText&) = delete;

  // A zeroed buffer of `bytes` bytes; false when the heap refuses it.
  bool Allocate(size_t bytes);
  // A copy of `text`; false when the heap refuses it.
  bool Assign(const char* text);
  // Takes over the other's text.
  void Take(HeapText& other);
  void Clear();

  char* Get() const { return text_; }
  // The text, or "" when there is none.
  const char* Text() const { return text_ != nullptr ? text_ : ""; }
  bool IsEmpty() const { return text_ == nullptr || text_[0] == '\0'; }

 private:
  char* text_ = nullptr;
};
