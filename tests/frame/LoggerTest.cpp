// SPDX-License-Identifier: MIT
// The module logger against real settings and log files in a temporary home:
// what the settings switch on, how lines are decorated and cut, where they go.
#include <cctype>
#include <cstdio>
#include <cstring>
#include <fstream>

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#if !defined(_WIN32)
#  include <sys/wait.h>
#  include <unistd.h>
#endif

#include "Include/Services/Win/Logger.h"
#include "Include/Services/Win/ModuleLogger.h"
#include "Include/Services/Win/PlatformCore/PrintingPolicyCombo.h"
#include "Include/Services/Win/PlatformCore/PrintingPolicyDebugConsole.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempFolder.h"
#include "tests/support/TestHost.h"

namespace {

using testsupport::ScopedEnvironment;
using testsupport::TakeDebugOutput;
using testsupport::TempFolder;

typedef Logger<PrintingPolicyCombo> ModuleLoggerType;

// The line with its time stamp shown as [TIME] and its thread id as {TID},
// so that decorations can be compared; a malformed stamp stays as it is.
std::string Normalized(const std::string& line) {
  std::string result = line;
  const std::string stamp = "[dddd/dd/dd dd:dd:dd.ddd]";
  if (result.size() >= stamp.size()) {
    bool matches = true;
    for (size_t i = 0; i < stamp.size(); ++i) {
      matches = matches && (stamp[i] == 'd' ? isdigit(static_cast<unsigned char>(result[i])) != 0
                                            : result[i] == stamp[i]);
    }
    if (matches) result.replace(0, stamp.size(), "[TIME]");
  }
  const size_t open = result.find('{');
  const size_t close = result.find('}', open);
  if (open != std::string::npos && close != std::string::npos && close > open + 1) {
    bool hex = true;
    for (size_t i = open + 1; i < close; ++i)
      hex = hex && (isdigit(result[i]) || (result[i] >= 'A' && result[i] <= 'F'));
    if (hex) result.replace(open, close - open + 1, "{TID}");
  }
  return result;
}

#if defined(_WIN32)
// Set in the writer processes the two-process test starts.
const char kWriterVariable[] = "IMAGEPROCESSING_TEST_LOG_WRITER";

// A writer's settings: the file alone, without decorations.
bool FileOnly(const char*, DWORD* policy, bool* time, bool* module, bool* thread) {
  *policy = 2;
  *time = *module = *thread = false;
  return true;
}
#endif

// The logger's folder, "Kestrune" in the per-user folder the shell names for
// id 28: on POSIX in a temporary home of the test's own; on Windows the
// system's folder, which every test process shares, so these tests run
// alone there (RUN_SERIAL), start without the test host's settings and with
// an empty log, and put the settings back at the end.
class LoggerHome : public testing::Test {
 protected:
  LoggerHome() : data_("XDG_DATA_HOME", home_.File("data").c_str()) {
#if defined(_WIN32)
    char folder[MAX_PATH] = {};
    SHGetFolderPathA(nullptr, CSIDL_LOCAL_APPDATA | CSIDL_FLAG_CREATE, nullptr, 0, folder);
    folder_ = std::string(folder) + "\\Kestrune";
    CreateDirectoryA(folder_.c_str(), nullptr);
    if (getenv(kWriterVariable) == nullptr) RemoveLogAndSettings();
#else
    folder_ = home_.File("data") + "/Kestrune";
    home_.MakeFolders("data/Kestrune");
#endif
  }
#if defined(_WIN32)
  ~LoggerHome() override {
    if (getenv(kWriterVariable) != nullptr) return;
    RemoveLogAndSettings();
    testsupport::PrepareLoggerSettings(home_);
  }
  // The program's module logger keeps the log open, so it is emptied rather
  // than removed.
  void RemoveLogAndSettings() const {
    DeleteFileA(File("Debug.ini").c_str());
    HANDLE log = CreateFileA(File("Log.txt").c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                             nullptr, TRUNCATE_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (log != INVALID_HANDLE_VALUE) CloseHandle(log);
  }
#endif

  std::string File(const std::string& name) const { return folder_ + PLATFORM_PATH_SEPARATOR + name; }
  void Write(const std::string& name, const std::string& contents) const {
    std::ofstream(File(name), std::ios::binary | std::ios::trunc) << contents;
  }
  std::string Read(const std::string& name) const {
    std::ifstream in(File(name), std::ios::binary);
    std::stringstream contents;
    contents << in.rdbuf();
    return contents.str();
  }
  bool Exists(const std::string& name) const { return PathFileExistsA(File(name).c_str()) != FALSE; }

  void WriteSettings(const std::string& contents) { Write("Debug.ini", contents); }
  std::string LogFile() const { return Read("Log.txt"); }
  std::string SettingsPath() const { return File("Debug.ini"); }

  // A logger made the way the module logger is, reading this home's settings;
  // its start-up notice is taken off the debug output.
  std::unique_ptr<ModuleLoggerType> MakeLogger(std::string* notice = nullptr) {
    // Drops whatever earlier code left in the debug output, so that `written` holds this logger's
    // notice alone.
    TakeDebugOutput();
    std::unique_ptr<ModuleLoggerType> logger(new ModuleLoggerType("ImageProcessing", ModuleLoggerSettings));
    const std::string written = TakeDebugOutput();
    if (notice != nullptr) *notice = written;
    return logger;
  }

  TempFolder home_;
  ScopedEnvironment data_;
  std::string folder_;
};

TEST_F(LoggerHome, StartUpNoticeNamesTheOutputsAndTheSettingsFile) {
  struct Case {
    const char* settings;
    const char* outputs;
  };
  // The value is a set of bits: 1 the debug console, 2 the file, 4 the beep. So 7 names the three
  // in that order. 8 sets none of them but is not 0, so the notice names no output and does not
  // say "does not log" either.
  const Case cases[] = {
      {"", " does not log"},
      {"[Modules]\nImageProcessing=1\n", " logs to debug console"},
      {"[Modules]\nImageProcessing=2\n", " logs to file"},
      {"[Modules]\nImageProcessing=3\n", " logs to debug console logs to file"},
      {"[Modules]\nImageProcessing=4\n", " beeps"},
      {"[Modules]\nImageProcessing=7\n", " logs to debug console logs to file beeps"},
      {"[Modules]\nImageProcessing=8\n", ""},
      {"[Modules]\nOtherModule=3\n", " does not log"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.settings);
    WriteSettings(c.settings);
    std::string notice;
    // The returned logger is destroyed at once; the test needs just its notice.
    MakeLogger(&notice);
    EXPECT_EQ(notice, std::string("Module ImageProcessing") + c.outputs +
                          ". For settings see: " + SettingsPath() + "\r\n");
  }
}

TEST_F(LoggerHome, SettingsSwitchOutputsAndDecorations) {
  // Section and key names are matched whatever their case, and spaces round them and round the
  // value are ignored. A flag is on for any non-zero number, here 17.
  WriteSettings(
      "; switches of the diagnostic log\n"
      "[ modules ]\n"
      "  imageprocessing = 3  \n"
      "[FORMAT]\n"
      "ShowTime=1\nshowmodule=0\nShowThread=17\n");
  auto logger = MakeLogger();
  EXPECT_EQ(logger->OutputBits(), 3u);
  EXPECT_TRUE(logger->ShowsTime());
  EXPECT_FALSE(logger->ShowsModule());
  EXPECT_TRUE(logger->ShowsThread());
  EXPECT_TRUE(logger->Printer().WritesToConsole());
  EXPECT_TRUE(logger->Printer().File().IsActive());
}

TEST_F(LoggerHome, UnusableSettingsLeaveLoggingOff) {
  const std::string garbage("\x00\xff\xfe[Modules\x00]\n\x01=\x02\n[Modules]", 24);
  const std::string cases[] = {
    "",       // empty
    garbage,  // binary garbage
#if !defined(_WIN32)
    // The stand-in refuses a settings file past its size limit; the system
    // reads the value's first characters.
    "[Modules]\nImageProcessing=" + std::string(2u << 20, '1'),  // enormous
#endif
    "[Modules]\nImageProcessing=text\n",  // present but no number
    "ImageProcessing=3\n",                // outside any section
  };
  for (const std::string& settings : cases) {
    SCOPED_TRACE(settings.substr(0, 40));
    WriteSettings(settings);
    std::string notice;
    auto logger = MakeLogger(&notice);
    EXPECT_EQ(logger->OutputBits(), 0u);
    EXPECT_NE(notice.find(" does not log. "), std::string::npos) << notice;
    logger->PrintLine("nothing %d", 1);
    EXPECT_EQ(TakeDebugOutput(), "");
  }
  EXPECT_EQ(LogFile(), "");
}

TEST_F(LoggerHome, MissingSettingsFileLeavesLoggingOffButCreatesTheLog) {
  std::string notice;
  auto logger = MakeLogger(&notice);
  EXPECT_EQ(notice, "Module ImageProcessing does not log. For settings see: " + SettingsPath() + "\r\n");
  EXPECT_TRUE(Exists("Log.txt"));
  logger->PrintLine("not logged");
  EXPECT_EQ(TakeDebugOutput(), "");
  EXPECT_EQ(LogFile(), "");
}

TEST_F(LoggerHome, FileOutputAppendsBareLines) {
  Write("Log.txt", "earlier content\r\n");
  WriteSettings("[Modules]\nImageProcessing=2\n");
  auto first = MakeLogger();
  auto second = MakeLogger();  // another process appending to the same file
  first->PrintLine("CImageFilter::Apply: %s %u", "rows", 7u);
  second->PrintLine("second writer");
  first->PrintLine("third");
  EXPECT_EQ(LogFile(), "earlier content\r\nCImageFilter::Apply: rows 7\r\nsecond writer\r\nthird\r\n");
  EXPECT_EQ(TakeDebugOutput(), "");
}

// Two processes, each with its own logger on the same file, writing at the
// same time: every line of both arrives whole, none overwrites another.
TEST_F(LoggerHome, TwoProcessesAppendingLoseNoLine) {
  const int kLines = 4000;
  const std::string filler(60, '.');
#if defined(_WIN32)
  // The writers are this program again, running only this test as writer
  // IMAGEPROCESSING_TEST_LOG_WRITER with a logger that writes to the file.
  if (const char* writer = getenv(kWriterVariable)) {
    ModuleLoggerType logger("ImageProcessing", FileOnly);
    for (int line = 0; line < kLines; ++line)
      logger.PrintLine("process %s line %d %s", writer, line, filler.c_str());
    return;
  }
  char program[MAX_PATH];
  ASSERT_GT(GetModuleFileNameA(nullptr, program, MAX_PATH), 0u);
  std::string command =
      std::string("\"") + program + "\" --gtest_filter=LoggerHome.TwoProcessesAppendingLoseNoLine";
  PROCESS_INFORMATION writers[2] = {};
  for (int process = 0; process < 2; ++process) {
    SetEnvironmentVariableA(kWriterVariable, std::to_string(process).c_str());
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    ASSERT_TRUE(CreateProcessA(program, &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                               &writers[process]))
        << GetLastError();
  }
  SetEnvironmentVariableA(kWriterVariable, nullptr);
  for (PROCESS_INFORMATION& writer : writers) {
    ASSERT_EQ(WaitForSingleObject(writer.hProcess, INFINITE), WAIT_OBJECT_0);
    DWORD code = 1;
    EXPECT_TRUE(GetExitCodeProcess(writer.hProcess, &code));
    EXPECT_EQ(code, 0u);
    CloseHandle(writer.hThread);
    CloseHandle(writer.hProcess);
  }
  if (testsupport::RunsUnderWine()) {
    GTEST_SKIP() << "Wine's append access does not write at the end at once: one process's lines can "
                    "overwrite the other's";
  }
#else
  WriteSettings("[Modules]\nImageProcessing=2\n");
  pid_t writers[2];
  for (int process = 0; process < 2; ++process) {
    writers[process] = fork();
    ASSERT_GE(writers[process], 0);
    if (writers[process] == 0) {
      ModuleLoggerType logger("ImageProcessing", ModuleLoggerSettings);
      for (int line = 0; line < kLines; ++line)
        logger.PrintLine("process %d line %d %s", process, line, filler.c_str());
      _exit(0);
    }
  }
  for (pid_t writer : writers) {
    int status = -1;
    ASSERT_EQ(waitpid(writer, &status, 0), writer);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
#endif
  std::istringstream log(LogFile());
  std::vector<int> next(2, 0);
  std::string line;
  int lines = 0;
  while (std::getline(log, line)) {
    ++lines;
    int process = -1;
    int number = -1;
    char rest[80] = {};
    ASSERT_EQ(sscanf(line.c_str(), "process %d line %d %70s", &process, &number, rest), 3) << line;
    ASSERT_TRUE(process == 0 || process == 1) << line;
    ASSERT_EQ(number, next[process]) << line;  // in order, none missing
    ASSERT_EQ(line,
              "process " + std::to_string(process) + " line " + std::to_string(number) + " " + filler + "\r");
    ++next[process];
  }
  EXPECT_EQ(lines, 2 * kLines);
  EXPECT_EQ(next, (std::vector<int>{kLines, kLines}));
}

// The parts come in a fixed order, time, module, thread, with a space between them and a colon and
// a space after the last. With no flag set the colon goes too.
TEST_F(LoggerHome, DecorationsFollowTheFlags) {
  struct Case {
    const char* format;
    const char* line;
  };
  const Case cases[] = {
      {"", "message\r\n"},
      {"ShowModule=1\n", "ImageProcessing: message\r\n"},
      {"ShowThread=1\n", "{TID}: message\r\n"},
      {"ShowTime=1\n", "[TIME]: message\r\n"},
      {"ShowTime=1\nShowModule=1\n", "[TIME] ImageProcessing: message\r\n"},
      {"ShowModule=1\nShowThread=1\n", "ImageProcessing {TID}: message\r\n"},
      {"ShowTime=1\nShowThread=1\n", "[TIME] {TID}: message\r\n"},
      {"ShowTime=1\nShowModule=1\nShowThread=1\n", "[TIME] ImageProcessing {TID}: message\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format);
    WriteSettings(std::string("[Modules]\nImageProcessing=1\n[Format]\n") + c.format);
    auto logger = MakeLogger();
    logger->PrintLine("message");
    EXPECT_EQ(Normalized(TakeDebugOutput()), c.line);
  }
}

TEST_F(LoggerHome, ThreadIdIsPrintedInHexadecimal) {
  WriteSettings("[Modules]\nImageProcessing=1\n[Format]\nShowThread=1\n");
  auto logger = MakeLogger();
  logger->PrintLine("x");
  char expected[64];
  // The logger prints the id of the calling thread, so the test must ask for it on the thread that
  // calls PrintLine.
  snprintf(expected, sizeof expected, "{%lX}: x\r\n", static_cast<unsigned long>(GetCurrentThreadId()));
  EXPECT_EQ(TakeDebugOutput(), expected);
}

TEST_F(LoggerHome, LongMessagesAreCutToFitTheLine) {
  WriteSettings("[Modules]\nImageProcessing=3\n[Format]\nShowTime=1\nShowModule=1\nShowThread=1\n");
  auto logger = MakeLogger();
  const std::string message(1023, 'm');
  logger->PrintLine("%s", message.c_str());
  // Twice the text must give a line of the same length as the first, since both are cut at the
  // buffer's end.
  logger->PrintLine("%s%s", message.c_str(), message.c_str());  // 2046 characters before the cut
  const std::string console = TakeDebugOutput();
  const std::string file = LogFile();
  // The two outputs must match to the byte, time stamp included, so a line is not stamped
  // separately for each of them.
  EXPECT_EQ(console, file);
  const size_t firstEnd = console.find("\r\n");
  ASSERT_NE(firstEnd, std::string::npos);
  EXPECT_EQ(firstEnd + 2, 1023u) << "line with its CR LF fills the buffer but its zero";
  EXPECT_EQ(console.size(), 2 * 1023u);
  EXPECT_EQ(console.substr(firstEnd - 3, 5), "mmm\r\n");
}

// Raw text gets no prefix and no line end of its own, even with the three flags on. Each line feed
// gains a carriage return, including one that already has it, so "\r\n" becomes "\r\r\n".
TEST_F(LoggerHome, RawTextExpandsLineFeedsAndAddsNothing) {
  WriteSettings("[Modules]\nImageProcessing=1\n[Format]\nShowTime=1\nShowModule=1\nShowThread=1\n");
  auto logger = MakeLogger();
  struct Case {
    const char* text;
    const char* written;
  };
  const Case cases[] = {
      {"a\nb", "a\r\nb"},
      {"a\r\nb\n", "a\r\r\nb\r\n"},
      {"\n\n", "\r\n\r\n"},
      {"plain", "plain"},
  };
  for (const Case& c : cases) {
    logger->PrintRaw("%s", c.text);
    EXPECT_EQ(TakeDebugOutput(), c.written) << c.text;
  }
  // An expansion that would not fit stays within the buffer and never ends
  // in half a line end.
  logger->PrintRaw("%s", std::string(1000, '\n').c_str());
  const std::string expanded = TakeDebugOutput();
  EXPECT_LE(expanded.size(), 1023u);
  EXPECT_EQ(expanded.size() % 2, 0u);
  EXPECT_EQ(expanded.substr(expanded.size() - 2), "\r\n");
}

TEST_F(LoggerHome, WideFormsFormatAndConvert) {
  WriteSettings("[Modules]\nImageProcessing=1\n[Format]\nShowModule=1\n");
  auto logger = MakeLogger();
  logger->PrintLineW(L"wide %d %ls", 42, L"text");
  EXPECT_EQ(TakeDebugOutput(), "ImageProcessing: wide 42 text\r\n");
  logger->PrintRawW(L"x\ny");
  EXPECT_EQ(TakeDebugOutput(), "x\r\ny");
  logger->PrintLineW(L"%ls", std::wstring(2000, L'w').c_str());
  const std::string cut = TakeDebugOutput();
  // The prefix takes 17 characters and the line end 2, which leaves 1004 of the 2000 letters.
  EXPECT_EQ(cut.size(), 1023u);
  EXPECT_EQ(cut.substr(0, 18), "ImageProcessing: w");
}

TEST_F(LoggerHome, MissingLogFolderLeavesOnlyTheConsole) {
  TESTSUPPORT_REQUIRE_STAND_IN("the per-user folder is moved through XDG_DATA_HOME");
  TempFolder other;
  ScopedEnvironment data("XDG_DATA_HOME", other.File("nowhere").c_str());
  // The settings live where the folder would be; nothing creates it.
  auto logger = MakeLogger();
  EXPECT_FALSE(logger->Printer().File().IsValid());
  EXPECT_FALSE(other.Exists("nowhere"));
  EXPECT_FALSE(logger->Printer().WritesToConsole());
}

TEST_F(LoggerHome, UnopenableLogFileLeavesConsoleOutputWorking) {
#if defined(_WIN32)
  GTEST_SKIP() << "the program's own module logger keeps the system folder's log open, so no folder can take "
                  "its place";
#endif
  CreateDirectoryA(File("Log.txt").c_str(), nullptr);  // a folder where the file should be
  WriteSettings("[Modules]\nImageProcessing=3\n");
  auto logger = MakeLogger();
  EXPECT_FALSE(logger->Printer().File().IsValid());
  EXPECT_TRUE(logger->Printer().IsActive());
  logger->PrintLine("still on the console");
  EXPECT_EQ(TakeDebugOutput(), "still on the console\r\n");
}

// A policy that records what reaches it, to show that inactive loggers stop
// before printing anything.
struct RecordingPolicy {
  // Bit 1 alone decides whether the policy is active.
  void Configure(DWORD policy) { active = (policy & 1) != 0; }
  bool IsActive() const { return active; }
  bool Print(const char* text) {
    printed += text;
    return true;
  }
  bool active = false;
  std::string printed;
};

// Does the work for Off and On, which have the signature a Logger expects of its settings
// function. The three decoration flags are off, so what is printed is the bare text.
bool Bits(DWORD bits, const char*, DWORD* policy, bool* time, bool* module, bool* thread) {
  *policy = bits;
  *time = *module = *thread = false;
  return true;
}
bool Off(const char* name, DWORD* policy, bool* time, bool* module, bool* thread) {
  return Bits(0, name, policy, time, module, thread);
}
bool On(const char* name, DWORD* policy, bool* time, bool* module, bool* thread) {
  return Bits(1, name, policy, time, module, thread);
}

TEST(LoggerPolicy, InactivePolicyReceivesNothing) {
  // The four print forms are called, so that none of them can reach the policy by a path of its
  // own.
  Logger<RecordingPolicy> off("test", Off);
  off.PrintLine("a %d", 1);
  off.PrintRaw("b");
  off.PrintLineW(L"c");
  off.PrintRawW(L"d");
  EXPECT_EQ(off.Printer().printed, "");

  Logger<RecordingPolicy> on("test", On);
  on.PrintLine("a %d", 1);
  on.PrintRaw("b\n");
  // PrintLine adds the line end itself, while PrintRaw expands the one in its text. Both show up
  // the same way here.
  EXPECT_EQ(on.Printer().printed, "a 1\r\nb\r\n");
}

TEST(LoggerPolicy, NameIsCutTo127Characters) {
  const std::string name(300, 'n');
  Logger<RecordingPolicy> logger(name.c_str(), On);
  EXPECT_EQ(std::string(logger.Name()), std::string(127, 'n'));
}

TEST(ProcessLoggers, AreCreatedOnceWithTheirFixedSettings) {
  AbstractLogger* module = ModuleLogger();
  EXPECT_EQ(module, ModuleLogger());
  // Holds only if the module logger was made, and its notice taken, before this test. Made by the
  // calls above, it would leave the notice here.
  EXPECT_EQ(TakeDebugOutput(), "") << "the start-up notice is written once per process";

  // An unchecked cast: it is right only as long as AssertionLogger makes its logger with this
  // policy.
  auto* assertion = static_cast<Logger<PrintingPolicyDebugConsole>*>(AssertionLogger());
  EXPECT_EQ(assertion, AssertionLogger());
  EXPECT_STREQ(assertion->Name(), "ODS");
  EXPECT_EQ(assertion->OutputBits(), 2u);
  EXPECT_FALSE(assertion->ShowsTime());
  EXPECT_TRUE(assertion->ShowsModule());
  EXPECT_TRUE(assertion->ShowsThread());
  // Output bit 2 does not switch the debug console on, so this logger has settings and a name but
  // prints nothing.
  EXPECT_FALSE(assertion->Printer().IsActive());
  assertion->PrintLine("never shown");
  EXPECT_EQ(TakeDebugOutput(), "");
}

// The filter tests compare whole log lines, so the module logger has to write to the debug console
// without decorations while tests run. A failure here explains failures there.
TEST(ProcessLoggers, TestsRunWithTheModuleLoggerOnTheConsole) {
  ModuleLogger()->PrintLine("CImageBkgRemoval::Apply: Invalid input parameters!");
  EXPECT_EQ(testsupport::TakeLogLines(),
            std::vector<std::string>{"CImageBkgRemoval::Apply: Invalid input parameters!"});
}

}  // namespace
