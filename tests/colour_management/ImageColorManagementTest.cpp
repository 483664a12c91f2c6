// SPDX-License-Identifier: MIT
// The colour-management front: which profiles Create chooses and how it
// reports them, Apply's checks and pixels, and the machine's support.
#include <algorithm>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Include/ImageProcessing.h"
#include "platform/Platform.h"
#include "platform/PlatformTestHooks.h"
#include "tests/colour_management/ProfileFixtures.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempFolder.h"
#include "tests/support/TestHost.h"
#include "tests/support/TestImages.h"

namespace {

using testsupport::ProfileKind;
using testsupport::TakeDebugOutput;
using testsupport::TakeLogLines;
typedef std::vector<std::string> Lines;

const char* const kCreated = "CMSCMSystem::create: create instance #1!";
const char* const kReleased = "CMSCMSystem::release: instance #1!";
// Without a display Wine's GDI has no profile for the screen, the profile
// Create falls back to when neither folder holds the monitor's.
const char* const kWineScreen =
    "Wine's GetICMProfile answers no profile for the screen, so Create finds no "
    "destination profile";
const char* const kTestFolders = "puts the library's own folder and the colour folder in a test's folder";

std::string NotThere(const std::string& path) {
  return "CMSDeviceColorProfile::CMSDeviceColorProfile: path <" + path + "> doesn't exist!";
}

struct Report {
  int intent;
  std::string ds, system, lastChance, monitor, driverMonitor, acceptable, source, destination;

  Lines ToLines() const {
    return {"---> ImageColorManagement parameters --",
            "  Rendering Intent                  = " + std::to_string(intent),
            "  DS Source Driver Profile          = " + ds,
            "  System Source Driver Profile      = " + system,
            "  Source Last chance                = " + lastChance,
            "  Recommended Dest Monitor Profile  = " + monitor,
            "  Recommended Dest Driver Profile   = " + driverMonitor,
            "  Acceptable Dest Monitor Profile   = " + acceptable,
            "  Source Profile               = " + source,
            "  Destination Profile          = " + destination};
  }
};

Lines Join(Lines first, const Lines& second) {
  first.insert(first.end(), second.begin(), second.end());
  return first;
}

class ColourManagementTest : public testing::Test {
 protected:
  void SetUp() override {
    management_ = new CImageColorManagement;
    EXPECT_EQ(TakeLogLines(), Lines{kCreated});
  }
  void TearDown() override {
    delete management_;
    EXPECT_EQ(TakeLogLines(), Lines{kReleased});
  }

  // The report of a Create with the scanner name `scanner` and the monitor
  // name `monitor`, both chosen paths given.
  Report ReportFor(int intent, const std::string& scanner, const std::string& monitor,
                   const std::string& source, const std::string& destination) const {
    const std::string srgb = testsupport::StandardProfilePath();
    return {intent,
            folders_.InInstall(scanner),
            folders_.InColor(scanner),
            srgb,
            folders_.InColor(monitor),
            folders_.InInstall(monitor),
            srgb,
            source,
            destination};
  }

