// SPDX-License-Identifier: MIT
#include "tests/support/ScanimageShell.h"

#include <cstdio>

#include <sys/wait.h>

namespace testsupport {

ShellOutput RunScanimageLine(const std::string& line) {
  // A function in front of the program: env runs the program itself.
  const std::string preload =
      "scanimage() { env LD_PRELOAD='" IMAGEPROCESSING_TEST_DEFERRED_CANCELLATION "' scanimage \"$@\"; }; ";
  ShellOutput run;
  FILE* pipe = popen((preload + line).c_str(), "r");
  if (pipe == nullptr) return run;
  char buffer[65536];
  size_t got;
  while ((got = fread(buffer, 1, sizeof buffer, pipe)) > 0) run.out.append(buffer, got);
  const int status = pclose(pipe);
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

}  // namespace testsupport
