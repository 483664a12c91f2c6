// SPDX-License-Identifier: MIT
// The colour system ("mscms.dll", loaded by name as the library loads it)
// as its callers rely on it, on the POSIX stand-in and on the system itself
// (Wine in the Windows build): the colour folder and the standard profile's
// name with their size queries, profiles opened from files, and transforms
// of pixel triplets. Where Wine answers differently, the test says how.
#include <cctype>
#include <cstring>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "colour_management/ColorSystemFunctions.h"
#include "platform/Platform.h"
#include "platform/PlatformTestHooks.h"
#include "tests/support/TempFolder.h"
#include "tests/support/TestHost.h"

namespace {

using testsupport::RunsUnderWine;
using testsupport::TempFolder;

std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
  return text;
}

bool IsFolder(const std::string& path) {
  WIN32_FIND_DATAA entry;
  HANDLE search = FindFirstFileA(path.c_str(), &entry);
  if (search == INVALID_HANDLE_VALUE) return false;
  FindClose(search);
  return (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// Wine's answer to a size query of the colour folder (ERROR_MORE_DATA).
const DWORD kMoreData = 234;
// The perceptual rendering intent, the first of the four.
const DWORD kPerceptual = 0;

// The colour module and the functions the library binds from it.
class ColourSystem : public testing::Test {
 protected:
  void SetUp() override {
#if !defined(_WIN32)
    // The stand-in's colour folder is chosen by the environment; the system
    // has its own.
    colorFolder_.reset(
        new testsupport::ScopedEnvironment("IMAGEPROCESSING_COLOR_DIRECTORY", temp_.Path().c_str()));
#endif
    module_ = LoadLibraryA("mscms.dll");
    ASSERT_NE(module_, nullptr);
    Bind("GetColorDirectoryA", &directory_);
    Bind("GetStandardColorSpaceProfileA", &standard_);
    Bind("OpenColorProfileA", &open_);
    Bind("CloseColorProfile", &close_);
    Bind("CreateMultiProfileTransform", &transform_);
    Bind("TranslateBitmapBits", &translate_);
    Bind("DeleteColorTransform", &deleteTransform_);
  }
  void TearDown() override {
    if (module_ != nullptr) FreeLibrary(module_);
  }

  template <typename Function>
  void Bind(const char* name, Function* function) {
    *function = reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(module_, name)));
    ASSERT_NE(*function, nullptr) << name;
  }

  std::string Directory() {
    char text[MAX_PATH] = {};
    DWORD size = MAX_PATH;
    EXPECT_TRUE(directory_(nullptr, text, &size));
    return text;
  }
  std::string StandardProfile() {
    char text[MAX_PATH] = {};
    DWORD size = MAX_PATH;
    EXPECT_TRUE(standard_(nullptr, LCS_sRGB, text, &size));
    return text;
  }
  HPROFILE Open(const std::string& path) {
    PROFILE profile = {PROFILE_FILENAME, const_cast<char*>(path.c_str()),
                       static_cast<DWORD>(path.size() + 1)};
    return open_(&profile, PROFILE_READ, FILE_SHARE_READ, OPEN_EXISTING);
  }

  TempFolder temp_;
  std::unique_ptr<testsupport::ScopedEnvironment> colorFolder_;
  HMODULE module_ = nullptr;
  PFN_GetColorDirectoryA directory_ = nullptr;
  PFN_GetStandardColorSpaceProfileA standard_ = nullptr;
  PFN_OpenColorProfileA open_ = nullptr;
  PFN_CloseColorProfile close_ = nullptr;
  PFN_CreateMultiProfileTransform transform_ = nullptr;
  PFN_TranslateBitmapBits translate_ = nullptr;
  PFN_DeleteColorTransform deleteTransform_ = nullptr;
};

