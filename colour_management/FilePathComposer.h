// SPDX-License-Identifier: MIT
// Joins a folder and a file name with a backslash, the separator the
// platform's path functions take.
#pragma once

#include "colour_management/HeapText.h"

class CFilePathComposer {
 public:
  // folder + "\\" + name into `path`; an empty name is no failure. A null
  // folder or name, a name of MAX_PATH characters or more (no file can have
  // it) and a refused allocation fail, each null argument with a report.
  static bool compose(const char* folder, const char* name, HeapText* path);
};
