// SPDX-License-Identifier: MIT
// The settings reader, the folder lookups with shell libraries of several
// versions, the path joiner, owned memory blocks and assertion reports.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Include/Services/Win/AssertionChecks.h"
#include "Include/Services/Win/DistributiveNavigator.h"
#include "Include/Services/Win/MemoryChunks.h"
#include "Include/Services/Win/PreferencesStorage.h"
#include "Include/Services/Win/ShellFolderHelpers.h"
#include "platform/PlatformTestHooks.h"
#include "tests/support/AssertionReports.h"
#include "tests/support/TempFolder.h"
#include "tests/support/TestHost.h"

namespace {

using testsupport::ReportCollector;
using testsupport::RunsUnderWine;
using testsupport::SystemText;

using testsupport::ScopedEnvironment;
using testsupport::TempFolder;

// Points LoadLibraryA at one of the stand-in shell libraries built for tests.
class ScopedModuleFolder {
 public:
  // An unset environment variable leaves an empty base, so variant "empty" gives "/empty". The
  // path is kept in folder_, so the pointer passed on stays valid until the destructor has
  // withdrawn it.
  explicit ScopedModuleFolder(const std::string& variant) {
    const char* base = getenv("IMAGEPROCESSING_TEST_MODULE_DIR");
    folder_ = std::string(base != nullptr ? base : "") + "/" + variant;
    PlatformSetModuleFolder(folder_.c_str());
  }
  // Goes back to the default folder, not to the one set before, so these objects must not be
  // nested. The body runs before folder_ is destroyed.
  ~ScopedModuleFolder() { PlatformSetModuleFolder(nullptr); }

