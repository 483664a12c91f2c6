// SPDX-License-Identifier: MIT
// The icc step end to end: pixels against Little CMS's own transform, the
// destination profile carried by PNG, TIFF and JPEG outputs and read back as
// the embedded source, --monitor-profiles, and the options and inputs refused.
#include <gtest/gtest.h>
#include <lcms2.h>

#include <string>

#include <sys/stat.h>
#include <tiffio.h>
#include <unistd.h>

#include <vector>

#include "tests/scanproc/ScanprocRunner.h"
#include "tests/support/TempFolder.h"
#include "tools/scanproc/EmbeddedProfile.h"

namespace {

using scanproctest::PatternImage;
using scanproctest::PnmBytes;
using scanproctest::RunScanproc;
using testsupport::TempFolder;

std::vector<uint8_t> Saved(cmsHPROFILE profile) {
  cmsUInt32Number size = 0;
  cmsSaveProfileToMem(profile, nullptr, &size);
  std::vector<uint8_t> bytes(size);
  cmsSaveProfileToMem(profile, bytes.data(), &size);
  cmsCloseProfile(profile);
  return bytes;
}

std::vector<uint8_t> WideGamutProfile() {
  cmsCIExyY white;
  cmsWhitePointFromTemp(&white, 6504);
  const cmsCIExyYTRIPLE primaries = {{0.64, 0.33, 1.0}, {0.21, 0.71, 1.0}, {0.15, 0.06, 1.0}};
  cmsToneCurve* curve = cmsBuildGamma(nullptr, 2.2);
  cmsToneCurve* curves[3] = {curve, curve, curve};
  cmsHPROFILE profile = cmsCreateRGBProfile(&white, &primaries, curves);
  cmsFreeToneCurve(curve);
  return Saved(profile);
}

std::vector<uint8_t> SrgbProfile() { return Saved(cmsCreate_sRGBProfile()); }

// A profile without what tells two savings of it apart: the creation time
// (header bytes 24 to 35) and the profile ID computed over it (84 to 99).
std::vector<uint8_t> WithoutStamp(std::vector<uint8_t> profile) {
  for (size_t i = 24; i < 36 && i < profile.size(); ++i) profile[i] = 0;
  for (size_t i = 84; i < 100 && i < profile.size(); ++i) profile[i] = 0;
  return profile;
}

std::string Text(const std::vector<uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }

// The colour system's best-mode transform of packed red, green, blue pixels.
std::string Reference(const std::vector<uint8_t>& from, const std::vector<uint8_t>& to, uint32_t intent,
                      const std::string& pixels) {
  cmsHPROFILE source = cmsOpenProfileFromMem(from.data(), static_cast<cmsUInt32Number>(from.size()));
  cmsHPROFILE destination = cmsOpenProfileFromMem(to.data(), static_cast<cmsUInt32Number>(to.size()));
  cmsHTRANSFORM transform =
      cmsCreateTransform(source, TYPE_RGB_8, destination, TYPE_RGB_8, intent, cmsFLAGS_HIGHRESPRECALC);
  std::string out(pixels.size(), '\0');
  cmsDoTransform(transform, pixels.data(), &out[0], static_cast<cmsUInt32Number>(pixels.size() / 3));
  cmsDeleteTransform(transform);
  cmsCloseProfile(source);
  cmsCloseProfile(destination);
  return out;
}

// The pixels of a binary PPM as scanproc writes it without a resolution.
std::string PpmPixels(const std::string& bytes) {
  size_t position = 0;
  for (int fields = 0; fields < 4; ++fields) {
    position = bytes.find_first_not_of(" \n", position);
    position = bytes.find_first_of(" \n", position);
  }
  return bytes.substr(position + 1);
}

class IccStepTest : public testing::Test {
 protected:
  void SetUp() override {
    folder_.Write("in.ppm", PnmBytes(image_));
    folder_.Write("wide.icc", Text(wide_));
  }

