// SPDX-License-Identifier: MIT
// Paths of files beside a module, built in one process-wide buffer.
#include "Include/ProductFolderHelpers/SoftwareComponentPath.h"

#include <cstring>

#include "Include/Services/Win/AssertionChecks.h"

namespace {

constexpr DWORD PATH_STRING_LENGTH_LIMIT = 2048;
char g_componentPath[PATH_STRING_LENGTH_LIMIT];

bool IsPathSeparator(char c) { return c == '\\' || c == '/'; }

}  // namespace

const char* SoftwareComponentPath(HMODULE this_component_handle, const char* fileName) {
  char* component_name = g_componentPath;
  // A name cut at the buffer's end would name another file: it fails as well.
  const DWORD length = ::GetModuleFileNameA(this_component_handle, component_name, PATH_STRING_LENGTH_LIMIT);
  if (!CheckWin32(length != 0 && length < PATH_STRING_LENGTH_LIMIT,
                  "::GetModuleFileNameA( this_component_handle, component_name, "
                  "PATH_STRING_LENGTH_LIMIT )",
                  ASSERTION_SITE)) {
    return nullptr;
  }
  size_t folderEnd = 0;
  for (DWORD i = 0; i < length; ++i) {
    if (IsPathSeparator(component_name[i])) folderEnd = i + 1;
  }
  const char* name = fileName != nullptr ? fileName : "";
  const size_t nameLength = strlen(name);
  if (!CheckCondition(folderEnd + nameLength < PATH_STRING_LENGTH_LIMIT,
                      "folder_length + file_name_length < PATH_STRING_LENGTH_LIMIT", ASSERTION_SITE)) {
    return nullptr;
  }
  memcpy(component_name + folderEnd, name, nameLength + 1);
  return component_name;
}