 private:
  std::string folder_;
};

// `parts` with each "|" replaced by the system's path separator.
std::string Separated(std::string parts) {
  for (size_t at = parts.find('|'); at != std::string::npos; at = parts.find('|', at))
    parts.replace(at, 1, PLATFORM_PATH_SEPARATOR);
  return parts;
}

TEST(PreferencesStorage, ReadsIntegersAndTellsMissingKeys) {
  TempFolder folder;
  folder.Write("Debug.ini",
               "[Modules]\r\nImageProcessing=3\r\nProbe=6844\r\nZero=0\r\nWords=three\r\n"
               "Signed=-2\r\nLeading=12abc\r\n");
  PreferencesStorage storage(folder.File("Debug.ini").c_str());
  struct Case {
    const char* key;
    bool found;
    unsigned int value;
  };
  const Case cases[] = {
      {"ImageProcessing", true, 3},
      {"imageprocessing", true, 3},
      {"Probe", true, 6844},
      {"Zero", true, 0},
      {"Words", true, 0},
      {"Leading", true, 12},
      {"Signed", true, 0xFFFFFFFEu},
      {"Missing", false, 99},
  };
  for (const Case& c : cases) {
    unsigned int value = 99;
    EXPECT_EQ(storage.GetInt("Modules", c.key, &value), c.found) << c.key;
    EXPECT_EQ(value, c.value) << c.key;
  }
  unsigned int value = 99;
  EXPECT_FALSE(storage.GetInt("Format", "ImageProcessing", &value));
  EXPECT_EQ(value, 99u);
}

TEST(PreferencesStorage, RefusesUnusableArguments) {
  unsigned int value = 5;
  // A null or empty path shows up as error 13 from the read, whereas bad arguments to GetInt give
  // 87.
  PreferencesStorage noPath(nullptr);
  EXPECT_FALSE(noPath.GetInt("Modules", "ImageProcessing", &value));
  EXPECT_EQ(noPath.LastError(), 13u);
  PreferencesStorage emptyPath("");
  EXPECT_FALSE(emptyPath.GetInt("Modules", "ImageProcessing", &value));
  EXPECT_EQ(emptyPath.LastError(), 13u);

  PreferencesStorage storage("/nonexistent/Debug.ini");
  // The two names sit on either side of the length limit: 260 characters are accepted, 261 are
  // refused, for sections and keys alike.
  const std::string longest(260, 'k');
  const std::string tooLong(261, 'k');
  EXPECT_FALSE(storage.GetInt(nullptr, "key", &value));
  EXPECT_EQ(storage.LastError(), 87u);
  EXPECT_FALSE(storage.GetInt("Modules", nullptr, &value));
  EXPECT_FALSE(storage.GetInt("Modules", "key", nullptr));
  EXPECT_FALSE(storage.GetInt("Modules", tooLong.c_str(), &value));
  EXPECT_EQ(storage.LastError(), 87u);
  EXPECT_FALSE(storage.GetInt(tooLong.c_str(), "key", &value));
  EXPECT_EQ(storage.LastError(), 87u);
  // A name at the limit is a usable argument; the file just does not exist.
  PreferencesStorage other("/nonexistent/Debug.ini");
  // Uses a fresh object, so the 0 expected from LastError cannot be confused with the 87 left by
  // the refusals above.
  EXPECT_FALSE(other.GetInt("Modules", longest.c_str(), &value));
  EXPECT_EQ(other.LastError(), 0u);
  // The same variable went through each call in this test with a usable output pointer and still
  // holds its first value.
  EXPECT_EQ(value, 5u);
}

TEST(PreferencesStorage, SeesChangesToTheFileAtOnce) {
  TempFolder folder;
  folder.Write("a.ini", "[S]\nk=1\n");
  PreferencesStorage storage(folder.File("a.ini").c_str());
  unsigned int value = 0;
  ASSERT_TRUE(storage.GetInt("S", "k", &value));
  EXPECT_EQ(value, 1u);
  // The file is rewritten while the same storage object lives on, so GetInt must not answer from
  // values kept from the first read.
  folder.Write("a.ini", "[S]\nk=2\n");
  ASSERT_TRUE(storage.GetInt("S", "k", &value));
  EXPECT_EQ(value, 2u);
}

TEST(ShellLibraryVersion, ComesFromTheLoadedShellLibrary) {
  TESTSUPPORT_REQUIRE_STAND_IN("loads the stand-in shell libraries of other versions");
  struct Case {
    const char* variant;
    DWORD version;
  };
  const Case cases[] = {
      {"shell-4.72", 0x40048},
      {"shell-5.0", 0x50000},
      {"shell-no-version", 0},
      {"empty", 0},
  };
  for (const Case& c : cases) {
    ScopedModuleFolder modules(c.variant);
    EXPECT_EQ(ShellLibraryVersion(), c.version) << c.variant;
  }
  EXPECT_EQ(ShellLibraryVersion(), 0x60000u) << "the library's own folder holds version 6.0";
}

TEST(UserRootFolder, DependsOnTheShellVersion) {
  TESTSUPPORT_REQUIRE_STAND_IN("loads the stand-in shell libraries of other versions");
  TempFolder home;
  ScopedEnvironment data("XDG_DATA_HOME", home.Path().c_str());
  char temporary[512];
  ASSERT_GT(GetTempPathA(sizeof temporary, temporary), 0u);
  struct Case {
    const char* variant;
    std::string root;
  };
  const Case cases[] = {
      {"shell-4.72", temporary},
      {"shell-5.0", home.Path()},
      {"shell-no-version", temporary},
      {"empty", temporary},
  };
  for (const Case& c : cases) {
    ScopedModuleFolder modules(c.variant);
    SCOPED_TRACE(c.variant);
    const char* root = LocationOfUserRootFolder();
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(std::string(root), c.root);
    const char* settings = DistributiveNavigator::SettingsFilePath();
    ASSERT_NE(settings, nullptr);
    const std::string separator = c.root.back() == '/' ? "" : "/";
    EXPECT_EQ(std::string(settings), c.root + separator + "Kestrune/Debug.ini");
  }
  EXPECT_EQ(std::string(DistributiveNavigator::LogFilePath()), home.Path() + "/Kestrune/Log.txt");
}

TEST(UserRootFolder, TemporaryFolderKeepsItsSeparatorAndPathsDoNotDoubleIt) {
  TESTSUPPORT_REQUIRE_STAND_IN("loads the stand-in shell library of version 4.72");
  TempFolder temporary;
  ScopedEnvironment tmpdir("TMPDIR", temporary.Path().c_str());
  ScopedModuleFolder modules("shell-4.72");
  EXPECT_EQ(std::string(LocationOfTemporaryRootFolder()), temporary.Path() + "/");
  const std::string settings = DistributiveNavigator::SettingsFilePath();
  EXPECT_EQ(settings, temporary.Path() + "/Kestrune/Debug.ini");
  temporary.Write("Kestrune/Debug.ini", "[Modules]\nImageProcessing=2\n");
  PreferencesStorage storage(settings.c_str());
  unsigned int value = 0;
  EXPECT_TRUE(storage.GetInt("Modules", "ImageProcessing", &value));
  EXPECT_EQ(value, 2u);
}

TEST(FolderLookup, LocalApplicationDataFollowsTheBaseDirectoryRules) {
  TESTSUPPORT_REQUIRE_STAND_IN("the stand-in shell's folder follows the POSIX base-directory variables");
  TempFolder home;
  {
    ScopedEnvironment data("XDG_DATA_HOME", nullptr);
    ScopedEnvironment user("HOME", home.Path().c_str());
    EXPECT_EQ(std::string(GetLocationByFolderID(CSIDL_LOCAL_APPDATA)), home.Path() + "/.local/share");
  }
  {
    ScopedEnvironment data("XDG_DATA_HOME", "relative/is/ignored");
    ScopedEnvironment user("HOME", home.Path().c_str());
    EXPECT_EQ(std::string(GetLocationByFolderID(CSIDL_LOCAL_APPDATA)), home.Path() + "/.local/share");
  }
}

TEST(FolderLookup, UnknownIdIsReportedWithTheSystemsText) {
  ReportCollector collector;
  EXPECT_EQ(GetLocationByFolderID(12345), nullptr);
  ASSERT_EQ(collector.reports.size(), 1u);
  // Windows and the stand-in answer E_INVALIDARG; Wine's shell answers E_FAIL.
  const std::string context =
      RunsUnderWine() ? SystemText(static_cast<DWORD>(E_FAIL), "")
                      : SystemText(static_cast<DWORD>(E_INVALIDARG), "The parameter is incorrect.\r\n");
  EXPECT_EQ(collector.reports[0].rfind(
                "Expression  ::SHGetSpecialFolderLocation( owner_window_handle, folder_id, &pidl )  "
                "failed!\nContext: " +
                    context + " \n",
                0),
            0u)
      << collector.reports[0];
}

TEST(FolderLookup, IdListOfAPathTooLongForTheShellFails) {
  TESTSUPPORT_REQUIRE_STAND_IN("the stand-in shell's folder is made too long through XDG_DATA_HOME");
  TempFolder home;
  const std::string deep = home.Path() + "/" + std::string(300, 'd');
  ScopedEnvironment data("XDG_DATA_HOME", deep.c_str());
  ReportCollector collector;
  EXPECT_EQ(GetLocationByFolderID(CSIDL_LOCAL_APPDATA), nullptr);
  ASSERT_EQ(collector.reports.size(), 1u);
  EXPECT_NE(collector.reports[0].find("Expression  ::SHGetPathFromIDListA(pidl, path_holder)  failed!"),
            std::string::npos);
}

TEST(JoinLocation, JoinsPartsAndCreatesFolders) {
  TempFolder folder;
  const std::string root = folder.File("root");
  const char* joined = JoinLocation(root.c_str(), "A", "B", "f.txt", true);
  ASSERT_NE(joined, nullptr);
  EXPECT_EQ(std::string(joined), root + Separated("|A|B|f.txt"));
  EXPECT_TRUE(folder.Exists("root/A/B"));
  EXPECT_FALSE(folder.Exists("root/A/B/f.txt"));
  // Existing folders are no error.
  ReportCollector collector;
  EXPECT_EQ(std::string(JoinLocation(root.c_str(), "A", "B", nullptr, true)), root + Separated("|A|B"));
  EXPECT_TRUE(collector.reports.empty());

  struct Case {
    const char* root;
    const char* first;
    const char* second;
    const char* file;
    const char* joined;
  };
  const Case cases[] = {
      {"R", nullptr, "Kestrune", "Debug.ini", "R|Kestrune|Debug.ini"},
      {nullptr, "A", nullptr, "f", "|A|f"},
      {nullptr, nullptr, nullptr, nullptr, ""},
      {"R", nullptr, nullptr, nullptr, "R"},
      {"", "A", "B", nullptr, "|A|B"},
      // A root that ends in a separator of either kind gets no second one.
      {"R/", nullptr, "Kestrune", "Debug.ini", "R/Kestrune|Debug.ini"},
      {"R\\", "A", nullptr, nullptr, "R\\A"},
  };
  for (const Case& c : cases) {
    const char* result = JoinLocation(c.root, c.first, c.second, c.file, false);
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(std::string(result), Separated(c.joined));
  }
  EXPECT_FALSE(folder.Exists("R"));
}

TEST(MemoryChunk, OwnsAndReplacesItsBlock) {
  ReportCollector collector;
  MemoryChunk<MemoryPolicyMalloc, char> chunk;
  EXPECT_FALSE(chunk.IsValid());
  ASSERT_TRUE(chunk.Create(16));
  // The text takes 15 characters and its terminator, exactly the 16 bytes asked for.
  strcpy(chunk, "fifteen chars..");
  // Create on a chunk that already owns a block replaces that block; no Destroy is needed in
  // between.
  ASSERT_TRUE(chunk.Create(4096));
  EXPECT_TRUE(chunk.Destroy());
  EXPECT_FALSE(chunk.IsValid());
  // Destroying an empty chunk succeeds and reports nothing.
  EXPECT_TRUE(chunk.Destroy());

  MemoryChunk<MemoryPolicyIMalloc, unsigned char> list;
  IMalloc* allocator = nullptr;
  ASSERT_EQ(SHGetMalloc(&allocator), S_OK);
  void* block = allocator->Alloc(32);
  EXPECT_EQ(allocator->GetSize(block), 32u);
  // From here the chunk owns the block, so the test does not free it. The later Release gives up
  // only the test's own reference to the allocator.
  EXPECT_TRUE(list.AttachRaw(block));
  EXPECT_EQ(list.Get(), block);
  allocator->Release();
  EXPECT_TRUE(collector.reports.empty());

  EXPECT_FALSE(list.AttachRaw(nullptr));
  ASSERT_EQ(collector.reports.size(), 1u);
  // The context is empty, which leaves two spaces before the line break: one after the colon and
  // one before the break.
  EXPECT_EQ(collector.reports[0].rfind("Expression  IsValid()  failed!\nContext:  \n", 0), 0u);
}

TEST(MemoryChunk, FailedAllocationIsReported) {
  TESTSUPPORT_REQUIRE_HEAP_SEAM();
  ReportCollector collector;
  MemoryChunk<MemoryPolicyMalloc, char> chunk;
  {
    testsupport::ScopedHeapFailure failure(0);
    EXPECT_FALSE(chunk.Create(10));
  }
  EXPECT_FALSE(chunk.IsValid());
  ASSERT_EQ(collector.reports.size(), 1u);
  EXPECT_NE(collector.reports[0].find("Expression  IsValid()  failed!"), std::string::npos);
}

TEST(AssertionReport, QuotesTheExpressionTheContextAndTheSite) {
  struct Case {
    AssertionKind kind;
    long code;
    std::string context;
  };
  const Case cases[] = {
      {AssertionKind::Condition, 0, ""},
      {AssertionKind::Invariant, 0, "Invariant"},
      {AssertionKind::Prerequisite, 0, "prerequisite"},
      {AssertionKind::Win32, 5, SystemText(5, "Access is denied.\r\n")},
      {AssertionKind::ErrorCode, 2, SystemText(2, "The system cannot find the file specified.\r\n")},
      {AssertionKind::ErrorCode, 0x1234, "UNKNOWN ERROR 0x1234!"},
      {AssertionKind::ErrorCode, E_OUTOFMEMORY,
       SystemText(static_cast<DWORD>(E_OUTOFMEMORY),
                  "Not enough storage is available to complete this operation.\r\n")},
      {AssertionKind::StandardLibrary, ENOENT, strerror(ENOENT)},
  };
  for (const Case& c : cases) {
    char report[2048];
    ComposeAssertionReport(report, sizeof report, c.kind, c.code, "value != 0", "bool Check(int)",
                           "check.cpp", 42);
    EXPECT_EQ(std::string(report), std::string("Expression  value != 0  failed!\nContext: ") + c.context +
                                       " \nbool Check(int),\ncheck.cpp(42)");
  }
  char report[2048];
  ComposeAssertionReport(report, sizeof report, AssertionKind::Condition, 0, "x", nullptr, nullptr, 7);
  EXPECT_EQ(std::string(report), "Expression  x  failed!\nContext:  \nUNKNOWN CALLER,\nUNKNOWN FILE(7)");
}

// The reporting function's signature as this compiler writes it, which differs
// between compilers ("{anonymous}" or "(anonymous namespace)").
std::string g_checkedSignature;

int CheckedFunction(bool pass) {
  g_checkedSignature = __PRETTY_FUNCTION__;
  SetLastError(3);
  return CheckWin32(pass, "( pass )", ASSERTION_SITE) ? 1 : 0;
}

TEST(AssertionReport, NamesTheReportingFunctionAndGoesOn) {
  ReportCollector collector;
  EXPECT_EQ(CheckedFunction(true), 1);
  EXPECT_TRUE(collector.reports.empty());
  EXPECT_EQ(CheckedFunction(false), 0);
  ASSERT_EQ(collector.reports.size(), 1u);
  const std::string& report = collector.reports[0];
  EXPECT_NE(g_checkedSignature.find("CheckedFunction(bool)"), std::string::npos) << g_checkedSignature;
  EXPECT_EQ(
      report.rfind("Expression  ( pass )  failed!\nContext: " +
                       SystemText(ERROR_PATH_NOT_FOUND, "The system cannot find the path specified.\r\n") +
                       " \n" + g_checkedSignature + ",\n",
                   0),
      0u)
      << report;
  EXPECT_NE(report.find("SettingsAndFoldersTest.cpp("), std::string::npos);
}

TEST(AssertionReport, ErrorCodeAndStandardLibraryChecks) {
  ReportCollector collector;
  EXPECT_TRUE(CheckErrorCode(0, "zero", ASSERTION_SITE));
  EXPECT_FALSE(CheckErrorCode(87, "eighty-seven", ASSERTION_SITE));
  errno = EACCES;
  EXPECT_FALSE(CheckStandardLibrary(false, "fopen", ASSERTION_SITE));
  EXPECT_TRUE(CheckInvariant(true, "fine", ASSERTION_SITE));
  EXPECT_TRUE(CheckPrerequisite(true, "ready", ASSERTION_SITE));
  EXPECT_FALSE(CheckPrerequisite(false, "( x == sourceWidth-1 )", ASSERTION_SITE));
  ASSERT_EQ(collector.reports.size(), 3u);
  EXPECT_EQ(collector.reports[0].rfind("Expression  eighty-seven  failed!\nContext: " +
                                           SystemText(87, "The parameter is incorrect.\r\n") + " \n",
                                       0),
            0u);
  EXPECT_EQ(collector.reports[1].rfind(
                std::string("Expression  fopen  failed!\nContext: ") + strerror(EACCES) + " \n", 0),
            0u);
  EXPECT_EQ(
      collector.reports[2].rfind("Expression  ( x == sourceWidth-1 )  failed!\nContext: prerequisite \n", 0),
      0u);
}

}  // namespace
