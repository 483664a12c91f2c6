// SPDX-License-Identifier: MIT
// The functions of Little CMS version 2 that the "lcms.dll" stand-in passes
// its version-1 calls on to. The POSIX build takes them from the system's
// shared library through a handle of its own (LittleCms2.cpp); the Windows
// build has a static build of version 2 linked in (windows/LittleCms2.cpp).
#pragma once

namespace colourmodules {

struct LittleCms2 {
  typedef void* (*OpenProfileFromFile)(const char*, const char*);
  typedef int (*CloseProfile)(void*);
  typedef void* (*CreateTransform)(void*, unsigned int, void*, unsigned int, unsigned int, unsigned int);
  typedef void (*DeleteTransform)(void*);
  typedef void (*DoTransform)(void*, const void*, void*, unsigned int);
  typedef void (*ErrorHandler)(void*, unsigned int, const char*);
  typedef void (*SetLogErrorHandler)(ErrorHandler);

  void* library = nullptr;  // the handle of the shared library, if any
  OpenProfileFromFile openProfileFromFile = nullptr;
  CloseProfile closeProfile = nullptr;
  CreateTransform createTransform = nullptr;
  DeleteTransform deleteTransform = nullptr;
  DoTransform doTransform = nullptr;
  SetLogErrorHandler setLogErrorHandler = nullptr;
};

// The functions, each null where it cannot be had.
LittleCms2 BindLittleCms2();
void UnbindLittleCms2(LittleCms2* functions);

}  // namespace colourmodules
