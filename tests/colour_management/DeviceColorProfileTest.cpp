// SPDX-License-Identifier: MIT
// Device profiles: validity and the monitor-profile test on real profiles made
// with Little CMS, and every kind of bad file, through the shared binding.
#include <algorithm>
#include <cstring>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "colour_management/MSCMSystem.h"
#include "colour_management/MSDeviceColorProfile.h"
#include "tests/colour_management/ProfileFixtures.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TestHost.h"

namespace {

using testsupport::ProfileKind;
using testsupport::TakeLogLines;
using testsupport::TempFolder;
typedef std::vector<std::string> Lines;

// The shared binding for one test, its counter messages taken.
class SharedColorSystem {
 public:
  SharedColorSystem() {
    CMSCMSystem::create();
    TakeLogLines();
  }
  ~SharedColorSystem() {
    if (CMSCMSystem::instance() != nullptr) CMSCMSystem::release();
    TakeLogLines();
  }
};

std::string Bytes(const std::vector<uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }

TEST(CMSDeviceColorProfile, ClassesAndColourSpacesOfRealProfiles) {
  SharedColorSystem system;
  TempFolder folder;
  struct Case {
    ProfileKind kind;
    bool valid;
    bool monitor;
  };
  const Case cases[] = {
      {ProfileKind::Srgb, true, true},        {ProfileKind::SrgbColorSpace, true, true},
      {ProfileKind::WideMonitor, true, true}, {ProfileKind::Scanner, true, false},
      {ProfileKind::Gray, true, false},       {ProfileKind::Cmyk, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.kind));
    testsupport::WriteProfile(folder, "p.icc", c.kind);
    CMSDeviceColorProfile profile(folder.File("p.icc").c_str());
    EXPECT_EQ(profile.isValid(), c.valid);
    EXPECT_EQ(profile.isMonitorProfile(), c.monitor);
    EXPECT_EQ(profile.isAcceptableMonitorProfile(), c.monitor);
  }
}

TEST(CMSDeviceColorProfile, HeaderNumbersAreInHostOrder) {
  SharedColorSystem system;
  TempFolder folder;
  testsupport::WriteProfile(folder, "scanner.icc", ProfileKind::Scanner);
  CMSDeviceColorProfile profile(folder.File("scanner.icc").c_str());
  PROFILEHEADER header;
  ASSERT_TRUE(profile.getProfileHeader(&header));
  EXPECT_EQ(header.phClass, 0x73636E72u);            // 'scnr'
  EXPECT_EQ(header.phDataColorSpace, 0x52474220u);   // 'RGB '
  EXPECT_EQ(header.phConnectionSpace, 0x4C616220u);  // 'Lab '
  EXPECT_EQ(header.phSignature, 0x61637370u);        // 'acsp'
  EXPECT_EQ(header.phSize, testsupport::MakeProfile(ProfileKind::Scanner).size());
}

TEST(CMSDeviceColorProfile, ThePreferredEngineECMSIsNoMonitorProfile) {
  SharedColorSystem system;
  TempFolder folder;
  std::vector<uint8_t> bytes = testsupport::MakeProfile(ProfileKind::Srgb);
  memcpy(bytes.data() + 4, "ECMS", 4);
  folder.Write("ecms.icc", Bytes(bytes));
  CMSDeviceColorProfile profile(folder.File("ecms.icc").c_str());
  EXPECT_FALSE(profile.isMonitorProfile());
  EXPECT_FALSE(profile.isAcceptableMonitorProfile());
}

