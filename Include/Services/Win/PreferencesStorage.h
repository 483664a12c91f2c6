// SPDX-License-Identifier: MIT
// Reader of integer settings from an initialisation file, and the fixed texts
// of the diagnostic settings.
#pragma once

#include <cstring>

#include "platform/Platform.h"

template <class CharT>
struct PreferencesStorageTraits;

template <>
struct PreferencesStorageTraits<char> {
  static size_t Length(const char* text) { return strlen(text); }
  static char* Copy(char* destination, const char* source) { return strcpy(destination, source); }
  static UINT ReadProfileInt(const char* section, const char* key, int fallback, const char* file) {
    return ::GetPrivateProfileIntA(section, key, fallback, file);
  }
  // Bounded length for arguments that must be strings of at most `limit`
  // characters; answers limit + 1 for longer ones.
  static size_t BoundedLength(const char* text, size_t limit) { return strnlen(text, limit + 1); }

  static const char* ModulesSection() { return "Modules"; }
  static const char* FormatSection() { return "Format"; }
  static const char* ShowTimeKey() { return "ShowTime"; }
  static const char* ShowModuleKey() { return "ShowModule"; }
  static const char* ShowThreadKey() { return "ShowThread"; }
  static const char* LineEnd() { return "\r\n"; }
  static const char* PathSeparator() { return "\\"; }
  static const char* FolderName() { return "Kestrune"; }
  static const char* SettingsFileName() { return "Debug.ini"; }
  static const char* LogFileName() { return "Log.txt"; }
};

template <class CharT, class Traits>
class TPreferencesStorage {
 public:
  explicit TPreferencesStorage(const CharT* path) : m_lastError(ERROR_SUCCESS), m_path(nullptr) {
    if (path == nullptr) return;
    const size_t length = Traits::Length(path);
    m_path = static_cast<CharT*>(HeapAlloc(GetProcessHeap(), 0, (length + 1) * sizeof(CharT)));
    if (m_path != nullptr) Traits::Copy(m_path, path);
  }
  virtual ~TPreferencesStorage() {
    if (m_path != nullptr) HeapFree(GetProcessHeap(), 0, m_path);
  }
  TPreferencesStorage(const TPreferencesStorage&) = delete;
  TPreferencesStorage& operator=(const TPreferencesStorage&) = delete;

  // Reads the integer under `key` in `section`; false when the key is
  // missing or an argument is unusable, leaving `value` untouched.
  bool GetInt(const CharT* section, const CharT* key, unsigned int* value) {
    if (m_path == nullptr || m_path[0] == 0) {
      m_lastError = ERROR_INVALID_DATA;
      return false;
    }
    if (section == nullptr || key == nullptr || value == nullptr ||
        Traits::BoundedLength(section, kLongestName) > kLongestName ||
        Traits::BoundedLength(key, kLongestName) > kLongestName) {
      m_lastError = ERROR_INVALID_PARAMETER;
      return false;
    }
    // A value equal to the first default could be the default itself; a
    // second read with another default tells a stored 6844 from a missing key.
    const UINT read = Traits::ReadProfileInt(section, key, kProbe, m_path);
    if (read == static_cast<UINT>(kProbe) && Traits::ReadProfileInt(section, key, 0, m_path) == 0) {
      return false;
    }
    m_lastError = GetLastError();
    *value = read;
    return true;
  }

  DWORD LastError() const { return m_lastError; }

 private:
  static constexpr int kProbe = 6844;
  static constexpr size_t kLongestName = 260;

  DWORD m_lastError;
  CharT* m_path;
};

typedef TPreferencesStorage<char, PreferencesStorageTraits<char>> PreferencesStorage;
