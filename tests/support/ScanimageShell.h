// SPDX-License-Identifier: MIT
// Shell command lines that run SANE's scanimage, for the tests that drive a
// real scanning front end.
#pragma once

#include <string>

namespace testsupport {

struct ShellOutput {
  int status = -1;  // the exit status, -1 when the line did not end normally
  std::string out;  // what it wrote to standard output
};

// Runs `line` with sh and answers what it printed. SANE's test backend
// cancels its reader thread asynchronously, and now and then the thread dies
// holding the dynamic loader's lock: scanimage then hangs for good in
// sane_exit, after its image is written. So every scanimage of the line runs
// under a time limit, and a run in which the limit struck is made again, a
// few times at most, so that a hang of the front end neither stalls the suite
// nor passes for a result.
ShellOutput RunScanimageLine(const std::string& line);

}  // namespace testsupport
