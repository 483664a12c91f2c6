// SPDX-License-Identifier: MIT
// What the colour stand-in modules share: the folder they were loaded from,
// the standard sRGB profile file the build writes there, and the switches of
// the test variants.
#pragma once

#include <string>

#include "platform/Platform.h"

namespace colourmodules {

// The file name of the standard sRGB profile beside the modules.
constexpr const char* kStandardProfileName = "sRGB Color Space Profile.icm";

// The folder holding the module that contains this code, without a trailing
// separator.
std::string ModuleFolder();
// ModuleFolder() + "/" + kStandardProfileName.
std::string StandardProfilePath();
// Sets the calling thread's last error of the platform layer, which hands its
// setter to every module it loads (PlatformModuleAttach).
void ReportError(DWORD code);
// Whether `path` names a regular file.
bool IsRegularFile(const std::string& path);

}  // namespace colourmodules

// A test variant built with COLOUR_MODULE_FAILS answers every call with a
// failure; one built with COLOUR_MODULE_OMITS_<name> lacks that export.
#if defined(COLOUR_MODULE_FAILS)
#  define COLOUR_MODULE_FAIL_ALWAYS 1
#else
#  define COLOUR_MODULE_FAIL_ALWAYS 0
#endif
#if defined(_WIN32)
#  define COLOUR_MODULE_EXPORT extern "C" __declspec(dllexport)
#else
#  define COLOUR_MODULE_EXPORT extern "C" __attribute__((visibility("default")))
#endif
