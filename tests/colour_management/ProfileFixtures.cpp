// SPDX-License-Identifier: MIT
// Profiles built with Little CMS: matrix/curve profiles from primaries and a
// gamma, lookup-table profiles sampled from a reference transform.
#include "tests/colour_management/ProfileFixtures.h"

#include <cstdlib>
#include <fstream>

#include <gtest/gtest.h>
#include <lcms2.h>
#ifdef _WIN32
#  include <windows.h>
#  include <icm.h>
#endif

#include "platform/PlatformTestHooks.h"

namespace testsupport {
namespace {

std::vector<uint8_t> SaveToMemory(cmsHPROFILE profile) {
  cmsUInt32Number size = 0;
  EXPECT_TRUE(cmsSaveProfileToMem(profile, nullptr, &size));
  std::vector<uint8_t> bytes(size);
  EXPECT_TRUE(cmsSaveProfileToMem(profile, bytes.data(), &size));
  cmsCloseProfile(profile);
  return bytes;
}

cmsHPROFILE MatrixShaper(const cmsCIExyYTRIPLE& primaries, double gamma) {
  cmsCIExyY white;
  cmsWhitePointFromTemp(&white, 6504);
  cmsToneCurve* curve = cmsBuildGamma(nullptr, gamma);
  cmsToneCurve* curves[3] = {curve, curve, curve};
  cmsHPROFILE profile = cmsCreateRGBProfile(&white, &primaries, curves);
  cmsFreeToneCurve(curve);
  return profile;
}

// Samples Lab of the device values through an sRGB transform, so that the
// table describes a plausible device.
struct LabSampler {
  cmsHTRANSFORM toLab;
  int channels;
};

int SampleLab(const cmsUInt16Number in[], cmsUInt16Number out[], void* cargo) {
  const LabSampler* sampler = static_cast<const LabSampler*>(cargo);
  cmsUInt16Number rgb[3];
  if (sampler->channels == 4) {  // a simple CMYK model
    for (int c = 0; c < 3; ++c) {
      const int value = 65535 - in[c] - in[3] / 2;
      rgb[c] = static_cast<cmsUInt16Number>(value < 0 ? 0 : value);
    }
  } else {  // a scanner that reads a little dark and warm
    rgb[0] = in[0];
    rgb[1] = static_cast<cmsUInt16Number>(in[1] * 0.95);
    rgb[2] = static_cast<cmsUInt16Number>(in[2] * 0.9);
  }
  cmsDoTransform(sampler->toLab, rgb, out, 1);
  return TRUE;
}

cmsHPROFILE LookupTableProfile(cmsProfileClassSignature profileClass, cmsColorSpaceSignature space,
                               int channels) {
  cmsHPROFILE srgb = cmsCreate_sRGBProfile();
  cmsHPROFILE lab = cmsCreateLab4Profile(nullptr);
  LabSampler sampler = {cmsCreateTransform(srgb, TYPE_RGB_16, lab, TYPE_Lab_16, INTENT_PERCEPTUAL, 0),
                        channels};
  cmsHPROFILE profile = cmsCreateProfilePlaceholder(nullptr);
  cmsSetProfileVersion(profile, 4.3);
  cmsSetDeviceClass(profile, profileClass);
  cmsSetColorSpace(profile, space);
  cmsSetPCS(profile, cmsSigLabData);
  cmsPipeline* pipeline = cmsPipelineAlloc(nullptr, static_cast<cmsUInt32Number>(channels), 3);
  cmsStage* table = cmsStageAllocCLut16bit(nullptr, channels == 4 ? 9 : 17,
                                           static_cast<cmsUInt32Number>(channels), 3, nullptr);
  cmsStageSampleCLut16bit(table, SampleLab, &sampler, 0);
  // The A-to-B form stores curves, a table and curves: identity curves here.
  cmsPipelineInsertStage(pipeline, cmsAT_END,
                         cmsStageAllocToneCurves(nullptr, static_cast<cmsUInt32Number>(channels), nullptr));
  cmsPipelineInsertStage(pipeline, cmsAT_END, table);
  cmsPipelineInsertStage(pipeline, cmsAT_END, cmsStageAllocToneCurves(nullptr, 3, nullptr));
  cmsWriteTag(profile, cmsSigAToB0Tag, pipeline);
  cmsPipelineFree(pipeline);
  cmsWriteTag(profile, cmsSigMediaWhitePointTag, cmsD50_XYZ());
  cmsMLU* description = cmsMLUalloc(nullptr, 1);
  cmsMLUsetASCII(description, "en", "US", channels == 4 ? "test CMYK" : "test scanner");
  cmsWriteTag(profile, cmsSigProfileDescriptionTag, description);
  cmsMLUfree(description);
  cmsDeleteTransform(sampler.toLab);
  cmsCloseProfile(lab);
  cmsCloseProfile(srgb);
  return profile;
}

}  // namespace

std::vector<uint8_t> MakeProfile(ProfileKind kind) {
  switch (kind) {
    case ProfileKind::Srgb: return SaveToMemory(cmsCreate_sRGBProfile());
    case ProfileKind::SrgbColorSpace: {
      cmsHPROFILE profile = cmsCreate_sRGBProfile();
      cmsSetDeviceClass(profile, cmsSigColorSpaceClass);
      return SaveToMemory(profile);
    }
    case ProfileKind::WideMonitor: {
      // Primaries of a wide-gamut display, well outside sRGB in green.
      const cmsCIExyYTRIPLE primaries = {{0.6400, 0.3300, 1.0}, {0.2100, 0.7100, 1.0}, {0.1500, 0.0600, 1.0}};
      return SaveToMemory(MatrixShaper(primaries, 2.2));
    }
    case ProfileKind::Scanner: return SaveToMemory(LookupTableProfile(cmsSigInputClass, cmsSigRgbData, 3));
    case ProfileKind::Gray: {
      cmsToneCurve* curve = cmsBuildGamma(nullptr, 2.2);
      cmsHPROFILE profile = cmsCreateGrayProfile(cmsD50_xyY(), curve);
      cmsFreeToneCurve(curve);
      return SaveToMemory(profile);
    }
    case ProfileKind::Cmyk: return SaveToMemory(LookupTableProfile(cmsSigOutputClass, cmsSigCmykData, 4));
  }
  return {};
}

void WriteProfile(const TempFolder& folder, const std::string& relative, ProfileKind kind) {
  const std::vector<uint8_t> bytes = MakeProfile(kind);
  folder.Write(relative, std::string(bytes.begin(), bytes.end()));
}

std::string StandardProfilePath() {
#ifdef _WIN32
  char path[MAX_PATH] = {};
  DWORD size = MAX_PATH;
  EXPECT_TRUE(GetStandardColorSpaceProfileA(nullptr, LCS_sRGB, path, &size));
  return path;
#else
  return std::string(PlatformModuleFolder()) + "/sRGB Color Space Profile.icm";
#endif
}

uint32_t BestModeFlags() { return cmsFLAGS_HIGHRESPRECALC; }

std::vector<uint8_t> ReferenceTransform(const std::string& sourceProfile,
                                        const std::string& destinationProfile, uint32_t intent,
                                        bool layoutBgr, uint32_t flags, const std::vector<uint8_t>& pixels) {
  cmsHPROFILE source = cmsOpenProfileFromFile(sourceProfile.c_str(), "r");
  cmsHPROFILE destination = cmsOpenProfileFromFile(destinationProfile.c_str(), "r");
  EXPECT_NE(source, nullptr) << sourceProfile;
  EXPECT_NE(destination, nullptr) << destinationProfile;
  std::vector<uint8_t> out(pixels.size());
  if (source == nullptr || destination == nullptr) return out;
  const cmsUInt32Number layout = layoutBgr ? TYPE_BGR_8 : TYPE_RGB_8;
  cmsHTRANSFORM transform = cmsCreateTransform(source, layout, destination, layout, intent, flags);
  EXPECT_NE(transform, nullptr);
  if (transform != nullptr) {
    cmsDoTransform(transform, pixels.data(), out.data(), static_cast<cmsUInt32Number>(pixels.size() / 3));
    cmsDeleteTransform(transform);
  }
  cmsCloseProfile(source);
  cmsCloseProfile(destination);
  return out;
}

ColourFolders::ColourFolders()
    : colorFolder_("IMAGEPROCESSING_COLOR_DIRECTORY", temp_.File("color").c_str()),
      monitorProfile_("IMAGEPROCESSING_MONITOR_PROFILE", nullptr) {
  temp_.MakeFolders("install");
  temp_.MakeFolders("color");
#ifndef _WIN32
  // The system's folders cannot be moved: on Windows the tests that need them
  // here skip before they look.
  PlatformSetOwnModulePath((Install() + "/ImageProcessing.dll").c_str());
#endif
}

ColourFolders::~ColourFolders() {
#ifndef _WIN32
  PlatformSetOwnModulePath(nullptr);
#endif
}

std::string TestModuleFolder(const std::string& variant) {
  const char* base = getenv("IMAGEPROCESSING_TEST_MODULE_DIR");
  return std::string(base != nullptr ? base : ".") + "/" + variant;
}

ScopedColourModules::ScopedColourModules(const std::string& variant) : folder_(TestModuleFolder(variant)) {
  PlatformSetModuleFolder(folder_.c_str());
}

ScopedColourModules::~ScopedColourModules() { PlatformSetModuleFolder(nullptr); }

}  // namespace testsupport
