// SPDX-License-Identifier: MIT
// Build tool: writes Little CMS's built-in sRGB profile to the file named on
// the command line, so that the colour stand-ins have a standard profile on a
// machine without any profile package.
#include <cstdio>

#include <lcms2.h>

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: %s PROFILE-FILE\n", argv[0]);
    return 2;
  }
  cmsHPROFILE profile = cmsCreate_sRGBProfile();
  if (profile == nullptr) return 1;
  const bool saved = cmsSaveProfileToFile(profile, argv[1]) != 0;
  cmsCloseProfile(profile);
  if (!saved) fprintf(stderr, "%s: cannot write %s\n", argv[0], argv[1]);
  return saved ? 0 : 1;
}
