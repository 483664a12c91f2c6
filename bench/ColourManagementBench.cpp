// SPDX-License-Identifier: MIT
// Colour management of the colour A4 page from a wide-gamut RGB profile to
// sRGB, as one block and in strips of 64 rows, against Little CMS's
// cmsDoTransform called directly with the transform the colour system's best
// mode makes: the layers in between should add nothing measurable.
#include <lcms2.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "bench/BenchSupport.h"
#include "colour_management/ImageColorManagement.h"

namespace {

using namespace bench;

const char* const kProfileName = "wide-gamut.icc";

// A wide-gamut matrix/curve display profile in a folder made for the run,
// which serves as the system's colour folder.
const std::string& ProfileFolder() {
  static const std::string folder = [] {
    char pattern[] = "/tmp/imageprocessing-bench-XXXXXX";
    const char* made = mkdtemp(pattern);
    const std::string path = made != nullptr ? made : "/tmp";
    cmsCIExyY white;
    cmsWhitePointFromTemp(&white, 6504);
    const cmsCIExyYTRIPLE primaries = {{0.6400, 0.3300, 1.0}, {0.2100, 0.7100, 1.0}, {0.1500, 0.0600, 1.0}};
    cmsToneCurve* curve = cmsBuildGamma(nullptr, 2.2);
    cmsToneCurve* curves[3] = {curve, curve, curve};
    cmsHPROFILE profile = cmsCreateRGBProfile(&white, &primaries, curves);
    cmsSaveProfileToFile(profile, (path + "/" + kProfileName).c_str());
    cmsCloseProfile(profile);
    cmsFreeToneCurve(curve);
    setenv("IMAGEPROCESSING_COLOR_DIRECTORY", path.c_str(), 1);
    return path;
  }();
  return folder;
}

template <uint32_t StripRows>
void Ours(benchmark::State& state) {
  ProfileFolder();
  const Page& page = TestPage(24);
  std::vector<uint8_t> destination(page.pixels.size());
  CImageColorManagement management;
  if (!management.Create(riPerceptual, kProfileName, "", false)) {
    state.SkipWithError("the colour transform could not be built");
    return;
  }
  uint8_t* source = const_cast<uint8_t*>(page.pixels.data());
  for (auto _ : state) {
    if (StripRows == 0) {
      management.Apply(page.width, page.height, 24, source, destination.data());
    } else {
      ForEachStrip(page.height, StripRows, [&](uint32_t first, uint32_t rows) {
        const size_t offset = static_cast<size_t>(first) * page.rowBytes;
        management.Apply(page.width, rows, 24, source + offset, destination.data() + offset);
      });
    }
    benchmark::DoNotOptimize(destination.data());
  }
  CountPageBytes(state, page);
}

template <uint32_t StripRows>
void Peer(benchmark::State& state) {
  const Page& page = TestPage(24);
  std::vector<uint8_t> destination(page.pixels.size());
  cmsHPROFILE input = cmsOpenProfileFromFile((ProfileFolder() + "/" + kProfileName).c_str(), "r");
  cmsHPROFILE output = cmsCreate_sRGBProfile();
  cmsHTRANSFORM transform =
      cmsCreateTransform(input, TYPE_RGB_8, output, TYPE_RGB_8, INTENT_PERCEPTUAL, cmsFLAGS_HIGHRESPRECALC);
  const uint8_t* source = page.pixels.data();
  for (auto _ : state) {
    if (StripRows == 0) {
      cmsDoTransform(transform, source, destination.data(), page.width * page.height);
    } else {
      ForEachStrip(page.height, StripRows, [&](uint32_t first, uint32_t rows) {
        const size_t offset = static_cast<size_t>(first) * page.rowBytes;
        cmsDoTransform(transform, source + offset, destination.data() + offset, page.width * rows);
      });
    }
    benchmark::DoNotOptimize(destination.data());
  }
  cmsDeleteTransform(transform);
  cmsCloseProfile(input);
  cmsCloseProfile(output);
  CountPageBytes(state, page);
}

const bool registered = [] {
  RegisterComparison("ColourManagement wide-gamut to sRGB, page", Ours<0>, "cmsDoTransform", Peer<0>);
  RegisterComparison("ColourManagement wide-gamut to sRGB, strips of 64", Ours<kStripRows>, "cmsDoTransform",
                     Peer<kStripRows>);
  return true;
}();

}  // namespace
