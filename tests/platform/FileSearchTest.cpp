// SPDX-License-Identifier: MIT
// File searches with wildcards, the structured-exception guard and the
// colour system's stand-in modules as their callers rely on them: size
// queries, host-order headers, error codes of the failing variants.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/Platform.h"
#include "platform/PlatformTestHooks.h"
#include "tests/support/TempFolder.h"
#include "tests/support/TestHost.h"

namespace {

using testsupport::ScopedEnvironment;
using testsupport::TempFolder;

std::vector<std::string> Search(const std::string& pattern, DWORD* firstError) {
  std::vector<std::string> names;
  WIN32_FIND_DATAA data;
  HANDLE search = FindFirstFileA(pattern.c_str(), &data);
  *firstError = search == INVALID_HANDLE_VALUE ? GetLastError() : 0;
  if (search == INVALID_HANDLE_VALUE) return names;
  do {
    names.push_back(data.cFileName);
  } while (FindNextFileA(search, &data));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_MORE_FILES));
  EXPECT_TRUE(FindClose(search));
  // Closed once only; Wine closes a closed search again without complaint.
  if (!testsupport::RunsUnderWine()) {
    EXPECT_FALSE(FindClose(search));
  }
  return names;
}

TEST(FileSearch, WildcardsMatchTheLastPartWithoutRegardToCase) {
  TempFolder folder;
  for (const char* name : {"b.icc", "a.ICM", "c.ic", "d.icx", "e.iccc", "f.txt", "icc"})
    folder.Write(name, "x");
  folder.MakeFolders("g.icm");
  DWORD error = 0;
  // The system also matches the short (8.3) name of e.iccc, which ends in .ICC; the
  // stand-in, like a volume without short names, matches long names only.
#if defined(_WIN32)
  const std::vector<std::string> extension = {"a.ICM", "b.icc", "d.icx", "e.iccc", "g.icm"};
#else
  const std::vector<std::string> extension = {"a.ICM", "b.icc", "d.icx", "g.icm"};
#endif
  EXPECT_EQ(Search(folder.Path() + "\\*.ic?", &error), extension);
  EXPECT_EQ(Search(folder.Path() + "/?.txt", &error), (std::vector<std::string>{"f.txt"}));
  EXPECT_EQ(Search(folder.Path() + "/*c*c", &error),
            (std::vector<std::string>{"b.icc", "c.ic", "e.iccc", "icc"}));

  WIN32_FIND_DATAA data;
  HANDLE search = FindFirstFileA((folder.Path() + "/g.*").c_str(), &data);
  ASSERT_NE(search, INVALID_HANDLE_VALUE);
  EXPECT_EQ(data.dwFileAttributes, static_cast<DWORD>(FILE_ATTRIBUTE_DIRECTORY));
  FindClose(search);
}

