// SPDX-License-Identifier: MIT
// Printing policy of the module logger: the debug console and the log file.
#pragma once

#include "Include/Services/Win/PlatformCore/PrintingPolicyFile.h"

class PrintingPolicyCombo {
 public:
  PrintingPolicyCombo() : m_console(true) {}

  // Output bit 1 is the debug console, bit 2 the file.
  void Configure(DWORD policy) {
    m_console = (policy & 1) != 0;
    m_file.Configure(policy);
  }
  bool IsActive() const { return m_console || m_file.IsActive(); }
  bool WritesToConsole() const { return m_console; }
  const PrintingPolicyFile& File() const { return m_file; }
  bool Print(const char* text);

 private:
  bool m_console;
  PrintingPolicyFile m_file;
};
