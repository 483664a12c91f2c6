// SPDX-License-Identifier: MIT
// Where the diagnostic files lie: "Kestrune" under the per-user root, holding
// the settings "Debug.ini" and the log "Log.txt". Nothing creates the folder.
#pragma once

class DistributiveNavigator {
 public:
  // Both answer a pointer into the path joiner's buffer, or null.
  static const char* SettingsFilePath();
  static const char* LogFilePath();
};
