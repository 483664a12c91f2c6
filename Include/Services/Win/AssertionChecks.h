// SPDX-License-Identifier: MIT
// Checks of internal results that report a failure to the assertion logger
// and let the caller go on. Each check answers whether the value passed, so a
// caller writes `if (!CheckCondition(ok, "ok", ASSERTION_SITE)) return nullptr;`.
// The expression text is passed explicitly: reports quote it word for word.
#pragma once

#include <cerrno>

#include "platform/Platform.h"

// The reporting function's full signature, source file and line.
#define ASSERTION_SITE PLATFORM_FUNCTION_SIGNATURE, __FILE__, __LINE__

enum class AssertionKind {
  Condition,        // the value is false; no context
  StandardLibrary,  // the value is false; the C library's text for errno
  ErrorCode,        // the value is nonzero; the system's text for it
  Win32,            // the value is false; the system's text for the last error
  Invariant,        // the value is false; the context "Invariant"
  Prerequisite,     // the value is false; the context "prerequisite"
};

// Composes the report and hands it to the assertion logger. `code` is the
// error number, error code or last error the context text describes.
void ReportAssertion(AssertionKind kind, long code, const char* expression, const char* function,
                     const char* file, long line);

// The text of a report, as handed to the assertion logger's PrintLine.
void ComposeAssertionReport(char* report, size_t size, AssertionKind kind, long code, const char* expression,
                            const char* function, const char* file, long line);

// Lets tests see every report, which the assertion logger itself never prints.
typedef void (*AssertionReportObserver)(const char* report, void* context);
void SetAssertionReportObserver(AssertionReportObserver observer, void* context);

inline bool CheckCondition(bool value, const char* expression, const char* function, const char* file,
                           long line) {
  if (!value) ReportAssertion(AssertionKind::Condition, 0, expression, function, file, line);
  return value;
}

inline bool CheckStandardLibrary(bool value, const char* expression, const char* function, const char* file,
                                 long line) {
  if (!value) ReportAssertion(AssertionKind::StandardLibrary, errno, expression, function, file, line);
  return value;
}

inline bool CheckErrorCode(long value, const char* expression, const char* function, const char* file,
                           long line) {
  if (value != 0) ReportAssertion(AssertionKind::ErrorCode, value, expression, function, file, line);
  return value == 0;
}

inline bool CheckWin32(bool value, const char* expression, const char* function, const char* file,
                       long line) {
  if (!value) {
    ReportAssertion(AssertionKind::Win32, static_cast<long>(GetLastError()), expression, function, file,
                    line);
  }
  return value;
}

inline bool CheckInvariant(bool value, const char* expression, const char* function, const char* file,
                           long line) {
  if (!value) ReportAssertion(AssertionKind::Invariant, 0, expression, function, file, line);
  return value;
}

// A condition a computation relies on before its result is used.
inline bool CheckPrerequisite(bool value, const char* expression, const char* function, const char* file,
                              long line) {
  if (!value) ReportAssertion(AssertionKind::Prerequisite, 0, expression, function, file, line);
  return value;
}
