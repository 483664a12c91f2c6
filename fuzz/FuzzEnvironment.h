// SPDX-License-Identifier: MIT
// What every harness sets up once: the diagnostic log switched on with every
// decoration, in a settings folder of its own, so that each message a class
// logs is formatted; and a check on every line the logger hands on.
#pragma once

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <sys/stat.h>

#include "Include/Services/Win/ModuleLogger.h"
#include "fuzz/FuzzInput.h"
#include "platform/PlatformTestHooks.h"

namespace fuzz {

// Every decorated line is whole: at most 1023 bytes and ending in CR LF.
inline void CheckLogLine(const char* text, void*) {
  const size_t length = strlen(text);
  FUZZ_EXPECT(length >= 2 && length < 1024);
  FUZZ_EXPECT(text[length - 2] == '\r' && text[length - 1] == '\n');
}

// Writes the settings file into a fresh folder and points the per-user
// folder at it; the module logger then logs to the debug output, which the
// line check receives.
inline void SwitchLogOn() {
  char folder[] = "/tmp/imageprocessing-fuzz-XXXXXX";
  if (mkdtemp(folder) == nullptr) abort();
  const std::string data = std::string(folder) + "/data";
  mkdir(data.c_str(), 0700);
  mkdir((data + "/Kestrune").c_str(), 0700);
  std::ofstream(data + "/Kestrune/Debug.ini")
      << "[Modules]\nImageProcessing=1\n[Format]\nShowTime=1\nShowModule=1\nShowThread=1\n";
  setenv("XDG_DATA_HOME", data.c_str(), 1);
  // The start-up notice comes in pieces; only the lines after it are checked.
  PlatformSetDebugOutputSink([](const char*, void*) {}, nullptr);
  ModuleLogger();
  PlatformSetDebugOutputSink(CheckLogLine, nullptr);
}

}  // namespace fuzz
