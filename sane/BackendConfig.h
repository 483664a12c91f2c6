// SPDX-License-Identifier: MIT
// The configuration file "imgproc.conf": one name of a backend to wrap per
// line, '#' starts a comment. It is looked up like every SANE backend's file:
// in the folders of SANE_CONFIG_DIR (colon-separated; a trailing colon adds
// the default folder), else in the default folder.
#pragma once

#include <string>
#include <vector>

namespace imgproc {

// The names of the backends to wrap, in file order, each once. Names that
// could reach outside the backend folder or loop back ("dll", "imgproc",
// anything but lower-case letters, digits and '_') are left out and logged.
std::vector<std::string> ReadBackendNames(const char* configDirs, const std::string& defaultDir);

// Whether `name` may be loaded as "libsane-NAME.so.1".
bool IsWrappableBackendName(const std::string& name);

}  // namespace imgproc