TEST(CMSDeviceColorProfile, BadFilesAreReportedAndNeverValid) {
  if (testsupport::RunsUnderWine()) {
    GTEST_SKIP()
        << "Wine's IsColorProfileValid leaves the last error as it was for a profile that did not open "
           "(Windows sets ERROR_INVALID_PARAMETER) and finds a truncated profile and one whose tags lie "
           "past its end valid";
  }
  SharedColorSystem system;
  TempFolder folder;
  const std::vector<uint8_t> srgb = testsupport::MakeProfile(ProfileKind::Srgb);
  folder.Write("empty.icc", "");
  folder.Write("short.icc", Bytes(std::vector<uint8_t>(srgb.begin(), srgb.begin() + 100)));
  folder.Write("truncated.icc", Bytes(std::vector<uint8_t>(srgb.begin(), srgb.begin() + srgb.size() / 2)));
  std::vector<uint8_t> absurd = srgb;
  absurd[128] = 0x7F;  // a tag count of about two thousand million
  folder.Write("absurd.icc", Bytes(absurd));
  std::vector<uint8_t> outside = srgb;
  const size_t tags = (size_t{srgb[130]} << 8) | srgb[131];
  for (size_t tag = 0; tag < tags; ++tag) {  // every tag's offset past the end
    for (size_t i = 0; i < 4; ++i) outside[132 + 12 * tag + 4 + i] = 0xFF;
  }
  folder.Write("outside.icc", Bytes(outside));
  folder.Write("text.icc", std::string(300, 'x'));
  folder.MakeFolders("folder.icc");

  // Files the colour system cannot open at all.
  for (const char* name : {"empty.icc", "short.icc", "folder.icc"}) {
    SCOPED_TRACE(name);
    CMSDeviceColorProfile profile(folder.File(name).c_str());
    EXPECT_FALSE(profile.isValid());
    EXPECT_FALSE(profile.isMonitorProfile());
    EXPECT_EQ(TakeLogLines(),
              (Lines{"CMSDeviceColorProfile::CMSDeviceColorProfile: OpenColorProfile failed!",
                     "CMSDeviceColorProfile::isValid: IsColorProfileValid failed with error 87!",
                     "CMSDeviceColorProfile::getProfileHeader: GetColorProfileHeader failed with error 87!",
                     "CMSDeviceColorProfile::isMonitorProfile: can't get profile header"}));
  }
  // Files refused at opening or opened but unable to give a transform.
  const std::vector<std::string> allowed = {
      "CMSDeviceColorProfile::CMSDeviceColorProfile: OpenColorProfile failed!",
      "CMSDeviceColorProfile::isValid: IsColorProfileValid failed with error 87!"};
  for (const char* name : {"truncated.icc", "absurd.icc", "outside.icc", "text.icc"}) {
    SCOPED_TRACE(name);
    {
      CMSDeviceColorProfile profile(folder.File(name).c_str());
      EXPECT_FALSE(profile.isValid());
    }
    for (const std::string& line : TakeLogLines()) {
      EXPECT_NE(std::find(allowed.begin(), allowed.end(), line), allowed.end()) << line;
    }
  }

  CMSDeviceColorProfile missing(folder.File("missing.icc").c_str());
  EXPECT_FALSE(missing.isValid());
  CMSDeviceColorProfile unnamed("");
  CMSDeviceColorProfile null(nullptr);
  EXPECT_EQ(TakeLogLines(),
            (Lines{"CMSDeviceColorProfile::CMSDeviceColorProfile: path <" + folder.File("missing.icc") +
                       "> doesn't exist!",
                   "CMSDeviceColorProfile::isValid: IsColorProfileValid failed with error 87!",
                   "CMSDeviceColorProfile::CMSDeviceColorProfile: invalid device color profile file name",
                   "CMSDeviceColorProfile::CMSDeviceColorProfile: invalid device color profile file name"}));
}

TEST(CMSDeviceColorProfile, WithoutTheSharedBindingEveryMemberSaysSo) {
  TempFolder folder;
  testsupport::WriteProfile(folder, "srgb.icc", ProfileKind::Srgb);
  {
    CMSDeviceColorProfile profile(folder.File("srgb.icc").c_str());
    EXPECT_FALSE(profile.isValid());
    EXPECT_FALSE(profile.isMonitorProfile());
    EXPECT_FALSE(profile.isAcceptableMonitorProfile());
  }
  EXPECT_EQ(TakeLogLines(),
            (Lines{"CMSDeviceColorProfile::CMSDeviceColorProfile: MSCMS dll not loaded",
                   "CMSDeviceColorProfile::isValid: FATAL: MSCMS dll not loaded",
                   "CMSDeviceColorProfile::getProfileHeader: MSCMS dll not loaded",
                   "CMSDeviceColorProfile::isMonitorProfile: can't get profile header",
                   "CMSDeviceColorProfile::getProfileHeader: MSCMS dll not loaded",
                   "CMSDeviceColorProfile::isAcceptableMonitorProfile: can't get profile header",
                   "CMSDeviceColorProfile::~CMSDeviceColorProfile: MSCMS dll not loaded"}));
}

TEST(CMSDeviceColorProfile, AFailingColourSystemReportsItsErrors) {
  TESTSUPPORT_REQUIRE_STAND_IN("swaps the colour modules for a test variant");
  testsupport::ScopedColourModules modules("mscms-failing");
  CMSCMSystem::create();
  ASSERT_NE(CMSCMSystem::instance(), nullptr);
  TakeLogLines();
  TempFolder folder;
  testsupport::WriteProfile(folder, "srgb.icc", ProfileKind::Srgb);
  {
    CMSDeviceColorProfile profile(folder.File("srgb.icc").c_str());
    EXPECT_FALSE(profile.isValid());
    EXPECT_FALSE(profile.isAcceptableMonitorProfile());
  }
  CMSCMSystem::release();
  EXPECT_EQ(TakeLogLines(),
            (Lines{"CMSDeviceColorProfile::CMSDeviceColorProfile: OpenColorProfile failed!",
                   "CMSDeviceColorProfile::isValid: IsColorProfileValid failed with error 31!",
                   "CMSDeviceColorProfile::getProfileHeader: GetColorProfileHeader failed with error 31!",
                   "CMSDeviceColorProfile::isAcceptableMonitorProfile: can't get profile header",
                   "CMSCMSystem::release: instance #1!"}));
}

}  // namespace
