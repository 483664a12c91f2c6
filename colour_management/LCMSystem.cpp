// SPDX-License-Identifier: MIT
// Binding of Little CMS version 1 from the library's own folder.
#include "colour_management/LCMSystem.h"

#include "Include/ProductFolderHelpers/SoftwareComponentPath.h"
#include "Include/Services/Win/ModuleLogger.h"
#include "frame/ModuleEntry.h"

CLCMSystem::CLCMSystem() {
  const char* path = SoftwareComponentPath(ComponentInstance(), "lcms.dll");
  // Without the library's own folder there is no file to load: the plain
  // name would search elsewhere.
  if (path == nullptr || !module_.Load(path)) {
    ModuleLogger()->PrintLine("CLCMSystem::CLCMSystem: library not loaded <%s>!\n",
                              path != nullptr ? path : "");
    return;
  }
  module_.Resolve("cmsOpenProfileFromFile", &pfnOpenProfileFromFile);
  module_.Resolve("cmsCloseProfile", &pfnCloseProfile);
  module_.Resolve("cmsCreateTransform", &pfnCreateTransform);
  module_.Resolve("cmsDeleteTransform", &pfnDeleteTransform);
  module_.Resolve("cmsDoTransform", &pfnDoTransform);
  module_.Resolve("cmsErrorAction", &pfnErrorAction);
}

CLCMSystem::~CLCMSystem() { module_.Free(); }

bool CLCMSystem::isLoaded() const {
  return module_.IsLoaded() && pfnOpenProfileFromFile != nullptr && pfnCloseProfile != nullptr &&
         pfnCreateTransform != nullptr && pfnDeleteTransform != nullptr && pfnDoTransform != nullptr &&
         pfnErrorAction != nullptr;
}
