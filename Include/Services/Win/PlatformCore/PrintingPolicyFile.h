// SPDX-License-Identifier: MIT
// Printing policy that appends text to the shared log file "Log.txt". The
// file is opened for appending at construction whatever the settings say and
// stays open; each text is one write that the system puts at the end of the
// file, so several processes can append to the same file without losing lines.
#pragma once

#include "platform/Platform.h"

class PrintingPolicyFile {
 public:
  PrintingPolicyFile();
  ~PrintingPolicyFile();
  PrintingPolicyFile(const PrintingPolicyFile&) = delete;
  PrintingPolicyFile& operator=(const PrintingPolicyFile&) = delete;

  // Output bit 2 enables the file.
  void Configure(DWORD policy) { m_enabled = (policy & 2) == 2; }
  bool IsValid() const { return m_file != nullptr && m_file != INVALID_HANDLE_VALUE; }
  bool IsActive() const { return IsValid() && m_enabled; }
  bool IsEnabled() const { return m_enabled; }
  bool Print(const char* text);

 private:
  HANDLE m_file;
  bool m_enabled;
};
