// SPDX-License-Identifier: MIT
// The bound function table of the Windows colour system ("mscms.dll") and the
// one process-wide instance that the colour-management objects share.
#pragma once

#include "colour_management/ColorSystemFunctions.h"
#include "colour_management/RuntimeLibrary.h"

class CMSCMSystem {
 public:
  // Loads "mscms.dll" by plain name and resolves its twelve functions.
  CMSCMSystem();
  ~CMSCMSystem();
  CMSCMSystem(const CMSCMSystem&) = delete;
  CMSCMSystem& operator=(const CMSCMSystem&) = delete;

  // The module and all twelve functions are there.
  bool isLoaded() const;

  // The shared instance: acquired by each colour-management object, released
  // by it; the last release destroys it. A process without a loadable
  // "mscms.dll" has no shared instance after any acquire.
  static void create();
  static void release();
  // The shared instance, or null.
  static CMSCMSystem* instance();

  PFN_OpenColorProfileA pfnOpenColorProfileA = nullptr;
  PFN_OpenColorProfileW pfnOpenColorProfileW = nullptr;
  PFN_IsColorProfileValid pfnIsColorProfileValid = nullptr;
  PFN_CloseColorProfile pfnCloseColorProfile = nullptr;
  PFN_GetColorProfileHeader pfnGetColorProfileHeader = nullptr;
  PFN_GetColorDirectoryA pfnGetColorDirectoryA = nullptr;
  PFN_GetColorDirectoryW pfnGetColorDirectoryW = nullptr;
  PFN_GetStandardColorSpaceProfileA pfnGetStandardColorSpaceProfileA = nullptr;
  PFN_GetStandardColorSpaceProfileW pfnGetStandardColorSpaceProfileW = nullptr;
  PFN_CreateMultiProfileTransform pfnCreateMultiProfileTransform = nullptr;
  PFN_TranslateBitmapBits pfnTranslateBitmapBits = nullptr;
  PFN_DeleteColorTransform pfnDeleteColorTransform = nullptr;

 private:
  RuntimeLibrary module_;
};
