// SPDX-License-Identifier: MIT
// The folder of a colour stand-in module, found from the address of its own
// code, and the standard profile path derived from it.
#include "platform/modules/ColourModuleSupport.h"

#include <dlfcn.h>
#include <sys/stat.h>

namespace {
void (*g_setLastError)(DWORD) = nullptr;
}  // namespace

// Called by the platform layer's LoadLibraryA right after loading.
COLOUR_MODULE_EXPORT void PlatformModuleAttach(void (*setLastError)(DWORD)) { g_setLastError = setLastError; }

namespace colourmodules {

void ReportError(DWORD code) {
  if (g_setLastError != nullptr) g_setLastError(code);
}

std::string ModuleFolder() {
  Dl_info info;
  if (dladdr(reinterpret_cast<void*>(&ModuleFolder), &info) == 0 || info.dli_fname == nullptr) return ".";
  const std::string path = info.dli_fname;
  const size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? std::string("/") : path.substr(0, slash);
}

std::string StandardProfilePath() { return ModuleFolder() + "/" + kStandardProfileName; }

bool IsRegularFile(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

}  // namespace colourmodules
