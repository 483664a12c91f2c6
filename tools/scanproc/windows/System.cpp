// SPDX-License-Identifier: MIT
// scanproc's operating-system calls on Windows. Files made here are opened
// through the system's handles and handed to the C library as streams; they
// take the permissions their folder gives new files.
#include "tools/scanproc/System.h"

#include <windows.h>

#include <cerrno>
#include <cstdlib>

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

namespace scanproc {
namespace {

// errno for the system's last error, for the messages made with strerror.
void SetErrnoFromLastError() {
  switch (GetLastError()) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME: errno = ENOENT; break;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION: errno = EACCES; break;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS: errno = EEXIST; break;
    case ERROR_DIR_NOT_EMPTY: errno = ENOTEMPTY; break;
    case ERROR_DISK_FULL: errno = ENOSPC; break;
    default: errno = EIO; break;
  }
}

// A name part that differs between processes and between calls.
std::string UniquePart(unsigned attempt) {
  static unsigned counter = 0;
  char text[32];
  snprintf(text, sizeof text, "%lx-%lx", static_cast<unsigned long>(GetCurrentProcessId()),
           static_cast<unsigned long>((GetTickCount() + attempt * 7919u + counter++) & 0xFFFFFu));
  return text;
}

FILE* StreamOf(HANDLE handle, int flags, const char* mode) {
  const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), flags | _O_BINARY);
  if (fd < 0) {
    CloseHandle(handle);
    return nullptr;
  }
  FILE* stream = _fdopen(fd, mode);
  if (stream == nullptr) _close(fd);
  return stream;
}

std::string TemporaryFolder() {
  char base[MAX_PATH];
  const DWORD length = GetTempPathA(MAX_PATH, base);
  if (length == 0 || length >= MAX_PATH) return ".\\";
  return std::string(base, length);
}

}  // namespace

const char kPathSeparators[] = "/\\";

PathKind KindOfPath(const std::string& path) {
  const DWORD attributes = GetFileAttributesA(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return PathKind::Missing;
  return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? PathKind::Other : PathKind::File;
}

bool RegularFileSize(FILE* file, uint64_t* size) {
  struct _stati64 info;
  if (_fstati64(_fileno(file), &info) != 0 || (info.st_mode & _S_IFMT) != _S_IFREG) return false;
  *size = static_cast<uint64_t>(info.st_size);
  return true;
}

// The system follows its links itself when a file is opened or replaced.
bool ReadSymbolicLink(const std::string&, std::string*) { return false; }

FILE* CreateUniqueFile(const std::string& prefix, const std::string& suffix, const std::string&,
                       std::string* path) {
  for (unsigned attempt = 0; attempt < 100; ++attempt) {
    const std::string name = prefix + UniquePart(attempt) + suffix;
    HANDLE handle =
        CreateFileA(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
      if (GetLastError() == ERROR_FILE_EXISTS) continue;
      SetErrnoFromLastError();
      return nullptr;
    }
    FILE* stream = StreamOf(handle, _O_WRONLY, "wb");
    if (stream == nullptr) {
      DeleteFileA(name.c_str());
      return nullptr;
    }
    *path = name;
    return stream;
  }
  errno = EEXIST;
  return nullptr;
}

FILE* CreateScratchFile() {
  const std::string folder = TemporaryFolder();
  for (unsigned attempt = 0; attempt < 100; ++attempt) {
    const std::string name = folder + "scanproc-" + UniquePart(attempt) + ".tmp";
    HANDLE handle = CreateFileA(name.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_DELETE, nullptr,
                                CREATE_NEW, FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
      if (GetLastError() == ERROR_FILE_EXISTS) continue;
      SetErrnoFromLastError();
      return nullptr;
    }
    return StreamOf(handle, _O_RDWR, "w+b");
  }
  errno = EEXIST;
  return nullptr;
}

bool RenameOver(const std::string& from, const std::string& to) {
  if (MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING)) return true;
  SetErrnoFromLastError();
  return false;
}

bool RemoveFile(const std::string& path) {
  if (DeleteFileA(path.c_str())) return true;
  SetErrnoFromLastError();
  return false;
}

bool MakeFolder(const std::string& path) {
  if (CreateDirectoryA(path.c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS) return true;
  SetErrnoFromLastError();
  return false;
}

bool MakeTemporaryFolder(const std::string& prefix, std::string* path) {
  const std::string folder = TemporaryFolder();
  for (unsigned attempt = 0; attempt < 100; ++attempt) {
    const std::string name = folder + prefix + UniquePart(attempt);
    if (CreateDirectoryA(name.c_str(), nullptr)) {
      *path = name;
      return true;
    }
    if (GetLastError() != ERROR_ALREADY_EXISTS) break;
  }
  SetErrnoFromLastError();
  return false;
}

bool RemoveFolder(const std::string& path) {
  if (RemoveDirectoryA(path.c_str())) return true;
  SetErrnoFromLastError();
  return false;
}

void SetEnvironment(const char* name, const char* value) {
  // "NAME=" removes the variable.
  _putenv((std::string(name) + "=" + (value != nullptr ? value : "")).c_str());
}

const char* ColourFolderUnsupported() {
  return "on Windows the library reads profiles from the system's colour folder and its own folder only, "
         "so scanproc cannot hand it the profiles of the command line";
}

void UseBinaryStandardStreams() {
  _setmode(_fileno(stdin), _O_BINARY);
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
}

bool StandardErrorIsTerminal() { return _isatty(_fileno(stderr)) != 0; }

}  // namespace scanproc
