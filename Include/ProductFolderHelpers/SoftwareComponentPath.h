// SPDX-License-Identifier: MIT
// Names a file that lies beside a module of the product, normally the
// library's own (ComponentInstance()).
#pragma once

#include "platform/Platform.h"

// The module's full file name with its file-name part replaced by
// `fileName`; with an empty name, the module's folder with its trailing
// separator. The text lives in one process-wide buffer of 2048 characters
// that the next call overwrites. Null, with an assertion report, when the
// module's name cannot be obtained or the result does not fit.
const char* SoftwareComponentPath(HMODULE module, const char* fileName);
