// SPDX-License-Identifier: MIT
// The text work of the logger, shared by all its printing policies: formatting
// a message into its fixed buffer, decorating a line, expanding line feeds.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cwchar>

// Every logger buffer holds this many bytes (or wide characters).
constexpr size_t kLogBufferSize = 1024;

// printf into `message` (kLogBufferSize bytes), cut to 1023 characters.
void FormatLogMessage(char* message, const char* format, va_list arguments);
// The wide form: formats into kLogBufferSize wide characters and converts the
// result into `message` (kLogBufferSize bytes); characters the narrow code
// set lacks become '?'.
void FormatLogMessageW(char* message, const wchar_t* format, va_list arguments);

// Builds "[time] name {thread}: message\r\n" into `line` (kLogBufferSize
// bytes) with the parts the flags ask for, cutting the message so that the
// line with its line end and terminating zero fits.
void DecorateLogLine(char* line, const char* name, bool showTime, bool showModule, bool showThread,
                     const char* message);

// Copies `text` into `expanded` (kLogBufferSize bytes) with every line feed
// turned into carriage return and line feed; what does not fit is dropped,
// never half a line end.
void ExpandLineFeeds(char* expanded, const char* text);
