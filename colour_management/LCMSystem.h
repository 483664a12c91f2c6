// SPDX-License-Identifier: MIT
// The bound function table of Little CMS version 1, loaded at run time from
// "lcms.dll" beside the library (not from the search path).
#pragma once

#include "colour_management/RuntimeLibrary.h"

// Little CMS version 1 handles and the signatures of its six bound calls.
typedef void* LCMSHPROFILE;
typedef void* LCMSHTRANSFORM;
typedef LCMSHPROFILE (*PFN_cmsOpenProfileFromFile)(const char* fileName, const char* access);
typedef int (*PFN_cmsCloseProfile)(LCMSHPROFILE profile);
typedef LCMSHTRANSFORM (*PFN_cmsCreateTransform)(LCMSHPROFILE input, DWORD inputFormat, LCMSHPROFILE output,
                                                 DWORD outputFormat, int intent, DWORD flags);
typedef void (*PFN_cmsDeleteTransform)(LCMSHTRANSFORM transform);
typedef void (*PFN_cmsDoTransform)(LCMSHTRANSFORM transform, void* input, void* output, unsigned int size);
typedef int (*PFN_cmsErrorAction)(int action);

class CLCMSystem {
 public:
  CLCMSystem();
  ~CLCMSystem();
  CLCMSystem(const CLCMSystem&) = delete;
  CLCMSystem& operator=(const CLCMSystem&) = delete;

  // The module and all six functions are there.
  bool isLoaded() const;

  PFN_cmsOpenProfileFromFile pfnOpenProfileFromFile = nullptr;
  PFN_cmsCloseProfile pfnCloseProfile = nullptr;
  PFN_cmsCreateTransform pfnCreateTransform = nullptr;
  PFN_cmsDeleteTransform pfnDeleteTransform = nullptr;
  PFN_cmsDoTransform pfnDoTransform = nullptr;
  PFN_cmsErrorAction pfnErrorAction = nullptr;

 private:
  RuntimeLibrary module_;
};
