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

// Runs `line` with sh and answers what it printed. Every scanimage of the
// line runs with the deferred-cancellation shim preloaded
// (support/cancellation/DeferredCancellation.cpp), without which SANE's test
// backend now and then leaves it hung for good in sane_exit.
ShellOutput RunScanimageLine(const std::string& line);

}  // namespace testsupport
