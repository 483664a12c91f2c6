// SPDX-License-Identifier: MIT
// The list of monitor profiles of the colour folder and the name of the
// acceptable monitor profile, on profiles made with Little CMS and, where the
// profile packages are installed, on their real profiles.
#include <cstring>

#include <gtest/gtest.h>

#include <string>

#include <sys/stat.h>

#include <vector>

#include "Include/ImageProcessing.h"
#include "colour_management/MonitorProfilesList.h"
#include "platform/Platform.h"
#include "tests/colour_management/ProfileFixtures.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempFolder.h"
#include "tests/support/TestHost.h"

namespace {

using testsupport::ProfileKind;
using testsupport::TakeLogLines;
typedef std::vector<std::string> Lines;

const char* const kReleased = "CMSCMSystem::release: instance #1!";

std::vector<std::string> Names(IMonitorProfilesList* list) {
  std::vector<std::string> names;
  for (int32_t i = 0; i < list->getCount(); ++i)
    names.push_back(list->getProfileName(static_cast<uint32_t>(i)));
  return names;
}

class MonitorProfilesTest : public testing::Test {
 protected:
  void SetUp() override {
    management_ = new CImageColorManagement;
    TakeLogLines();
  }
  void TearDown() override {
    delete management_;
    EXPECT_EQ(TakeLogLines(), Lines{kReleased});
  }

  testsupport::ColourFolders folders_;
  CImageColorManagement* management_ = nullptr;
};

const char* const kTestFolder = "puts the colour folder in a test's folder";

TEST_F(MonitorProfilesTest, ListsTheRgbMonitorAndColourSpaceProfiles) {
  TESTSUPPORT_REQUIRE_STAND_IN(kTestFolder);
  testsupport::WriteProfile(folders_.Temp(), "color/display.icm", ProfileKind::WideMonitor);
  testsupport::WriteProfile(folders_.Temp(), "color/space.icc", ProfileKind::SrgbColorSpace);
  testsupport::WriteProfile(folders_.Temp(), "color/scanner.icc", ProfileKind::Scanner);
  IMonitorProfilesList* list = nullptr;
  ASSERT_TRUE(management_->GetMonitorProfiles(&list));
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->getCount(), 2);
  EXPECT_EQ(Names(list), (std::vector<std::string>{"display.icm", "space.icc"}));
  EXPECT_EQ(list->getProfileName(2), nullptr);
  EXPECT_EQ(list->getProfileName(0xFFFFFFFFu), nullptr);
  list->release();
  EXPECT_EQ(TakeLogLines(), Lines{});
}

TEST_F(MonitorProfilesTest, SkipsEverythingElseInTheFolder) {
  TESTSUPPORT_REQUIRE_STAND_IN(kTestFolder);
  testsupport::WriteProfile(folders_.Temp(), "color/a.icm", ProfileKind::Srgb);
  testsupport::WriteProfile(folders_.Temp(), "color/b.ICC", ProfileKind::WideMonitor);
  testsupport::WriteProfile(folders_.Temp(), "color/c.icm", ProfileKind::Gray);
  testsupport::WriteProfile(folders_.Temp(), "color/d.icc", ProfileKind::Cmyk);
  testsupport::WriteProfile(folders_.Temp(), "color/e.icx", ProfileKind::WideMonitor);
  testsupport::WriteProfile(folders_.Temp(), "color/f.ic", ProfileKind::WideMonitor);
  testsupport::WriteProfile(folders_.Temp(), "color/g.txt", ProfileKind::WideMonitor);
  folders_.Temp().Write("color/h.icc", "");
  folders_.Temp().MakeFolders("color/i.icm");
  IMonitorProfilesList* list = nullptr;
  ASSERT_TRUE(management_->GetMonitorProfiles(&list));
  // The pattern's "?" stands for any last character, so e.icx is one of them.
  EXPECT_EQ(Names(list), (std::vector<std::string>{"a.icm", "b.ICC", "e.icx"}));
  list->release();
  const char* refused = "CMSDeviceColorProfile::CMSDeviceColorProfile: OpenColorProfile failed!";
  const char* noHeader =
      "CMSDeviceColorProfile::getProfileHeader: GetColorProfileHeader failed with error 87!";
  const char* skipped = "CMSDeviceColorProfile::isAcceptableMonitorProfile: can't get profile header";
  EXPECT_EQ(TakeLogLines(), (Lines{refused, noHeader, skipped, refused, noHeader, skipped}));
}

TEST_F(MonitorProfilesTest, EmptyAndMissingFolders) {
  TESTSUPPORT_REQUIRE_STAND_IN(kTestFolder);
  IMonitorProfilesList* list = reinterpret_cast<IMonitorProfilesList*>(&list);
  ASSERT_TRUE(management_->GetMonitorProfiles(&list));
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->getCount(), 0);
  EXPECT_EQ(list->getProfileName(0), nullptr);
  list->release();
  EXPECT_EQ(TakeLogLines(), (Lines{"SFileSearchWrapper::testHandle(): failed with error 2"}));

  testsupport::ScopedEnvironment missing("IMAGEPROCESSING_COLOR_DIRECTORY",
                                         folders_.Temp().File("no/such/folder").c_str());
  ASSERT_TRUE(management_->GetMonitorProfiles(&list));
  EXPECT_EQ(list->getCount(), 0);
  list->release();
  EXPECT_EQ(TakeLogLines(), (Lines{"SFileSearchWrapper::testHandle(): failed with error 3"}));
}

