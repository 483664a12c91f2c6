// SPDX-License-Identifier: MIT
// Folder and file-name joining for the profile paths.
#include "colour_management/FilePathComposer.h"

#include <cstdio>
#include <cstring>

#include "Include/Services/Win/ModuleLogger.h"

bool CFilePathComposer::compose(const char* folder, const char* name, HeapText* path) {
  if (folder == nullptr) {
    ModuleLogger()->PrintLine("CFilePathComposer::compose: invalid directory_path!");
    return false;
  }
  if (name == nullptr) {
    ModuleLogger()->PrintLine("CFilePathComposer::compose: invalid file_name!");
    return false;
  }
  const size_t nameLength = strnlen(name, MAX_PATH);
  if (nameLength >= MAX_PATH) {
    ModuleLogger()->PrintLine("CFilePathComposer::compose: file_name too long!");
    return false;
  }
  const size_t folderLength = strlen(folder);
  const size_t size = folderLength + 1 + nameLength + 1;
  if (!path->Allocate(size)) return false;
  snprintf(path->Get(), size, "%s" PLATFORM_PATH_SEPARATOR "%s", folder, name);
  return true;
}
