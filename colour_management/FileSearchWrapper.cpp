// SPDX-License-Identifier: MIT
// The file search over the platform's find calls.
#include "colour_management/FileSearchWrapper.h"

#include <cstring>

#include "Include/Services/Win/ModuleLogger.h"

SFileSearchWrapper::SFileSearchWrapper(const char* pattern) {
  memset(&data_, 0, sizeof data_);
  handle_ = FindFirstFileA(pattern, &data_);
  found_ = handle_ != INVALID_HANDLE_VALUE;
  testHandle();
}

SFileSearchWrapper::~SFileSearchWrapper() { close(); }

void SFileSearchWrapper::next() {
  if (handle_ == INVALID_HANDLE_VALUE) {
    found_ = false;
    return;
  }
  found_ = FindNextFileA(handle_, &data_) != FALSE;
  if (!found_) {
    const DWORD error = GetLastError();
    if (error != ERROR_NO_MORE_FILES)
      ModuleLogger()->PrintLine("SFileSearchWrapper::testHandle(): failed with error %u",
                                static_cast<unsigned>(error));
  }
}

void SFileSearchWrapper::close() {
  if (handle_ != INVALID_HANDLE_VALUE) FindClose(handle_);
  handle_ = INVALID_HANDLE_VALUE;
  found_ = false;
}

void SFileSearchWrapper::testHandle() {
  if (handle_ != INVALID_HANDLE_VALUE) return;
  found_ = false;
  const DWORD error = GetLastError();
  if (error != ERROR_NO_MORE_FILES)
    ModuleLogger()->PrintLine("SFileSearchWrapper::testHandle(): failed with error %u",
                              static_cast<unsigned>(error));
}
