// SPDX-License-Identifier: MIT
// The list of monitor profile names handed out by
// CImageColorManagement::GetMonitorProfiles. The caller reads it and frees it
// with release(), so that the library that allocated it also frees it.
#pragma once

#include <cstdint>

#include "platform/Export.h"

class IMAGEPROCESSING_API IMonitorProfilesList {
 public:
  // The file name at `index`; null when the list is empty or the index is
  // not below the count.
  virtual const char* getProfileName(uint32_t index) = 0;
  virtual int32_t getCount() = 0;
  // Frees every name and the list; the caller's pointer is invalid after.
  virtual void release() = 0;

 protected:
  // Only release() destroys a list.
  ~IMonitorProfilesList() = default;
};
