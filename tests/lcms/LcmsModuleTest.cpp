// SPDX-License-Identifier: MIT
// The "lcms.dll" stand-in of the Windows build, loaded by the library from
// beside itself as on every system: its transform gives Little CMS's own
// pixels for every intent and layout, and a profile that cannot be opened
// leaves no transform. The profiles and the reference come from the same
// static build of Little CMS 2 that the stand-in holds.
#include <gtest/gtest.h>
#include <lcms2.h>

#include <string>
#include <vector>

#include "colour_management/LCMSTransformer.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempFolder.h"
#include "tests/support/TestImages.h"

namespace {

using testsupport::TakeLogLines;
using testsupport::TempFolder;
typedef std::vector<std::string> Lines;

constexpr uint32_t kFailed = 0xFFFFFFFFu;
constexpr uint32_t kPixels = 1000;

// sRGB, and a wide-gamut display with gamma 1.8, well outside sRGB in green.
struct Profiles {
  Profiles() {
    cmsHPROFILE standard = cmsCreate_sRGBProfile();
    EXPECT_TRUE(cmsSaveProfileToFile(standard, srgb.c_str()));
    cmsCloseProfile(standard);
    cmsCIExyY white;
    cmsWhitePointFromTemp(&white, 6504);
    const cmsCIExyYTRIPLE primaries = {{0.68, 0.31, 1.0}, {0.16, 0.80, 1.0}, {0.15, 0.05, 1.0}};
    cmsToneCurve* curve = cmsBuildGamma(nullptr, 1.8);
    cmsToneCurve* curves[3] = {curve, curve, curve};
    cmsHPROFILE display = cmsCreateRGBProfile(&white, &primaries, curves);
    EXPECT_TRUE(cmsSaveProfileToFile(display, wide.c_str()));
    cmsCloseProfile(display);
    cmsFreeToneCurve(curve);
  }
  TempFolder folder;
  std::string srgb = folder.File("srgb.icc");
  std::string wide = folder.File("wide.icc");
};

std::vector<uint8_t> Reference(const Profiles& profiles, uint32_t intent, bool triplets,
                               const std::vector<uint8_t>& pixels) {
  cmsHPROFILE source = cmsOpenProfileFromFile(profiles.wide.c_str(), "r");
  cmsHPROFILE destination = cmsOpenProfileFromFile(profiles.srgb.c_str(), "r");
  const cmsUInt32Number format = triplets ? TYPE_BGR_8 : TYPE_RGB_8;
  cmsHTRANSFORM transform = cmsCreateTransform(source, format, destination, format, intent, 0);
  std::vector<uint8_t> out(pixels.size());
  if (transform != nullptr) cmsDoTransform(transform, pixels.data(), out.data(), kPixels);
  if (transform != nullptr) cmsDeleteTransform(transform);
  cmsCloseProfile(source);
  cmsCloseProfile(destination);
  return out;
}

TEST(LcmsModule, TransformGivesLittleCmsPixelsForEveryIntentAndLayout) {
  Profiles profiles;
  const std::vector<uint8_t> pixels = testsupport::RandomBytes(3 * kPixels, 9);
  for (uint32_t intent = 0; intent < 4; ++intent) {
    for (bool triplets : {true, false}) {
      CLCMSTransformer transformer;
      ASSERT_TRUE(transformer.isLoaded()) << "lcms.dll beside the test is not loaded";
      ASSERT_TRUE(transformer.create(profiles.wide.c_str(), profiles.srgb.c_str(), intent, triplets));
      std::vector<uint8_t> source = pixels;
      std::vector<uint8_t> out(pixels.size());
      ASSERT_EQ(transformer.transform(source.data(), out.data(), kPixels, kPixels, 1), kPixels);
      EXPECT_EQ(out, Reference(profiles, intent, triplets, pixels)) << intent << triplets;
      EXPECT_NE(out, pixels) << "the wide profile converts every pixel";
    }
  }
}

TEST(LcmsModule, AProfileThatCannotBeOpenedLeavesNoTransform) {
  Profiles profiles;
  CLCMSTransformer transformer;
  ASSERT_TRUE(transformer.isLoaded());
  EXPECT_FALSE(
      transformer.create(profiles.folder.File("missing.icc").c_str(), profiles.srgb.c_str(), 0, true));
  EXPECT_FALSE(transformer.isCreated());
  uint8_t pixel[3] = {1, 2, 3};
  EXPECT_EQ(transformer.transform(pixel, pixel, 1, 1, 1), kFailed);
  EXPECT_EQ(TakeLogLines(), (Lines{"CLCMSTransformer::transform: no valid handlers!"}));
}

}  // namespace
