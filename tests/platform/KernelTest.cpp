// SPDX-License-Identifier: MIT
// The POSIX stand-ins for the kernel and shell calls behave as their callers
// rely on: the temporary folder and the clock (checked on the system too),
// module loading from the module folder only, and the test seams.
#include <cstring>
#include <ctime>

#include <gtest/gtest.h>

#include <string>
#include <thread>

#include <unistd.h>

#include "platform/Platform.h"
#include "platform/PlatformTestHooks.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempFolder.h"

namespace {

using testsupport::ScopedEnvironment;
using testsupport::TempFolder;

// The seconds since 1970 of `fields` read as universal time, normalising them.
time_t UniversalSeconds(struct tm* fields) {
#if defined(_WIN32)
  return _mkgmtime(fields);
#else
  return timegm(fields);
#endif
}

// The folder comes from TMPDIR on POSIX and from TMP, then TEMP, on Windows,
// which answers it with its own separators.
TEST(TempPath, KeepsItsTrailingSeparatorAndTellsTheSizeNeeded) {
  TempFolder folder;
#if defined(_WIN32)
  const char* const variable = "TMP";
  std::string expected = folder.Path() + "\\";
  for (char& c : expected) c = c == '/' ? '\\' : c;
#else
  const char* const variable = "TMPDIR";
  const std::string expected = folder.Path() + "/";
#endif
  ScopedEnvironment tmpdir(variable, folder.Path().c_str());
  char buffer[512];
  const DWORD length = GetTempPathA(sizeof buffer, buffer);
  EXPECT_EQ(std::string(buffer), expected);
  EXPECT_EQ(length, expected.size());
  EXPECT_EQ(GetTempPathA(3, buffer), length + 1);
  ScopedEnvironment unset(variable, nullptr);
#if defined(_WIN32)
  ScopedEnvironment temp("TEMP", folder.Path().c_str());
  GetTempPathA(sizeof buffer, buffer);
  EXPECT_EQ(std::string(buffer), expected);
#else
  GetTempPathA(sizeof buffer, buffer);
  EXPECT_STREQ(buffer, "/tmp/");
#endif
}

TEST(LocalTime, IsPlausible) {
  SYSTEMTIME now;
  GetLocalTime(&now);
  // The clock is not under the test's control, so only bounds are checked.
  EXPECT_GE(now.wYear, 2024);
  EXPECT_GE(now.wMonth, 1);
  EXPECT_LE(now.wMonth, 12);
  EXPECT_LE(now.wMilliseconds, 999);
  EXPECT_LE(now.wSecond, 59);
}

// The local time is the wall clock of the process's time zone, not UTC: in
// zones east and west of UTC, by whole and half hours, it is UTC moved by the
// zone's offset, date and weekday included.
TEST(LocalTime, IsUniversalTimeMovedByTheZone) {
  TESTSUPPORT_REQUIRE_STAND_IN("the zone is chosen through TZ, which the system's clock does not read");
  struct Zone {
    const char* tz;  // POSIX form: the offset is west of UTC, so "-05:30" is east
    long offset;     // seconds local time is ahead of UTC
  };
  const Zone zones[] = {
      {"UTC0", 0}, {"EAST-05:30", 5 * 3600 + 30 * 60}, {"WEST+07", -7 * 3600}, {"FAREAST-14", 14 * 3600}};
  for (const Zone& zone : zones) {
    SCOPED_TRACE(zone.tz);
    ScopedEnvironment tz("TZ", zone.tz);
    tzset();
    const time_t before = time(nullptr);
    SYSTEMTIME local;
    GetLocalTime(&local);
    const time_t after = time(nullptr);
    // The fields read as a UTC time, moved back by the zone's offset, give the
    // moment read; time() may lag the precise clock by a tick, hence a second
    // of slack either way, far below any zone's offset.
    struct tm shown = {};
    shown.tm_year = local.wYear - 1900;
    shown.tm_mon = local.wMonth - 1;
    shown.tm_mday = local.wDay;
    shown.tm_hour = local.wHour;
    shown.tm_min = local.wMinute;
    shown.tm_sec = local.wSecond;
    const time_t read = UniversalSeconds(&shown) - zone.offset;
    EXPECT_GE(read, before - 1);
    EXPECT_LE(read, after + 1);
    // timegm normalised `shown`: the fields were a real date, and the weekday
    // is that date's.
    EXPECT_EQ(shown.tm_mday, local.wDay);
    EXPECT_EQ(local.wDayOfWeek, shown.tm_wday);
  }
  tzset();
}

TEST(Modules, PlainNamesComeOnlyFromTheModuleFolder) {
  TESTSUPPORT_REQUIRE_STAND_IN("moves the module folder; PlantedModuleTest checks the system's search");
  TempFolder planted;
  // A module planted in the current directory must not be picked up.
  const std::string real = std::string(PlatformModuleFolder()) + "/Shell32.dll";
  ASSERT_TRUE(PathFileExistsA(real.c_str())) << real;
  planted.Write("Shell32.dll", "not a library");
  char previous[4096];
  ASSERT_NE(getcwd(previous, sizeof previous), nullptr);
  ASSERT_EQ(chdir(planted.Path().c_str()), 0);
  PlatformSetModuleFolder(planted.File("elsewhere").c_str());
  EXPECT_EQ(LoadLibraryA("Shell32.dll"), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_MOD_NOT_FOUND);
  PlatformSetModuleFolder(nullptr);
  ASSERT_EQ(chdir(previous), 0);

  HMODULE byName = LoadLibraryA("Shell32.dll");
  ASSERT_NE(byName, nullptr);
  HMODULE byPath = LoadLibraryA(real.c_str());
  EXPECT_EQ(byName, byPath);
  char name[4096];
  EXPECT_EQ(GetModuleFileNameA(byName, name, sizeof name), real.size());
  EXPECT_EQ(std::string(name), real);
  EXPECT_EQ(GetModuleFileNameA(byName, name, 5), 5u);
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
  EXPECT_EQ(strlen(name), 4u);
  EXPECT_NE(GetProcAddress(byName, "DllGetVersion"), nullptr);
  EXPECT_EQ(GetProcAddress(byName, "NoSuchFunction"), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_PROC_NOT_FOUND);
  EXPECT_TRUE(FreeLibrary(byPath));
  EXPECT_TRUE(FreeLibrary(byName));

  EXPECT_EQ(LoadLibraryA(planted.File("Shell32.dll").c_str()), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_BAD_EXE_FORMAT);
  EXPECT_EQ(LoadLibraryA(nullptr), nullptr);
  EXPECT_FALSE(FreeLibrary(nullptr));
}

TEST(Modules, ErrorModeIsKept) {
  const UINT before = SetErrorMode(SEM_NOOPENFILEERRORBOX);
  // The call returns the mode it replaces, so this one line both reads back what was set and
  // restores the earlier mode.
  EXPECT_EQ(SetErrorMode(before), SEM_NOOPENFILEERRORBOX);
}

TEST(Heap, AllocatesZeroesAndFailsOnRequest) {
  TESTSUPPORT_REQUIRE_HEAP_SEAM();
  HANDLE heap = GetProcessHeap();
  unsigned char* zeroed = static_cast<unsigned char*>(HeapAlloc(heap, HEAP_ZERO_MEMORY, 64));
  ASSERT_NE(zeroed, nullptr);
  for (int i = 0; i < 64; ++i) EXPECT_EQ(zeroed[i], 0);
  zeroed = static_cast<unsigned char*>(HeapReAlloc(heap, 0, zeroed, 128));
  ASSERT_NE(zeroed, nullptr);
  EXPECT_TRUE(HeapFree(heap, 0, zeroed));
  {
    testsupport::ScopedHeapFailure failure(2);
    void* first = HeapAlloc(heap, 0, 1);
    void* second = HeapAlloc(heap, 0, 1);
    EXPECT_NE(first, nullptr);
    EXPECT_NE(second, nullptr);
    EXPECT_EQ(HeapAlloc(heap, 0, 1), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_NOT_ENOUGH_MEMORY);
    HeapFree(heap, 0, first);
    HeapFree(heap, 0, second);
  }
  void* again = HeapAlloc(heap, 0, 0);
  EXPECT_NE(again, nullptr);
  HeapFree(heap, 0, again);
}

}  // namespace
