// SPDX-License-Identifier: MIT
// Temporary folders and environment changes through the system's own calls,
// for the test executables cross-built for Windows. Paths use "/" as on POSIX;
// the system takes both separators.
#include "tests/support/TempFolder.h"

#include <cstdlib>
#include <fstream>

#include <gtest/gtest.h>

#include <sstream>
#include <stdexcept>

#include "platform/Platform.h"

namespace testsupport {
namespace {

void RemoveTree(const std::string& path) {
  WIN32_FIND_DATAA entry;
  HANDLE search = FindFirstFileA((path + "/*").c_str(), &entry);
  if (search != INVALID_HANDLE_VALUE) {
    do {
      const std::string name = entry.cFileName;
      if (name == "." || name == "..") continue;
      const std::string child = path + "/" + name;
      if ((entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        RemoveTree(child);
      } else {
        SetFileAttributesA(child.c_str(), FILE_ATTRIBUTE_NORMAL);
        DeleteFileA(child.c_str());
      }
    } while (FindNextFileA(search, &entry));
    FindClose(search);
  }
  RemoveDirectoryA(path.c_str());
}

}  // namespace

TempFolder::TempFolder() {
  char base[MAX_PATH];
  const DWORD length = GetTempPathA(MAX_PATH, base);
  if (length == 0 || length >= MAX_PATH) throw std::runtime_error("no temporary folder");
  std::string folder(base, length);
  while (!folder.empty() && (folder.back() == '\\' || folder.back() == '/')) folder.pop_back();
  for (unsigned attempt = 0;; ++attempt) {
    const std::string path = folder + "/imageprocessing-test-" + std::to_string(GetCurrentProcessId()) + "-" +
                             std::to_string(GetTickCount() + attempt);
    if (CreateDirectoryA(path.c_str(), nullptr)) {
      path_ = path;
      return;
    }
    if (GetLastError() != ERROR_ALREADY_EXISTS || attempt > 1000) {
      throw std::runtime_error("cannot create a temporary folder");
    }
  }
}

TempFolder::~TempFolder() { RemoveTree(path_); }

std::string TempFolder::File(const std::string& relative) const { return path_ + "/" + relative; }

void TempFolder::MakeFolders(const std::string& relative) const {
  std::string path = path_;
  std::stringstream parts(relative);
  std::string part;
  while (std::getline(parts, part, '/')) {
    if (part.empty()) continue;
    path += "/" + part;
    CreateDirectoryA(path.c_str(), nullptr);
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
  contents << in.rdbuf();
  return contents.str();
}

bool TempFolder::Exists(const std::string& relative) const {
  return GetFileAttributesA(File(relative).c_str()) != INVALID_FILE_ATTRIBUTES;
}

// Both the system's block (GetEnvironmentVariableA, what the library reads)
// and the C library's copy (getenv) change.
ScopedEnvironment::ScopedEnvironment(const char* name, const char* value) : name_(name) {
  const char* previous = getenv(name);
  hadPrevious_ = previous != nullptr;
  if (hadPrevious_) previous_ = previous;
  SetEnvironmentVariableA(name, value);
  _putenv_s(name, value != nullptr ? value : "");
}

ScopedEnvironment::~ScopedEnvironment() {
  SetEnvironmentVariableA(name_.c_str(), hadPrevious_ ? previous_.c_str() : nullptr);
  _putenv_s(name_.c_str(), hadPrevious_ ? previous_.c_str() : "");
}

// The system's heap has no failure seam: a test that gets here did not skip.
ScopedHeapFailure::ScopedHeapFailure(long) {
  ADD_FAILURE() << "a heap-failure test without TESTSUPPORT_REQUIRE_HEAP_SEAM() ran on Windows";
}
ScopedHeapFailure::~ScopedHeapFailure() = default;

}  // namespace testsupport
