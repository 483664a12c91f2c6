// SPDX-License-Identifier: MIT
// The SANE entry points of the backend "imgproc" (sane_imgproc_*, as the dll
// backend looks them up). Devices are named "BACKEND:DEVICE" after the
// wrapped backend and its own device name; "BACKEND" alone opens that
// backend's first device. Every entry turns an exhausted heap into
// SANE_STATUS_NO_MEM; nothing is thrown to the front end.
#include <algorithm>
#include <cstdlib>
#include <memory>
#include <new>

#include <sane/sane.h>

#include <string>
#include <vector>

#include "sane/BackendConfig.h"
#include "sane/ImgprocDevice.h"
#include "sane/SaneLog.h"
#include "sane/WrappedBackend.h"

#define IMGPROC_ENTRY extern "C" __attribute__((visibility("default")))

namespace imgproc {

namespace {

struct DeviceEntry {
  std::string name, vendor, model, type;
};

struct BackendState {
  std::vector<std::unique_ptr<WrappedBackend>> backends;
  std::vector<std::unique_ptr<ImgprocDevice>> open;
  std::vector<DeviceEntry> entries;  // what the last device list points into
  std::vector<SANE_Device> devices;
  std::vector<const SANE_Device*> list;
};

BackendState* g_state = nullptr;

ImgprocDevice* Find(SANE_Handle handle) {
  if (g_state == nullptr) return nullptr;
  for (const auto& device : g_state->open) {
    if (device.get() == handle) return device.get();
  }
  return nullptr;
}

SANE_Status Init(SANE_Int* version, SANE_Auth_Callback authorize) {
  if (version != nullptr) *version = SANE_VERSION_CODE(SANE_CURRENT_MAJOR, 0, 0);
  if (g_state != nullptr) return SANE_STATUS_GOOD;
  std::unique_ptr<BackendState> state(new BackendState);
  for (const std::string& name : ReadBackendNames(getenv("SANE_CONFIG_DIR"), IMGPROC_CONFIG_DIR)) {
    std::unique_ptr<WrappedBackend> backend = WrappedBackend::Load(name, IMGPROC_BACKEND_DIR, authorize);
    if (backend) state->backends.push_back(std::move(backend));
  }
  g_state = state.release();
  return SANE_STATUS_GOOD;
}

void Exit() {
  if (g_state == nullptr) return;
  // Devices close before their backends exit.
  g_state->open.clear();
  delete g_state;
  g_state = nullptr;
}

SANE_Status GetDevices(const SANE_Device*** list, SANE_Bool localOnly) {
  if (list == nullptr) return SANE_STATUS_INVAL;
  *list = nullptr;
  if (g_state == nullptr) return SANE_STATUS_INVAL;
  std::vector<DeviceEntry> entries;
  for (const auto& backend : g_state->backends) {
    const SANE_Device** wrapped = nullptr;
    const SANE_Status status = backend->Entries().getDevices(&wrapped, localOnly);
    if (status != SANE_STATUS_GOOD || wrapped == nullptr) {
      Log(1, "backend '%s' could not list its devices: status %d", backend->Name().c_str(),
          static_cast<int>(status));
      continue;
    }
    for (; *wrapped != nullptr; ++wrapped) {
      const SANE_Device& d = **wrapped;
      entries.push_back({backend->Name() + ":" + (d.name ? d.name : ""), d.vendor ? d.vendor : "",
                         d.model ? d.model : "", d.type ? d.type : ""});
    }
  }
  g_state->entries = std::move(entries);
  g_state->devices.clear();
  for (const DeviceEntry& e : g_state->entries) {
    g_state->devices.push_back({e.name.c_str(), e.vendor.c_str(), e.model.c_str(), e.type.c_str()});
  }
  g_state->list.clear();
  for (const SANE_Device& d : g_state->devices) g_state->list.push_back(&d);
  g_state->list.push_back(nullptr);
  *list = g_state->list.data();
  return SANE_STATUS_GOOD;
}

SANE_Status Open(SANE_String_Const name, SANE_Handle* handle) {
  if (handle == nullptr) return SANE_STATUS_INVAL;
  *handle = nullptr;
  if (g_state == nullptr || name == nullptr) return SANE_STATUS_INVAL;
  if (g_state->backends.empty()) {
    Log(1, "no wrapped backend could be loaded");
    return SANE_STATUS_INVAL;
  }
  const std::string full = name;
  const size_t colon = full.find(':');
  const std::string backendName = full.empty() ? g_state->backends.front()->Name() : full.substr(0, colon);
  const std::string device = colon == std::string::npos ? std::string() : full.substr(colon + 1);
  const auto found =
      std::find_if(g_state->backends.begin(), g_state->backends.end(),
                   [&](const std::unique_ptr<WrappedBackend>& b) { return b->Name() == backendName; });
  if (found == g_state->backends.end()) {
    Log(1, "'%s' names no wrapped backend that loaded", full.c_str());
    return SANE_STATUS_INVAL;
  }
  // The one allocation that could fail once the wrapped device is open.
  g_state->open.reserve(g_state->open.size() + 1);
  SANE_Handle wrapped = nullptr;
  const SANE_Status status = (*found)->Entries().open(device.c_str(), &wrapped);
  if (status != SANE_STATUS_GOOD) {
    Log(1, "backend '%s' could not open '%s': status %d", backendName.c_str(), device.c_str(),
        static_cast<int>(status));
    return status;
  }
  std::unique_ptr<ImgprocDevice> opened(new (std::nothrow) ImgprocDevice(**found, wrapped));
  if (!opened) {
    (*found)->Entries().close(wrapped);
    return SANE_STATUS_NO_MEM;
  }
  *handle = opened.get();
  g_state->open.push_back(std::move(opened));
  return SANE_STATUS_GOOD;
}

void Close(SANE_Handle handle) {
  if (Find(handle) == nullptr) return;
  auto& open = g_state->open;
  open.erase(std::find_if(open.begin(), open.end(),
                          [&](const std::unique_ptr<ImgprocDevice>& d) { return d.get() == handle; }));
}

// Runs `call` on the device of `handle`; an unknown handle is SANE_STATUS_INVAL.
template <typename Call>
SANE_Status OnDevice(SANE_Handle handle, Call call) {
  ImgprocDevice* device = Find(handle);
  if (device == nullptr) return SANE_STATUS_INVAL;
  try {
    return call(*device);
  } catch (const std::bad_alloc&) {
    Log(1, "out of memory");
    return SANE_STATUS_NO_MEM;
  }
}

}  // namespace

}  // namespace imgproc

