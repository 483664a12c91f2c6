// SPDX-License-Identifier: MIT
// What the imgproc tests share: a SANE configuration folder of their own, a
// run of scanimage through the dll backend, PNM pixels, and the backend's
// entry points loaded straight from the built library.
#pragma once

#include <sane/sane.h>

#include <string>
#include <vector>

#include "tests/support/TempFolder.h"

namespace sanetest {

// A folder for SANE_CONFIG_DIR: dll.conf (naming imgproc unless told
// otherwise) and imgproc.conf with the given lines.
class SaneConfig {
 public:
  explicit SaneConfig(const std::string& imgprocConf = "test\n", const std::string& dllConf = "imgproc\n");
  const std::string& Path() const { return folder_.Path(); }

 private:
  testsupport::TempFolder folder_;
};

struct ShellRun {
  int status = -1;
  std::string out;
  std::string err;
};

// Runs a shell command line with SANE_CONFIG_DIR set to `configDir` and the
// dll backend pointed at the built imgproc; empty `configDir` leaves SANE's
// own configuration.
ShellRun Shell(const std::string& command, const std::string& configDir);
// Whether scanimage and its test backend work here; a reason when not.
bool ScanimageWorks(std::string* reason);

struct Pnm {
  std::string magic;
  int width = 0;
  int height = 0;
  std::string pixels;
};
// False when `bytes` is not a binary PNM with a maximum of 255.
bool ParsePnm(const std::string& bytes, Pnm* pnm);

// The backend's entry points, from libsane-imgproc.so.1 of the build.
struct ImgprocEntries {
  SANE_Status (*init)(SANE_Int*, SANE_Auth_Callback);
  void (*exit)();
  SANE_Status (*getDevices)(const SANE_Device***, SANE_Bool);
  SANE_Status (*open)(SANE_String_Const, SANE_Handle*);
  void (*close)(SANE_Handle);
  const SANE_Option_Descriptor* (*descriptor)(SANE_Handle, SANE_Int);
  SANE_Status (*control)(SANE_Handle, SANE_Int, SANE_Action, void*, SANE_Int*);
  SANE_Status (*parameters)(SANE_Handle, SANE_Parameters*);
  SANE_Status (*start)(SANE_Handle);
  SANE_Status (*read)(SANE_Handle, SANE_Byte*, SANE_Int, SANE_Int*);
  void (*cancel)(SANE_Handle);
  SANE_Status (*setIoMode)(SANE_Handle, SANE_Bool);
  SANE_Status (*selectFd)(SANE_Handle, SANE_Int*);
};

// Loads the backend with SANE_CONFIG_DIR at `config` and initialises it;
// sane_exit and unloading at scope exit.
class DirectBackend {
 public:
  explicit DirectBackend(const SaneConfig& config);
  ~DirectBackend();
  DirectBackend(const DirectBackend&) = delete;
  DirectBackend& operator=(const DirectBackend&) = delete;

  bool Loaded() const { return library_ != nullptr; }
  const ImgprocEntries& operator*() const { return e_; }
  const ImgprocEntries* operator->() const { return &e_; }

  std::vector<std::string> DeviceNames() const;
  // The index of the option named `name`, or -1.
  SANE_Int Find(SANE_Handle handle, const std::string& name) const;
  // Sets an option of type bool, int or fixed (given as a double), or string.
  SANE_Status SetWord(SANE_Handle handle, const std::string& name, SANE_Word value,
                      SANE_Int* info = nullptr) const;
  SANE_Status SetFixed(SANE_Handle handle, const std::string& name, double value) const;
  SANE_Status SetString(SANE_Handle handle, const std::string& name, const std::string& value) const;
  SANE_Word GetWord(SANE_Handle handle, const std::string& name) const;
  std::string GetString(SANE_Handle handle, const std::string& name) const;
  // sane_read until it answers something else than SANE_STATUS_GOOD, in
  // reads of at most `chunk` bytes; answers that status.
  SANE_Status ReadFrame(SANE_Handle handle, std::string* bytes, SANE_Int chunk = 32768) const;

 private:
  void* library_ = nullptr;
  ImgprocEntries e_ = {};
};

}  // namespace sanetest
