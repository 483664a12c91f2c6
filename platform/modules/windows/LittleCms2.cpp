// SPDX-License-Identifier: MIT
// The static build of version 2 renames its five functions that share
// version 1's names (cmake/LittleCms2Windows.cmake), so that the stand-in's
// exports keep those names; here they are called by their new ones, through
// wrappers of the stand-in's own types.
#include "platform/modules/LittleCms2.h"

#include <lcms2.h>

namespace colourmodules {
namespace {

void* OpenProfileFromFile(const char* name, const char* access) {
  return cmsOpenProfileFromFile(name, access);
}
int CloseProfile(void* profile) { return cmsCloseProfile(profile); }
void* CreateTransform(void* input, unsigned int inputFormat, void* output, unsigned int outputFormat,
                      unsigned int intent, unsigned int flags) {
  return cmsCreateTransform(input, inputFormat, output, outputFormat, intent, flags);
}
void DeleteTransform(void* transform) { cmsDeleteTransform(transform); }
void DoTransform(void* transform, const void* input, void* output, unsigned int size) {
  cmsDoTransform(transform, input, output, size);
}

LittleCms2::ErrorHandler g_handler = nullptr;
void ForwardError(cmsContext context, cmsUInt32Number code, const char* text) {
  g_handler(context, code, text);
}
void SetLogErrorHandler(LittleCms2::ErrorHandler handler) {
  g_handler = handler;
  cmsSetLogErrorHandler(handler != nullptr ? ForwardError : nullptr);
}

}  // namespace

LittleCms2 BindLittleCms2() {
  LittleCms2 functions;
  functions.openProfileFromFile = OpenProfileFromFile;
  functions.closeProfile = CloseProfile;
  functions.createTransform = CreateTransform;
  functions.deleteTransform = DeleteTransform;
  functions.doTransform = DoTransform;
  functions.setLogErrorHandler = SetLogErrorHandler;
  return functions;
}

void UnbindLittleCms2(LittleCms2* functions) { *functions = LittleCms2(); }

}  // namespace colourmodules
