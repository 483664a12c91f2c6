// SPDX-License-Identifier: MIT
#include "tests/support/ScanimageShell.h"

#include <cstdio>
#include <fstream>

#include <sys/wait.h>

#include "tests/support/TempFolder.h"

namespace testsupport {

namespace {

constexpr int kScanimageSeconds = 20;
constexpr int kAttempts = 3;

ShellOutput RunOnce(const std::string& line, bool* timedOut) {
  TempFolder folder;
  const std::string mark = folder.File("timed-out");
  // A function in front of the program: timeout runs the program itself.
  const std::string watchdog = "scanimage() { timeout -k 5 " + std::to_string(kScanimageSeconds) +
                               " scanimage \"$@\"; s=$?; [ $s -lt 124 ] || : > '" + mark +
                               "'; return $s; }; ";
  ShellOutput run;
  FILE* pipe = popen((watchdog + line).c_str(), "r");
  if (pipe == nullptr) return run;
  char buffer[65536];
  size_t got;
  while ((got = fread(buffer, 1, sizeof buffer, pipe)) > 0) run.out.append(buffer, got);
  const int status = pclose(pipe);
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  *timedOut = std::ifstream(mark).good();
  return run;
}

}  // namespace

ShellOutput RunScanimageLine(const std::string& line) {
  ShellOutput run;
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    bool timedOut = false;
    run = RunOnce(line, &timedOut);
    if (!timedOut) return run;
    fprintf(stderr, "scanimage hung and was stopped after %d s; run again: %s\n", kScanimageSeconds,
            line.c_str());
  }
  run.status = -1;
  return run;
}

}  // namespace testsupport