TEST(FileSearch, NoMatchAndNoFolderAreDifferentErrors) {
  TempFolder folder;
  DWORD error = 0;
  EXPECT_TRUE(Search(folder.Path() + "/*.icm", &error).empty());
  EXPECT_EQ(error, static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  EXPECT_TRUE(Search(folder.Path() + "/missing/*.icm", &error).empty());
  EXPECT_EQ(error, static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
  WIN32_FIND_DATAA data;
  EXPECT_EQ(FindFirstFileA(nullptr, &data), INVALID_HANDLE_VALUE);
  // Wine reads a null pattern as a missing path.
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(testsupport::RunsUnderWine() ? ERROR_PATH_NOT_FOUND
                                                                            : ERROR_INVALID_PARAMETER));
  EXPECT_FALSE(FindNextFileA(INVALID_HANDLE_VALUE, &data));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

TEST(GuardedCall, RunsTheCallOrReportsTheSeamsException) {
  TESTSUPPORT_REQUIRE_STAND_IN(
      "the seam reports an exception without running the call; GuardedCallTest faults for real");
  int calls = 0;
  DWORD code = 0;
  EXPECT_TRUE(PlatformGuardedCall([](void* context) { ++*static_cast<int*>(context); }, &calls, &code));
  EXPECT_EQ(calls, 1);
  PlatformRaiseInGuardedCalls(0xC0000005u);
  EXPECT_FALSE(PlatformGuardedCall([](void* context) { ++*static_cast<int*>(context); }, &calls, &code));
  PlatformRaiseInGuardedCalls(0);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(code, 0xC0000005u);
}

// The stand-in colour modules, through the loader as the library reaches them.
template <typename Function>
Function Bound(HMODULE module, const char* name) {
  return reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

typedef BOOL(WINAPI* GetTextA)(PCSTR, PSTR, PDWORD);
typedef BOOL(WINAPI* GetStandardA)(PCSTR, DWORD, PSTR, PDWORD);
typedef BOOL(WINAPI* GetScreenProfileA)(HDC, LPDWORD, LPSTR);

TEST(ColourModules, SizeQueriesAnswerTheBytesWithTheTerminatingZero) {
  TESTSUPPORT_REQUIRE_STAND_IN(
      "the colour folder and the monitor profile are chosen through the stand-in modules' environment");
  TempFolder folder;
  ScopedEnvironment colorFolder("IMAGEPROCESSING_COLOR_DIRECTORY", (folder.Path() + "/").c_str());
  HMODULE mscms = LoadLibraryA("mscms.dll");
  ASSERT_NE(mscms, nullptr);
  const GetTextA directory = Bound<GetTextA>(mscms, "GetColorDirectoryA");
  ASSERT_NE(directory, nullptr);
  DWORD size = 0;
  EXPECT_FALSE(directory(nullptr, nullptr, &size));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  EXPECT_EQ(size, folder.Path().size() + 1);  // the trailing separator dropped
  std::vector<char> text(size);
  DWORD small = size - 1;
  EXPECT_FALSE(directory(nullptr, text.data(), &small));
  EXPECT_EQ(small, size);
  EXPECT_TRUE(directory(nullptr, text.data(), &size));
  EXPECT_EQ(std::string(text.data()), folder.Path());
  EXPECT_FALSE(directory("\\\\elsewhere", text.data(), &size));  // no remote machines

  const GetStandardA standard = Bound<GetStandardA>(mscms, "GetStandardColorSpaceProfileA");
  size = 0;
  EXPECT_FALSE(standard(nullptr, LCS_sRGB, nullptr, &size));
  std::vector<char> name(size);
  ASSERT_TRUE(standard(nullptr, LCS_sRGB, name.data(), &size));
  EXPECT_EQ(std::string(name.data()), std::string(PlatformModuleFolder()) + "/sRGB Color Space Profile.icm");
  EXPECT_EQ(size, std::string(name.data()).size() + 1);
  EXPECT_FALSE(standard(nullptr, 0x52474220u, name.data(), &size));  // only sRGB is standard

  HMODULE gdi = LoadLibraryA("GDI32.dll");
  ASSERT_NE(gdi, nullptr);
  const GetScreenProfileA screen = Bound<GetScreenProfileA>(gdi, "GetICMProfileA");
  HDC dc = CreateCompatibleDC(nullptr);
  size = 0;
  EXPECT_FALSE(screen(dc, &size, nullptr));
  std::vector<char> profile(size);
  EXPECT_EQ(screen(dc, &size, profile.data()), 1);
  EXPECT_EQ(std::string(profile.data()), std::string(name.data()));
  {
    ScopedEnvironment monitor("IMAGEPROCESSING_MONITOR_PROFILE", (folder.Path() + "/none.icm").c_str());
    size = static_cast<DWORD>(profile.size());
    EXPECT_EQ(screen(dc, &size, profile.data()), 1);  // a name that is no file is not taken
    EXPECT_EQ(std::string(profile.data()), std::string(name.data()));
  }
  DeleteDC(dc);
  FreeLibrary(gdi);
  FreeLibrary(mscms);
}

TEST(ColourModules, TheFailingVariantSetsTheThreadsLastError) {
  TESTSUPPORT_REQUIRE_STAND_IN("loads the failing variant of the stand-in colour module");
  const char* base = getenv("IMAGEPROCESSING_TEST_MODULE_DIR");
  ASSERT_NE(base, nullptr);
  HMODULE mscms = LoadLibraryA((std::string(base) + "/mscms-failing/mscms.dll").c_str());
  ASSERT_NE(mscms, nullptr);
  DWORD size = 0;
  SetLastError(0);
  EXPECT_FALSE(Bound<GetTextA>(mscms, "GetColorDirectoryA")(nullptr, nullptr, &size));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_GEN_FAILURE));
  FreeLibrary(mscms);
}

}  // namespace
