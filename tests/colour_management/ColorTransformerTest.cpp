// SPDX-License-Identifier: MIT
// The two colour transformers: pixels identical to Little CMS's own transform
// of the same profiles, intent, layout and flags; the failure paths with their
// messages; faults of the engines caught by the guard.
#include <algorithm>
#include <cstdlib>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "colour_management/LCMSTransformer.h"
#include "colour_management/MSCMSTransformer.h"
#include "platform/PlatformTestHooks.h"
#include "tests/colour_management/ProfileFixtures.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TestHost.h"
#include "tests/support/TestImages.h"

namespace {

using testsupport::ProfileKind;
using testsupport::TakeDebugOutput;
using testsupport::TakeLogLines;
using testsupport::TempFolder;
typedef std::vector<std::string> Lines;

constexpr uint32_t kFailed = 0xFFFFFFFFu;

struct Profiles {
  Profiles() {
    testsupport::WriteProfile(folder, "scanner.icc", ProfileKind::Scanner);
    testsupport::WriteProfile(folder, "wide.icc", ProfileKind::WideMonitor);
  }
  TempFolder folder;
  std::string scanner = folder.File("scanner.icc");
  std::string wide = folder.File("wide.icc");
  std::string srgb = testsupport::StandardProfilePath();
};

// Little CMS is reached as "lcms.dll" beside the library: by default the
// build's folder, which on Windows holds the test program, and so the
// library, already.
class ScopedLcmsFolder {
 public:
  ScopedLcmsFolder() {
#ifndef _WIN32
    PlatformSetOwnModulePath((std::string(PlatformModuleFolder()) + "/libImageProcessing.so").c_str());
#endif
  }
  explicit ScopedLcmsFolder(const std::string& folder) {
    PlatformSetOwnModulePath((folder + "/libImageProcessing.so").c_str());
  }
  ~ScopedLcmsFolder() { PlatformSetOwnModulePath(nullptr); }
};

TEST(CMSCMSTransformer, PixelsMatchLittleCmsForEveryIntentAndLayout) {
  Profiles profiles;
  const std::vector<uint8_t> pixels = testsupport::RandomBytes(3 * 4099, 17);
  struct Pair {
    std::string source;
    std::string destination;
  };
  const Pair pairs[] = {
      {profiles.scanner, profiles.srgb}, {profiles.wide, profiles.srgb}, {profiles.srgb, profiles.wide}};
  int wineOff = 0;  // the largest step Wine's pixels lie off Little CMS's
  for (const Pair& pair : pairs) {
    for (uint32_t intent = 0; intent < 4; ++intent) {
      for (bool triplets : {true, false}) {
        SCOPED_TRACE(pair.source + " -> " + pair.destination + " intent " + std::to_string(intent) +
                     (triplets ? " BGR" : " RGB"));
        CMSCMSTransformer transformer;
        ASSERT_TRUE(transformer.isLoaded());
        ASSERT_TRUE(transformer.create(pair.source.c_str(), pair.destination.c_str(), intent, triplets));
        std::vector<uint8_t> source = pixels;
        std::vector<uint8_t> out(pixels.size(), 0);
        ASSERT_EQ(transformer.transform(source.data(), out.data(), 4099, 4099, 1), 4099u);
        EXPECT_EQ(source, pixels);  // the source is left as it was
        // The triplet flag asks for the RGBTRIPLE layout, blue byte first.
        const std::vector<uint8_t> reference = testsupport::ReferenceTransform(
            pair.source, pair.destination, intent, triplets, testsupport::BestModeFlags(), pixels);
        if (testsupport::RunsUnderWine()) {
          for (size_t i = 0; i < out.size(); ++i)
            wineOff = std::max(wineOff, std::abs(int{out[i]} - int{reference[i]}));
        } else {
          EXPECT_EQ(out, reference);
        }
      }
    }
  }
  if (wineOff != 0) {
    GTEST_SKIP()
        << "Wine's colour system builds its transforms of these profiles with settings of its own: its "
           "pixels lie up to "
        << wineOff << " steps off Little CMS's best-mode transform";
  }
}

TEST(CMSCMSTransformer, LayoutsDifferOnlyInChannelOrder) {
  Profiles profiles;
  const std::vector<uint8_t> rgb = testsupport::RandomBytes(3 * 500, 5);
  std::vector<uint8_t> bgr(rgb.size());
  for (size_t i = 0; i < rgb.size(); i += 3) {
    bgr[i] = rgb[i + 2];
    bgr[i + 1] = rgb[i + 1];
    bgr[i + 2] = rgb[i];
  }
  CMSCMSTransformer redFirst;
  CMSCMSTransformer blueFirst;
  ASSERT_TRUE(redFirst.create(profiles.wide.c_str(), profiles.srgb.c_str(), 1, false));
  ASSERT_TRUE(blueFirst.create(profiles.wide.c_str(), profiles.srgb.c_str(), 1, true));
  std::vector<uint8_t> outRgb(rgb.size());
  std::vector<uint8_t> outBgr(rgb.size());
  ASSERT_EQ(redFirst.transform(const_cast<uint8_t*>(rgb.data()), outRgb.data(), 500, 500, 1), 500u);
  ASSERT_EQ(blueFirst.transform(bgr.data(), outBgr.data(), 500, 500, 1), 500u);
  for (size_t i = 0; i < rgb.size(); i += 3) {
    ASSERT_EQ(outRgb[i], outBgr[i + 2]) << i;
    ASSERT_EQ(outRgb[i + 1], outBgr[i + 1]) << i;
    ASSERT_EQ(outRgb[i + 2], outBgr[i]) << i;
  }
}

TEST(CMSCMSTransformer, MissingProfilesFailCreateAndTransform) {
  Profiles profiles;
  CMSCMSTransformer transformer;
  const std::string missing = profiles.folder.File("missing.icc");
  EXPECT_FALSE(transformer.create(missing.c_str(), profiles.srgb.c_str(), 0, true));
  EXPECT_FALSE(transformer.isCreated());
  EXPECT_EQ(TakeLogLines(), (Lines{"CMSCMSTransformer::create: Open Input Profile Error",
                                   "CMSCMSTransformer::create: create transform error"}));
  EXPECT_FALSE(transformer.create(profiles.srgb.c_str(), nullptr, 0, true));
  EXPECT_EQ(TakeLogLines(), (Lines{"CMSCMSTransformer::create: Open Output Profile Error",
                                   "CMSCMSTransformer::create: create transform error"}));
  uint8_t pixel[3] = {1, 2, 3};
  EXPECT_EQ(transformer.transform(pixel, pixel, 1, 1, 1), kFailed);
  EXPECT_EQ(TakeLogLines(), (Lines{"CMSCMSTransformer::transform: no valid handlers!"}));
  // A working create after the failed ones.
  EXPECT_TRUE(transformer.create(profiles.wide.c_str(), profiles.srgb.c_str(), 0, true));
  EXPECT_EQ(transformer.transform(pixel, pixel, 1, 1, 1), 1u);
}

TEST(CMSCMSTransformer, WithoutTheModuleEveryOperationSaysSo) {
  TESTSUPPORT_REQUIRE_STAND_IN("swaps the colour modules for a test variant");
  testsupport::ScopedColourModules modules("empty");
  {
    CMSCMSTransformer transformer;
    EXPECT_FALSE(transformer.isLoaded());
    EXPECT_FALSE(transformer.create("a", "b", 0, true));
    uint8_t pixel[3] = {};
    EXPECT_EQ(transformer.transform(pixel, pixel, 1, 1, 1), kFailed);
    EXPECT_EQ(TakeLogLines(), (Lines{"Library mscms.dll not found!\nCMSCMSystem: library not loaded!",
                                     "CMSCMSTransformer::clear: mscms not loaded yet",
                                     "CMSCMSTransformer::create: MSCMS not loaded!",
                                     "CMSCMSTransformer::transform: no valid handlers!"}));
  }
  // The destructor clears as well.
  EXPECT_EQ(TakeLogLines(), (Lines{"CMSCMSTransformer::clear: mscms not loaded yet"}));
}

TEST(CMSCMSTransformer, AFailingTranslationIsReported) {
  Profiles profiles;
  CMSCMSTransformer transformer;
  ASSERT_TRUE(transformer.create(profiles.wide.c_str(), profiles.srgb.c_str(), 0, false));
  // A count whose row stride does not fit 32 bits is refused before the call.
  uint8_t pixel[3] = {};
  EXPECT_EQ(transformer.transform(pixel, pixel, 0x60000000u, 1, 1), kFailed);
  EXPECT_EQ(TakeLogLines(), (Lines{"CMSCMSTransformer::transform: Translate Bitmap Error"}));
  EXPECT_EQ(transformer.transform(nullptr, pixel, 1, 1, 1), kFailed);
  // Wine's colour system reads through the null source and faults; the guard
  // reports that instead of the refusal Windows answers.
  EXPECT_EQ(TakeLogLines(),
            (Lines{testsupport::RunsUnderWine()
                       ? "CMSCMSTransformer::transform: unhandled exception 0XC0000005 in mscms.dll"
                       : "CMSCMSTransformer::transform: Translate Bitmap Error"}));
}

TEST(CMSCMSTransformer, EngineFaultsAreCaughtAndReported) {
  TESTSUPPORT_REQUIRE_STAND_IN("makes the guarded calls into the engines fault");
  Profiles profiles;
  uint8_t pixel[3] = {};
  {
    CMSCMSTransformer fresh;
    PlatformRaiseInGuardedCalls(0xC0000005u);
    EXPECT_FALSE(fresh.create(profiles.wide.c_str(), profiles.srgb.c_str(), 0, false));
    PlatformRaiseInGuardedCalls(0);
    EXPECT_EQ(TakeLogLines(),
              (Lines{"CMSCMSTransformer::clear: unhandled exception 0xC0000005 in mscms.dll",
                     "CMSCMSTransformer::create: unhandled exception 0XC0000005 in mscms.dll"}));
  }
  CMSCMSTransformer transformer;
  ASSERT_TRUE(transformer.create(profiles.wide.c_str(), profiles.srgb.c_str(), 0, false));
  PlatformRaiseInGuardedCalls(0xC0000005u);
  EXPECT_EQ(transformer.transform(pixel, pixel, 1, 1, 1), kFailed);
  // The earlier transform, which the faulting clear could not release, does
  // not pass for a new one.
  EXPECT_FALSE(transformer.create(profiles.srgb.c_str(), profiles.wide.c_str(), 0, false));
  PlatformRaiseInGuardedCalls(0);
  EXPECT_EQ(TakeLogLines(),
            (Lines{"CMSCMSTransformer::transform: unhandled exception 0XC0000005 in mscms.dll",
                   "CMSCMSTransformer::clear: unhandled exception 0xC0000005 in mscms.dll"}));
  // Its handles go with the next clear.
  EXPECT_TRUE(transformer.create(profiles.wide.c_str(), profiles.srgb.c_str(), 0, false));
  EXPECT_EQ(transformer.transform(pixel, pixel, 1, 1, 1), 1u);
}

TEST(CLCMSTransformer, PixelsMatchLittleCmsWithoutPrecalculationFlags) {
  Profiles profiles;
  ScopedLcmsFolder lcms;
  const std::vector<uint8_t> pixels = testsupport::RandomBytes(3 * 1000, 9);
  for (uint32_t intent = 0; intent < 4; ++intent) {
    for (bool triplets : {true, false}) {
      CLCMSTransformer transformer;
      ASSERT_TRUE(transformer.isLoaded());
      ASSERT_TRUE(transformer.create(profiles.scanner.c_str(), profiles.srgb.c_str(), intent, triplets));
      std::vector<uint8_t> out(pixels.size());
      std::vector<uint8_t> source = pixels;
      ASSERT_EQ(transformer.transform(source.data(), out.data(), 1000, 1000, 1), 1000u);
      EXPECT_EQ(out,
                testsupport::ReferenceTransform(profiles.scanner, profiles.srgb, intent, triplets, 0, pixels))
          << intent << triplets;
    }
  }
}

TEST(CLCMSTransformer, FailuresAndMissingEngine) {
  Profiles profiles;
  uint8_t pixel[3] = {};
  {
    ScopedLcmsFolder lcms;
    CLCMSTransformer transformer;
    EXPECT_FALSE(
        transformer.create(profiles.folder.File("missing.icc").c_str(), profiles.srgb.c_str(), 0, true));
    EXPECT_EQ(transformer.transform(pixel, pixel, 1, 1, 1), kFailed);
    EXPECT_EQ(TakeLogLines(), (Lines{"CLCMSTransformer::transform: no valid handlers!"}));
    transformer.clear();
    TESTSUPPORT_REQUIRE_STAND_IN("makes the guarded calls into the engines fault and swaps the engine");
    PlatformRaiseInGuardedCalls(0xC0000094u);
    EXPECT_FALSE(transformer.create(profiles.wide.c_str(), profiles.srgb.c_str(), 0, true));
    EXPECT_EQ(transformer.transform(pixel, pixel, 1, 1, 1), kFailed);
    PlatformRaiseInGuardedCalls(0);
    EXPECT_EQ(TakeLogLines(), (Lines{"CLCMSTransformer::clear: unhandled exception 0xC0000094 in lcms.dll",
                                     "CLCMSTransformer::create: unhandled exception 0xC0000094 in lcms.dll",
                                     "CLCMSTransformer::transform: no valid handlers!"}));
    ASSERT_TRUE(transformer.create(profiles.wide.c_str(), profiles.srgb.c_str(), 0, true));
    PlatformRaiseInGuardedCalls(0xC0000094u);
    EXPECT_EQ(transformer.transform(pixel, pixel, 1, 1, 1), kFailed);
    PlatformRaiseInGuardedCalls(0);
    EXPECT_EQ(TakeLogLines(),
              (Lines{"CLCMSTransformer::transform: unhandled exception 0XC0000094 in lcms.dll"}));
  }
  {
    ScopedLcmsFolder lcms(testsupport::TestModuleFolder("lcms-failing"));
    CLCMSTransformer transformer;
    EXPECT_TRUE(transformer.isLoaded());
    EXPECT_FALSE(transformer.create(profiles.wide.c_str(), profiles.srgb.c_str(), 0, true));
    EXPECT_EQ(transformer.transform(pixel, pixel, 1, 1, 1), kFailed);
    EXPECT_EQ(TakeLogLines(), (Lines{"CLCMSTransformer::transform: no valid handlers!"}));
  }
  {
    ScopedLcmsFolder lcms(testsupport::TestModuleFolder("lcms-missing-function"));
    CLCMSTransformer transformer;
    EXPECT_FALSE(transformer.isLoaded());
    EXPECT_FALSE(transformer.create(profiles.wide.c_str(), profiles.srgb.c_str(), 0, true));
    EXPECT_EQ(TakeLogLines(), (Lines{"Function cmsErrorAction not resolved due to "
                                     "<127>!\nCLCMSTransformer::clear: lcms not loaded yet",
                                     "CLCMSTransformer::create: LCMS not loaded!"}));
  }
  EXPECT_EQ(TakeLogLines(), (Lines{"CLCMSTransformer::clear: lcms not loaded yet"}));
}

}  // namespace
