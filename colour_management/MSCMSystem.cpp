// SPDX-License-Identifier: MIT
// Binding of "mscms.dll" and the shared instance with its counter, which is
// process-wide and not guarded: colour-management objects live on one thread
// at a time.
#include "colour_management/MSCMSystem.h"

#include <cstdint>

#include "Include/Services/Win/ModuleLogger.h"
#include "colour_management/HeapObject.h"

namespace {
CMSCMSystem* g_sharedSystem = nullptr;
int32_t g_sharedCount = 0;
}  // namespace

CMSCMSystem::CMSCMSystem() {
  if (!module_.Load("mscms.dll")) {
    ModuleLogger()->PrintLine("CMSCMSystem: library not loaded!");
    return;
  }
  module_.Resolve("OpenColorProfileW", &pfnOpenColorProfileW);
  module_.Resolve("GetColorDirectoryW", &pfnGetColorDirectoryW);
  module_.Resolve("GetStandardColorSpaceProfileW", &pfnGetStandardColorSpaceProfileW);
  module_.Resolve("OpenColorProfileA", &pfnOpenColorProfileA);
  module_.Resolve("GetColorDirectoryA", &pfnGetColorDirectoryA);
  module_.Resolve("GetStandardColorSpaceProfileA", &pfnGetStandardColorSpaceProfileA);
  module_.Resolve("IsColorProfileValid", &pfnIsColorProfileValid);
  module_.Resolve("CloseColorProfile", &pfnCloseColorProfile);
  module_.Resolve("GetColorProfileHeader", &pfnGetColorProfileHeader);
  module_.Resolve("CreateMultiProfileTransform", &pfnCreateMultiProfileTransform);
  module_.Resolve("TranslateBitmapBits", &pfnTranslateBitmapBits);
  module_.Resolve("DeleteColorTransform", &pfnDeleteColorTransform);
}

CMSCMSystem::~CMSCMSystem() { module_.Free(); }

bool CMSCMSystem::isLoaded() const {
  return module_.IsLoaded() && pfnOpenColorProfileA != nullptr && pfnOpenColorProfileW != nullptr &&
         pfnIsColorProfileValid != nullptr && pfnCloseColorProfile != nullptr &&
         pfnGetColorProfileHeader != nullptr && pfnGetColorDirectoryA != nullptr &&
         pfnGetColorDirectoryW != nullptr && pfnGetStandardColorSpaceProfileA != nullptr &&
         pfnGetStandardColorSpaceProfileW != nullptr && pfnCreateMultiProfileTransform != nullptr &&
         pfnTranslateBitmapBits != nullptr && pfnDeleteColorTransform != nullptr;
}

void CMSCMSystem::create() {
  if (g_sharedSystem == nullptr) g_sharedSystem = NewOnHeap<CMSCMSystem>();
  ++g_sharedCount;
  ModuleLogger()->PrintLine("CMSCMSystem::create: create instance #%i!", g_sharedCount);
  if (g_sharedSystem != nullptr && g_sharedSystem->isLoaded()) return;
  release();
}

void CMSCMSystem::release() {
  if (g_sharedCount == 1) {
    DeleteOnHeap(g_sharedSystem);
    g_sharedSystem = nullptr;
  }
  ModuleLogger()->PrintLine("CMSCMSystem::release: instance #%i!", g_sharedCount);
  --g_sharedCount;
}

CMSCMSystem* CMSCMSystem::instance() { return g_sharedSystem; }