using imgproc::ImgprocDevice;

IMGPROC_ENTRY SANE_Status sane_imgproc_init(SANE_Int* version, SANE_Auth_Callback authorize) {
  try {
    return imgproc::Init(version, authorize);
  } catch (const std::bad_alloc&) {
    return SANE_STATUS_NO_MEM;
  }
}

IMGPROC_ENTRY void sane_imgproc_exit() { imgproc::Exit(); }

IMGPROC_ENTRY SANE_Status sane_imgproc_get_devices(const SANE_Device*** list, SANE_Bool localOnly) {
  try {
    return imgproc::GetDevices(list, localOnly);
  } catch (const std::bad_alloc&) {
    return SANE_STATUS_NO_MEM;
  }
}

IMGPROC_ENTRY SANE_Status sane_imgproc_open(SANE_String_Const name, SANE_Handle* handle) {
  try {
    return imgproc::Open(name, handle);
  } catch (const std::bad_alloc&) {
    return SANE_STATUS_NO_MEM;
  }
}

IMGPROC_ENTRY void sane_imgproc_close(SANE_Handle handle) { imgproc::Close(handle); }

IMGPROC_ENTRY const SANE_Option_Descriptor* sane_imgproc_get_option_descriptor(SANE_Handle handle,
                                                                               SANE_Int option) {
  ImgprocDevice* device = imgproc::Find(handle);
  return device != nullptr ? device->Descriptor(option) : nullptr;
}

IMGPROC_ENTRY SANE_Status sane_imgproc_control_option(SANE_Handle handle, SANE_Int option, SANE_Action action,
                                                      void* value, SANE_Int* info) {
  return imgproc::OnDevice(handle, [&](ImgprocDevice& d) { return d.Control(option, action, value, info); });
}

IMGPROC_ENTRY SANE_Status sane_imgproc_get_parameters(SANE_Handle handle, SANE_Parameters* parameters) {
  return imgproc::OnDevice(handle, [&](ImgprocDevice& d) { return d.Parameters(parameters); });
}

IMGPROC_ENTRY SANE_Status sane_imgproc_start(SANE_Handle handle) {
  return imgproc::OnDevice(handle, [&](ImgprocDevice& d) { return d.Start(); });
}

IMGPROC_ENTRY SANE_Status sane_imgproc_read(SANE_Handle handle, SANE_Byte* data, SANE_Int most,
                                            SANE_Int* length) {
  return imgproc::OnDevice(handle, [&](ImgprocDevice& d) { return d.Read(data, most, length); });
}

IMGPROC_ENTRY void sane_imgproc_cancel(SANE_Handle handle) {
  ImgprocDevice* device = imgproc::Find(handle);
  if (device != nullptr) device->Cancel();
}

IMGPROC_ENTRY SANE_Status sane_imgproc_set_io_mode(SANE_Handle handle, SANE_Bool nonBlocking) {
  return imgproc::OnDevice(handle, [&](ImgprocDevice& d) { return d.SetIoMode(nonBlocking); });
}

IMGPROC_ENTRY SANE_Status sane_imgproc_get_select_fd(SANE_Handle handle, SANE_Int* fd) {
  return imgproc::OnDevice(handle, [&](ImgprocDevice& d) { return d.SelectFd(fd); });
}
