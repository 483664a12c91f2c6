// SPDX-License-Identifier: MIT
// `scanproc demo`: the built-in sample through the default pipeline.
#pragma once

#include <string>

namespace scanproc {

// Writes the sample, the processed result and any analysis pictures into
// `folder`, printing a line per step; answers the process exit code.
int RunDemo(const std::string& folder, bool quiet);

}  // namespace scanproc