  testsupport::ColourFolders folders_;
  CImageColorManagement* management_ = nullptr;
  const std::string srgb_ = testsupport::StandardProfilePath();
};

TEST_F(ColourManagementTest, ScannerProfileOfTheInstallationFolderIsChosen) {
  TESTSUPPORT_REQUIRE_STAND_IN(kTestFolders);
  testsupport::WriteProfile(folders_.Temp(), "install/scanner.icc", ProfileKind::Scanner);
  testsupport::WriteProfile(folders_.Temp(), "color/scanner.icc", ProfileKind::Scanner);
  ASSERT_TRUE(management_->Create(riPerceptual, "scanner.icc", "monitor.icm", true));
  EXPECT_EQ(
      TakeLogLines(),
      Join({"CImageColorManagement::Create: "},
           ReportFor(0, "scanner.icc", "monitor.icm", folders_.InInstall("scanner.icc"), srgb_).ToLines()));
}

TEST_F(ColourManagementTest, TheParameterReportIsWrittenWithoutDecoration) {
  TESTSUPPORT_REQUIRE_STAND_IN(kTestFolders);
  testsupport::WriteProfile(folders_.Temp(), "install/scanner.icc", ProfileKind::Scanner);
  testsupport::WriteProfile(folders_.Temp(), "color/monitor.icm", ProfileKind::WideMonitor);
  ASSERT_TRUE(management_->Create(riSaturation, "scanner.icc", "monitor.icm", false));
  const std::string expected =
      "CImageColorManagement::Create: \r\n"
      "CMSDeviceColorProfile::CMSDeviceColorProfile: path <" +
      folders_.InColor("scanner.icc") +
      "> doesn't exist!\r\n"
      "---> ImageColorManagement parameters --\r\n"
      "  Rendering Intent                  = 2\r\n"
      "  DS Source Driver Profile          = " +
      folders_.InInstall("scanner.icc") +
      "\r\n"
      "  System Source Driver Profile      = " +
      folders_.InColor("scanner.icc") +
      "\r\n"
      "  Source Last chance                = " +
      srgb_ +
      "\r\n"
      "  Recommended Dest Monitor Profile  = " +
      folders_.InColor("monitor.icm") +
      "\r\n"
      "  Recommended Dest Driver Profile   = " +
      folders_.InInstall("monitor.icm") +
      "\r\n"
      "  Acceptable Dest Monitor Profile   = " +
      srgb_ +
      "\r\n"
      "  Source Profile               = " +
      folders_.InInstall("scanner.icc") +
      "\r\n"
      "  Destination Profile          = " +
      folders_.InColor("monitor.icm") + "\r\n";
  EXPECT_EQ(TakeDebugOutput(), expected);
}

TEST_F(ColourManagementTest, NamesInNeitherFolderGiveTheStandardProfile) {
  TESTSUPPORT_REQUIRE_STAND_IN(kTestFolders);
  ASSERT_TRUE(management_->Create(riRelativeColorimetric, "scanner.icc", "monitor.icm", true));
  const char* invalid = "CMSDeviceColorProfile::isValid: IsColorProfileValid failed with error 87!";
  EXPECT_EQ(TakeLogLines(),
            Join({"CImageColorManagement::Create: ", NotThere(folders_.InInstall("scanner.icc")),
                  NotThere(folders_.InColor("scanner.icc")), invalid, invalid},
                 ReportFor(1, "scanner.icc", "monitor.icm", srgb_, srgb_).ToLines()));
}

TEST_F(ColourManagementTest, EmptyNamesGiveTheStandardProfileBothWays) {
  TESTSUPPORT_REQUIRE_STAND_IN(kTestFolders);
  ASSERT_TRUE(management_->Create(riPerceptual, "", "", true));
  // The composed paths end in the separator and name the folders themselves,
  // which are no profiles.
  const char* refused = "CMSDeviceColorProfile::CMSDeviceColorProfile: OpenColorProfile failed!";
  EXPECT_EQ(TakeLogLines(),
            Join({"CImageColorManagement::Create: ",
                  "CImageColorManagement::Create: recommended_scanner_profile_name empty!",
                  "CImageColorManagement::Create: recommended_monitor_profile_name empty!", refused, refused},
                 ReportFor(0, "", "", srgb_, srgb_).ToLines()));
  std::vector<uint8_t> pixels = testsupport::RandomBytes(30, 3);
  const std::vector<uint8_t> original = pixels;
  ASSERT_EQ(management_->Apply(10, 1, 24, pixels.data(), pixels.data()), 30ul);
  TakeLogLines();
  EXPECT_EQ(pixels,
            testsupport::ReferenceTransform(srgb_, srgb_, 0, true, testsupport::BestModeFlags(), original));
}

TEST_F(ColourManagementTest, NullScannerNameFailsAtTheInstallationFolderPath) {
  TESTSUPPORT_REQUIRE_STAND_IN(kTestFolders);
  EXPECT_FALSE(management_->Create(riPerceptual, nullptr, "monitor.icm", true));
  EXPECT_EQ(TakeLogLines(),
            (Lines{"CImageColorManagement::Create: ",
                   "CImageColorManagement::Create: recommended_scanner_profile_name empty!",
                   "CFilePathComposer::compose: invalid file_name!",
                   "CImageColorManagement::Create: strDSScannerProfilePath.ComposePath failed!"}));
  uint8_t pixel[3] = {};
  EXPECT_EQ(management_->Apply(1, 1, 24, pixel, pixel), c_ulApplyFailed);
  EXPECT_EQ(TakeLogLines(), (Lines{"CImageColorManagement::Apply: transformer is NULL"}));
}

TEST_F(ColourManagementTest, NullMonitorNameFailsAtTheColourFolderPath) {
  TESTSUPPORT_REQUIRE_STAND_IN(kTestFolders);
  testsupport::WriteProfile(folders_.Temp(), "install/scanner.icc", ProfileKind::Scanner);
  EXPECT_FALSE(management_->Create(riPerceptual, "scanner.icc", nullptr, true));
  EXPECT_EQ(
      TakeLogLines(),
      (Lines{"CImageColorManagement::Create: ",
             "CImageColorManagement::Create: recommended_monitor_profile_name empty!",
             NotThere(folders_.InColor("scanner.icc")), "CFilePathComposer::compose: invalid file_name!",
             "CImageColorManagement::Create: scanner_profile_file_path.ComposePath failed!"}));
}

// Where each profile lies decides the choice.
TEST_F(ColourManagementTest, ChoiceOfSourceAndDestination) {
  TESTSUPPORT_REQUIRE_STAND_IN(kTestFolders);
  enum Where { kNowhere = 0, kInstall = 1, kColor = 2, kBoth = 3 };
  struct Case {
    Where scanner;
    bool scannerBrokenInInstall;
    Where monitor;
    Where expectedSource;  // kNowhere: the standard profile
    Where expectedDestination;
  };
  const Case cases[] = {
      {kInstall, false, kNowhere, kInstall, kNowhere}, {kColor, false, kNowhere, kColor, kNowhere},
      {kBoth, false, kNowhere, kInstall, kNowhere},    {kBoth, true, kNowhere, kColor, kNowhere},
      {kInstall, true, kNowhere, kNowhere, kNowhere},  {kNowhere, false, kInstall, kNowhere, kInstall},
      {kNowhere, false, kColor, kNowhere, kColor},     {kNowhere, false, kBoth, kNowhere, kInstall},
  };
  int index = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(index);
    const std::string scanner = "scanner" + std::to_string(index) + ".icc";
    const std::string monitor = "monitor" + std::to_string(index) + ".icm";
    ++index;
    if (c.scanner & kInstall) {
      if (c.scannerBrokenInInstall) {
        folders_.Temp().Write("install/" + scanner, std::string(200, '\0'));
      } else {
        testsupport::WriteProfile(folders_.Temp(), "install/" + scanner, ProfileKind::Scanner);
      }
    }
    if (c.scanner & kColor)
      testsupport::WriteProfile(folders_.Temp(), "color/" + scanner, ProfileKind::Scanner);
    if (c.monitor & kInstall)
      testsupport::WriteProfile(folders_.Temp(), "install/" + monitor, ProfileKind::WideMonitor);
    if (c.monitor & kColor)
      testsupport::WriteProfile(folders_.Temp(), "color/" + monitor, ProfileKind::WideMonitor);
    const auto pathOf = [&](Where where, const std::string& name) {
      return where == kInstall ? folders_.InInstall(name) : where == kColor ? folders_.InColor(name) : srgb_;
    };
    ASSERT_TRUE(management_->Create(riPerceptual, scanner.c_str(), monitor.c_str(), true));
    const Lines lines = TakeLogLines();
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[lines.size() - 2],
              "  Source Profile               = " + pathOf(c.expectedSource, scanner));
    EXPECT_EQ(lines.back(), "  Destination Profile          = " + pathOf(c.expectedDestination, monitor));
  }
}

