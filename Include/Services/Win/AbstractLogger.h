// SPDX-License-Identifier: MIT
// The interface through which every class reports: decorated lines and raw
// text, each from a format text and its arguments as in printf.
#pragma once

#include <cwchar>

#include "platform/Platform.h"

class AbstractLogger {
 public:
  virtual void PrintLineW(const wchar_t* format, ...) = 0;
  virtual void PrintLine(const char* format, ...) PLATFORM_PRINTF_FORMAT(2, 3) = 0;
  virtual void PrintRawW(const wchar_t* format, ...) = 0;
  virtual void PrintRaw(const char* format, ...) PLATFORM_PRINTF_FORMAT(2, 3) = 0;
  virtual ~AbstractLogger() = default;
};
