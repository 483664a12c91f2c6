// SPDX-License-Identifier: MIT
// The built library loaded as a program loads it: the system's loader runs
// its entry point at process attach (a refusal would fail LoadLibraryA), the
// exported classes work from the loaded copy, whose own module logger starts
// from the settings in the per-user folder the shell names for id 28, and
// the library unloads again. The Windows suites link the library's objects
// into the program, so only this loads ImageProcessing.dll itself; on POSIX
// the platform layer calls the entry (ModuleEntry tests).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "filters/ImageFilter.h"
#include "filters/ImageFringeRemoval.h"
#include "platform/Platform.h"
#include "tests/support/LogCapture.h"

namespace {

#if defined(_WIN32)
std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
  return text;
}

// Member functions of 32-bit MinGW builds take `this` in ECX.
typedef void(__attribute__((thiscall)) * Member)(void* self);
typedef int(__attribute__((thiscall)) * CreateSystemFilter)(void* self, SystemFilter filter,
                                                            unsigned alignment);

template <typename Function>
Function Export(HMODULE module, const char* name) {
  return reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}
#endif

TEST(LibraryModule, LoadsThroughItsEntryPointAndLogsFromTheLoadedCopy) {
#if !defined(_WIN32)
  GTEST_SKIP() << "the POSIX build has no loader calling the entry; ModuleEntry tests check the layer's call";
#else
  char program[MAX_PATH];
  const DWORD length = GetModuleFileNameA(nullptr, program, MAX_PATH);
  ASSERT_GT(length, 0u);
  std::string path(program, length);
  path = path.substr(0, path.find_last_of("\\/") + 1) + "ImageProcessing.dll";
  ASSERT_EQ(GetModuleHandleA(path.c_str()), nullptr) << "loaded before the test";

  HMODULE library = LoadLibraryA(path.c_str());
  ASSERT_NE(library, nullptr) << path << " error " << GetLastError();
  char loaded[MAX_PATH];
  const DWORD loadedLength = GetModuleFileNameA(library, loaded, MAX_PATH);
  EXPECT_EQ(Lower(std::string(loaded, loadedLength)), Lower(path));

  const Member construct = Export<Member>(library, "_ZN12CImageFilterC1Ev");
  const Member destroy = Export<Member>(library, "_ZN12CImageFilterD1Ev");
  const CreateSystemFilter create =
      Export<CreateSystemFilter>(library, "_ZN12CImageFilter6CreateE12SystemFilterj");
  ASSERT_NE(construct, nullptr);
  ASSERT_NE(destroy, nullptr);
  ASSERT_NE(create, nullptr);
  const double* threshold = Export<const double*>(library, "c_nFringeTextThreshold");
  ASSERT_NE(threshold, nullptr);
  EXPECT_EQ(*threshold, c_nFringeTextThreshold);

  char folder[MAX_PATH];
  ASSERT_TRUE(SUCCEEDED(SHGetFolderPathA(nullptr, CSIDL_LOCAL_APPDATA, nullptr, 0, folder)));
  const std::string settings = std::string(folder) + "\\Kestrune\\Debug.ini";
  testsupport::TakeDebugOutput();
  alignas(16) unsigned char object[sizeof(CImageFilter)];
  construct(object);
  EXPECT_EQ(create(object, static_cast<SystemFilter>(999), 1), 0);
  destroy(object);
  // The loaded copy has a module logger of its own: its start-up notice names
  // the settings in folder 28, which the test host switched to the console.
  EXPECT_EQ(
      testsupport::TakeLogLines(),
      (std::vector<std::string>{"Module ImageProcessing logs to debug console. For settings see: " + settings,
                                "ERROR: CImageFilter::Create: Using undefined filter type 999"}));
  EXPECT_NE(GetFileAttributesA((std::string(folder) + "\\Kestrune\\Log.txt").c_str()),
            INVALID_FILE_ATTRIBUTES)
      << "the logger's file in folder 28";

  EXPECT_TRUE(FreeLibrary(library));
  EXPECT_EQ(GetModuleHandleA(path.c_str()), nullptr) << "still loaded after its last FreeLibrary";
#endif
}

}  // namespace
