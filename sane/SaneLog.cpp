// SPDX-License-Identifier: MIT
// The level is read once, at the first message.
#include "sane/SaneLog.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

namespace imgproc {

namespace {

int Threshold() {
  static const int level = [] {
    const char* text = getenv("SANE_DEBUG_IMGPROC");
    return text != nullptr ? atoi(text) : 0;
  }();
  return level;
}

}  // namespace

void Log(int level, const char* format, ...) {
  if (level > Threshold()) return;
  fputs("[imgproc] ", stderr);
  va_list arguments;
  va_start(arguments, format);
  vfprintf(stderr, format, arguments);
  va_end(arguments);
  fputc('\n', stderr);
}

}  // namespace imgproc