// A size query fails and answers a size; a buffer with room for the text and
// its terminating zero gets it, with the bytes used. The stand-in counts the
// zero in the query's answer and sets ERROR_INSUFFICIENT_BUFFER; Wine answers
// the length alone with ERROR_MORE_DATA.
TEST_F(ColourSystem, TheColourFolderAnswersItsSizeAndExists) {
  const std::string folder = Directory();
  ASSERT_FALSE(folder.empty());
  EXPECT_TRUE(IsFolder(folder)) << folder;
#if defined(_WIN32)
  char system[MAX_PATH];
  const UINT length = GetSystemDirectoryA(system, MAX_PATH);
  EXPECT_EQ(Lower(folder), Lower(std::string(system, length) + "\\spool\\drivers\\color"));
#else
  EXPECT_EQ(folder, temp_.Path());
#endif
  DWORD size = 0;
  SetLastError(0);
  EXPECT_FALSE(directory_(nullptr, nullptr, &size));
  EXPECT_EQ(GetLastError(), RunsUnderWine() ? kMoreData : ERROR_INSUFFICIENT_BUFFER);
  EXPECT_EQ(size, folder.size() + (RunsUnderWine() ? 0 : 1));
  std::vector<char> text(folder.size() + 1, 'x');
  DWORD exact = static_cast<DWORD>(text.size());
  EXPECT_TRUE(directory_(nullptr, text.data(), &exact));
  EXPECT_EQ(std::string(text.data()), folder);
  EXPECT_EQ(exact, folder.size() + 1);
  DWORD small = 3;
  EXPECT_FALSE(directory_(nullptr, text.data(), &small));
  EXPECT_GE(small, folder.size());
  EXPECT_FALSE(directory_("\\\\elsewhere", text.data(), &exact)) << "no remote machines";
}

// The standard profile is a file named for sRGB. Windows keeps it in the
// colour folder; the stand-in beside its module, where the build writes it.
// Wine's size query answers 0.
TEST_F(ColourSystem, TheStandardProfileIsAnSrgbFile) {
  const std::string name = StandardProfile();
  ASSERT_FALSE(name.empty());
  EXPECT_TRUE(PathFileExistsA(name.c_str())) << name;
  const std::string file = "srgb color space profile.icm";
  ASSERT_GT(name.size(), file.size());
  EXPECT_EQ(Lower(name.substr(name.size() - file.size())), file);
#if defined(_WIN32)
  EXPECT_EQ(Lower(name), Lower(Directory() + "\\" + file));
#else
  EXPECT_EQ(name, std::string(PlatformModuleFolder()) + "/sRGB Color Space Profile.icm");
#endif
  DWORD size = 0;
  SetLastError(0);
  EXPECT_FALSE(standard_(nullptr, LCS_sRGB, nullptr, &size));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  EXPECT_EQ(size, RunsUnderWine() ? 0u : name.size() + 1);
  char text[MAX_PATH];
  size = MAX_PATH;
  EXPECT_FALSE(standard_(nullptr, 0x52474220u, text, &size)) << "only sRGB is a standard colour space";
}

// Profiles open from file names; a missing file is reported as such, a file
// that is no profile opens nothing. sRGB to sRGB gives the pixels back, in
// either triplet order, and leaves the rows' padding alone.
TEST_F(ColourSystem, ProfilesOpenFromFilesAndTransformTriplets) {
  SetLastError(0);
  EXPECT_EQ(Open(temp_.File("missing.icm")), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  temp_.Write("text.icm", std::string(200, 't'));
  EXPECT_EQ(Open(temp_.File("text.icm")), nullptr);

  if (RunsUnderWine()) {
    GTEST_SKIP() << "this Wine's colour system finds its own sRGB profile not valid, answers an empty header "
                    "for it and translates rows without their strides";
  }
  HPROFILE profiles[2] = {Open(StandardProfile()), Open(StandardProfile())};
  ASSERT_NE(profiles[0], nullptr);
  ASSERT_NE(profiles[1], nullptr);
  DWORD intents[1] = {kPerceptual};
  HTRANSFORM transform = transform_(profiles, 2, intents, 1, BEST_MODE, INDEX_DONT_CARE);
  ASSERT_NE(transform, nullptr);
  for (BMFORMAT format : {BM_RGBTRIPLETS, BM_BGRTRIPLETS}) {
    // Two rows of two pixels, each row padded to 8 bytes.
    BYTE source[16] = {10, 20, 30, 200, 100, 50, 0, 0, 0, 0, 0, 255, 255, 255, 0, 0};
    BYTE out[16];
    memset(out, 0xEE, sizeof out);
    EXPECT_TRUE(translate_(transform, source, format, 2, 2, 8, out, format, 8, nullptr, 0)) << format;
    for (int row = 0; row < 2; ++row) {
      for (int i = 0; i < 6; ++i) EXPECT_NEAR(out[8 * row + i], source[8 * row + i], 1) << format << " " << i;
      EXPECT_EQ(out[8 * row + 6], 0xEE) << "the padding stays";
    }
  }
  EXPECT_TRUE(deleteTransform_(transform));
  EXPECT_TRUE(close_(profiles[0]));
  EXPECT_TRUE(close_(profiles[1]));
  EXPECT_FALSE(close_(nullptr));
}

}  // namespace
