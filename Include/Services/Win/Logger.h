// SPDX-License-Identifier: MIT
// A named logger whose printing policy decides where text goes. Its switches
// come from a settings function run once at construction; while the policy is
// inactive every print returns before formatting anything.
#pragma once

#include <cstdarg>
#include <cstring>

#include "Include/Services/Win/AbstractLogger.h"
#include "Include/Services/Win/LineFormatting.h"

// Fills the output bits (1 debug console, 2 file, 4 beep) and the decoration
// flags for the logger called `name`.
typedef bool (*LoggerSettingsFunction)(const char* name, DWORD* policy, bool* showTime, bool* showModule,
                                       bool* showThread);

// Turns printf-style calls into text for a Policy object along two paths that meet at
// m_printer.Print: line calls format and then decorate, raw calls format and then expand line
// feeds. Each step works in a stack buffer of kLogBufferSize bytes, so long text is cut rather
// than allocated for. Policy must be default constructible and offer Configure, IsActive and
// Print. The name and switches are set in the constructor and stay fixed afterwards.
template <class Policy>
class Logger : public AbstractLogger {
 public:
  Logger(const char* name, LoggerSettingsFunction settings)
      : m_policy(0), m_showTime(false), m_showModule(false), m_showThread(false) {
    // The name is set before the settings function runs, because that function receives m_name; a
    // null name arrives there as an empty text.
    m_name[0] = '\0';
    if (name != nullptr) {
      strncpy(m_name, name, sizeof m_name - 1);
      // strncpy writes no terminating zero when the name fills the space, so a name of 200
      // characters is closed here after its first 127.
      m_name[sizeof m_name - 1] = '\0';
    }
    // The answer is ignored: whatever the function wrote into the switches counts, and without a
    // function they stay 0 and false.
    if (settings != nullptr) settings(m_name, &m_policy, &m_showTime, &m_showModule, &m_showThread);
    // This must follow the settings call. It also runs for 0, since a policy may start out active,
    // as PrintingPolicyCombo does with its console.
    m_printer.Configure(m_policy);
  }

  Logger(const Logger&) = delete;
  Logger& operator=(const Logger&) = delete;

  void PrintLineW(const wchar_t* format, ...) override {
    if (!m_printer.IsActive()) return;
    char message[kLogBufferSize];
    va_list arguments;
    va_start(arguments, format);
    // Wide text becomes narrow here, so both character kinds share the same decorating and
    // printing code.
    FormatLogMessageW(message, format, arguments);
    va_end(arguments);
    PrintDecorated(message);
  }

  void PrintLine(const char* format, ...) override {
    if (!m_printer.IsActive()) return;
    char message[kLogBufferSize];
    va_list arguments;
    va_start(arguments, format);
    FormatLogMessage(message, format, arguments);
    va_end(arguments);
    PrintDecorated(message);
  }

  void PrintRawW(const wchar_t* format, ...) override {
    if (!m_printer.IsActive()) return;
    char message[kLogBufferSize];
    va_list arguments;
    va_start(arguments, format);
    FormatLogMessageW(message, format, arguments);
    va_end(arguments);
    PrintExpanded(message);
  }

  void PrintRaw(const char* format, ...) override {
    if (!m_printer.IsActive()) return;
    char message[kLogBufferSize];
    va_list arguments;
    va_start(arguments, format);
    FormatLogMessage(message, format, arguments);
    va_end(arguments);
    PrintExpanded(message);
  }

  const char* Name() const { return m_name; }
  DWORD OutputBits() const { return m_policy; }
  bool ShowsTime() const { return m_showTime; }
  bool ShowsModule() const { return m_showModule; }
  bool ShowsThread() const { return m_showThread; }
  const Policy& Printer() const { return m_printer; }

 private:
  void PrintDecorated(const char* message) {
    char line[kLogBufferSize];
    DecorateLogLine(line, m_name, m_showTime, m_showModule, m_showThread, message);
    m_printer.Print(line);
  }

  // Expansion can double the length, so a message that fitted its own buffer may still lose its
  // end here.
  void PrintExpanded(const char* message) {
    char text[kLogBufferSize];
    ExpandLineFeeds(text, message);
    m_printer.Print(text);
  }

  char m_name[128];
  DWORD m_policy;
  bool m_showTime;
  bool m_showModule;
  bool m_showThread;
  Policy m_printer;
};
