// SPDX-License-Identifier: MIT
// A colour profile file opened through the shared colour-system binding, with
// its validity and header tests.
#pragma once

#include "platform/Platform.h"

class CMSDeviceColorProfile {
 public:
  // Opens the profile at `path` for reading; the handle stays null, with a
  // report, when there is no colour system, no path, no file or no profile.
  explicit CMSDeviceColorProfile(const char* path);
  ~CMSDeviceColorProfile();
  CMSDeviceColorProfile(const CMSDeviceColorProfile&) = delete;
  CMSDeviceColorProfile& operator=(const CMSDeviceColorProfile&) = delete;

  // The colour system can build a transform from the profile.
  bool isValid();
  // Reads the 128-byte header, its numbers in host order.
  bool getProfileHeader(PROFILEHEADER* header);
  // Both answer whether the profile can describe a monitor: class 'mntr' or
  // 'spac', RGB data, and no preference for the 'ECMS' engine.
  bool isMonitorProfile();
  bool isAcceptableMonitorProfile();

 private:
  bool hasMonitorHeader(const char* failureMessage);

  HPROFILE profile_ = nullptr;
};
