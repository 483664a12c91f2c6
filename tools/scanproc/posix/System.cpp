// SPDX-License-Identifier: MIT
// scanproc's operating-system calls on POSIX systems.
#include "tools/scanproc/System.h"

#include <cerrno>
#include <climits>
#include <cstdlib>

#include <sys/stat.h>
#include <unistd.h>

#include <vector>

namespace scanproc {

const char kPathSeparators[] = "/";

PathKind KindOfPath(const std::string& path) {
  struct stat info;
  if (stat(path.c_str(), &info) != 0) return PathKind::Missing;
  return S_ISREG(info.st_mode) ? PathKind::File : PathKind::Other;
}

bool RegularFileSize(FILE* file, uint64_t* size) {
  struct stat info;
  if (fstat(fileno(file), &info) != 0 || !S_ISREG(info.st_mode)) return false;
  *size = static_cast<uint64_t>(info.st_size);
  return true;
}

bool ReadSymbolicLink(const std::string& path, std::string* target) {
  char buffer[PATH_MAX];
  const ssize_t length = readlink(path.c_str(), buffer, sizeof buffer - 1);
  if (length < 0) return false;
  target->assign(buffer, static_cast<size_t>(length));
  return true;
}

FILE* CreateUniqueFile(const std::string& prefix, const std::string& suffix, const std::string& like,
                       std::string* path) {
  std::string name = prefix + "XXXXXX" + suffix;
  const int fd = mkstemps(&name[0], static_cast<int>(suffix.size()));
  if (fd < 0) return nullptr;
  // mkstemps makes the file private; give it the mode of the file it
  // stands for, or the one a new file would get.
  struct stat original;
  const mode_t mask = umask(0);
  umask(mask);
  fchmod(fd, !like.empty() && stat(like.c_str(), &original) == 0 ? original.st_mode & 07777 : 0666 & ~mask);
  FILE* stream = fdopen(fd, "wb");
  if (stream == nullptr) {
    close(fd);
    unlink(name.c_str());
    return nullptr;
  }
  *path = name;
  return stream;
}

FILE* CreateScratchFile() { return tmpfile(); }

bool RenameOver(const std::string& from, const std::string& to) {
  return rename(from.c_str(), to.c_str()) == 0;
}

bool RemoveFile(const std::string& path) { return unlink(path.c_str()) == 0; }

bool MakeFolder(const std::string& path) { return mkdir(path.c_str(), 0777) == 0 || errno == EEXIST; }

bool MakeTemporaryFolder(const std::string& prefix, std::string* path) {
  const char* base = getenv("TMPDIR");
  const std::string pattern =
      std::string(base != nullptr && base[0] == '/' ? base : "/tmp") + "/" + prefix + "XXXXXX";
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  if (mkdtemp(name.data()) == nullptr) return false;
  *path = name.data();
  return true;
}

bool RemoveFolder(const std::string& path) { return rmdir(path.c_str()) == 0; }

void SetEnvironment(const char* name, const char* value) {
  if (value != nullptr) {
    setenv(name, value, 1);
  } else {
    unsetenv(name);
  }
}

const char* ColourFolderUnsupported() { return nullptr; }

void UseBinaryStandardStreams() {}

bool StandardErrorIsTerminal() { return isatty(STDERR_FILENO) != 0; }

}  // namespace scanproc