TEST_F(ColourManagementTest, ApplyChecksItsArguments) {
  uint8_t pixels[60] = {};
  EXPECT_EQ(management_->Apply(10, 2, 24, pixels, pixels), c_ulApplyFailed);
  EXPECT_EQ(management_->Apply(10, 2, 24, nullptr, pixels), c_ulApplyFailed);
  EXPECT_EQ(management_->Apply(10, 2, 24, pixels, nullptr), c_ulApplyFailed);
  EXPECT_EQ(management_->Apply(10, 2, 8, pixels, pixels), c_ulApplyFailed);
  EXPECT_EQ(management_->Apply(10, 2, 32, pixels, pixels), c_ulApplyFailed);
  EXPECT_EQ(TakeLogLines(),
            (Lines{"CImageColorManagement::Apply: transformer is NULL",
                   "CImageColorManagement::Apply: bad input buffer!",
                   "CImageColorManagement::Apply: bad output buffer!",
                   "CImageColorManagement::Apply: nSrcBPP must be 24 bpp, but nSrcBPP = 8!",
                   "CImageColorManagement::Apply: nSrcBPP must be 24 bpp, but nSrcBPP = 32!"}));

  if (testsupport::RunsUnderWine()) GTEST_SKIP() << kWineScreen;
  ASSERT_TRUE(management_->Create(riPerceptual, "", "", false));
  TakeLogLines();
  // Byte counts that do not fit the 32-bit answer are refused.
  EXPECT_EQ(management_->Apply(0x10000ul, 0x10000ul, 24, pixels, pixels), c_ulApplyFailed);
  EXPECT_EQ(management_->Apply(0x55555555ul, 1, 24, pixels, pixels), c_ulApplyFailed);
  EXPECT_EQ(TakeLogLines(), (Lines{"CImageColorManagement::Apply: image too large, 65536 x 65536!",
                                   "CImageColorManagement::Apply: image too large, 1431655765 x 1!"}));
  EXPECT_EQ(management_->Apply(0, 5, 24, pixels, pixels), 0ul);
  EXPECT_EQ(TakeLogLines(), (Lines{"CImageColorManagement::Apply: color matching is successfull"}));
}

