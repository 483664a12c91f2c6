// SPDX-License-Identifier: MIT
// Folder and file-name joining for the profile paths.
#include "colour_management/FilePathComposer.h"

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
  if (!path->Allocate(folderLength + 1 + nameLength + 1)) return false;
  char* text = path->Get();
  memcpy(text, folder, folderLength);
  text[folderLength] = '\\';
  memcpy(text + folderLength + 1, name, nameLength + 1);
  return true;
}
