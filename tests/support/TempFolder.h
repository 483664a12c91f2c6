// SPDX-License-Identifier: MIT
// A temporary folder removed with everything in it at scope exit, and a scoped
// change of an environment variable.
#pragma once

#include <string>

namespace testsupport {

class TempFolder {
 public:
  TempFolder();
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::string& Path() const { return path_; }
  // Path() + "/" + relative.
  std::string File(const std::string& relative) const;
  // Creates the folders of `relative` (and the parents) below Path().
  void MakeFolders(const std::string& relative) const;
  // Writes `contents` to File(relative), creating its folders.
  void Write(const std::string& relative, const std::string& contents) const;
  std::string Read(const std::string& relative) const;
  bool Exists(const std::string& relative) const;

 private:
  std::string path_;
};

class ScopedEnvironment {
 public:
  // Sets `name` to `value`, or unsets it when `value` is null.
  ScopedEnvironment(const char* name, const char* value);
  ~ScopedEnvironment();
  ScopedEnvironment(const ScopedEnvironment&) = delete;
  ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

 private:
  std::string name_;
  std::string previous_;
  bool hadPrevious_;
};

// Makes every process-heap allocation after the first `successes` fail until
// the scope ends. Only the POSIX stand-in's heap has this seam: a test that
// makes one starts with TESTSUPPORT_REQUIRE_HEAP_SEAM(), which skips it on
// Windows with the reason.
class ScopedHeapFailure {
 public:
  explicit ScopedHeapFailure(long successes);
  ~ScopedHeapFailure();
  ScopedHeapFailure(const ScopedHeapFailure&) = delete;
  ScopedHeapFailure& operator=(const ScopedHeapFailure&) = delete;
};

}  // namespace testsupport

#if defined(_WIN32)
#  define TESTSUPPORT_REQUIRE_HEAP_SEAM() \
    GTEST_SKIP() << "needs the POSIX stand-in's heap-failure seam; the system's heap cannot be made to fail"
#  define TESTSUPPORT_REQUIRE_STAND_IN(why) GTEST_SKIP() << "checks a rule of the POSIX stand-in: " << (why)
#else
#  define TESTSUPPORT_REQUIRE_HEAP_SEAM() static_cast<void>(0)
#  define TESTSUPPORT_REQUIRE_STAND_IN(why) static_cast<void>(why)
#endif