// The pixels are Little CMS's own transform of the same profiles, whatever
// the division of the image into blocks.
TEST_F(ColourManagementTest, ApplyWritesLittleCmsPixelsBlockByBlock) {
  TESTSUPPORT_REQUIRE_STAND_IN(kTestFolders);
  testsupport::WriteProfile(folders_.Temp(), "install/scanner.icc", ProfileKind::Scanner);
  testsupport::WriteProfile(folders_.Temp(), "color/wide.icm", ProfileKind::WideMonitor);
  const uint32_t width = 37;
  const uint32_t height = 23;
  const std::vector<uint8_t> image = testsupport::RandomBytes(3 * width * height, 11);
  for (int intent = 0; intent < 4; ++intent) {
    for (bool triplets : {true, false}) {
      SCOPED_TRACE(std::to_string(intent) + (triplets ? " BGR" : " RGB"));
      ASSERT_TRUE(
          management_->Create(static_cast<RenderingIntent>(intent), "scanner.icc", "wide.icm", triplets));
      const std::vector<uint8_t> expected = testsupport::ReferenceTransform(
          folders_.Temp().File("install/scanner.icc"), folders_.Temp().File("color/wide.icm"),
          static_cast<uint32_t>(intent), triplets, testsupport::BestModeFlags(), image);
      for (uint32_t stripRows : {0u, 1u, 5u}) {
        std::vector<uint8_t> out(image.size(), 0);
        std::vector<uint8_t> source = image;
        size_t offset = 0;
        for (uint32_t rows : testsupport::StripHeights(height, stripRows)) {
          ASSERT_EQ(management_->Apply(width, rows, 24, source.data() + offset, out.data() + offset),
                    3ul * width * rows);
          offset += 3ul * width * rows;
        }
        EXPECT_EQ(out, expected) << stripRows;
      }
      TakeLogLines();
    }
  }
}

