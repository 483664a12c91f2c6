// SPDX-License-Identifier: MIT
// The diagnostic files lie under the folder the shell names for id 28 (the
// per-user local application data), found through the shell's own version:
// the same checks on the POSIX stand-ins and on the system itself (Wine in
// the Windows build, where the folder is the prefix's real one).
#include <cstdlib>

#include <gtest/gtest.h>

#include <string>

#include "Include/Services/Win/DistributiveNavigator.h"
#include "Include/Services/Win/ShellFolderHelpers.h"
#include "platform/Platform.h"

namespace {

// Asked independently of the library's own path: the system's direct call on
// Windows; on POSIX the folder the stand-in takes from $XDG_DATA_HOME (which
// main() points into the test's temporary home).
std::string SystemFolder28() {
#if defined(_WIN32)
  char folder[MAX_PATH];
  if (FAILED(SHGetFolderPathA(nullptr, CSIDL_LOCAL_APPDATA, nullptr, 0, folder))) return std::string();
  return folder;
#else
  const char* folder = getenv("XDG_DATA_HOME");
  return folder != nullptr ? folder : "";
#endif
}

TEST(UserFolders, TheDiagnosticFilesLieUnderTheShellsFolder28) {
  EXPECT_GE(ShellLibraryVersion(), 0x50000u);
  const std::string root = SystemFolder28();
  ASSERT_FALSE(root.empty());
  ASSERT_NE(LocationOfUserRootFolder(), nullptr);
  EXPECT_EQ(std::string(LocationOfUserRootFolder()), root);
  const std::string folder = root + PLATFORM_PATH_SEPARATOR "Kestrune" PLATFORM_PATH_SEPARATOR;
  ASSERT_NE(DistributiveNavigator::SettingsFilePath(), nullptr);
  EXPECT_EQ(std::string(DistributiveNavigator::SettingsFilePath()), folder + "Debug.ini");
  ASSERT_NE(DistributiveNavigator::LogFilePath(), nullptr);
  EXPECT_EQ(std::string(DistributiveNavigator::LogFilePath()), folder + "Log.txt");
}

}  // namespace
