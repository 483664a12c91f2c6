// SPDX-License-Identifier: MIT
// One file search (FindFirstFileA, then FindNextFileA until no file is left),
// closed when the wrapper goes.
#pragma once

#include "platform/Platform.h"

struct SFileSearchWrapper {
  // Starts the search for `pattern`.
  explicit SFileSearchWrapper(const char* pattern);
  ~SFileSearchWrapper();
  SFileSearchWrapper(const SFileSearchWrapper&) = delete;
  SFileSearchWrapper& operator=(const SFileSearchWrapper&) = delete;

  // A current file is there.
  bool found() const { return found_; }
  // The current file's name.
  const char* fileName() const { return data_.cFileName; }
  // Moves to the next file.
  void next();
  // Ends the search.
  void close();

 private:
  // Clears the found flag for an invalid handle and reports why, except when
  // no file is left.
  void testHandle();

  HANDLE handle_ = INVALID_HANDLE_VALUE;
  WIN32_FIND_DATAA data_;
  bool found_ = false;
};