TEST_F(ColourManagementTest, TenByTwoPixelsAnswerSixtyBytes) {
  if (testsupport::RunsUnderWine()) GTEST_SKIP() << kWineScreen;
  ASSERT_TRUE(management_->Create(riPerceptual, "", "", true));
  TakeLogLines();
  std::vector<uint8_t> source = testsupport::RandomBytes(60, 1);
  std::vector<uint8_t> destination(60 + 3, 0xEE);
  EXPECT_EQ(management_->Apply(10, 2, 24, source.data(), destination.data()), 60ul);
  EXPECT_EQ(TakeLogLines(), (Lines{"CImageColorManagement::Apply: color matching is successfull"}));
  EXPECT_EQ(destination[60], 0xEE);  // nothing written past the block
}

TEST_F(ColourManagementTest, ASecondCreateReleasesTheFirstTransform) {
  if (testsupport::RunsUnderWine()) GTEST_SKIP() << kWineScreen;
  ASSERT_TRUE(management_->Create(riPerceptual, "", "", true));
  ASSERT_TRUE(management_->Create(riPerceptual, "", "", false));
  EXPECT_FALSE(management_->Create(riPerceptual, nullptr, nullptr, false));
  TakeLogLines();
  uint8_t pixel[3] = {};
  EXPECT_EQ(management_->Apply(1, 1, 24, pixel, pixel), c_ulApplyFailed);
  EXPECT_EQ(TakeLogLines(), (Lines{"CImageColorManagement::Apply: transformer is NULL"}));
}

TEST_F(ColourManagementTest, OverlongNamesAreRefused) {
  const std::string longName = std::string(MAX_PATH, 'p') + ".icc";
  EXPECT_FALSE(management_->Create(riPerceptual, longName.c_str(), "", true));
  EXPECT_EQ(TakeLogLines(),
            (Lines{"CImageColorManagement::Create: ",
                   "CImageColorManagement::Create: recommended_monitor_profile_name empty!",
                   "CFilePathComposer::compose: file_name too long!",
                   "CImageColorManagement::Create: strDSScannerProfilePath.ComposePath failed!"}));
  if (testsupport::RunsUnderWine()) GTEST_SKIP() << kWineScreen;
  const std::string longest(MAX_PATH - 1, 'q');
  EXPECT_TRUE(management_->Create(riPerceptual, "", longest.c_str(), true));
  TakeLogLines();
}

// Profiles of other colour spaces are valid profiles, chosen as found, but no
// transform of 24-bit colour can be made with them: Create says so.
TEST_F(ColourManagementTest, NonRgbProfilesFailTheTransform) {
  TESTSUPPORT_REQUIRE_STAND_IN(kTestFolders);
  testsupport::WriteProfile(folders_.Temp(), "install/gray.icc", ProfileKind::Gray);
  testsupport::WriteProfile(folders_.Temp(), "install/cmyk.icc", ProfileKind::Cmyk);
  struct Case {
    const char* scanner;
    const char* monitor;
  };
  for (const Case& c : {Case{"gray.icc", ""}, Case{"", "cmyk.icc"}}) {
    SCOPED_TRACE(c.scanner);
    EXPECT_FALSE(management_->Create(riPerceptual, c.scanner, c.monitor, true));
    const Lines lines = TakeLogLines();
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(
        Lines(lines.end() - 2, lines.end()),
        (Lines{"CMSCMSTransformer::create: create transform error",
               "CImageColorManagement::Create: error occured while MSCMS Color Transformer was created!"}));
    uint8_t pixel[3] = {};
    EXPECT_EQ(management_->Apply(1, 1, 24, pixel, pixel), c_ulApplyFailed);
    TakeLogLines();
  }
}

