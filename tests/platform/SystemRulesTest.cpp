// SPDX-License-Identifier: MIT
// The kernel and shell calls' rules that callers rely on, checked alike on
// the POSIX stand-ins and on the system itself (Wine in the Windows build):
// per-thread last errors, message texts, file dispositions, initialisation
// files, the debug output and the light-weight path functions.
#include <atomic>
#include <cstring>

#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "platform/Platform.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempFolder.h"

namespace {

using testsupport::TempFolder;

// Wine implements the interfaces but not every text and corner of them as
// Windows has them; where it is known to differ, a test says how and checks
// Wine's answer instead.
bool RunsUnderWine() {
#if defined(_WIN32)
  return GetProcAddress(GetModuleHandleA("ntdll.dll"), "wine_get_version") != nullptr;
#else
  return false;
#endif
}

// Every system text ends in CR LF and is as long as the call says.
void ExpectSystemText(const char* text, DWORD length, DWORD code) {
  EXPECT_EQ(length, strlen(text)) << std::hex << code;
  ASSERT_GE(length, 3u) << std::hex << code;
  EXPECT_STREQ(text + length - 2, "\r\n") << std::hex << code;
}

// Both threads read their codes while the other is alive and between them
// only touch atomics: starting and joining a thread are system calls that may
// set the caller's code themselves.
TEST(LastError, IsKeptPerThread) {
  std::atomic<int> step{0};
  DWORD seenElsewhere = 1;
  std::thread other([&] {
    seenElsewhere = GetLastError();
    SetLastError(5);
    step = 1;
    while (step != 2) {
    }
  });
  SetLastError(87);
  while (step != 1) {
  }
  const DWORD seenHere = GetLastError();
  step = 2;
  other.join();
  EXPECT_EQ(seenHere, 87u);
  EXPECT_EQ(seenElsewhere, 0u);
}

TEST(FormatMessage, KnowsTheCodesTheLayerSets) {
  char text[1024];
  const DWORD flags = FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS;
  for (DWORD code : {2u, 3u, 5u, 6u, 8u, 18u, 87u, 122u, 126u, 127u, 183u}) {
    EXPECT_GT(FormatMessageA(flags, nullptr, code, 0, text, sizeof text, nullptr), 0u) << code;
    EXPECT_EQ(std::string(text).substr(strlen(text) - 2), "\r\n");
  }
  const DWORD length = FormatMessageA(flags, nullptr, 0x80070005u, 0, text, sizeof text, nullptr);
  ExpectSystemText(text, length, 0x80070005u);
  // Wine words it "Access denied.".
  if (!RunsUnderWine()) {
    EXPECT_STREQ(text, "Access is denied.\r\n");
  }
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
    // Wine's message table has no text for ERROR_FILE_TOO_LARGE (223).
    if (code == 223u && RunsUnderWine()) continue;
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
    ExpectSystemText(text, length, c.code);
    // Wine words these differently ("Out of memory.", "Invalid parameter.",
    // "Call failed.", "Message 0x%1 not found in file %2.").
    if (!RunsUnderWine()) {
      EXPECT_STREQ(text, c.text) << std::hex << c.code;
    }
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
  HANDLE file = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                            nullptr, OPEN_ALWAYS, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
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
  HANDLE appender = CreateFileA(path.c_str(), GENERIC_READ | FILE_APPEND_DATA,
                                FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS, 0, nullptr);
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
  HANDLE writer = CreateFileA(path.c_str(), GENERIC_WRITE | FILE_APPEND_DATA,
                              FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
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
      {"First", "Key", 12},    {"FIRST", "KEY", 12},   {"First", "Text", 0},
      {"First", "Quoted", 7},  {"First", "Empty", 0},  {"Second", "key", 5},
      {"First", "None", 6844}, {"Third", "Key", 6844}, {"First", "Later", 6844},
  };
  for (const Case& c : cases) {
    // The stand-in reads an empty value as 0; Wine answers the default there
    // (its source marks the rule as uncertain), so both are recorded.
    const UINT expected = RunsUnderWine() && std::string(c.key) == "Empty" ? 6844u : c.value;
    EXPECT_EQ(GetPrivateProfileIntA(c.section, c.key, 6844, path.c_str()), expected)
        << c.section << "/" << c.key;
  }
  EXPECT_EQ(GetPrivateProfileIntA("First", "Key", 3, folder.File("missing.ini").c_str()), 3u);
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(GetPrivateProfileIntA("First", "Key", 3, folder.Path().c_str()), 3u);
  // Without a section the stand-in answers the default; Wine reads the list of
  // section names that GetPrivateProfileStringA answers then ("First") as the
  // number, 0.
  EXPECT_EQ(GetPrivateProfileIntA(nullptr, "Key", 3, path.c_str()), RunsUnderWine() ? 0u : 3u);
}

// How a value reads as a number: blanks around it and matching quotes go,
// a sign may lead, "0x", "0o" and "0b" (lower case only) give hexadecimal,
// octal and binary digits, digits are read up to the first other character
// and a number past 32 bits keeps its low 32 bits. A line that starts with
// ';' is no comment but a key of that name.
TEST(ProfileInt, NumberRules) {
  TempFolder folder;
  folder.Write("n.ini",
               "[N]\r\n"
               "Spaced=   42\r\n"
               "Tabbed=\t7\t\r\n"
               "Plus=+5\r\n"
               "Minus=-5\r\n"
               "MinusZero=-0\r\n"
               "SignAlone=- 5\r\n"
               "Hex=0x1F\r\n"
               "HexUpper=0X1f\r\n"
               "MinusHex=-0x10\r\n"
               "Octal=0o17\r\n"
               "Binary=0b101\r\n"
               "BinaryPastItsDigits=0b102\r\n"
               "LeadingZeros=0012\r\n"
               "Wraps=4294967297\r\n"
               "WrapsBelow=-4294967297\r\n"
               "Large=99999999999\r\n"
               "Largest=4294967295\r\n"
               "DigitsThenLetters=42A9\r\n"
               "LettersFirst=B42\r\n"
               "InlineComment=12 ; twelve\r\n"
               ";Commented=5\r\n"
               "Single='8'\r\n"
               "Unmatched=\"9\r\n"
               "  Indented  =  3\r\n"
               "NoEquals\r\n"
               "Twice=1\r\n"
               "Twice=2\r\n");
  const std::string path = folder.File("n.ini");
  struct Case {
    const char* key;
    UINT value;
  };
  const Case cases[] = {
      {"Spaced", 42},
      {"Tabbed", 7},
      {"Plus", 5},
      {"Minus", 0xFFFFFFFBu},
      {"MinusZero", 0},
      {"SignAlone", 0},
      {"Hex", 31},
      {"HexUpper", 0},
      {"MinusHex", 0xFFFFFFF0u},
      {"Octal", 15},
      {"Binary", 5},
      {"BinaryPastItsDigits", 2},
      {"LeadingZeros", 12},
      {"Wraps", 1},
      {"WrapsBelow", 0xFFFFFFFFu},
      {"Large", 1215752191u},
      {"Largest", 0xFFFFFFFFu},
      {"DigitsThenLetters", 42},
      {"LettersFirst", 0},
      {"InlineComment", 12},
      {"Commented", 6844},
      {";Commented", 5},
      {"Single", 8},
      {"Unmatched", 0},
      {"Indented", 3},
      {"NoEquals", 6844},
      {"Twice", 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(GetPrivateProfileIntA("N", c.key, 6844, path.c_str()), c.value) << c.key;
  }
}

TEST(DebugOutput, GoesToTheAttachedSink) {
  OutputDebugStringA("to the capture");
  OutputDebugStringA(nullptr);
  EXPECT_EQ(testsupport::TakeDebugOutput(), "to the capture");
}

TEST(PathFunctions, FindNamesAndTrimSeparators) {
  struct NameCase {
    const char* path;
    const char* name;
  };
  const NameCase names[] = {
      {"C:\\A\\B\\lib.dll", "lib.dll"},
      {"/usr/lib/x.so", "x.so"},
      {"plain", "plain"},
      {"dir\\", "dir\\"},
      {"", ""},
  };
  for (const NameCase& c : names) EXPECT_STREQ(PathFindFileNameA(c.path), c.name) << c.path;

  struct TrimCase {
    const char* path;
    const char* trimmed;
  };
  // The stand-in also takes "/" for a separator, as POSIX paths need; the
  // system removes only a backslash.
  const TrimCase trims[] = {
#if defined(_WIN32)
    {"C:\\A\\", "C:\\A"},
    {"/tmp/", "/tmp/"},
    {"C:\\", "C:\\"},
#else
    {"C:\\A\\", "C:\\A"},
    {"/tmp/", "/tmp"},
    {"/", "/"},
#endif
    {"/tmp", "/tmp"},
    {"", ""},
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
