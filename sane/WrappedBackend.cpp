// SPDX-License-Identifier: MIT
// Loading a backend library and binding its "sane_NAME_*" entry points.
#include "sane/WrappedBackend.h"

#include <dlfcn.h>

#include "sane/SaneLog.h"

namespace imgproc {

namespace {

// Binds `slot` to "sane_NAME_suffix"; false when the library lacks it.
template <typename Function>
bool Bind(void* library, const std::string& name, const char* suffix, Function* slot) {
  const std::string symbol = "sane_" + name + "_" + suffix;
  void* address = dlsym(library, symbol.c_str());
  if (address == nullptr) {
    Log(1, "backend '%s' has no entry point %s", name.c_str(), symbol.c_str());
    return false;
  }
  *slot = reinterpret_cast<Function>(address);
  return true;
}

bool BindAll(void* library, const std::string& name, BackendEntries* e) {
  return Bind(library, name, "init", &e->init) && Bind(library, name, "exit", &e->exit) &&
         Bind(library, name, "get_devices", &e->getDevices) && Bind(library, name, "open", &e->open) &&
         Bind(library, name, "close", &e->close) &&
         Bind(library, name, "get_option_descriptor", &e->getOptionDescriptor) &&
         Bind(library, name, "control_option", &e->controlOption) &&
         Bind(library, name, "get_parameters", &e->getParameters) &&
         Bind(library, name, "start", &e->start) && Bind(library, name, "read", &e->read) &&
         Bind(library, name, "cancel", &e->cancel) && Bind(library, name, "set_io_mode", &e->setIoMode) &&
         Bind(library, name, "get_select_fd", &e->getSelectFd);
}

}  // namespace

std::unique_ptr<WrappedBackend> WrappedBackend::Load(const std::string& name, const std::string& folder,
                                                     SANE_Auth_Callback authorize) {
  const std::string path = folder + "/libsane-" + name + ".so.1";
  void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) {
    const char* reason = dlerror();
    Log(1, "cannot load backend '%s': %s", name.c_str(), reason != nullptr ? reason : path.c_str());
    return nullptr;
  }
  BackendEntries entries = {};
  if (!BindAll(library, name, &entries)) {
    dlclose(library);
    return nullptr;
  }
  SANE_Int version = 0;
  const SANE_Status status = entries.init(&version, authorize);
  if (status != SANE_STATUS_GOOD) {
    Log(1, "backend '%s' failed to start: status %d", name.c_str(), static_cast<int>(status));
    dlclose(library);
    return nullptr;
  }
  if (SANE_VERSION_MAJOR(version) != SANE_CURRENT_MAJOR) {
    Log(1, "backend '%s' speaks SANE %d, not %d", name.c_str(), SANE_VERSION_MAJOR(version),
        SANE_CURRENT_MAJOR);
    entries.exit();
    dlclose(library);
    return nullptr;
  }
  Log(2, "wrapping backend '%s' from %s", name.c_str(), path.c_str());
  return std::unique_ptr<WrappedBackend>(new WrappedBackend(name, library, entries));
}

WrappedBackend::~WrappedBackend() {
  entries_.exit();
  dlclose(library_);
}

}  // namespace imgproc
