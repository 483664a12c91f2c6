// SPDX-License-Identifier: MIT
// Printing policy that hands text to the debugger's output channel.
#pragma once

#include "platform/Platform.h"

class PrintingPolicyDebugConsole {
 public:
  PrintingPolicyDebugConsole() : m_enabled(false) {}

  // Output bit 1 enables the console.
  void Configure(DWORD policy) { m_enabled = (policy & 1) == 1; }
  bool IsActive() const { return m_enabled; }
  bool Print(const char* text) {
    if (!m_enabled || text == nullptr) return false;
    OutputDebugStringA(text);
    return true;
  }

 private:
  bool m_enabled;
};