TEST_F(ColourManagementTest, ARefusedAllocationIsReported) {
  TESTSUPPORT_REQUIRE_HEAP_SEAM();
  testsupport::ScopedHeapFailure failure(0);
  EXPECT_FALSE(management_->Create(riPerceptual, "a.icc", "b.icm", true));
  EXPECT_EQ(TakeLogLines(), (Lines{"CImageColorManagement::Create: ",
                                   "MicrosoftColorMatchingSystem::CreateColorDirectoryPath: can't allocate "
                                   "memoty for dir path, size = " +
                                       std::to_string(folders_.Color().size() + 1),
                                   "CImageColorManagement::Create: CreateColorDirectoryPath failed!"}));
}

TEST_F(ColourManagementTest, IsSupportedWithTheStandIns) {
  EXPECT_TRUE(management_->IsSupported());
  EXPECT_EQ(TakeLogLines(), Lines{});
}

TEST(ColourManagementSystems, WithoutTheColourSystem) {
  TESTSUPPORT_REQUIRE_STAND_IN("swaps the colour modules for a test variant");
  testsupport::ColourFolders folders;
  testsupport::ScopedColourModules modules("empty");
  {
    CImageColorManagement management;
    EXPECT_FALSE(management.IsSupported());
    EXPECT_FALSE(management.Create(riPerceptual, "a.icc", "b.icm", true));
    char name[MAX_PATH];
    EXPECT_FALSE(management.GetAcceptableMonitorProfileName(name));
  }
  EXPECT_EQ(TakeLogLines(),
            (Lines{"Library mscms.dll not found!\nCMSCMSystem: library not loaded!", kCreated, kReleased,
                   "CImageColorManagement::Create: ", "CreateColorDirectoryPath: MSCMS dll not loaded",
                   "CImageColorManagement::Create: CreateColorDirectoryPath failed!",
                   "CreateStandardProfileName: MSCMS dll not loaded",
                   "CreateLastChanceProfilePath: CreateStandardProfileName failed",
                   "CreateAcceptableMonitorProfilePath: GetLastChanceProfilePath failed!",
                   "CImageColorManagement::GetAcceptableMonitorProfileName: "
                   "CreateAcceptableMonitorProfilePath failed"}));
}

TEST(ColourManagementSystems, WithoutGdiOrItsWideQuery) {
  TESTSUPPORT_REQUIRE_STAND_IN("swaps the colour modules for a test variant");
  testsupport::ColourFolders folders;
  {
    testsupport::ScopedColourModules modules("gdi-missing");
    CImageColorManagement management;
    EXPECT_FALSE(management.IsSupported());
    EXPECT_FALSE(management.Create(riPerceptual, "", "", true));
    const char* noGdi = "Library GDI32.dll not found!\nCGraphicsDeviceInterface: library not loaded!";
    const char* refused = "CMSDeviceColorProfile::CMSDeviceColorProfile: OpenColorProfile failed!";
    EXPECT_EQ(
        TakeLogLines(),
        (Lines{kCreated, noGdi, "CImageColorManagement::Create: ",
               "CImageColorManagement::Create: recommended_scanner_profile_name empty!",
               "CImageColorManagement::Create: recommended_monitor_profile_name empty!", refused, refused,
               noGdi, "CGraphicsDeviceInterface::CreateCurrentMonitorProfilePath: GDI not loaded!",
               "CreateAcceptableMonitorProfilePath: GetCurrentMonitorProfilePath failed!",
               "CImageColorManagement::Create: CreateAcceptableMonitorProfilePath failed!"}));
  }
  EXPECT_EQ(TakeLogLines(), Lines{kReleased});
  {
    testsupport::ScopedColourModules modules("gdi-missing-function");
    CImageColorManagement management;
    EXPECT_FALSE(management.IsSupported());
    EXPECT_EQ(TakeDebugOutput(),
              std::string(kCreated) + "\r\nFunction GetICMProfileW not resolved due to <127>!\n");
  }
  TakeLogLines();
  {
    testsupport::ScopedColourModules modules("gdi-failing");
    CImageColorManagement management;
    EXPECT_TRUE(management.IsSupported());
    EXPECT_FALSE(management.Create(riPerceptual, "", "", true));
    const Lines lines = TakeLogLines();
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(Lines(lines.end() - 3, lines.end()),
              (Lines{"CGraphicsDeviceInterface::CreateCurrentMonitorProfilePath: GetICMProfile failed!",
                     "CreateAcceptableMonitorProfilePath: GetCurrentMonitorProfilePath failed!",
                     "CImageColorManagement::Create: CreateAcceptableMonitorProfilePath failed!"}));
  }
  TakeLogLines();
}

