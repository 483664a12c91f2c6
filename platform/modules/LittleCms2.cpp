// SPDX-License-Identifier: MIT
// Version 2 exports five of version 1's names, so the stand-in takes its
// functions from a handle of its own rather than linking them, which would
// bind the names to the stand-in's own exports.
#include "platform/modules/LittleCms2.h"

#include <dlfcn.h>

namespace colourmodules {

LittleCms2 BindLittleCms2() {
  LittleCms2 functions;
  functions.library = dlopen("liblcms2.so.2", RTLD_NOW | RTLD_LOCAL);
  if (functions.library == nullptr) return functions;
  void* library = functions.library;
  functions.openProfileFromFile =
      reinterpret_cast<LittleCms2::OpenProfileFromFile>(dlsym(library, "cmsOpenProfileFromFile"));
  functions.closeProfile = reinterpret_cast<LittleCms2::CloseProfile>(dlsym(library, "cmsCloseProfile"));
  functions.createTransform =
      reinterpret_cast<LittleCms2::CreateTransform>(dlsym(library, "cmsCreateTransform"));
  functions.deleteTransform =
      reinterpret_cast<LittleCms2::DeleteTransform>(dlsym(library, "cmsDeleteTransform"));
  functions.doTransform = reinterpret_cast<LittleCms2::DoTransform>(dlsym(library, "cmsDoTransform"));
  functions.setLogErrorHandler =
      reinterpret_cast<LittleCms2::SetLogErrorHandler>(dlsym(library, "cmsSetLogErrorHandler"));
  return functions;
}

void UnbindLittleCms2(LittleCms2* functions) {
  if (functions->library != nullptr) dlclose(functions->library);
  *functions = LittleCms2();
}

}  // namespace colourmodules
