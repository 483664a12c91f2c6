// SPDX-License-Identifier: MIT
// Profile folders and paths from the colour system, GDI and the library's own
// module. Sizes come from the systems' size queries, so no path is cut.
#include "colour_management/ColorSystemPaths.h"

#include "Include/ProductFolderHelpers/SoftwareComponentPath.h"
#include "Include/Services/Win/ModuleLogger.h"
#include "colour_management/GraphicsDeviceInterface.h"
#include "colour_management/MSCMSystem.h"
#include "frame/ModuleEntry.h"

namespace {

// A memory device context compatible with the screen, deleted at scope exit.
class CScreenCompatibleDC {
 public:
  CScreenCompatibleDC() : dc_(CreateCompatibleDC(nullptr)) {
    if (dc_ == nullptr) {
      ModuleLogger()->PrintLine(
          "CScreenCompatibleDC::CScreenCompatibleDC: CreateCompatibleDC failed with error %u!",
          static_cast<unsigned>(GetLastError()));
    }
  }
  ~CScreenCompatibleDC() {
    if (dc_ != nullptr) DeleteDC(dc_);
  }
  CScreenCompatibleDC(const CScreenCompatibleDC&) = delete;
  CScreenCompatibleDC& operator=(const CScreenCompatibleDC&) = delete;

  HDC Get() const { return dc_; }

 private:
  HDC dc_;
};

// The buffer for a text whose size query answered `size`: one byte more and
// at least a path's length, since colour systems differ in whether the
// answer counts the terminating zero, and one answers 0 for the standard
// profile's name.
DWORD TextCapacity(DWORD size) { return size < MAX_PATH ? MAX_PATH : size + 1; }

}  // namespace

bool CreateColorDirectoryPath(HeapText* path) {
  CMSCMSystem* system = CMSCMSystem::instance();
  if (system == nullptr) {
    ModuleLogger()->PrintLine("CreateColorDirectoryPath: MSCMS dll not loaded");
    return false;
  }
  DWORD size = 0;
  system->pfnGetColorDirectoryA(nullptr, nullptr, &size);
  DWORD capacity = TextCapacity(size);
  HeapText folder;
  if (!folder.Allocate(capacity)) {
    ModuleLogger()->PrintLine(
        "MicrosoftColorMatchingSystem::CreateColorDirectoryPath: can't allocate memoty for dir path, size = "
        "%u",
        static_cast<unsigned>(size));
    return false;
  }
  if (!system->pfnGetColorDirectoryA(nullptr, folder.Get(), &capacity)) {
    ModuleLogger()->PrintLine(
        "MicrosoftColorMatchingSystem::CreateColorDirectoryPath: GetColorDirectory failed with error %u!",
        static_cast<unsigned>(GetLastError()));
    return false;
  }
  path->Take(folder);
  return true;
}

bool CreateStandardProfileName(HeapText* path) {
  CMSCMSystem* system = CMSCMSystem::instance();
  if (system == nullptr) {
    ModuleLogger()->PrintLine("CreateStandardProfileName: MSCMS dll not loaded");
    return false;
  }
  DWORD size = 0;
  system->pfnGetStandardColorSpaceProfileA(nullptr, LCS_sRGB, nullptr, &size);
  DWORD capacity = TextCapacity(size);
  HeapText name;
  if (!name.Allocate(capacity)) {
    ModuleLogger()->PrintLine("CreateStandardProfileName: Can't allocate buffer for profile name, size = %u!",
                              static_cast<unsigned>(size));
    return false;
  }
  if (!system->pfnGetStandardColorSpaceProfileA(nullptr, LCS_sRGB, name.Get(), &capacity)) {
    ModuleLogger()->PrintLine("CreateStandardProfileName: GetStandardColorSpaceProfile failed with error %u",
                              static_cast<unsigned>(GetLastError()));
    return false;
  }
  path->Take(name);
  return true;
}

bool CreateLastChanceProfilePath(HeapText* path) {
  if (!CreateStandardProfileName(path)) {
    ModuleLogger()->PrintLine("CreateLastChanceProfilePath: CreateStandardProfileName failed");
    return false;
  }
  return true;
}

bool CreateCurrentMonitorProfilePath(HeapText* path) {
  CGraphicsDeviceInterface gdi;
  if (!gdi.isLoaded()) {
    ModuleLogger()->PrintLine("CGraphicsDeviceInterface::CreateCurrentMonitorProfilePath: GDI not loaded!");
    return false;
  }
  CScreenCompatibleDC dc;
  DWORD size = 0;
  gdi.pfnGetICMProfileA(dc.Get(), &size, nullptr);
  HeapText profile;
  if (!profile.Allocate(size)) {
    ModuleLogger()->PrintLine(
        "CGraphicsDeviceInterface::CreateCurrentMonitorProfilePath: can't allocate file path, size = %u",
        static_cast<unsigned>(size));
    return false;
  }
  if (gdi.pfnGetICMProfileA(dc.Get(), &size, profile.Get()) != 1) {
    ModuleLogger()->PrintLine(
        "CGraphicsDeviceInterface::CreateCurrentMonitorProfilePath: GetICMProfile failed!");
    return false;
  }
  path->Take(profile);
  return true;
}

bool CreateAcceptableMonitorProfilePath(HeapText* path) {
  HeapText lastChance;
  if (!CreateLastChanceProfilePath(&lastChance)) {
    ModuleLogger()->PrintLine("CreateAcceptableMonitorProfilePath: GetLastChanceProfilePath failed!");
    return false;
  }
  HeapText monitor;
  if (!CreateCurrentMonitorProfilePath(&monitor)) {
    ModuleLogger()->PrintLine("CreateAcceptableMonitorProfilePath: GetCurrentMonitorProfilePath failed!");
    return false;
  }
  path->Take(lastChance);
  return true;
}

bool CreateInstallationDirectoryPath(HeapText* path) {
  HeapText folder;
  const char* componentFolder = SoftwareComponentPath(ComponentInstance(), "");
  if (componentFolder == nullptr || !folder.Assign(componentFolder)) return false;
  PathRemoveBackslashA(folder.Get());
  path->Take(folder);
  return true;
}
