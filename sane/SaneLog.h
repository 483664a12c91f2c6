// SPDX-License-Identifier: MIT
// The backend's diagnostic messages: written to standard error, as SANE
// backends do, when SANE_DEBUG_IMGPROC is at least the message's level.
#pragma once

namespace imgproc {

// Level 1 for errors the caller sees as a status, 2 for decisions, 3 for
// every call.
void Log(int level, const char* format, ...) __attribute__((format(printf, 2, 3)));

}  // namespace imgproc