// Without the standard profile file the transform cannot be built, and Create
// says so instead of answering true without a transformer.
TEST(ColourManagementSystems, AMissingStandardProfileFailsCreate) {
  TESTSUPPORT_REQUIRE_STAND_IN("swaps the colour modules for a test variant");
  testsupport::ColourFolders folders;
  testsupport::ScopedColourModules modules("colour-no-srgb");
  {
    CImageColorManagement management;
    EXPECT_FALSE(management.Create(riPerceptual, "", "", true));
    const Lines lines = TakeLogLines();
    ASSERT_GE(lines.size(), 4u);
    EXPECT_EQ(
        Lines(lines.end() - 4, lines.end()),
        (Lines{"CMSCMSTransformer::create: Open Input Profile Error",
               "CMSCMSTransformer::create: Open Output Profile Error",
               "CMSCMSTransformer::create: create transform error",
               "CImageColorManagement::Create: error occured while MSCMS Color Transformer was created!"}));
    uint8_t pixel[3] = {};
    EXPECT_EQ(management.Apply(1, 1, 24, pixel, pixel), c_ulApplyFailed);
    EXPECT_EQ(TakeLogLines(), (Lines{"CImageColorManagement::Apply: transformer is NULL"}));
  }
  TakeLogLines();
}

TEST(ColourManagementSystems, AFailingColourSystemFailsCreate) {
  TESTSUPPORT_REQUIRE_STAND_IN("swaps the colour modules for a test variant");
  testsupport::ColourFolders folders;
  testsupport::ScopedColourModules modules("mscms-failing");
  {
    CImageColorManagement management;
    EXPECT_TRUE(management.IsSupported());
    EXPECT_FALSE(management.Create(riPerceptual, "a.icc", "b.icm", true));
  }
  EXPECT_EQ(
      TakeLogLines(),
      (Lines{
          kCreated, "CImageColorManagement::Create: ",
          "MicrosoftColorMatchingSystem::CreateColorDirectoryPath: GetColorDirectory failed with error 31!",
          "CImageColorManagement::Create: CreateColorDirectoryPath failed!", kReleased}));
}

// An object whose acquire found no colour system must not release the
// instance another object acquired later.
TEST(ColourManagementSystems, OnlySuccessfulAcquiresAreReleased) {
  TESTSUPPORT_REQUIRE_STAND_IN("swaps the colour modules for a test variant");
  testsupport::ColourFolders folders;
  CImageColorManagement* withoutSystem = nullptr;
  {
    testsupport::ScopedColourModules modules("empty");
    withoutSystem = new CImageColorManagement;
  }
  {
    CImageColorManagement withSystem;
    delete withoutSystem;
    EXPECT_TRUE(withSystem.Create(riPerceptual, "", "", true));
    const Lines lines = TakeLogLines();
    ASSERT_GE(lines.size(), 4u);
    EXPECT_EQ(Lines(lines.begin(), lines.begin() + 4),
              (Lines{"Library mscms.dll not found!\nCMSCMSystem: library not loaded!", kCreated, kReleased,
                     kCreated}));
  }
  EXPECT_EQ(TakeLogLines(), Lines{kReleased});
}

}  // namespace
