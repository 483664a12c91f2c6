// SPDX-License-Identifier: MIT
// The bound ICM functions of GDI ("GDI32.dll"): the colour profile of a
// device context.
#pragma once

#include "colour_management/ColorSystemFunctions.h"
#include "colour_management/RuntimeLibrary.h"

class CGraphicsDeviceInterface {
 public:
  CGraphicsDeviceInterface();
  ~CGraphicsDeviceInterface();
  CGraphicsDeviceInterface(const CGraphicsDeviceInterface&) = delete;
  CGraphicsDeviceInterface& operator=(const CGraphicsDeviceInterface&) = delete;

  // The module and both functions are there.
  bool isLoaded() const;

  PFN_GetICMProfileA pfnGetICMProfileA = nullptr;
  PFN_GetICMProfileW pfnGetICMProfileW = nullptr;

 private:
  RuntimeLibrary module_;
};
