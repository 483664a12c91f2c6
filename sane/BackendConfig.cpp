// SPDX-License-Identifier: MIT
// Reading "imgproc.conf" and checking the names it gives.
#include "sane/BackendConfig.h"

#include <algorithm>
#include <fstream>

#include "sane/SaneLog.h"

namespace imgproc {

namespace {

std::vector<std::string> SearchFolders(const char* configDirs, const std::string& defaultDir) {
  std::vector<std::string> folders;
  if (configDirs == nullptr) return {defaultDir};
  std::string list = configDirs;
  const bool appendDefault = !list.empty() && list.back() == ':';
  size_t start = 0;
  while (start <= list.size()) {
    const size_t end = std::min(list.find(':', start), list.size());
    if (end > start) folders.push_back(list.substr(start, end - start));
    start = end + 1;
  }
  if (appendDefault) folders.push_back(defaultDir);
  return folders;
}

std::string Trimmed(const std::string& line) {
  const size_t hash = line.find('#');
  std::string text = line.substr(0, hash);
  const char* blanks = " \t\r\n";
  const size_t first = text.find_first_not_of(blanks);
  if (first == std::string::npos) return std::string();
  return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

}  // namespace

bool IsWrappableBackendName(const std::string& name) {
  if (name.empty() || name.size() > 64 || name == "dll" || name == "imgproc") return false;
  return std::all_of(name.begin(), name.end(),
                     [](char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_'; });
}

std::vector<std::string> ReadBackendNames(const char* configDirs, const std::string& defaultDir) {
  std::vector<std::string> names;
  for (const std::string& folder : SearchFolders(configDirs, defaultDir)) {
    const std::string path = folder + "/imgproc.conf";
    std::ifstream file(path);
    if (!file) continue;
    Log(2, "reading %s", path.c_str());
    std::string line;
    while (std::getline(file, line)) {
      const std::string name = Trimmed(line);
      if (name.empty()) continue;
      if (!IsWrappableBackendName(name)) {
        Log(1, "%s: '%s' is not a backend that can be wrapped; left out", path.c_str(), name.c_str());
        continue;
      }
      if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
    }
    return names;
  }
  Log(1, "no imgproc.conf found; no device to wrap");
  return names;
}

}  // namespace imgproc
