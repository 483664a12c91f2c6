// SPDX-License-Identifier: MIT
// The shared helpers of the imgproc tests.
#include "tests/sane/SaneTestSupport.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <dlfcn.h>

#include <fstream>
#include <sstream>

#include "tests/support/ScanimageShell.h"

namespace sanetest {

namespace {

std::string Quoted(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

template <typename Function>
void Bind(void* library, const char* name, Function* slot) {
  *slot = reinterpret_cast<Function>(dlsym(library, name));
}

}  // namespace

SaneConfig::SaneConfig(const std::string& imgprocConf, const std::string& dllConf) {
  folder_.Write("dll.conf", dllConf);
  folder_.Write("imgproc.conf", imgprocConf);
}

ShellRun Shell(const std::string& command, const std::string& configDir) {
  testsupport::TempFolder folder;
  std::string environment;
  if (!configDir.empty()) {
    environment = "export SANE_CONFIG_DIR=" + Quoted(configDir) +
                  " LD_LIBRARY_PATH=" + Quoted(IMGPROC_BACKEND_FOLDER) + "; ";
  }
  const std::string errors = folder.File("stderr");
  const testsupport::ShellOutput output =
      testsupport::RunScanimageLine(environment + command + " 2>" + Quoted(errors));
  ShellRun run;
  run.status = output.status;
  run.out = output.out;
  std::ifstream file(errors);
  std::stringstream text;
  text << file.rdbuf();
  run.err = text.str();
  return run;
}

bool ScanimageWorks(std::string* reason) {
  if (Shell("command -v scanimage", "").status != 0) {
    *reason = "SANE's scanimage is not installed (Debian package sane-utils)";
    return false;
  }
  const SaneConfig plain("", "test\n");
  const ShellRun probe = Shell("scanimage -d test --format=pnm --resolution 25", plain.Path());
  if (probe.status != 0 || probe.out.compare(0, 2, "P5") != 0) {
    *reason = "SANE's test backend does not scan here (Debian package libsane1)";
    return false;
  }
  return true;
}

bool ParsePnm(const std::string& bytes, Pnm* pnm) {
  size_t at = 0;
  std::vector<std::string> fields;
  while (fields.size() < 4 && at < bytes.size()) {
    if (isspace(static_cast<unsigned char>(bytes[at]))) {
      ++at;
    } else if (bytes[at] == '#') {
      at = bytes.find('\n', at);
      if (at == std::string::npos) return false;
    } else {
      const size_t end = at;
      size_t stop = end;
      while (stop < bytes.size() && !isspace(static_cast<unsigned char>(bytes[stop]))) ++stop;
      fields.push_back(bytes.substr(end, stop - end));
      at = stop;
    }
  }
  if (fields.size() != 4 || fields[3] != "255" || at >= bytes.size()) return false;
  pnm->magic = fields[0];
  pnm->width = atoi(fields[1].c_str());
  pnm->height = atoi(fields[2].c_str());
  pnm->pixels = bytes.substr(at + 1);
  return true;
}

DirectBackend::DirectBackend(const SaneConfig& config) {
  setenv("SANE_CONFIG_DIR", config.Path().c_str(), 1);
  // SANE's test backend keeps a little memory past its sane_exit and loses a
  // reader's buffer on every cancel. Held here for good, it stays known to
  // the leak checker, whose suppressions below name it; imgproc's own
  // unloading of it then leaves it in place.
  static void* const testBackend =
      dlopen(IMGPROC_SYSTEM_BACKEND_DIR "/libsane-test.so.1", RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
  (void)testBackend;
  library_ = dlopen(IMGPROC_BACKEND_PATH, RTLD_NOW | RTLD_LOCAL);
  if (library_ == nullptr) return;
  Bind(library_, "sane_imgproc_init", &e_.init);
  Bind(library_, "sane_imgproc_exit", &e_.exit);
  Bind(library_, "sane_imgproc_get_devices", &e_.getDevices);
  Bind(library_, "sane_imgproc_open", &e_.open);
  Bind(library_, "sane_imgproc_close", &e_.close);
  Bind(library_, "sane_imgproc_get_option_descriptor", &e_.descriptor);
  Bind(library_, "sane_imgproc_control_option", &e_.control);
  Bind(library_, "sane_imgproc_get_parameters", &e_.parameters);
  Bind(library_, "sane_imgproc_start", &e_.start);
  Bind(library_, "sane_imgproc_read", &e_.read);
  Bind(library_, "sane_imgproc_cancel", &e_.cancel);
  Bind(library_, "sane_imgproc_set_io_mode", &e_.setIoMode);
  Bind(library_, "sane_imgproc_get_select_fd", &e_.selectFd);
  SANE_Int version = 0;
  if (e_.init == nullptr || e_.init(&version, nullptr) != SANE_STATUS_GOOD) {
    dlclose(library_);
    library_ = nullptr;
  }
}

DirectBackend::~DirectBackend() {
  if (library_ == nullptr) return;
  e_.exit();
  dlclose(library_);
}

std::vector<std::string> DirectBackend::DeviceNames() const {
  std::vector<std::string> names;
  const SANE_Device** list = nullptr;
  if (e_.getDevices(&list, SANE_TRUE) != SANE_STATUS_GOOD || list == nullptr) return names;
  for (; *list != nullptr; ++list) names.push_back((*list)->name);
  return names;
}

SANE_Int DirectBackend::Find(SANE_Handle handle, const std::string& name) const {
  SANE_Int count = 0;
  if (e_.control(handle, 0, SANE_ACTION_GET_VALUE, &count, nullptr) != SANE_STATUS_GOOD) return -1;
  for (SANE_Int option = 1; option < count; ++option) {
    const SANE_Option_Descriptor* d = e_.descriptor(handle, option);
    if (d != nullptr && d->name != nullptr && name == d->name) return option;
  }
  return -1;
}

SANE_Status DirectBackend::SetWord(SANE_Handle handle, const std::string& name, SANE_Word value,
                                   SANE_Int* info) const {
  const SANE_Int option = Find(handle, name);
  if (option < 0) return SANE_STATUS_UNSUPPORTED;
  return e_.control(handle, option, SANE_ACTION_SET_VALUE, &value, info);
}

SANE_Status DirectBackend::SetFixed(SANE_Handle handle, const std::string& name, double value) const {
  return SetWord(handle, name, SANE_FIX(value));
}

SANE_Status DirectBackend::SetString(SANE_Handle handle, const std::string& name,
                                     const std::string& value) const {
  const SANE_Int option = Find(handle, name);
  if (option < 0) return SANE_STATUS_UNSUPPORTED;
  const SANE_Option_Descriptor* d = e_.descriptor(handle, option);
  std::vector<char> buffer(static_cast<size_t>(d->size) > value.size() + 1 ? d->size : value.size() + 1,
                           '\0');
  memcpy(buffer.data(), value.c_str(), value.size());
  return e_.control(handle, option, SANE_ACTION_SET_VALUE, buffer.data(), nullptr);
}

SANE_Word DirectBackend::GetWord(SANE_Handle handle, const std::string& name) const {
  SANE_Word value = -12345;
  const SANE_Int option = Find(handle, name);
  if (option >= 0) e_.control(handle, option, SANE_ACTION_GET_VALUE, &value, nullptr);
  return value;
}

std::string DirectBackend::GetString(SANE_Handle handle, const std::string& name) const {
  const SANE_Int option = Find(handle, name);
  if (option < 0) return std::string();
  std::vector<char> buffer(static_cast<size_t>(e_.descriptor(handle, option)->size) + 1, '\0');
  e_.control(handle, option, SANE_ACTION_GET_VALUE, buffer.data(), nullptr);
  return buffer.data();
}

SANE_Status DirectBackend::ReadFrame(SANE_Handle handle, std::string* bytes, SANE_Int chunk) const {
  std::vector<SANE_Byte> buffer(static_cast<size_t>(chunk));
  for (;;) {
    SANE_Int got = -1;
    const SANE_Status status = e_.read(handle, buffer.data(), chunk, &got);
    if (status != SANE_STATUS_GOOD) return status;
    bytes->append(reinterpret_cast<const char*>(buffer.data()), static_cast<size_t>(got));
  }
}

}  // namespace sanetest

// The leak checker's suppressions: SANE's test backend's own leaks only.
extern "C" const char* __lsan_default_suppressions() { return "leak:libsane-test.so\n"; }
