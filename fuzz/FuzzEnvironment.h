// SPDX-License-Identifier: MIT
// What every harness sets up once: a scratch folder removed at exit, and the
// diagnostic log switched on with every decoration in a settings folder of
// its own, so that each message a class logs is formatted; and a check on
// every line the logger hands on.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include <ftw.h>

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

// A fresh folder of the harness's own, removed with its contents when the
// process ends.
inline std::string ScratchFolder() {
  static std::string folder;
  char path[] = "/tmp/imageprocessing-fuzz-XXXXXX";
  if (mkdtemp(path) == nullptr) abort();
  folder = path;
  atexit([] {
    nftw(
        folder.c_str(), [](const char* name, const struct stat*, int, struct FTW*) { return remove(name); },
        16, FTW_DEPTH | FTW_PHYS);
  });
  return folder;
}

// Writes the settings file into a fresh folder and points the per-user
// folder at it; the module logger then logs to the debug output, which the
// line check receives.
inline void SwitchLogOn() {
  const std::string data = ScratchFolder() + "/data";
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