  TempFolder folder_;
  const scanproc::Image image_ = PatternImage(29, 17, 24);
  const std::vector<uint8_t> wide_ = WideGamutProfile();
  const std::string pixels_ = std::string(image_.pixels.begin(), image_.pixels.end());
};

TEST_F(IccStepTest, PixelsAreLittleCmsPixelsForEveryIntent) {
  const char* intents[] = {"perceptual", "relative", "saturation", "absolute"};
  for (uint32_t intent = 0; intent < 4; ++intent) {
    SCOPED_TRACE(intents[intent]);
    const auto result =
        RunScanproc({"--quiet", "--strip-rows", "4", "--step",
                     "icc:from=" + folder_.File("wide.icc") + ",to=srgb,intent=" + intents[intent],
                     folder_.File("in.ppm"), folder_.File("out.ppm")});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(PpmPixels(folder_.Read("out.ppm")), Reference(wide_, SrgbProfile(), intent, pixels_));
  }
}

TEST_F(IccStepTest, OutputsCarryTheDestinationProfileAndGiveItBack) {
  for (const char* extension : {"png", "tif", "jpg"}) {
    SCOPED_TRACE(extension);
    const std::string out = folder_.File(std::string("out.") + extension);
    auto result = RunScanproc(
        {"--quiet", "--step", "icc:from=srgb,to=" + folder_.File("wide.icc"), folder_.File("in.ppm"), out});
    ASSERT_EQ(result.status, 0) << result.err;
    std::vector<uint8_t> carried;
    std::string error;
    ASSERT_TRUE(scanproc::ReadEmbeddedProfile(out, &carried, &error)) << error;
    EXPECT_EQ(carried, wide_);

    // The embedded profile as the source: back to sRGB, which the output
    // then carries.
    const std::string back = folder_.File(std::string("back.") + extension);
    result = RunScanproc({"--verbose", "--step", "icc:from=embedded,to=srgb", out, back});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_NE(result.err.find("icc: "), std::string::npos) << result.err;
    EXPECT_NE(result.err.find("from embedded to sRGB, intent perceptual"), std::string::npos) << result.err;
    ASSERT_TRUE(scanproc::ReadEmbeddedProfile(back, &carried, &error)) << error;
    EXPECT_EQ(WithoutStamp(carried), WithoutStamp(SrgbProfile()));
  }
}

// Two colour pages in one TIFF, as a sheet feeder saves them.
void WriteColourPages(const std::string& path, uint32_t width, uint32_t height) {
  TIFF* tiff = TIFFOpen(path.c_str(), "w");
  ASSERT_NE(tiff, nullptr);
  for (uint16_t page = 0; page < 2; ++page) {
    TIFFSetField(tiff, TIFFTAG_SUBFILETYPE, FILETYPE_PAGE);
    TIFFSetField(tiff, TIFFTAG_PAGENUMBER, page, static_cast<uint16_t>(2));
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, width);
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, height);
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 3);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    std::vector<uint8_t> row(3 * width);
    for (uint32_t y = 0; y < height; ++y) {
      for (uint32_t i = 0; i < row.size(); ++i) row[i] = static_cast<uint8_t>(40 * page + 7 * i + y);
      ASSERT_EQ(TIFFWriteScanline(tiff, row.data(), y, 0), 1);
    }
    ASSERT_EQ(TIFFWriteDirectory(tiff), 1);
  }
  TIFFClose(tiff);
}

TEST_F(IccStepTest, EveryPageFileAndALinkedOutputCarryTheProfile) {
  WriteColourPages(folder_.File("pages.tif"), 9, 5);
  const std::string step = "icc:from=srgb,to=" + folder_.File("wide.icc");
  ASSERT_EQ(
      RunScanproc({"--quiet", "--step", step, folder_.File("pages.tif"), folder_.File("page.png")}).status,
      0);
  for (const char* page : {"page-001.png", "page-002.png"}) {
    SCOPED_TRACE(page);
    std::vector<uint8_t> carried;
    std::string error;
    ASSERT_TRUE(scanproc::ReadEmbeddedProfile(folder_.File(page), &carried, &error)) << error;
    EXPECT_EQ(carried, wide_);
  }

  // Written through the link: the link stays, the file it names gets the
  // pixels and the profile.
  folder_.Write("target.png", "old");
  ASSERT_EQ(symlink("target.png", folder_.File("link.png").c_str()), 0);
  ASSERT_EQ(RunScanproc({"--quiet", "--step", step, folder_.File("in.ppm"), folder_.File("link.png")}).status,
            0);
  struct stat link;
  ASSERT_EQ(lstat(folder_.File("link.png").c_str(), &link), 0);
  EXPECT_TRUE(S_ISLNK(link.st_mode));
  std::vector<uint8_t> carried;
  std::string error;
  ASSERT_TRUE(scanproc::ReadEmbeddedProfile(folder_.File("target.png"), &carried, &error)) << error;
  EXPECT_EQ(carried, wide_);
}

TEST_F(IccStepTest, ProfilesOfEverySizeSurviveEachFormat) {
  // Large profiles take several JPEG markers; the content is not checked by
  // the containers, so plain bytes do.
  std::vector<uint8_t> large(150000);
  for (size_t i = 0; i < large.size(); ++i) large[i] = static_cast<uint8_t>(i * 7 + i / 251);
  for (const char* extension : {"png", "tif", "jpg"}) {
    SCOPED_TRACE(extension);
    const std::string out = folder_.File(std::string("plain.") + extension);
    ASSERT_EQ(RunScanproc({"--quiet", folder_.File("in.ppm"), out}).status, 0);
    std::vector<uint8_t> carried;
    std::string error;
    ASSERT_TRUE(scanproc::ReadEmbeddedProfile(out, &carried, &error)) << error;
    EXPECT_TRUE(carried.empty());
    for (const std::vector<uint8_t>& profile : {large, wide_}) {  // replaced, not added
      ASSERT_TRUE(scanproc::EmbedProfile(out, profile, &error)) << error;
      ASSERT_TRUE(scanproc::ReadEmbeddedProfile(out, &carried, &error)) << error;
      EXPECT_EQ(carried, profile);
    }
    // The image itself is still readable.
    ASSERT_EQ(RunScanproc({"--quiet", out, folder_.File("again.ppm")}).status, 0);
  }
}

