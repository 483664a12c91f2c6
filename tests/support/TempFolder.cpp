// SPDX-License-Identifier: MIT
#include "tests/support/TempFolder.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>

#include <ftw.h>

#include <sstream>
#include <stdexcept>

#include <sys/stat.h>
#include <unistd.h>

#include "platform/PlatformTestHooks.h"

namespace testsupport {
namespace {
// Gives tests a private folder that disappears with its object, and scoped changes to the
// environment and to heap allocation that are undone on destruction. File turns a relative name
// into a path below the folder, and Write, Read and Exists go through it. RemoveEntry is the
// callback the folder's destructor runs on each entry.
int RemoveEntry(const char* path, const struct stat*, int, struct FTW*) { return remove(path); }
}  // namespace

TempFolder::TempFolder() {
  const char* base = getenv("TMPDIR");
  std::string pattern =
      std::string(base != nullptr && base[0] == '/' ? base : "/tmp") + "/imageprocessing-test-XXXXXX";
  if (mkdtemp(&pattern[0]) == nullptr) throw std::runtime_error("cannot create a temporary folder");
  path_ = pattern;
}

// Depth-first order empties a folder before removing it, and FTW_PHYS removes links without
// following them.
TempFolder::~TempFolder() { nftw(path_.c_str(), RemoveEntry, 16, FTW_DEPTH | FTW_PHYS); }

std::string TempFolder::File(const std::string& relative) const { return path_ + "/" + relative; }

void TempFolder::MakeFolders(const std::string& relative) const {
  std::string path = path_;
  std::stringstream parts(relative);
  std::string part;
  while (std::getline(parts, part, '/')) {
    if (part.empty()) continue;
    path += "/" + part;
    // The result is ignored, so folders that already exist do no harm.
    mkdir(path.c_str(), 0777);
  }
}

void TempFolder::Write(const std::string& relative, const std::string& contents) const {
  const size_t slash = relative.find_last_of('/');
  if (slash != std::string::npos) MakeFolders(relative.substr(0, slash));
  std::ofstream out(File(relative), std::ios::binary | std::ios::trunc);
  out << contents;
}

std::string TempFolder::Read(const std::string& relative) const {
  std::ifstream in(File(relative), std::ios::binary);
  std::stringstream contents;
  // A missing file reads as an empty string, the same as an empty one.
  contents << in.rdbuf();
  return contents.str();
}

bool TempFolder::Exists(const std::string& relative) const {
  struct stat info;
  return stat(File(relative).c_str(), &info) == 0;
}

ScopedEnvironment::ScopedEnvironment(const char* name, const char* value) : name_(name) {
  const char* previous = getenv(name);
  // Remembered separately because a variable set to an empty string differs from an unset one.
  hadPrevious_ = previous != nullptr;
  if (hadPrevious_) previous_ = previous;
  if (value != nullptr) {
    setenv(name, value, 1);
  } else {
    unsetenv(name);
  }
}

ScopedEnvironment::~ScopedEnvironment() {
  if (hadPrevious_) {
    setenv(name_.c_str(), previous_.c_str(), 1);
  } else {
    unsetenv(name_.c_str());
  }
}

ScopedHeapFailure::ScopedHeapFailure(long successes) { PlatformFailHeapAllocationsAfter(successes); }
ScopedHeapFailure::~ScopedHeapFailure() { PlatformFailHeapAllocationsAfter(-1); }

}  // namespace testsupport
