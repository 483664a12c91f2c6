// SPDX-License-Identifier: MIT
// Binding of GDI's ICM profile query.
#include "colour_management/GraphicsDeviceInterface.h"

#include "Include/Services/Win/ModuleLogger.h"

CGraphicsDeviceInterface::CGraphicsDeviceInterface() {
  if (!module_.Load("GDI32.dll")) {
    ModuleLogger()->PrintLine("CGraphicsDeviceInterface: library not loaded!");
    return;
  }
  module_.Resolve("GetICMProfileW", &pfnGetICMProfileW);
  module_.Resolve("GetICMProfileA", &pfnGetICMProfileA);
}

CGraphicsDeviceInterface::~CGraphicsDeviceInterface() { module_.Free(); }

bool CGraphicsDeviceInterface::isLoaded() const {
  return module_.IsLoaded() && pfnGetICMProfileA != nullptr && pfnGetICMProfileW != nullptr;
}
