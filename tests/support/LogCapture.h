// SPDX-License-Identifier: MIT
// What the library wrote to the debug output. Every test runs with the module
// logger switched on (debug console, no decorations), so each PrintLine of the
// library arrives here as its message followed by CR LF. A test that expects
// messages takes them; anything left at the end of a test fails it.
#pragma once

#include <string>
#include <vector>

namespace testsupport {

// The debug output since the last take, split at CR LF; a trailing piece
// without a line end is the last element.
std::vector<std::string> TakeLogLines();
// The debug output since the last take, as it was written.
std::string TakeDebugOutput();

}  // namespace testsupport
