// SPDX-License-Identifier: MIT
// Message formatting, line decoration and line-feed expansion of the logger,
// all in fixed buffers on the stack.
#include "Include/Services/Win/LineFormatting.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/Platform.h"

// Builds log text in arrays supplied by the caller, which must hold kLogBufferSize characters
// each. FormatLogMessage and FormatLogMessageW produce the message, DecorateLogLine puts the
// chosen prefix before it and ends the line, and ExpandLineFeeds turns line feeds into carriage
// return pairs. A message that is too long is cut, and a null format gives an empty one.
void FormatLogMessage(char* message, const char* format, va_list arguments) {
  message[0] = '\0';
  if (format == nullptr) return;
  if (vsnprintf(message, kLogBufferSize, format, arguments) < 0) message[0] = '\0';
  message[kLogBufferSize - 1] = '\0';
}

void FormatLogMessageW(char* message, const wchar_t* format, va_list arguments) {
  message[0] = '\0';
  if (format == nullptr) return;
  wchar_t wide[kLogBufferSize];
  wide[0] = L'\0';
  // A message that does not fit is cut: the C library leaves the buffer full
  // but unterminated then.
  vswprintf(wide, kLogBufferSize, format, arguments);
  wide[kLogBufferSize - 1] = L'\0';
  size_t length = 0;
  mbstate_t state{};
  for (const wchar_t* c = wide; *c != L'\0'; ++c) {
    char bytes[MB_LEN_MAX];
    size_t count = wcrtomb(bytes, *c, &state);
    // A character the current locale cannot express becomes '?'. The state starts afresh because a
    // failed conversion leaves it unspecified.
    if (count == static_cast<size_t>(-1)) {
      bytes[0] = '?';
      count = 1;
      state = mbstate_t{};
    }
    // Tested before copying, so a multibyte character is kept whole or dropped: with 2 bytes left
    // before the zero, a 3-byte one ends the message.
    if (length + count > kLogBufferSize - 1) break;
    memcpy(message + length, bytes, count);
    length += count;
  }
  message[length] = '\0';
}

void DecorateLogLine(char* line, const char* name, bool showTime, bool showModule, bool showThread,
                     const char* message) {
  size_t length = 0;
  line[0] = '\0';
  if (showTime) {
    SYSTEMTIME now;
    GetLocalTime(&now);
    char time[256];
    snprintf(time, sizeof time, "%4u/%02u/%02u %02u:%02u:%02u.%03u", now.wYear, now.wMonth, now.wDay,
             now.wHour, now.wMinute, now.wSecond, now.wMilliseconds);
    length += static_cast<size_t>(snprintf(line + length, kLogBufferSize - length, "[%s]", time));
  }
  if (showModule) {
    length += static_cast<size_t>(
        snprintf(line + length, kLogBufferSize - length, "%s%s", length > 0 ? " " : "", name));
  }
  if (showThread) {
    length += static_cast<size_t>(snprintf(line + length, kLogBufferSize - length,
                                           "%s{%lX}: ", length > 0 ? " " : "",
                                           static_cast<unsigned long>(GetCurrentThreadId())));
  } else if (length > 0) {
    length += static_cast<size_t>(snprintf(line + length, kLogBufferSize - length, ": "));
  }
  if (length > kLogBufferSize - 3) length = kLogBufferSize - 3;
  // Room left for the message once "\r\n" and the terminating zero are counted.
  const size_t room = kLogBufferSize - 3 - length;
  const size_t messageLength = strnlen(message, room);
  memcpy(line + length, message, messageLength);
  length += messageLength;
  memcpy(line + length, "\r\n", 3);
}

// Expects bare line feeds, since a carriage return already present is copied as it is. The arrays
// must not overlap, because the output can run ahead of the input.
void ExpandLineFeeds(char* expanded, const char* text) {
  size_t length = 0;
  for (const char* c = text; *c != '\0'; ++c) {
    if (*c == '\n') {
      // Room is checked for both characters, so a pair is never split at the end.
      if (length + 2 > kLogBufferSize - 1) break;
      expanded[length++] = '\r';
      expanded[length++] = '\n';
    } else {
      if (length + 1 > kLogBufferSize - 1) break;
      expanded[length++] = *c;
    }
  }
  expanded[length] = '\0';
}
