// SPDX-License-Identifier: MIT
// Profiles opened from files through the shared "mscms.dll" binding.
#include "colour_management/MSDeviceColorProfile.h"

#include <cstring>

#include "Include/Services/Win/ModuleLogger.h"
#include "colour_management/MSCMSystem.h"

namespace {

constexpr DWORD kClassMonitor = 0x6D6E7472;     // 'mntr'
constexpr DWORD kClassColorSpace = 0x73706163;  // 'spac'
constexpr DWORD kEngineECMS = 0x45434D53;       // 'ECMS'
constexpr DWORD kSpaceRGB = 0x52474220;         // 'RGB '

}  // namespace

CMSDeviceColorProfile::CMSDeviceColorProfile(const char* path) {
  CMSCMSystem* system = CMSCMSystem::instance();
  if (system == nullptr) {
    ModuleLogger()->PrintLine("CMSDeviceColorProfile::CMSDeviceColorProfile: MSCMS dll not loaded");
    return;
  }
  if (path == nullptr || path[0] == '\0') {
    ModuleLogger()->PrintLine(
        "CMSDeviceColorProfile::CMSDeviceColorProfile: invalid device color profile file name");
    return;
  }
  if (!PathFileExistsA(path)) {
    ModuleLogger()->PrintLine("CMSDeviceColorProfile::CMSDeviceColorProfile: path <%s> doesn't exist!", path);
    return;
  }
  PROFILE profile;
  profile.dwType = PROFILE_FILENAME;
  profile.pProfileData = const_cast<char*>(path);
  profile.cbDataSize = static_cast<DWORD>(strlen(path) + 1);
  profile_ = system->pfnOpenColorProfileA(&profile, PROFILE_READ, FILE_SHARE_READ, OPEN_EXISTING);
  if (profile_ == nullptr)
    ModuleLogger()->PrintLine("CMSDeviceColorProfile::CMSDeviceColorProfile: OpenColorProfile failed!");
}

CMSDeviceColorProfile::~CMSDeviceColorProfile() {
  CMSCMSystem* system = CMSCMSystem::instance();
  if (system == nullptr) {
    ModuleLogger()->PrintLine("CMSDeviceColorProfile::~CMSDeviceColorProfile: MSCMS dll not loaded");
    return;
  }
  system->pfnCloseColorProfile(profile_);
}

bool CMSDeviceColorProfile::isValid() {
  CMSCMSystem* system = CMSCMSystem::instance();
  if (system == nullptr) {
    ModuleLogger()->PrintLine("CMSDeviceColorProfile::isValid: FATAL: MSCMS dll not loaded");
    return false;
  }
  BOOL valid = FALSE;
  if (!system->pfnIsColorProfileValid(profile_, &valid)) {
    ModuleLogger()->PrintLine("CMSDeviceColorProfile::isValid: IsColorProfileValid failed with error %u!",
                              static_cast<unsigned>(GetLastError()));
    return false;
  }
  return valid == 1;
}

bool CMSDeviceColorProfile::getProfileHeader(PROFILEHEADER* header) {
  CMSCMSystem* system = CMSCMSystem::instance();
  if (system == nullptr) {
    ModuleLogger()->PrintLine("CMSDeviceColorProfile::getProfileHeader: MSCMS dll not loaded");
    return false;
  }
  if (!system->pfnGetColorProfileHeader(profile_, header)) {
    ModuleLogger()->PrintLine(
        "CMSDeviceColorProfile::getProfileHeader: GetColorProfileHeader failed with error %u!",
        static_cast<unsigned>(GetLastError()));
    return false;
  }
  return true;
}

bool CMSDeviceColorProfile::hasMonitorHeader(const char* failureMessage) {
  PROFILEHEADER header;
  memset(&header, 0, sizeof header);
  if (!getProfileHeader(&header)) {
    ModuleLogger()->PrintLine("%s", failureMessage);
    return false;
  }
  return (header.phClass == kClassMonitor || header.phClass == kClassColorSpace) &&
         header.phCMMType != kEngineECMS && header.phDataColorSpace == kSpaceRGB;
}

bool CMSDeviceColorProfile::isMonitorProfile() {
  return hasMonitorHeader("CMSDeviceColorProfile::isMonitorProfile: can't get profile header");
}

bool CMSDeviceColorProfile::isAcceptableMonitorProfile() {
  return hasMonitorHeader("CMSDeviceColorProfile::isAcceptableMonitorProfile: can't get profile header");
}
