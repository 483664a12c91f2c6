// SPDX-License-Identifier: MIT
// One backend library wrapped by imgproc, loaded by name from SANE's backend
// folder ("libsane-NAME.so.1") with its entry points resolved. The library is
// loaded with local symbols, so its sane_* names never meet those of other
// backends. A private link-map namespace (dlmopen) would also keep it apart
// from a copy the dll backend loads, but backends that start reader threads
// hang there, so the front end's dll.conf should not list a wrapped backend.
#pragma once

#include <memory>

#include <sane/sane.h>

#include <string>

namespace imgproc {

struct BackendEntries {
  SANE_Status (*init)(SANE_Int*, SANE_Auth_Callback);
  void (*exit)();
  SANE_Status (*getDevices)(const SANE_Device***, SANE_Bool);
  SANE_Status (*open)(SANE_String_Const, SANE_Handle*);
  void (*close)(SANE_Handle);
  const SANE_Option_Descriptor* (*getOptionDescriptor)(SANE_Handle, SANE_Int);
  SANE_Status (*controlOption)(SANE_Handle, SANE_Int, SANE_Action, void*, SANE_Int*);
  SANE_Status (*getParameters)(SANE_Handle, SANE_Parameters*);
  SANE_Status (*start)(SANE_Handle);
  SANE_Status (*read)(SANE_Handle, SANE_Byte*, SANE_Int, SANE_Int*);
  void (*cancel)(SANE_Handle);
  SANE_Status (*setIoMode)(SANE_Handle, SANE_Bool);
  SANE_Status (*getSelectFd)(SANE_Handle, SANE_Int*);
};

class WrappedBackend {
 public:
  // Loads and initialises the backend; null, with the reason logged, when
  // the library is missing, lacks an entry point, is not SANE 1 or its
  // sane_init fails.
  static std::unique_ptr<WrappedBackend> Load(const std::string& name, const std::string& folder,
                                              SANE_Auth_Callback authorize);
  ~WrappedBackend();  // sane_exit, then unloads
  WrappedBackend(const WrappedBackend&) = delete;
  WrappedBackend& operator=(const WrappedBackend&) = delete;

  const std::string& Name() const { return name_; }
  const BackendEntries& Entries() const { return entries_; }

 private:
  WrappedBackend(std::string name, void* library, const BackendEntries& entries)
      : name_(std::move(name)), library_(library), entries_(entries) {}

  std::string name_;
  void* library_;
  BackendEntries entries_;
};

}  // namespace imgproc