TEST_F(MonitorProfilesTest, NullOutPointerAndRefusedAllocations) {
  TESTSUPPORT_REQUIRE_HEAP_SEAM();
  EXPECT_FALSE(management_->GetMonitorProfiles(nullptr));
  EXPECT_EQ(TakeLogLines(),
            (Lines{"CImageColorManagement::GetMonitorProfiles: invalid pointer ppiProfileList!"}));

  testsupport::WriteProfile(folders_.Temp(), "color/a.icm", ProfileKind::Srgb);
  IMonitorProfilesList* list = reinterpret_cast<IMonitorProfilesList*>(&list);
  {
    testsupport::ScopedHeapFailure failure(0);
    EXPECT_FALSE(management_->GetMonitorProfiles(&list));
  }
  EXPECT_EQ(list, nullptr);
  EXPECT_EQ(TakeLogLines(),
            (Lines{"CImageColorManagement::GetMonitorProfiles: can't allocate memory for profile list!"}));
  // Every allocation up to the name's copy succeeds: list object, its array,
  // the folder, the pattern and the profile's path.
  {
    testsupport::ScopedHeapFailure failure(5);
    EXPECT_FALSE(management_->GetMonitorProfiles(&list));
  }
  EXPECT_EQ(list, nullptr);
  EXPECT_EQ(TakeLogLines(),
            (Lines{"CMonitorProfilesList::push: No mem!",
                   "CImageColorManagement::GetMonitorProfiles: monitor_profiles.push failed!"}));
}

TEST(CMonitorProfilesList, GrowsPastItsReservedRoom) {
  CMonitorProfilesList* list = CMonitorProfilesList::createList();
  ASSERT_NE(list, nullptr);
  for (int i = 0; i < 120; ++i) ASSERT_TRUE(list->push(("p" + std::to_string(i) + ".icm").c_str()));
  EXPECT_FALSE(list->push(nullptr));
  EXPECT_EQ(TakeLogLines(), (Lines{"CMonitorProfilesList::push: bad item to append!"}));
  ASSERT_EQ(list->getCount(), 120);
  EXPECT_STREQ(list->getProfileName(0), "p0.icm");
  EXPECT_STREQ(list->getProfileName(119), "p119.icm");
  EXPECT_EQ(list->getProfileName(120), nullptr);
  list->release();
}

TEST_F(MonitorProfilesTest, TheListOutlivesTheObjectThatMadeIt) {
  TESTSUPPORT_REQUIRE_STAND_IN(kTestFolder);
  testsupport::WriteProfile(folders_.Temp(), "color/a.icm", ProfileKind::Srgb);
  IMonitorProfilesList* list = nullptr;
  {
    CImageColorManagement other;
    ASSERT_TRUE(other.GetMonitorProfiles(&list));
  }
  TakeLogLines();
  EXPECT_STREQ(list->getProfileName(0), "a.icm");
  list->release();
}

TEST_F(MonitorProfilesTest, AcceptableNameIsTheStandardProfilesFileName) {
  if (testsupport::RunsUnderWine()) {
    GTEST_SKIP() << "Wine's GetICMProfile answers no profile for the screen, the profile whose name this is";
  }
  char name[MAX_PATH + 8];
  memset(name, 0x5A, sizeof name);
  ASSERT_TRUE(management_->GetAcceptableMonitorProfileName(name));
  EXPECT_STREQ(name, "sRGB Color Space Profile.icm");
  EXPECT_EQ(name[strlen(name) + 1], 0x5A);  // nothing written after the name
  EXPECT_EQ(TakeLogLines(), Lines{});
}

TEST(MonitorProfilesOnThisMachine, RealProfilesOfTheProfilePackages) {
#ifdef _WIN32
  // The system's own colour folder, the only one the library lists there.
  char directory[MAX_PATH] = {};
  DWORD size = MAX_PATH;
  ASSERT_TRUE(GetColorDirectoryA(nullptr, directory, &size));
  const char* folders[] = {directory};
#else
  const char* folders[] = {"/usr/share/color/icc", "/usr/share/color/icc/colord"};
#endif
  int listed = 0;
  for (const char* folder : folders) {
    struct stat info;
    if (stat(folder, &info) != 0 || !S_ISDIR(info.st_mode)) continue;
#ifndef _WIN32
    testsupport::ScopedEnvironment colorFolder("IMAGEPROCESSING_COLOR_DIRECTORY", folder);
#endif
    std::vector<std::string> names;
    {
      CImageColorManagement management;
      IMonitorProfilesList* list = nullptr;
      ASSERT_TRUE(management.GetMonitorProfiles(&list));
      names = Names(list);
      list->release();
    }
    TakeLogLines();
    // Every listed name is an RGB display or colour-space profile there.
    for (const std::string& name : names) {
      FILE* file = fopen((std::string(folder) + "/" + name).c_str(), "rb");
      ASSERT_NE(file, nullptr) << name;
      unsigned char header[20];
      ASSERT_EQ(fread(header, 1, sizeof header, file), sizeof header);
      fclose(file);
      const std::string profileClass(reinterpret_cast<char*>(header) + 12, 4);
      EXPECT_TRUE(profileClass == "mntr" || profileClass == "spac") << name;
      EXPECT_EQ(std::string(reinterpret_cast<char*>(header) + 16, 4), "RGB ") << name;
    }
    listed += static_cast<int>(names.size());
  }
  if (listed == 0) GTEST_SKIP() << "no profile package with RGB display profiles is installed";
}

}  // namespace
