// SPDX-License-Identifier: MIT
// The log file output and the module logger's combined output.
#include "Include/Services/Win/PlatformCore/PrintingPolicyFile.h"

#include <cstring>

#include "Include/Services/Win/AssertionChecks.h"
#include "Include/Services/Win/DistributiveNavigator.h"
#include "Include/Services/Win/ModuleLogger.h"
#include "Include/Services/Win/PlatformCore/PrintingPolicyCombo.h"

PrintingPolicyFile::PrintingPolicyFile() : m_file(INVALID_HANDLE_VALUE), m_enabled(false) {
  const char* path = nullptr;
  try {
    path = DistributiveNavigator::LogFilePath();
  } catch (...) {
    AssertionLogger()->PrintLine("DistributiveNavigator threw!");
  }
  if (path != nullptr) {
    m_file = ::CreateFileA(path, GENERIC_READ | FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                           OPEN_ALWAYS, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  }
  m_enabled = true;
  CheckWin32(IsValid(), "IsValid()", ASSERTION_SITE);
}

PrintingPolicyFile::~PrintingPolicyFile() {
  if (CheckInvariant(IsValid(), "IsValid()", ASSERTION_SITE)) ::CloseHandle(m_file);
}

bool PrintingPolicyFile::Print(const char* text) {
  if (!CheckInvariant(IsValid(), "IsValid()", ASSERTION_SITE)) return false;
  if (!m_enabled || text == nullptr) return false;
  // The file is open for appending, so the write itself lands at the end even
  // when another process wrote since this move.
  const DWORD moved_file_pointer = ::SetFilePointer(m_file, 0, nullptr, FILE_END);
  if (!CheckWin32((((DWORD)-1) != moved_file_pointer), "(((DWORD)-1) != moved_file_pointer)",
                  ASSERTION_SITE)) {
    return false;
  }
  const DWORD bytes_available = static_cast<DWORD>(strlen(text));
  DWORD bytes_written = 0;
  const bool file_written_ok = ::WriteFile(m_file, text, bytes_available, &bytes_written, nullptr) != FALSE;
  if (!CheckWin32(file_written_ok, "file_written_ok", ASSERTION_SITE)) return false;
  return CheckCondition((bytes_written == bytes_available), "(bytes_written == bytes_available)",
                        ASSERTION_SITE);
}

bool PrintingPolicyCombo::Print(const char* text) {
  if (!IsActive() || text == nullptr) return false;
  if (m_console) ::OutputDebugStringA(text);
  // The result is dropped: true from this method does not mean that the file took the text.
  m_file.Print(text);
  return true;
}