TEST_F(IccStepTest, DamagedEmbeddedProfilesAreRefused) {
  ASSERT_EQ(RunScanproc({"--quiet", "--step", "icc:from=srgb,to=" + folder_.File("wide.icc"),
                         folder_.File("in.ppm"), folder_.File("out.png")})
                .status,
            0);
  std::string png = folder_.Read("out.png");
  const size_t chunk = png.find("iCCP");
  ASSERT_NE(chunk, std::string::npos);
  png[chunk + 4 + 12 + 1 + 20] ^= 0x55;  // inside the compressed profile
  folder_.Write("damaged.png", png);
  std::vector<uint8_t> carried;
  std::string error;
  EXPECT_FALSE(scanproc::ReadEmbeddedProfile(folder_.File("damaged.png"), &carried, &error));
  EXPECT_TRUE(carried.empty());
  const auto result = RunScanproc(
      {"--quiet", "--step", "icc:from=embedded,to=srgb", folder_.File("damaged.png"), folder_.File("x.png")});
  EXPECT_EQ(result.status, 1);
  EXPECT_NE(result.err.find("damaged PNG colour profile chunk"), std::string::npos) << result.err;
}

TEST_F(IccStepTest, RefusedOptionsAndInputs) {
  folder_.Write("gray.pgm", PnmBytes(PatternImage(8, 8, 8)));
  folder_.Write("empty.icc", "");
  folder_.Write("text.icc", std::string(400, 'x'));
  struct Case {
    std::string step;
    std::string input;
    int status;
    const char* message;
  };
  const Case cases[] = {
      {"icc:from=srgb", "in.ppm", 2, "needs from=FILE|embedded|srgb and to=FILE|srgb|monitor"},
      {"icc:from=srgb,to=srgb,intent=vivid", "in.ppm", 2,
       "intent is perceptual, relative, saturation or absolute"},
      {"icc:from=srgb,to=srgb,gamma=2", "in.ppm", 2, "gamma"},
      {"icc:from=embedded,to=srgb", "in.ppm", 1, "carries no colour profile"},
      {"icc:from=" + folder_.File("missing.icc") + ",to=srgb", "in.ppm", 1, "missing.icc"},
      {"icc:from=" + folder_.File("empty.icc") + ",to=srgb", "in.ppm", 1, "is no colour profile"},
      {"icc:from=" + folder_.File("text.icc") + ",to=srgb", "in.ppm", 1, "is no colour profile"},
      {"icc:from=srgb,to=" + folder_.File("text.icc"), "in.ppm", 1, "is no colour profile"},
      {"icc:from=srgb,to=srgb", "gray.pgm", 1, "24"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.step);
    const auto result =
        RunScanproc({"--quiet", "--step", c.step, folder_.File(c.input), folder_.File("out.png")});
    EXPECT_EQ(result.status, c.status) << result.err;
    EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
    EXPECT_FALSE(folder_.Exists("out.png"));
  }
}

TEST_F(IccStepTest, MonitorIsTheScreensProfile) {
  {
    testsupport::ScopedEnvironment screen("IMAGEPROCESSING_MONITOR_PROFILE",
                                          folder_.File("wide.icc").c_str());
    const auto result = RunScanproc(
        {"--quiet", "--step", "icc:from=srgb,to=monitor", folder_.File("in.ppm"), folder_.File("out.ppm")});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(PpmPixels(folder_.Read("out.ppm")), Reference(SrgbProfile(), wide_, 0, pixels_));
  }
  testsupport::ScopedEnvironment screen("IMAGEPROCESSING_MONITOR_PROFILE", nullptr);
  const auto result = RunScanproc(
      {"--quiet", "--step", "icc:from=srgb,to=monitor", folder_.File("in.ppm"), folder_.File("out.ppm")});
  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(PpmPixels(folder_.Read("out.ppm")), Reference(SrgbProfile(), SrgbProfile(), 0, pixels_));
}

TEST_F(IccStepTest, MonitorProfilesAreListed) {
  folder_.Write("color/b-display.icm", Text(wide_));
  folder_.Write("color/a-space.icc", Text(SrgbProfile()));
  folder_.Write("color/notes.txt", "x");
  testsupport::ScopedEnvironment colorFolder("IMAGEPROCESSING_COLOR_DIRECTORY",
                                             folder_.File("color").c_str());
  const auto result = RunScanproc({"--monitor-profiles"});
  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.out,
            "monitor profiles:\n  a-space.icc\n  b-display.icm\n"
            "acceptable monitor profile: sRGB Color Space Profile.icm\n");
}

}  // namespace
