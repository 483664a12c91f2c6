// SPDX-License-Identifier: MIT
// The POSIX stand-ins for the kernel and shell calls behave as their callers
// rely on: error codes, file dispositions, initialisation files, module
// loading from the module folder only, and the test seams.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <ctime>
#include <string>
#include <thread>

#include "platform/Platform.h"
#include "platform/PlatformTestHooks.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempFolder.h"

namespace {

using testsupport::ScopedEnvironment;
using testsupport::TempFolder;

TEST(LastError, IsKeptPerThread) {
  SetLastError(87);
  EXPECT_EQ(GetLastError(), 87u);
  DWORD seenElsewhere = 1;
  std::thread other([&] { seenElsewhere = GetLastError(); });
  other.join();
  EXPECT_EQ(seenElsewhere, 0u);
  EXPECT_EQ(GetLastError(), 87u);
}

TEST(FormatMessage, KnowsTheCodesTheLayerSets) {
  char text[1024];
  const DWORD flags = FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS;
  for (DWORD code : {2u, 3u, 5u, 6u, 8u, 18u, 87u, 122u, 126u, 127u, 183u}) {
    EXPECT_GT(FormatMessageA(flags, nullptr, code, 0, text, sizeof text, nullptr), 0u) << code;
    EXPECT_EQ(std::string(text).substr(strlen(text) - 2), "\r\n");
  }
  EXPECT_GT(FormatMessageA(flags, nullptr, 0x80070005u, 0, text, sizeof text, nullptr), 0u);
  EXPECT_STREQ(text, "Access is denied.\r\n");
  EXPECT_EQ(FormatMessageA(flags, nullptr, 0x1234, 0, text, sizeof text, nullptr), 0u);
  EXPECT_EQ(FormatMessageA(flags, nullptr, 2, 0, text, 5, nullptr), 0u);
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
}

// Every code the layer sets, and every Win32 code wrapped in a result the
// shell calls answer, has its text, so that no report of a failed call reads
// "UNKNOWN ERROR".
TEST(FormatMessage, HasATextForEveryCodeTheLayerProduces) {
  char text[1024];
  const DWORD flags = FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS;
  for (DWORD code : {1u, 4u, 11u, 13u, 31u, 80u, 112u, 193u, 206u, 223u, 317u, 1117u}) {
    EXPECT_GT(FormatMessageA(flags, nullptr, code, 0, text, sizeof text, nullptr), 0u) << code;
  }
  struct Case {
    DWORD code;
    const char* text;
  };
  const Case cases[] = {
      {static_cast<DWORD>(E_OUTOFMEMORY), "Not enough storage is available to complete this operation.\r\n"},
      {static_cast<DWORD>(E_INVALIDARG), "The parameter is incorrect.\r\n"},
      {static_cast<DWORD>(E_FAIL), "Unspecified error\r\n"},
      {ERROR_MR_MID_NOT_FOUND,
       "The system cannot find message text for message number 0x%1 in the message file for %2.\r\n"},
  };
  for (const Case& c : cases) {
    const DWORD length = FormatMessageA(flags, nullptr, c.code, 0, text, sizeof text, nullptr);
    EXPECT_EQ(length, strlen(c.text)) << std::hex << c.code;
    EXPECT_STREQ(text, c.text) << std::hex << c.code;
  }
}

TEST(Files, DispositionsAndTheirErrors) {
  TempFolder folder;
  const std::string file = folder.File("f.txt");
  struct Case {
    const char* what;
    std::string path;
    DWORD disposition;
    bool opens;
    DWORD error;
  };
  const Case cases[] = {
      {"open a missing file", file, OPEN_EXISTING, false, ERROR_FILE_NOT_FOUND},
      {"in a missing folder", folder.File("none/f.txt"), OPEN_ALWAYS, false, ERROR_PATH_NOT_FOUND},
      {"create", file, CREATE_NEW, true, ERROR_SUCCESS},
      {"create again", file, CREATE_NEW, false, ERROR_FILE_EXISTS},
      {"open or create existing", file, OPEN_ALWAYS, true, ERROR_ALREADY_EXISTS},
      {"open existing", file, OPEN_EXISTING, true, ERROR_SUCCESS},
      {"a folder", folder.Path(), OPEN_ALWAYS, false, ERROR_ACCESS_DENIED},
      {"unknown disposition", file, 99, false, ERROR_INVALID_PARAMETER},
  };
  for (const Case& c : cases) {
    SetLastError(12345);
    HANDLE handle = CreateFileA(c.path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                c.disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
    EXPECT_EQ(handle != INVALID_HANDLE_VALUE, c.opens) << c.what;
    EXPECT_EQ(GetLastError(), c.error) << c.what;
    if (handle != INVALID_HANDLE_VALUE) {
      EXPECT_TRUE(CloseHandle(handle));
    }
  }
}

TEST(Files, WritesGoWhereThePointerIs) {
  TempFolder folder;
  folder.Write("log.txt", "abc");
  // Windows separators are accepted and a doubled one is harmless.
  const std::string path = folder.Path() + "\\\\log.txt";
  HANDLE file = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE,
                            FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                            FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  EXPECT_EQ(SetFilePointer(file, 0, nullptr, FILE_END), 3u);
  DWORD written = 0;
  EXPECT_TRUE(WriteFile(file, "defg", 4, &written, nullptr));
  EXPECT_EQ(written, 4u);
  EXPECT_EQ(SetFilePointer(file, 1, nullptr, FILE_BEGIN), 1u);
  EXPECT_TRUE(WriteFile(file, "X", 1, &written, nullptr));
  LONG high = -1;  // with a high word the distance is its 64-bit value
  EXPECT_EQ(SetFilePointer(file, -2, &high, FILE_END), 5u);
  EXPECT_EQ(high, 0);
  EXPECT_EQ(SetFilePointer(file, 0, nullptr, 7), INVALID_SET_FILE_POINTER);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  EXPECT_TRUE(CloseHandle(file));
  EXPECT_EQ(folder.Read("log.txt"), "aXcdefg");

  EXPECT_FALSE(CloseHandle(file));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  EXPECT_FALSE(WriteFile(file, "x", 1, &written, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  EXPECT_EQ(SetFilePointer(INVALID_HANDLE_VALUE, 0, nullptr, FILE_END), INVALID_SET_FILE_POINTER);
  EXPECT_FALSE(CloseHandle(nullptr));
}

TEST(Files, AppendAccessWritesAtTheEndWhereverThePointerIs) {
  TempFolder folder;
  folder.Write("log.txt", "abc");
  const std::string path = folder.File("log.txt");
  HANDLE appender = CreateFileA(path.c_str(), GENERIC_READ | FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                nullptr, OPEN_ALWAYS, 0, nullptr);
  ASSERT_NE(appender, INVALID_HANDLE_VALUE);
  // Another writer grows the file after the appender last moved.
  HANDLE other = CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                             OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(other, INVALID_HANDLE_VALUE);
  DWORD written = 0;
  EXPECT_EQ(SetFilePointer(appender, 0, nullptr, FILE_END), 3u);
  EXPECT_EQ(SetFilePointer(other, 0, nullptr, FILE_END), 3u);
  EXPECT_TRUE(WriteFile(other, "de", 2, &written, nullptr));
  EXPECT_TRUE(WriteFile(appender, "XY", 2, &written, nullptr));
  EXPECT_EQ(written, 2u);
  EXPECT_EQ(SetFilePointer(appender, 0, nullptr, FILE_BEGIN), 0u);
  EXPECT_TRUE(WriteFile(appender, "Z", 1, &written, nullptr));
  // Write access together with append access is plain write access.
  HANDLE writer = CreateFileA(path.c_str(), GENERIC_WRITE | FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(writer, INVALID_HANDLE_VALUE);
  EXPECT_TRUE(WriteFile(writer, "w", 1, &written, nullptr));
  EXPECT_TRUE(CloseHandle(writer));
  EXPECT_TRUE(CloseHandle(other));
  EXPECT_TRUE(CloseHandle(appender));
  EXPECT_EQ(folder.Read("log.txt"), "wbcdeXYZ");
}

TEST(Files, CreateDirectoryReportsExistingFolders) {
  TempFolder folder;
  const std::string path = folder.File("made");
  EXPECT_TRUE(CreateDirectoryA(path.c_str(), nullptr));
  EXPECT_FALSE(CreateDirectoryA(path.c_str(), nullptr));
  EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
  EXPECT_FALSE(CreateDirectoryA(folder.File("a/b").c_str(), nullptr));
  EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
}

TEST(TempPath, KeepsItsTrailingSeparatorAndTellsTheSizeNeeded) {
  TempFolder folder;
  ScopedEnvironment tmpdir("TMPDIR", folder.Path().c_str());
  char buffer[512];
  const DWORD length = GetTempPathA(sizeof buffer, buffer);
  EXPECT_EQ(std::string(buffer), folder.Path() + "/");
  EXPECT_EQ(length, folder.Path().size() + 1);
  EXPECT_EQ(GetTempPathA(3, buffer), length + 1);
  ScopedEnvironment unset("TMPDIR", nullptr);
  GetTempPathA(sizeof buffer, buffer);
  EXPECT_STREQ(buffer, "/tmp/");
}

TEST(ProfileInt, ReadsWithWindowsRules) {
  TempFolder folder;
  folder.Write("s.ini",
               "\xEF\xBB\xBF; comment\r\n"
               "[First]\r\n"
               "  Key  =  12  \r\n"
               "key=99\r\n"
               "Text=abc\r\n"
               "Quoted=\"7\"\r\n"
               "Empty=\r\n"
               "[Second]\r\n"
               "Key=5\r\n"
               "[first]\r\n"
               "Later=1\r\n");
  const std::string path = folder.File("s.ini");
  struct Case {
    const char* section;
    const char* key;
    UINT value;
  };
  const Case cases[] = {
      {"First", "Key", 12},  {"FIRST", "KEY", 12}, {"First", "Text", 0}, {"First", "Quoted", 7},
      {"First", "Empty", 0}, {"Second", "key", 5}, {"First", "None", 6844},
      {"Third", "Key", 6844}, {"First", "Later", 6844},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(GetPrivateProfileIntA(c.section, c.key, 6844, path.c_str()), c.value)
        << c.section << "/" << c.key;
  }
  EXPECT_EQ(GetPrivateProfileIntA("First", "Key", 3, folder.File("missing.ini").c_str()), 3u);
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(GetPrivateProfileIntA("First", "Key", 3, folder.Path().c_str()), 3u);
  EXPECT_EQ(GetPrivateProfileIntA(nullptr, "Key", 3, path.c_str()), 3u);
}

TEST(DebugOutput, GoesToTheAttachedSink) {
  OutputDebugStringA("to the capture");
  OutputDebugStringA(nullptr);
  EXPECT_EQ(testsupport::TakeDebugOutput(), "to the capture");
}

TEST(LocalTime, IsPlausible) {
  SYSTEMTIME now;
  GetLocalTime(&now);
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
  struct Zone {
    const char* tz;  // POSIX form: the offset is west of UTC, so "-05:30" is east
    long offset;     // seconds local time is ahead of UTC
  };
  const Zone zones[] = {{"UTC0", 0}, {"EAST-05:30", 5 * 3600 + 30 * 60}, {"WEST+07", -7 * 3600},
                        {"FAREAST-14", 14 * 3600}};
  for (const Zone& zone : zones) {
    SCOPED_TRACE(zone.tz);
    ScopedEnvironment tz("TZ", zone.tz);
    tzset();
    SYSTEMTIME local;
    time_t before = 0, after = 1;
    // Read within one second of UTC, so that both clocks name the same second.
    for (int attempt = 0; attempt < 5 && before != after; ++attempt) {
      before = time(nullptr);
      GetLocalTime(&local);
      after = time(nullptr);
    }
    ASSERT_EQ(before, after);
    const time_t moved = before + zone.offset;
    struct tm expected;
    ASSERT_NE(gmtime_r(&moved, &expected), nullptr);
    EXPECT_EQ(local.wYear, expected.tm_year + 1900);
    EXPECT_EQ(local.wMonth, expected.tm_mon + 1);
    EXPECT_EQ(local.wDay, expected.tm_mday);
    EXPECT_EQ(local.wDayOfWeek, expected.tm_wday);
    EXPECT_EQ(local.wHour, expected.tm_hour);
    EXPECT_EQ(local.wMinute, expected.tm_min);
    EXPECT_EQ(local.wSecond, expected.tm_sec);
  }
  tzset();
}

TEST(Modules, PlainNamesComeOnlyFromTheModuleFolder) {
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

TEST(PathFunctions, FindNamesAndTrimSeparators) {
  struct NameCase {
    const char* path;
    const char* name;
  };
  const NameCase names[] = {
      {"C:\\A\\B\\lib.dll", "lib.dll"}, {"/usr/lib/x.so", "x.so"}, {"plain", "plain"},
      {"dir\\", "dir\\"},               {"", ""},
  };
  for (const NameCase& c : names) EXPECT_STREQ(PathFindFileNameA(c.path), c.name) << c.path;

  struct TrimCase {
    const char* path;
    const char* trimmed;
  };
  const TrimCase trims[] = {
      {"C:\\A\\", "C:\\A"}, {"/tmp/", "/tmp"}, {"/tmp", "/tmp"}, {"/", "/"}, {"", ""},
  };
  for (const TrimCase& c : trims) {
    char buffer[64];
    strcpy(buffer, c.path);
    PathRemoveBackslashA(buffer);
    EXPECT_STREQ(buffer, c.trimmed) << c.path;
  }
  TempFolder folder;
  folder.Write("x", "");
  EXPECT_TRUE(PathFileExistsA((folder.Path() + "\\x").c_str()));
  EXPECT_FALSE(PathFileExistsA(folder.File("y").c_str()));
  EXPECT_FALSE(PathFileExistsA(nullptr));
}

}  // namespace
