// SPDX-License-Identifier: MIT
// The module logger and the assertion logger with their settings.
#include "Include/Services/Win/ModuleLogger.h"

#include "Include/Services/Win/DistributiveNavigator.h"
#include "Include/Services/Win/Logger.h"
#include "Include/Services/Win/PlatformCore/PrintingPolicyCombo.h"
#include "Include/Services/Win/PlatformCore/PrintingPolicyDebugConsole.h"
#include "Include/Services/Win/PreferencesStorage.h"

namespace {
// Supplies the two loggers, each a function-local static built on first use, and the functions
// that give them their settings. The module logger's policy and prefix flags come from the
// settings file, while the assertion logger's are constants, so obtaining those needs no path
// lookup or file.
typedef PreferencesStorageTraits<char> Texts;

// A missing key reads as false, and a value other than 0 as true.
bool ReadFlag(PreferencesStorage& storage, const char* key) {
  unsigned int value = 0;
  return storage.GetInt(Texts::FormatSection(), key, &value) && value != 0;
}
}  // namespace

bool ModuleLoggerSettings(const char* name, DWORD* policy, bool* showTime, bool* showModule,
                          bool* showThread) {
  *policy = 0;
  *showTime = false;
  *showModule = false;
  *showThread = false;
  // This points into a static buffer shared with the log path, so no other path lookup may come
  // between here and the last use of path below.
  const char* path = DistributiveNavigator::SettingsFilePath();
  if (path == nullptr || path[0] == '\0') return false;
  PreferencesStorage storage(path);
  unsigned int bits = 0;
  // Without an entry for the module the policy stays 0, yet the function still answers true. The
  // bits combine: 3 selects both debug console and file.
  if (storage.GetInt(Texts::ModulesSection(), name, &bits)) *policy = bits;

  ::OutputDebugStringA("Module ");
  ::OutputDebugStringA(name);
  if ((*policy & 1) != 0) ::OutputDebugStringA(" logs to debug console");
  if ((*policy & 2) != 0) ::OutputDebugStringA(" logs to file");
  if ((*policy & 4) != 0) ::OutputDebugStringA(" beeps");
  if (*policy == 0) ::OutputDebugStringA(" does not log");
  ::OutputDebugStringA(". For settings see: ");
  ::OutputDebugStringA(path);
  ::OutputDebugStringA(Texts::LineEnd());

  *showTime = ReadFlag(storage, Texts::ShowTimeKey());
  *showModule = ReadFlag(storage, Texts::ShowModuleKey());
  *showThread = ReadFlag(storage, Texts::ShowThreadKey());
  return true;
}

bool AssertionLoggerSettings(const char*, DWORD* policy, bool* showTime, bool* showModule, bool* showThread) {
  *policy = 2;
  *showTime = false;
  *showModule = true;
  *showThread = true;
  return true;
}

AbstractLogger* ModuleLogger() {
  static Logger<PrintingPolicyCombo> logger("ImageProcessing", ModuleLoggerSettings);
  return &logger;
}

AbstractLogger* AssertionLogger() {
  static Logger<PrintingPolicyDebugConsole> logger("ODS", AssertionLoggerSettings);
  return &logger;
}
