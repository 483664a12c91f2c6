// SPDX-License-Identifier: MIT
// Composition of assertion reports: the failed expression with its context,
// then where it failed, handed to the assertion logger.
#include "Include/Services/Win/AssertionChecks.h"

#include <cstdio>
#include <cstring>

#include "Include/Services/Win/LineFormatting.h"
#include "Include/Services/Win/ModuleLogger.h"

namespace {

// Turns a failed check into text and sends it out. ReportAssertion composes a message and a
// location in stack buffers, shows the joined text to the observer if one is set, then prints it
// through the assertion logger; ComposeAssertionReport only fills the caller's buffer. The
// observer and its context are file-wide state, set together and read by ReportAssertion.
AssertionReportObserver g_observer = nullptr;
void* g_observerContext = nullptr;

void SystemMessage(char* text, DWORD code) {
  const DWORD length = ::FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                                        code, MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), text,
                                        static_cast<DWORD>(kLogBufferSize), nullptr);
  if (length == 0) snprintf(text, kLogBufferSize, "UNKNOWN ERROR 0x%X!", static_cast<unsigned>(code));
}

// The context starts empty and stays so for Condition, whose code is not used.
void ContextText(char* context, AssertionKind kind, long code) {
  context[0] = '\0';
  switch (kind) {
    case AssertionKind::Condition: break;
    case AssertionKind::StandardLibrary:
      snprintf(context, kLogBufferSize, "%s", strerror(static_cast<int>(code)));
      break;
    case AssertionKind::ErrorCode:
    case AssertionKind::Win32: SystemMessage(context, static_cast<DWORD>(code)); break;
    case AssertionKind::Invariant: snprintf(context, kLogBufferSize, "Invariant"); break;
    case AssertionKind::Prerequisite: snprintf(context, kLogBufferSize, "prerequisite"); break;
  }
}

// The two halves of a report: what failed, and where.
void ComposeParts(char* message, char* location, AssertionKind kind, long code, const char* expression,
                  const char* function, const char* file, long line) {
  char context[kLogBufferSize];
  ContextText(context, kind, code);
  snprintf(message, kLogBufferSize, "Expression  %s  failed!\nContext: %s ",
           expression != nullptr ? expression : "", context);
  snprintf(location, kLogBufferSize, "%s,\n%s(%ld)", function != nullptr ? function : "UNKNOWN CALLER",
           file != nullptr ? file : "UNKNOWN FILE", line);
}

}  // namespace

void ComposeAssertionReport(char* report, size_t size, AssertionKind kind, long code, const char* expression,
                            const char* function, const char* file, long line) {
  char message[kLogBufferSize];
  char location[kLogBufferSize];
  ComposeParts(message, location, kind, code, expression, function, file, line);
  snprintf(report, size, "%s\n%s", message, location);
}

void ReportAssertion(AssertionKind kind, long code, const char* expression, const char* function,
                     const char* file, long line) {
  char message[kLogBufferSize];
  char location[kLogBufferSize];
  ComposeParts(message, location, kind, code, expression, function, file, line);
  if (g_observer != nullptr) {
    // Two full halves fit exactly: with N = kLogBufferSize, N - 1 characters, the line feed, N - 1
    // more and the zero make 2N. The array lives on the stack, so an observer that keeps the text
    // must copy it.
    char report[2 * kLogBufferSize];
    snprintf(report, sizeof report, "%s\n%s", message, location);
    g_observer(report, g_observerContext);
  }
  // The texts go in as arguments, so a percent sign in an expression such as a % b is not read as
  // a format.
  AssertionLogger()->PrintLine("%s\n%s", message, location);
}

// A null observer turns observation off. The context must stay valid for as long as its observer
// is set.
void SetAssertionReportObserver(AssertionReportObserver observer, void* context) {
  g_observer = observer;
  g_observerContext = context;
}
