// SPDX-License-Identifier: MIT
// The system modules the library loads by plain name ("Shell32.dll",
// "mscms.dll", "GDI32.dll") come from the system folder even when a module of
// that name is planted in the current folder. On POSIX the stand-in looks in
// the module folder only (KernelTest's Modules cases); this runs on Windows.
#include <gtest/gtest.h>

#include <string>

#include "platform/Platform.h"
#include "tests/support/TempFolder.h"

namespace {

#if defined(_WIN32)
std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
  return text;
}

std::string CurrentFolder() {
  char folder[MAX_PATH];
  const DWORD length = GetCurrentDirectoryA(MAX_PATH, folder);
  return std::string(folder, length);
}
#endif

TEST(PlantedModules, PlainNamesNeverComeFromTheCurrentFolder) {
#if !defined(_WIN32)
  GTEST_SKIP() << "the POSIX stand-in has no current-folder search (see "
                  "Modules.PlainNamesComeOnlyFromTheModuleFolder)";
#else
  testsupport::TempFolder planted;
  struct Module {
    const char* name;
    const char* function;  // one the library resolves from it
  };
  const Module modules[] = {{"Shell32.dll", "DllGetVersion"},
                            {"mscms.dll", "TranslateBitmapBits"},
                            {"GDI32.dll", "GetICMProfileW"}};
  // Not a module at all: loading it would fail the call.
  for (const Module& m : modules) planted.Write(m.name, "MZ planted, not a module");
  char system[MAX_PATH];
  const UINT systemLength = GetSystemDirectoryA(system, MAX_PATH);
  ASSERT_GT(systemLength, 0u);
  const std::string previous = CurrentFolder();
  // The program imports the shell and GDI modules, so those are found among
  // the loaded ones; the colour module is searched for here.
  EXPECT_EQ(GetModuleHandleA("mscms.dll"), nullptr)
      << "mscms.dll was loaded before the test, so no search ran";
  ASSERT_TRUE(SetCurrentDirectoryA(planted.Path().c_str()));
  for (const Module& m : modules) {
    const char* name = m.name;
    HMODULE module = LoadLibraryA(name);
    ASSERT_NE(module, nullptr) << name << " error " << GetLastError();
    char path[MAX_PATH];
    const DWORD length = GetModuleFileNameA(module, path, MAX_PATH);
    EXPECT_EQ(Lower(std::string(path, length)), Lower(std::string(system, systemLength) + "\\" + name))
        << name;
    EXPECT_NE(GetProcAddress(module, m.function), nullptr) << name;
    FreeLibrary(module);
  }
  EXPECT_TRUE(SetCurrentDirectoryA(previous.c_str()));
#endif
}

}  // namespace
