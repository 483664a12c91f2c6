// SPDX-License-Identifier: MIT
// ICC profiles made with Little CMS for the colour-management tests, the
// folders a test works in, and the reference transform the library's pixels
// are compared with.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/TempFolder.h"

namespace testsupport {

enum class ProfileKind {
  Srgb,            // the built-in sRGB, class 'mntr'
  SrgbColorSpace,  // the same with class 'spac'
  WideMonitor,     // a wide-gamut matrix/curve display profile, class 'mntr'
  Scanner,         // an input profile, class 'scnr', with a lookup table
  Gray,            // a gray display profile
  Cmyk,            // a CMYK output profile with lookup tables
};

// The bytes of a profile of that kind.
std::vector<uint8_t> MakeProfile(ProfileKind kind);
// Writes the profile to `path` (created folders included).
void WriteProfile(const TempFolder& folder, const std::string& relative, ProfileKind kind);

// The standard sRGB profile: the one the colour stand-in writes beside itself,
// on Windows the system's own.
std::string StandardProfilePath();

// Pixels converted by Little CMS directly: `layoutBgr` chooses blue first,
// `flags` are Little CMS's own.
std::vector<uint8_t> ReferenceTransform(const std::string& sourceProfile,
                                        const std::string& destinationProfile, uint32_t intent,
                                        bool layoutBgr, uint32_t flags, const std::vector<uint8_t>& pixels);
// Little CMS's flag for the colour system's best mode.
uint32_t BestModeFlags();

// A test's folders: "install" (the library's own folder, where the library
// pretends to lie) and "color" (the system's colour folder), with the screen's
// profile left to the stand-in's default. Restores everything at scope exit.
class ColourFolders {
 public:
  ColourFolders();
  ~ColourFolders();
  ColourFolders(const ColourFolders&) = delete;
  ColourFolders& operator=(const ColourFolders&) = delete;

  const TempFolder& Temp() const { return temp_; }
  std::string Install() const { return temp_.File("install"); }
  std::string Color() const { return temp_.File("color"); }
  // The paths the library composes: folder, the path separator, the name.
  std::string InInstall(const std::string& name) const { return Install() + "/" + name; }
  std::string InColor(const std::string& name) const { return Color() + "/" + name; }

 private:
  TempFolder temp_;
  ScopedEnvironment colorFolder_;
  ScopedEnvironment monitorProfile_;
};

// bin/testmodules/<variant>, the folder of a test variant of the stand-ins.
std::string TestModuleFolder(const std::string& variant);

// The module folder of the stand-ins for the test variant `variant` under
// bin/testmodules; the default folder comes back at scope exit.
class ScopedColourModules {
 public:
  explicit ScopedColourModules(const std::string& variant);
  ~ScopedColourModules();
  ScopedColourModules(const ScopedColourModules&) = delete;
  ScopedColourModules& operator=(const ScopedColourModules&) = delete;

  const std::string& Folder() const { return folder_; }

 private:
  std::string folder_;
};

}  // namespace testsupport
