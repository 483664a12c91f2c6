// SPDX-License-Identifier: MIT
// Paths of the diagnostic files under the per-user root.
#include "Include/Services/Win/DistributiveNavigator.h"

#include "Include/Services/Win/PreferencesStorage.h"
#include "Include/Services/Win/ShellFolderHelpers.h"

namespace {
// Joins the per-user root, a folder and a file name into the settings and log paths, creating no
// folder. Both use JoinLocation's static buffer, so a later call may overwrite an earlier answer.
typedef PreferencesStorageTraits<char> Texts;

const char* DiagnosticFilePath(const char* file) {
  return JoinLocation(LocationOfUserRootFolder(), nullptr, Texts::FolderName(), file, false);
}
}  // namespace

const char* DistributiveNavigator::SettingsFilePath() {
  return DiagnosticFilePath(Texts::SettingsFileName());
}

const char* DistributiveNavigator::LogFilePath() { return DiagnosticFilePath(Texts::LogFileName()); }
