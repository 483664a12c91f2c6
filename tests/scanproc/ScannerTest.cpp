// SPDX-License-Identifier: MIT
// scanproc fed by a real scanning front end: SANE's scanimage with its test
// backend, piped into scanproc as a user would.
#include <cstdio>
#include <cstdlib>

#include <gtest/gtest.h>

#include <string>

#include "tests/scanproc/ScanprocRunner.h"
#include "tests/support/ScanimageShell.h"
#include "tests/support/TempFolder.h"

namespace {

using scanproctest::Result;
using scanproctest::RunScanproc;
using testsupport::TempFolder;

#ifdef _WIN32
TEST(Scanner, ScanimagePipesIntoScanproc) {
  GTEST_SKIP() << "SANE's scanimage is a front end of POSIX systems; the scanner pipeline is not tested";
}
#else
// Runs a shell command line, answering its exit status and standard output.
int Shell(const std::string& command, std::string* output) {
  const testsupport::ShellOutput run = testsupport::RunScanimageLine(command);
  output->append(run.out);
  return run.status;
}

TEST(Scanner, ScanimagePipesIntoScanproc) {
  std::string ignored;
  if (Shell("command -v scanimage >/dev/null 2>&1", &ignored) != 0) {
    GTEST_SKIP() << "SANE's scanimage is not installed (Debian package sane-utils); "
                    "the scanner pipeline is not tested";
  }
  std::string probe;
  if (Shell("scanimage -d test --format=pnm --mode Gray --resolution 25 2>/dev/null | head -c 2", &probe) !=
          0 ||
      probe != "P5") {
    GTEST_SKIP() << "scanimage's test backend does not scan here; the scanner pipeline is not tested";
  }
  TempFolder folder;
  struct Case {
    const char* options;
    const char* magic;
  };
  const Case cases[] = {
      {"--mode Color", "P6"},
      {"--mode Gray", "P5"},
      {"--mode Gray --depth 1", "P4"},
  };
  for (const Case& c : cases) {
    const std::string out = folder.File(std::string("scan-") + c.magic + ".pnm");
    const std::string command = std::string("scanimage -d test --format=pnm ") + c.options +
                                " --resolution 50 2>/dev/null | '" SCANPROC_PATH "' --strip-rows 16 - '" +
                                out + "'";
    std::string printed;
    ASSERT_EQ(Shell(command, &printed), 0) << c.options;
    // The scan reads back with the depth the mode gives.
    const Result back = RunScanproc({out, "-"});
    ASSERT_EQ(back.status, 0) << back.err;
    EXPECT_EQ(back.out.substr(0, 2), c.magic) << c.options;
    EXPECT_GT(back.out.size(), 500u) << c.options;
  }
}

#endif

}  // namespace
