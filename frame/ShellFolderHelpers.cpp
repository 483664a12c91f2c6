// SPDX-License-Identifier: MIT
// Folder lookups through the shell and the kernel, each with its own static
// buffer that grows until the answer fits, and the path joiner.
#include "Include/Services/Win/ShellFolderHelpers.h"

#include <cstring>
#include <initializer_list>

#include "Include/Services/Win/AssertionChecks.h"
#include "Include/Services/Win/MemoryChunks.h"

namespace {

// No path a helper builds comes anywhere near this many bytes.
constexpr unsigned int PRACTICAL_SIZE_LIMIT = 0x10000000;

// Finds the per-user root folder and joins paths below it. LocationOfUserRootFolder asks for the
// shell version and takes either the local application data folder or the temporary folder;
// JoinLocation then appends folders and a file name. The lookups double their buffer until the
// answer fits or the size limit is reached, and answer null on failure. Returned pointers refer to
// static buffers that the next call of the same helper reuses, so callers must copy a path they
// want to keep.
typedef MemoryChunk<MemoryPolicyMalloc, char> PathHolder;

bool CreateDirectoryUnlessPresent(const char* path) {
  if (::CreateDirectoryA(path, nullptr) != FALSE) return true;
  // The error code is read straight after the failed call, before another call can replace it. A
  // folder that already exists counts as success.
  const bool present = ::GetLastError() == ERROR_ALREADY_EXISTS;
  return CheckWin32(present, "::CreateDirectoryA( path, NULL )", ASSERTION_SITE);
}

}  // namespace

const char* GetLocationByPIDL(_ITEMIDLIST* pidl) {
  MemoryChunk<MemoryPolicyIMalloc, unsigned char> id_list;
  id_list.AttachRaw(pidl);
  static PathHolder path_holder;
  unsigned int holder_size = 2048;
  if (!CheckCondition(path_holder.Create(holder_size), "path_holder.Create( holder_size )", ASSERTION_SITE)) {
    return nullptr;
  }
  for (;;) {
    if (!CheckCondition(::SHGetPathFromIDListA(pidl, path_holder) != FALSE,
                        "::SHGetPathFromIDListA(pidl, path_holder)", ASSERTION_SITE)) {
      return nullptr;
    }
    path_holder[holder_size - 1] = '\0';
    if (strlen(path_holder) + 2 < holder_size) return path_holder;
    if (!CheckCondition(holder_size < PRACTICAL_SIZE_LIMIT, "holder_size < PRACTICAL_SIZE_LIMIT",
                        ASSERTION_SITE)) {
      return nullptr;
    }
    holder_size *= 2;
    if (!CheckCondition(path_holder.Create(holder_size), "path_holder.Create( holder_size )",
                        ASSERTION_SITE)) {
      return nullptr;
    }
  }
}

const char* GetLocationByFolderID(int folder_id) {
  HWND owner_window_handle = nullptr;
  LPITEMIDLIST pidl = nullptr;
  if (!CheckErrorCode(::SHGetSpecialFolderLocation(owner_window_handle, folder_id, &pidl),
                      "::SHGetSpecialFolderLocation( owner_window_handle, folder_id, &pidl )",
                      ASSERTION_SITE)) {
    return nullptr;
  }
  return GetLocationByPIDL(pidl);
}

const char* LocationOfTemporaryRootFolder() {
  static PathHolder path_holder;
  unsigned int holder_size = 512;
  for (;;) {
    if (!CheckCondition(path_holder.Create(holder_size), "path_holder.Create( holder_size )",
                        ASSERTION_SITE)) {
      return nullptr;
    }
    const DWORD tchar_required = ::GetTempPathA(holder_size, path_holder);
    if (!CheckWin32((tchar_required != 0), "( tchar_required !=0 )", ASSERTION_SITE)) return nullptr;
    if (tchar_required + 1 < holder_size) return path_holder;
    if (!CheckCondition(holder_size < PRACTICAL_SIZE_LIMIT, "holder_size < PRACTICAL_SIZE_LIMIT",
                        ASSERTION_SITE)) {
      return nullptr;
    }
    holder_size *= 2;
  }
}

DWORD ShellLibraryVersion() {
  HMODULE shell = ::LoadLibraryA("Shell32.dll");
  if (shell == nullptr) return 0;
  DWORD version = 0;
  // Through void (*)(), the type compilers let any function pointer pass for.
  DLLGETVERSIONPROC get_version = reinterpret_cast<DLLGETVERSIONPROC>(
      reinterpret_cast<void (*)()>(::GetProcAddress(shell, "DllGetVersion")));
  if (get_version != nullptr) {
    DLLVERSIONINFO info;
    memset(&info, 0, sizeof info);
    info.cbSize = sizeof info;
    if (SUCCEEDED(get_version(&info))) version = info.dwMajorVersion * 65536 + info.dwMinorVersion;
  }
  ::FreeLibrary(shell);
  return version;
}

const char* LocationOfUserRootFolder() {
  return ShellLibraryVersion() >= 0x50000 ? GetLocationByFolderID(CSIDL_LOCAL_APPDATA)
                                          : LocationOfTemporaryRootFolder();
}

namespace {

// Appends one part after the system's separator, unless the path already ends
// in a separator (the temporary folder keeps its own), so that a path holds
// one kind of separator, once between parts.
void AppendPart(char* path, const char* part) {
  const size_t length = strlen(path);
  const bool separated = length > 0 && (path[length - 1] == '/' || path[length - 1] == '\\');
  if (!separated) strcat(path, PLATFORM_PATH_SEPARATOR);
  strcat(path, part);
}

}  // namespace

const char* JoinLocation(const char* root, const char* first, const char* second, const char* file,
                         bool create) {
  static PathHolder path_holder;
  const char* parts[] = {first, second, file};
  size_t length = root != nullptr ? strlen(root) : 1;
  for (const char* part : parts) {
    if (part != nullptr) length += strlen(part) + 1;
  }
  if (!CheckCondition(length < PRACTICAL_SIZE_LIMIT, "length < PRACTICAL_SIZE_LIMIT", ASSERTION_SITE) ||
      !CheckCondition(path_holder.Create(static_cast<unsigned int>(length + 1)),
                      "path_holder.Create( length + 1 )", ASSERTION_SITE)) {
    return nullptr;
  }
  char* path = path_holder;
  path[0] = '\0';
  if (root != nullptr) strcat(path, root);
  if (create && path[0] != '\0') CreateDirectoryUnlessPresent(path);
  for (const char* folder : {first, second}) {
    if (folder == nullptr) continue;
    AppendPart(path, folder);
    if (create) CreateDirectoryUnlessPresent(path);
  }
  if (file != nullptr) AppendPart(path, file);
  return path;
}
