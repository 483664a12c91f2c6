// SPDX-License-Identifier: MIT
// Stand-in for Little CMS version 1, loaded at run time as "lcms.dll" from the
// library's folder: the six calls the library binds, passed on to Little CMS
// version 2 (LittleCms2.h says how each build reaches it). cmsErrorAction has
// no version-2 twin: it chooses the version-2 error handler (ignore, or print
// to the standard error stream).
#include <cstdio>

#include "platform/modules/ColourModuleSupport.h"
#include "platform/modules/LittleCms2.h"

namespace {

// Version 1's error actions: abort 0, show 1, ignore 2.
constexpr int kErrorAbort = 0;
[[maybe_unused]] constexpr int kErrorIgnore = 2;  // unused where cmsErrorAction is left out

struct Engine : colourmodules::LittleCms2 {
  Engine() : LittleCms2(colourmodules::BindLittleCms2()) {}
  // The handler lives in this module: version 2 must not keep it once the
  // module is gone.
  ~Engine() {
    if (setLogErrorHandler != nullptr) setLogErrorHandler(nullptr);
    colourmodules::UnbindLittleCms2(this);
  }
  bool Ready() const {
    return !COLOUR_MODULE_FAIL_ALWAYS && openProfileFromFile != nullptr && closeProfile != nullptr &&
           createTransform != nullptr && deleteTransform != nullptr && doTransform != nullptr &&
           setLogErrorHandler != nullptr;
  }

  int errorAction = kErrorAbort;
};

Engine& TheEngine() {
  static Engine engine;
  return engine;
}

}  // namespace

COLOUR_MODULE_EXPORT void* cmsOpenProfileFromFile(const char* name, const char* access) {
  Engine& engine = TheEngine();
  if (!engine.Ready() || name == nullptr || access == nullptr) return nullptr;
  return engine.openProfileFromFile(name, access);
}

COLOUR_MODULE_EXPORT int cmsCloseProfile(void* profile) {
  Engine& engine = TheEngine();
  if (profile == nullptr || engine.closeProfile == nullptr) return 0;
  return engine.closeProfile(profile);
}

COLOUR_MODULE_EXPORT void* cmsCreateTransform(void* input, unsigned int inputFormat, void* output,
                                              unsigned int outputFormat, int intent, unsigned int flags) {
  Engine& engine = TheEngine();
  if (!engine.Ready() || input == nullptr || output == nullptr || intent < 0) return nullptr;
  return engine.createTransform(input, inputFormat, output, outputFormat, static_cast<unsigned int>(intent),
                                flags);
}

COLOUR_MODULE_EXPORT void cmsDeleteTransform(void* transform) {
  Engine& engine = TheEngine();
  if (transform != nullptr && engine.deleteTransform != nullptr) engine.deleteTransform(transform);
}

COLOUR_MODULE_EXPORT void cmsDoTransform(void* transform, void* input, void* output, unsigned int size) {
  Engine& engine = TheEngine();
  if (!engine.Ready() || transform == nullptr || input == nullptr || output == nullptr) return;
  engine.doTransform(transform, input, output, size);
}

#if !defined(COLOUR_MODULE_OMITS_cmsErrorAction)
namespace {
void IgnoreErrors(void*, unsigned int, const char*) {}
void ShowErrors(void*, unsigned int code, const char* text) {
  fprintf(stderr, "lcms: error %u: %s\n", code, text != nullptr ? text : "");
}

}  // namespace

// Aborting the process is never what a scanner driver wants: version 1's
// abort action shows the error like the show action.
COLOUR_MODULE_EXPORT int cmsErrorAction(int action) {
  Engine& engine = TheEngine();
  const int previous = engine.errorAction;
  engine.errorAction = action;
  if (engine.setLogErrorHandler != nullptr) {
    engine.setLogErrorHandler(action == kErrorIgnore ? IgnoreErrors : ShowErrors);
  }
  return previous;
}
#endif
