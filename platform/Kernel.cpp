// SPDX-License-Identifier: MIT
// POSIX implementation of the kernel services declared in Kernel.h.
// Handles are slots of one process-wide table; errno values are turned into
// the Win32 codes the callers test; paths take '\' and '/' as separators.
#include "platform/Kernel.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>

#include <map>
#include <mutex>
#include <string>

#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/time.h>
#include <unistd.h>

#include <vector>

#include "platform/PlatformTestHooks.h"

// What an HMODULE points to. The library's own module is created by SelfModule and kept for the
// life of the process; the others are created by LoadLibraryA and deleted by FreeLibrary.
struct PlatformModule {
  void* library;     // dlopen handle; null for the library's own module
  std::string path;  // full path of the module file
  // Calls of LoadLibraryA not yet matched by FreeLibrary. The registry holds a single dlopen
  // reference however high this count is.
  long references;
};

namespace {

// Thread-local, so that a failure on one thread cannot overwrite the code another thread is about
// to read.
thread_local DWORD t_lastError = ERROR_SUCCESS;

// The text must not be null, as std::string is built straight from it; callers test that first.
// Drive letters get no treatment: "a\b/c" becomes "a/b/c" and nothing else changes.
std::string PosixPath(const char* path) {
  std::string result(path);
  for (char& c : result) {
    if (c == '\\') c = '/';
  }
  return result;
}

// Uses stat, so a symbolic link to a folder counts as a folder. A failing stat answers false,
// whatever the reason.
bool IsDirectory(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// ENOENT is "file not found" when the folder exists and "path not found" when
// it does not, as the callers of the Windows calls expect.
DWORD ErrorFromErrno(int error, const std::string& path) {
  switch (error) {
    case 0: return ERROR_SUCCESS;
    case ENOENT: {
      // Decides by the parent folder. For "/a/b.ini" with "/a" missing the answer is
      // ERROR_PATH_NOT_FOUND; with "/a" present it is ERROR_FILE_NOT_FOUND.
      const size_t slash = path.find_last_of('/');
      // A plain name, an entry directly under the root and the empty path of the one-argument
      // overload have no parent to test, so they read as a missing file.
      if (slash == std::string::npos || slash == 0) return ERROR_FILE_NOT_FOUND;
      return IsDirectory(path.substr(0, slash)) ? ERROR_FILE_NOT_FOUND : ERROR_PATH_NOT_FOUND;
    }
    case ENOTDIR: return ERROR_PATH_NOT_FOUND;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR: return ERROR_ACCESS_DENIED;
    case EEXIST: return ERROR_FILE_EXISTS;
    case EMFILE:
    case ENFILE: return ERROR_TOO_MANY_OPEN_FILES;
    case EBADF: return ERROR_INVALID_HANDLE;
    case ENOMEM: return ERROR_NOT_ENOUGH_MEMORY;
    case EINVAL: return ERROR_INVALID_PARAMETER;
    case ENOSPC:
    case EDQUOT: return ERROR_DISK_FULL;
    case ENAMETOOLONG: return ERROR_FILENAME_EXCED_RANGE;
    case EFBIG: return ERROR_FILE_TOO_LARGE;
    case EIO: return ERROR_IO_DEVICE;
    default: return ERROR_GEN_FAILURE;
  }
}

// For calls that have only a descriptor and no path. ENOENT then becomes ERROR_FILE_NOT_FOUND.
DWORD ErrorFromErrno(int error) { return ErrorFromErrno(error, std::string()); }

// Open files, addressed by handle values that are multiples of four as on
// Windows. Never destroyed, so handles stay usable from static destructors.
class HandleTable {
 public:
  static HandleTable& Instance() {
    static HandleTable* table = new HandleTable;
    return *table;
  }

  // Takes over the descriptor and puts it in the lowest free slot, so the handle value of a closed
  // file is handed out again. Slot 0 gives handle 4, slot 2 gives handle 12; adding one to the
  // slot keeps 0 from being a valid handle.
  HANDLE Add(int fd) {
    std::lock_guard<std::mutex> lock(mutex_);
    size_t slot = 0;
    while (slot < fds_.size() && fds_[slot] >= 0) ++slot;
    if (slot == fds_.size()) fds_.push_back(-1);
    fds_[slot] = fd;
    return reinterpret_cast<HANDLE>(static_cast<uintptr_t>((slot + 1) * 4));
  }

  // Answers the descriptor without giving up ownership; -1 stands for a foreign handle as well as
  // for a closed one.
  int Find(HANDLE handle) {
    std::lock_guard<std::mutex> lock(mutex_);
    const size_t slot = SlotOf(handle);
    return slot < fds_.size() ? fds_[slot] : -1;
  }

  // Empties the slot and passes the descriptor to the caller, who must close it. A second call
  // finds -1 in the slot, unless the slot has been reused meanwhile.
  int Remove(HANDLE handle) {
    std::lock_guard<std::mutex> lock(mutex_);
    const size_t slot = SlotOf(handle);
    if (slot >= fds_.size()) return -1;
    const int fd = fds_[slot];
    fds_[slot] = -1;
    return fd;
  }

 private:
  static size_t SlotOf(HANDLE handle) {
    const uintptr_t value = reinterpret_cast<uintptr_t>(handle);
    // The largest size_t fails the bounds test in Find and Remove, so they need no separate check.
    // INVALID_HANDLE_VALUE, all bits set, ends up here because it is no multiple of four.
    if (value == 0 || value % 4 != 0) return static_cast<size_t>(-1);
    return value / 4 - 1;
  }

  std::mutex mutex_;
  // Indexed by slot; -1 marks a free one. Slots are never erased, since that would shift the
  // handles behind them.
  std::vector<int> fds_;
};

// --- debug output -------------------------------------------------------------

struct DebugChannel {
  // Guards the members below and is held during the sink call and the writes, so messages from
  // several threads do not mix.
  std::mutex mutex;
  PlatformDebugOutputSink sink = nullptr;
  void* context = nullptr;
  // Set once the environment has been looked at, even when it named nothing, so later changes of
  // the variable have no effect.
  bool environmentRead = false;
  int fd = -1;  // the "debugger" named by the environment, if any
};

DebugChannel& Debug() {
  static DebugChannel* channel = new DebugChannel;
  return *channel;
}

// --- modules ------------------------------------------------------------------

struct ModuleRegistry {
  std::mutex mutex;
  // Keyed by the dlopen handle, which is the same for repeated loads of one library; that is how
  // LoadLibraryA recognises a module it already has.
  std::map<void*, PlatformModule*> loaded;
  // Kept apart from the folder text, so that an override with an empty string still counts as an
  // override.
  bool folderOverridden = false;
  std::string folder;
  PlatformModule* self = nullptr;
};

// A function-local static rather than a global: the entry notifier's constructor reaches it during
// static initialisation, and its destructor at exit.
ModuleRegistry& Modules() {
  static ModuleRegistry* registry = new ModuleRegistry;
  return *registry;
}

// "/usr/lib/x.so" gives "/usr/lib", "/x.so" gives "/" and a bare "x.so" gives ".", so the result
// is never empty and can be joined with a slash.
std::string FolderOf(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// Asks the loader which file contains LoadLibraryA. A relative answer would depend on the current
// directory, so it is passed over for the path of the running program. Empty when both ways fail.
std::string SelfPath() {
  Dl_info info;
  if (dladdr(reinterpret_cast<void*>(&LoadLibraryA), &info) != 0 && info.dli_fname != nullptr &&
      info.dli_fname[0] == '/') {
    return info.dli_fname;
  }
  char buffer[4096];
  // One byte is held back because readlink does not terminate what it writes.
  const ssize_t length = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  if (length <= 0) return std::string();
  buffer[length] = '\0';
  return buffer;
}

// Created on the first call, with a null library as its mark: FreeLibrary leaves such a module
// alone and GetProcAddress searches globally for it. The lock makes racing first calls agree on
// one object.
PlatformModule* SelfModule() {
  ModuleRegistry& registry = Modules();
  std::lock_guard<std::mutex> lock(registry.mutex);
  if (registry.self == nullptr) registry.self = new PlatformModule{nullptr, SelfPath(), 1};
  return registry.self;
}

// The environment setting wins over the folder of the library's own file. Trailing slashes go, so
// "/opt/mods//" becomes "/opt/mods", while "/" itself stays.
std::string DefaultModuleFolder() {
  const char* setting = getenv("IMAGEPROCESSING_MODULE_DIR");
  if (setting != nullptr && setting[0] != '\0') {
    std::string folder = PosixPath(setting);
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    return folder;
  }
  return FolderOf(SelfModule()->path);
}

// The loader's notifications of the library's own entry point: attach when it
// is registered, detach when the library is unloaded or the process ends.
struct ModuleEntryNotifier {
  explicit ModuleEntryNotifier(PlatformModuleEntry registered) : entry(registered) {
    entry(SelfModule(), DLL_PROCESS_ATTACH, nullptr);
  }
  ~ModuleEntryNotifier() { entry(SelfModule(), DLL_PROCESS_DETACH, nullptr); }
  PlatformModuleEntry entry;
};

// --- heap ---------------------------------------------------------------------

std::atomic<long> g_heapSuccessesLeft{-1};

// Takes one success from the countdown. A negative count means no limit and is left as it is; zero
// refuses and stays zero.
bool HeapAllocationAllowed() {
  long left = g_heapSuccessesLeft.load();
  while (left >= 0) {
    if (left == 0) return false;
    // A failed exchange reloads the count into left and the loop tests it again, so two threads
    // cannot both take the last success.
    if (g_heapSuccessesLeft.compare_exchange_weak(left, left - 1)) return true;
  }
  return true;
}

// Only its address matters: it serves as the non-null handle that GetProcessHeap answers.
int g_processHeap;

// --- initialisation files -----------------------------------------------------

constexpr long kLargestSettingsFile = 1L << 20;

std::string Trim(const std::string& text) {
  size_t begin = 0;
  size_t end = text.size();
  while (begin < end && (text[begin] == ' ' || text[begin] == '\t')) ++begin;
  while (end > begin && (text[end - 1] == ' ' || text[end - 1] == '\t' || text[end - 1] == '\r')) --end;
  return text.substr(begin, end - begin);
}

bool SameTextIgnoringCase(const std::string& a, const char* b) {
  const size_t length = strlen(b);
  if (a.size() != length) return false;
  for (size_t i = 0; i < length; ++i) {
    if (tolower(static_cast<unsigned char>(a[i])) != tolower(static_cast<unsigned char>(b[i]))) return false;
  }
  return true;
}

// Finds the first value of `key` in the first section named `section`.
bool FindProfileValue(const std::string& contents, const char* section, const char* key, std::string* value) {
  bool inSection = false;
  size_t position = 0;
  if (contents.compare(0, 3, "\xEF\xBB\xBF") == 0) position = 3;
  while (position < contents.size()) {
    size_t end = contents.find('\n', position);
    if (end == std::string::npos) end = contents.size();
    const std::string line = Trim(contents.substr(position, end - position));
    position = end + 1;
    // A line starting with ';' is no comment to the system: it is a key
    // whose name starts with ';', which callers never ask for.
    if (line.empty()) continue;
    if (line[0] == '[') {
      const size_t close = line.find(']');
      if (close == std::string::npos) continue;
      const bool matches = SameTextIgnoringCase(Trim(line.substr(1, close - 1)), section);
      if (inSection && !matches) return false;
      inSection = matches;
      continue;
    }
    if (!inSection) continue;
    const size_t equals = line.find('=');
    if (equals == std::string::npos) continue;
    if (SameTextIgnoringCase(Trim(line.substr(0, equals)), key)) {
      *value = Trim(line.substr(equals + 1));
      return true;
    }
  }
  return false;
}

// Appends to contents, which may hold part of the file when the answer is false. The error is
// worked out before close in each failing branch, as close may change errno.
bool ReadSmallFile(const std::string& path, std::string* contents, DWORD* error) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    *error = ErrorFromErrno(errno, path);
    return false;
  }
  struct stat info;
  if (fstat(fd, &info) != 0) {
    *error = ErrorFromErrno(errno, path);
    close(fd);
    return false;
  }
  // Checks the opened descriptor rather than the path, so the test concerns the very file that is
  // read. Folders, pipes and devices are refused; exactly 1048576 bytes still pass.
  if (!S_ISREG(info.st_mode) || info.st_size > kLargestSettingsFile) {
    *error = S_ISREG(info.st_mode) ? ERROR_FILE_TOO_LARGE : ERROR_ACCESS_DENIED;
    close(fd);
    return false;
  }
  char buffer[4096];
  for (;;) {
    const ssize_t got = read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      *error = ErrorFromErrno(errno, path);
      close(fd);
      return false;
    }
    if (got == 0) break;
    contents->append(buffer, static_cast<size_t>(got));
    // The size is checked again while reading, because a file can grow after fstat or report a
    // size smaller than its contents.
    if (static_cast<long>(contents->size()) > kLargestSettingsFile) {
      *error = ERROR_FILE_TOO_LARGE;
      close(fd);
      return false;
    }
  }
  close(fd);
  return true;
}

// The value of one digit in `base`, or -1.
int DigitValue(char c, uint32_t base) {
  int digit = -1;
  if (c >= '0' && c <= '9') digit = c - '0';
  if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
  if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
  return digit >= 0 && static_cast<uint32_t>(digit) < base ? digit : -1;
}

// A leading integer as the system reads one: an optional sign, then "0x",
// "0o" or "0b" for hexadecimal, octal or binary digits, decimal otherwise,
// read up to the first other character and kept to its low 32 bits; text
// that is no number reads as 0.
UINT ParseProfileInteger(std::string text) {
  if (text.size() >= 2 && (text.front() == '"' || text.front() == '\'') && text.back() == text.front())
    text = text.substr(1, text.size() - 2);
  size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  uint32_t base = 10;
  if (i + 1 < text.size() && text[i] == '0') {
    const char prefix = text[i + 1];
    base = prefix == 'x' ? 16 : prefix == 'o' ? 8 : prefix == 'b' ? 2 : 10;
    if (base != 10) i += 2;
  }
  uint32_t value = 0;
  for (int digit; i < text.size() && (digit = DigitValue(text[i], base)) >= 0; ++i)
    value = value * base + static_cast<uint32_t>(digit);
  return negative ? 0u - value : value;
}

// --- error texts --------------------------------------------------------------

struct ErrorText {
  DWORD code;
  const char* text;
};

// Searched from the top by exact code. Texts carry their own line end, and inserts such as %1 are
// copied out as they stand.
const ErrorText kErrorTexts[] = {
    {ERROR_SUCCESS, "The operation completed successfully.\r\n"},
    {ERROR_INVALID_FUNCTION, "Incorrect function.\r\n"},
    {ERROR_FILE_NOT_FOUND, "The system cannot find the file specified.\r\n"},
    {ERROR_PATH_NOT_FOUND, "The system cannot find the path specified.\r\n"},
    {ERROR_TOO_MANY_OPEN_FILES, "The system cannot open the file.\r\n"},
    {ERROR_ACCESS_DENIED, "Access is denied.\r\n"},
    {ERROR_INVALID_HANDLE, "The handle is invalid.\r\n"},
    {ERROR_NOT_ENOUGH_MEMORY, "Not enough memory resources are available to process this command.\r\n"},
    {ERROR_BAD_FORMAT, "An attempt was made to load a program with an incorrect format.\r\n"},
    {ERROR_INVALID_DATA, "The data is invalid.\r\n"},
    {ERROR_OUTOFMEMORY, "Not enough storage is available to complete this operation.\r\n"},
    {ERROR_NO_MORE_FILES, "There are no more files.\r\n"},
    {ERROR_GEN_FAILURE, "A device attached to the system is not functioning.\r\n"},
    {ERROR_FILE_EXISTS, "The file exists.\r\n"},
    {ERROR_INVALID_PARAMETER, "The parameter is incorrect.\r\n"},
    {ERROR_DISK_FULL, "There is not enough space on the disk.\r\n"},
    {ERROR_INSUFFICIENT_BUFFER, "The data area passed to a system call is too small.\r\n"},
    {ERROR_MOD_NOT_FOUND, "The specified module could not be found.\r\n"},
    {ERROR_PROC_NOT_FOUND, "The specified procedure could not be found.\r\n"},
    {ERROR_ALREADY_EXISTS, "Cannot create a file when that file already exists.\r\n"},
    {ERROR_BAD_EXE_FORMAT, "The module is not a valid application.\r\n"},
    {ERROR_FILENAME_EXCED_RANGE, "The filename or extension is too long.\r\n"},
    {ERROR_FILE_TOO_LARGE, "The file size exceeds the limit allowed and cannot be saved.\r\n"},
    {ERROR_MR_MID_NOT_FOUND,
     "The system cannot find message text for message number 0x%1 in the message file for %2.\r\n"},
    {ERROR_IO_DEVICE, "The request could not be performed because of an I/O device error.\r\n"},
    {0x80004001u, "Not implemented\r\n"},
    {0x80004005u, "Unspecified error\r\n"},
};

// Results of the shell's COM-style calls that wrap a Win32 code.
constexpr DWORD kWin32ResultFacility = 0x80070000u;

}  // namespace

// --- errors -------------------------------------------------------------------

DWORD GetLastError() { return t_lastError; }

void SetLastError(DWORD code) { t_lastError = code; }

DWORD FormatMessageA(DWORD flags, LPCVOID, DWORD messageId, DWORD, LPSTR buffer, DWORD size, void*) {
  if ((flags & FORMAT_MESSAGE_FROM_SYSTEM) == 0 || buffer == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  if ((messageId & 0xFFFF0000u) == kWin32ResultFacility) messageId &= 0xFFFFu;
  for (const ErrorText& entry : kErrorTexts) {
    if (entry.code != messageId) continue;
    const size_t length = strlen(entry.text);
    if (length + 1 > size) {
      SetLastError(ERROR_INSUFFICIENT_BUFFER);
      return 0;
    }
    memcpy(buffer, entry.text, length + 1);
    return static_cast<DWORD>(length);
  }
  SetLastError(ERROR_MR_MID_NOT_FOUND);
  return 0;
}

// --- files --------------------------------------------------------------------

HANDLE CreateFileA(LPCSTR fileName, DWORD desiredAccess, DWORD, LPSECURITY_ATTRIBUTES,
                   DWORD creationDisposition, DWORD flagsAndAttributes, HANDLE) {
  if (fileName == nullptr || fileName[0] == '\0') {
    SetLastError(fileName == nullptr ? ERROR_INVALID_PARAMETER : ERROR_PATH_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  const std::string path = PosixPath(fileName);
  const bool reading = (desiredAccess & (GENERIC_READ | FILE_READ_DATA)) != 0;
  const bool writing = (desiredAccess & (GENERIC_WRITE | FILE_WRITE_DATA | FILE_APPEND_DATA)) != 0;
  // Append-only access: the system moves to the end and writes as one step.
  const bool appending =
      (desiredAccess & FILE_APPEND_DATA) != 0 && (desiredAccess & (GENERIC_WRITE | FILE_WRITE_DATA)) == 0;
  int flags = appending ? O_CLOEXEC | O_APPEND : O_CLOEXEC;
  if (reading && writing) {
    flags |= O_RDWR;
  } else if (writing) {
    flags |= O_WRONLY;
  } else {
    flags |= O_RDONLY;
  }
  struct stat before;
  const bool existed = stat(path.c_str(), &before) == 0;
  switch (creationDisposition) {
    case CREATE_NEW: flags |= O_CREAT | O_EXCL; break;
    case CREATE_ALWAYS: flags |= O_CREAT | O_TRUNC; break;
    case OPEN_EXISTING: break;
    case OPEN_ALWAYS: flags |= O_CREAT; break;
    case TRUNCATE_EXISTING: flags |= O_TRUNC; break;
    default: SetLastError(ERROR_INVALID_PARAMETER); return INVALID_HANDLE_VALUE;
  }
  if (existed && S_ISDIR(before.st_mode)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return INVALID_HANDLE_VALUE;
  }
  const int fd = open(path.c_str(), flags, 0666);
  if (fd < 0) {
    SetLastError(ErrorFromErrno(errno, path));
    return INVALID_HANDLE_VALUE;
  }
  if ((flagsAndAttributes & FILE_FLAG_SEQUENTIAL_SCAN) != 0) {
    posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
  }
  const bool reportsExisting =
      existed && (creationDisposition == OPEN_ALWAYS || creationDisposition == CREATE_ALWAYS);
  SetLastError(reportsExisting ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
  return HandleTable::Instance().Add(fd);
}

DWORD SetFilePointer(HANDLE file, LONG distanceToMove, PLONG distanceToMoveHigh, DWORD moveMethod) {
  const int fd = HandleTable::Instance().Find(file);
  if (fd < 0) {
    SetLastError(ERROR_INVALID_HANDLE);
    return INVALID_SET_FILE_POINTER;
  }
  int64_t distance = distanceToMove;
  if (distanceToMoveHigh != nullptr) {
    distance =
        static_cast<int64_t>((static_cast<uint64_t>(static_cast<uint32_t>(*distanceToMoveHigh)) << 32) |
                             static_cast<uint32_t>(distanceToMove));
  }
  int whence;
  switch (moveMethod) {
    case FILE_BEGIN: whence = SEEK_SET; break;
    case FILE_CURRENT: whence = SEEK_CUR; break;
    case FILE_END: whence = SEEK_END; break;
    default: SetLastError(ERROR_INVALID_PARAMETER); return INVALID_SET_FILE_POINTER;
  }
  const off_t previous = lseek(fd, 0, SEEK_CUR);
  const off_t moved = lseek(fd, static_cast<off_t>(distance), whence);
  if (moved < 0) {
    SetLastError(ErrorFromErrno(errno));
    return INVALID_SET_FILE_POINTER;
  }
  // Without a high word the position must fit in 32 bits, as on Windows.
  if (distanceToMoveHigh == nullptr && static_cast<uint64_t>(moved) >= INVALID_SET_FILE_POINTER) {
    lseek(fd, previous, SEEK_SET);
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_SET_FILE_POINTER;
  }
  if (distanceToMoveHigh != nullptr) {
    *distanceToMoveHigh = static_cast<LONG>(static_cast<uint64_t>(moved) >> 32);
  }
  SetLastError(ERROR_SUCCESS);
  return static_cast<DWORD>(static_cast<uint64_t>(moved) & 0xFFFFFFFFu);
}

BOOL WriteFile(HANDLE file, LPCVOID buffer, DWORD bytesToWrite, LPDWORD bytesWritten, LPOVERLAPPED) {
  if (bytesWritten != nullptr) *bytesWritten = 0;
  const int fd = HandleTable::Instance().Find(file);
  if (fd < 0) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (buffer == nullptr && bytesToWrite != 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const char* bytes = static_cast<const char*>(buffer);
  DWORD done = 0;
  while (done < bytesToWrite) {
    const ssize_t wrote = write(fd, bytes + done, bytesToWrite - done);
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) {
      if (bytesWritten != nullptr) *bytesWritten = done;
      SetLastError(wrote < 0 ? ErrorFromErrno(errno) : ERROR_DISK_FULL);
      return FALSE;
    }
    done += static_cast<DWORD>(wrote);
  }
  if (bytesWritten != nullptr) *bytesWritten = done;
  return TRUE;
}

BOOL CloseHandle(HANDLE object) {
  // The slot is emptied before the descriptor is closed. In the other order the system could reuse
  // the number while the old handle still led to it.
  const int fd = HandleTable::Instance().Remove(object);
  if (fd < 0) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  close(fd);
  return TRUE;
}

BOOL CreateDirectoryA(LPCSTR pathName, LPSECURITY_ATTRIBUTES) {
  if (pathName == nullptr || pathName[0] == '\0') {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return FALSE;
  }
  std::string path = PosixPath(pathName);
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  if (mkdir(path.c_str(), 0777) != 0) {
    // Two codes differ from the common table: an existing name is ERROR_ALREADY_EXISTS rather than
    // ERROR_FILE_EXISTS, and ENOENT from mkdir means that a parent is missing.
    SetLastError(errno == EEXIST ? ERROR_ALREADY_EXISTS
                                 : (errno == ENOENT ? ERROR_PATH_NOT_FOUND : ErrorFromErrno(errno)));
    return FALSE;
  }
  return TRUE;
}

// The answer always ends in a slash. A TMPDIR that is unset or not absolute is passed over for
// "/tmp".
DWORD GetTempPathA(DWORD bufferLength, LPSTR buffer) {
  const char* setting = getenv("TMPDIR");
  std::string path = (setting != nullptr && setting[0] == '/') ? setting : "/tmp";
  if (path.back() != '/') path += '/';
  const DWORD length = static_cast<DWORD>(path.size());
  // Success answers the length without the terminator, a short buffer the size needed with it.
  // "/tmp/" gives 5 with room for 6 bytes; with room for 5 nothing is written and the answer is 6.
  if (buffer == nullptr || length + 1 > bufferLength) return length + 1;
  memcpy(buffer, path.c_str(), length + 1);
  return length;
}

// --- initialisation files -----------------------------------------------------

UINT GetPrivateProfileIntA(LPCSTR appName, LPCSTR keyName, int defaultValue, LPCSTR fileName) {
  const UINT fallback = static_cast<UINT>(defaultValue);
  if (appName == nullptr || keyName == nullptr || fileName == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return fallback;
  }
  std::string contents;
  DWORD error = ERROR_SUCCESS;
  if (!ReadSmallFile(PosixPath(fileName), &contents, &error)) {
    SetLastError(error);
    return fallback;
  }
  std::string value;
  if (!FindProfileValue(contents, appName, keyName, &value)) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return fallback;
  }
  SetLastError(ERROR_SUCCESS);
  return ParseProfileInteger(value);
}

// --- debug output, time, threads ----------------------------------------------

void OutputDebugStringA(LPCSTR text) {
  if (text == nullptr) return;
  DebugChannel& channel = Debug();
  std::lock_guard<std::mutex> lock(channel.mutex);
  if (channel.sink != nullptr) {
    // Called with the channel's mutex held, so a sink must not call OutputDebugStringA or
    // PlatformSetDebugOutputSink; either would wait for the lock it already holds.
    channel.sink(text, channel.context);
    return;
  }
  if (!channel.environmentRead) {
    channel.environmentRead = true;
    const char* setting = getenv("IMAGEPROCESSING_DEBUG_OUTPUT");
    // "-" selects standard error; any other non-empty text is a file to append to. If it cannot be
    // opened, fd stays negative and messages are dropped.
    if (setting != nullptr && strcmp(setting, "-") == 0) {
      channel.fd = STDERR_FILENO;
    } else if (setting != nullptr && setting[0] != '\0') {
      channel.fd = open(setting, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
    }
  }
  if (channel.fd < 0) return;
  size_t left = strlen(text);
  while (left > 0) {
    const ssize_t wrote = write(channel.fd, text, left);
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) return;
    text += wrote;
    left -= static_cast<size_t>(wrote);
  }
}

void GetLocalTime(LPSYSTEMTIME systemTime) {
  if (systemTime == nullptr) return;
  struct timespec now;
  clock_gettime(CLOCK_REALTIME, &now);
  struct tm local;
  localtime_r(&now.tv_sec, &local);
  // struct tm counts years from 1900 and months from 0, while SYSTEMTIME holds the full year and
  // months from 1.
  systemTime->wYear = static_cast<WORD>(local.tm_year + 1900);
  systemTime->wMonth = static_cast<WORD>(local.tm_mon + 1);
  systemTime->wDayOfWeek = static_cast<WORD>(local.tm_wday);
  systemTime->wDay = static_cast<WORD>(local.tm_mday);
  systemTime->wHour = static_cast<WORD>(local.tm_hour);
  systemTime->wMinute = static_cast<WORD>(local.tm_min);
  // struct tm allows a leap second of 60, which is reported as 59.
  systemTime->wSecond = static_cast<WORD>(local.tm_sec > 59 ? 59 : local.tm_sec);
  systemTime->wMilliseconds = static_cast<WORD>(now.tv_nsec / 1000000);
}

DWORD GetCurrentThreadId() { return static_cast<DWORD>(syscall(SYS_gettid)); }

// --- modules ------------------------------------------------------------------

DWORD GetModuleFileNameA(HMODULE module, LPSTR fileName, DWORD size) {
  std::string path;
  if (module == nullptr) {
    char buffer[4096];
    const ssize_t length = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (length <= 0) {
      SetLastError(ErrorFromErrno(errno));
      return 0;
    }
    path.assign(buffer, static_cast<size_t>(length));
  } else {
    path = module->path;
  }
  if (fileName == nullptr || size == 0) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  // A path that does not fit is cut and terminated, and the answer equals size: "/a/bcd" with size
  // 5 leaves "/a/b" and answers 5. A full copy answers less than size.
  if (path.size() + 1 > size) {
    memcpy(fileName, path.c_str(), size - 1);
    fileName[size - 1] = '\0';
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return size;
  }
  memcpy(fileName, path.c_str(), path.size() + 1);
  SetLastError(ERROR_SUCCESS);
  return static_cast<DWORD>(path.size());
}

HMODULE LoadLibraryA(LPCSTR fileName) {
  if (fileName == nullptr || fileName[0] == '\0') {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  std::string path = PosixPath(fileName);
  // A plain name is looked up in the module folder only, never in the
  // current directory or the loader's search path.
  if (path.find('/') == std::string::npos) path = std::string(PlatformModuleFolder()) + "/" + path;
  struct stat info;
  if (stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
  }
  void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) {
    SetLastError(ERROR_BAD_EXE_FORMAT);
    return nullptr;
  }
  ModuleRegistry& registry = Modules();
  std::lock_guard<std::mutex> lock(registry.mutex);
  PlatformModule*& module = registry.loaded[library];
  if (module == nullptr) {
    module = new PlatformModule{library, path, 0};
    // A module made for this layer receives the setter of the thread's last
    // error, which on Windows all modules share.
    typedef void (*AttachProcedure)(void (*)(DWORD));
    const AttachProcedure attach = reinterpret_cast<AttachProcedure>(dlsym(library, "PlatformModuleAttach"));
    if (attach != nullptr) attach(&SetLastError);
  } else {
    dlclose(library);  // the registry already holds one reference
  }
  ++module->references;
  SetLastError(ERROR_SUCCESS);
  return module;
}

FARPROC GetProcAddress(HMODULE module, LPCSTR procName) {
  if (module == nullptr || procName == nullptr) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  // The library's own module has no dlopen handle, so its symbols are sought in the global scope.
  void* symbol = dlsym(module->library != nullptr ? module->library : RTLD_DEFAULT, procName);
  if (symbol == nullptr) {
    SetLastError(ERROR_PROC_NOT_FOUND);
    return nullptr;
  }
  return reinterpret_cast<FARPROC>(symbol);
}

BOOL FreeLibrary(HMODULE module) {
  if (module == nullptr) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (module->library == nullptr) return TRUE;  // the library's own module stays loaded
  ModuleRegistry& registry = Modules();
  std::lock_guard<std::mutex> lock(registry.mutex);
  auto found = registry.loaded.find(module->library);
  if (found == registry.loaded.end() || found->second != module) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  // After two loads the first call only lowers the count; the second closes the library and
  // deletes the record, and the HMODULE must not be used again.
  if (--module->references == 0) {
    dlclose(module->library);
    registry.loaded.erase(found);
    delete module;
  }
  return TRUE;
}

UINT SetErrorMode(UINT mode) {
  static std::atomic<UINT> current{0};
  // Stores the mode and answers the previous one in a single step. The value is kept only for the
  // next caller and changes nothing else.
  return current.exchange(mode);
}

// --- file searches ------------------------------------------------------------

namespace {

bool WildcardMatches(const char* pattern, const char* name) {
  // Classic backtracking over the last '*': linear in practice for the short
  // patterns callers pass.
  const char* star = nullptr;
  const char* resume = nullptr;
  while (*name != '\0') {
    if (*pattern == '*') {
      star = pattern++;
      resume = name;
    } else if (*pattern == '?' ||
               tolower(static_cast<unsigned char>(*pattern)) == tolower(static_cast<unsigned char>(*name))) {
      ++pattern;
      ++name;
    } else if (star != nullptr) {
      pattern = star + 1;
      name = ++resume;
    } else {
      return false;
    }
  }
  while (*pattern == '*') ++pattern;
  return *pattern == '\0';
}

struct FileSearch {
  std::vector<std::string> names;  // the matches, in name order
  std::string folder;
  size_t next = 0;
};

struct SearchRegistry {
  std::mutex mutex;
  std::map<uintptr_t, FileSearch*> searches;
  uintptr_t lastHandle = 0;
};

SearchRegistry& Searches() {
  static SearchRegistry* registry = new SearchRegistry;
  return *registry;
}

// Fills the record of the next match; false when none is left.
bool ReportNextMatch(FileSearch* search, LPWIN32_FIND_DATAA findData) {
  while (search->next < search->names.size()) {
    const std::string& name = search->names[search->next++];
    struct stat info;
    if (stat((search->folder + "/" + name).c_str(), &info) != 0) continue;  // gone meanwhile
    memset(findData, 0, sizeof *findData);
    findData->dwFileAttributes = S_ISDIR(info.st_mode) ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_NORMAL;
    const uint64_t size = S_ISDIR(info.st_mode) ? 0 : static_cast<uint64_t>(info.st_size);
    findData->nFileSizeHigh = static_cast<DWORD>(size >> 32);
    findData->nFileSizeLow = static_cast<DWORD>(size & 0xFFFFFFFFu);
    memcpy(findData->cFileName, name.c_str(), name.size() + 1);
    return true;
  }
  return false;
}

}  // namespace

HANDLE FindFirstFileA(LPCSTR fileName, LPWIN32_FIND_DATAA findData) {
  if (fileName == nullptr || findData == nullptr || fileName[0] == '\0') {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_HANDLE_VALUE;
  }
  const std::string path = PosixPath(fileName);
  const size_t slash = path.find_last_of('/');
  const std::string folder = slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
  const std::string pattern = slash == std::string::npos ? path : path.substr(slash + 1);
  DIR* directory = opendir(folder.c_str());
  if (directory == nullptr) {
    SetLastError(errno == ENOENT || errno == ENOTDIR ? ERROR_PATH_NOT_FOUND : ErrorFromErrno(errno));
    return INVALID_HANDLE_VALUE;
  }
  FileSearch* search = new FileSearch;
  search->folder = folder;
  while (const dirent* entry = readdir(directory)) {
    const size_t length = strlen(entry->d_name);
    if (length + 1 > MAX_PATH) continue;  // cannot be reported in the record
    if (WildcardMatches(pattern.c_str(), entry->d_name)) search->names.push_back(entry->d_name);
  }
  closedir(directory);
  std::sort(search->names.begin(), search->names.end());
  if (!ReportNextMatch(search, findData)) {
    delete search;
    SetLastError(ERROR_FILE_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  SearchRegistry& registry = Searches();
  std::lock_guard<std::mutex> lock(registry.mutex);
  // Odd values, so that a search handle is never mistaken for a file handle.
  registry.lastHandle += 2;
  const uintptr_t handle = registry.lastHandle | 1u;
  registry.searches[handle] = search;
  SetLastError(ERROR_SUCCESS);
  return reinterpret_cast<HANDLE>(handle);
}

BOOL FindNextFileA(HANDLE search, LPWIN32_FIND_DATAA findData) {
  SearchRegistry& registry = Searches();
  std::lock_guard<std::mutex> lock(registry.mutex);
  auto found = registry.searches.find(reinterpret_cast<uintptr_t>(search));
  if (found == registry.searches.end() || findData == nullptr) {
    SetLastError(found == registry.searches.end() ? ERROR_INVALID_HANDLE : ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (!ReportNextMatch(found->second, findData)) {
    SetLastError(ERROR_NO_MORE_FILES);
    return FALSE;
  }
  return TRUE;
}

BOOL FindClose(HANDLE search) {
  SearchRegistry& registry = Searches();
  std::lock_guard<std::mutex> lock(registry.mutex);
  auto found = registry.searches.find(reinterpret_cast<uintptr_t>(search));
  if (found == registry.searches.end()) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  delete found->second;
  registry.searches.erase(found);
  return TRUE;
}

// --- structured-exception guard -----------------------------------------------

namespace {
std::atomic<unsigned long> g_raiseInGuardedCalls{0};
}  // namespace

bool PlatformGuardedCall(PlatformGuardedProcedure call, void* context, DWORD* exceptionCode) {
  const unsigned long raised = g_raiseInGuardedCalls.load();
  if (raised != 0) {
    if (exceptionCode != nullptr) *exceptionCode = static_cast<DWORD>(raised);
    return false;
  }
  call(context);
  return true;
}

// --- process heap -------------------------------------------------------------

HANDLE GetProcessHeap() { return &g_processHeap; }

LPVOID HeapAlloc(HANDLE heap, DWORD flags, SIZE_T bytes) {
  // The countdown is asked last, so a call with a null heap does not use up one of its successes.
  if (heap == nullptr || !HeapAllocationAllowed()) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  // A request for zero bytes takes one, because malloc(0) may answer null and would look like a
  // failure.
  const SIZE_T size = bytes == 0 ? 1 : bytes;
  void* memory = (flags & HEAP_ZERO_MEMORY) != 0 ? calloc(1, size) : malloc(size);
  if (memory == nullptr) SetLastError(ERROR_NOT_ENOUGH_MEMORY);
  return memory;
}

LPVOID HeapReAlloc(HANDLE heap, DWORD, LPVOID memory, SIZE_T bytes) {
  if (heap == nullptr || memory == nullptr || !HeapAllocationAllowed()) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  // When realloc fails the old block is untouched and still belongs to the caller, who must not
  // overwrite the only pointer to it with the null answer.
  void* moved = realloc(memory, bytes == 0 ? 1 : bytes);
  if (moved == nullptr) SetLastError(ERROR_NOT_ENOUGH_MEMORY);
  return moved;
}

BOOL HeapFree(HANDLE heap, DWORD, LPVOID memory) {
  if (heap == nullptr) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  // Blocks come from malloc, calloc or realloc, so free matches them. A null block is accepted and
  // counts as success.
  free(memory);
  return TRUE;
}

HLOCAL LocalAlloc(UINT flags, SIZE_T bytes) {
  return HeapAlloc(GetProcessHeap(), (flags & LMEM_ZEROINIT) != 0 ? HEAP_ZERO_MEMORY : 0, bytes);
}

HLOCAL LocalFree(HLOCAL memory) {
  HeapFree(GetProcessHeap(), 0, memory);
  return nullptr;
}

// --- version ------------------------------------------------------------------

// Version 6.2, build 9200: what the system reports to a program that declares
// no newer one. IMAGEPROCESSING_SYSTEM_VERSION (a number, decimal or 0x...)
// stands in for another system, such as one of the old family whose top bit
// is set, so that tests and benchmarks reach the paths for it.
DWORD GetVersion() {
  if (const char* setting = getenv("IMAGEPROCESSING_SYSTEM_VERSION")) {
    char* end = nullptr;
    const unsigned long value = strtoul(setting, &end, 0);
    if (end != setting && *end == '\0') return static_cast<DWORD>(value);
  }
  return (DWORD{9200} << 16) | (DWORD{2} << 8) | DWORD{6};
}

// --- test hooks ---------------------------------------------------------------

void PlatformSetDebugOutputSink(PlatformDebugOutputSink sink, void* context) {
  DebugChannel& channel = Debug();
  std::lock_guard<std::mutex> lock(channel.mutex);
  channel.sink = sink;
  channel.context = context;
}

// Null withdraws the override. Each call replaces the stored text, so a pointer obtained earlier
// from PlatformModuleFolder under an override must not be kept across it.
void PlatformSetModuleFolder(const char* folder) {
  ModuleRegistry& registry = Modules();
  std::lock_guard<std::mutex> lock(registry.mutex);
  registry.folderOverridden = folder != nullptr;
  registry.folder = folder != nullptr ? PosixPath(folder) : std::string();
}

const char* PlatformModuleFolder() {
  ModuleRegistry& registry = Modules();
  {
    std::lock_guard<std::mutex> lock(registry.mutex);
    if (registry.folderOverridden) return registry.folder.c_str();
  }
  // Worked out once, and outside the lock, because DefaultModuleFolder may go through SelfModule,
  // which takes the same non-recursive mutex.
  static const std::string* defaultFolder = new std::string(DefaultModuleFolder());
  return defaultFolder->c_str();
}

void PlatformSetOwnModulePath(const char* path) {
  static const std::string* realPath = new std::string(SelfModule()->path);
  PlatformModule* self = SelfModule();
  ModuleRegistry& registry = Modules();
  std::lock_guard<std::mutex> lock(registry.mutex);
  self->path = path != nullptr ? std::string(path) : *realPath;
}

void PlatformRaiseInGuardedCalls(unsigned long code) { g_raiseInGuardedCalls.store(code); }

void PlatformFailHeapAllocationsAfter(long successes) {
  // 3 lets three allocations or reallocations succeed and refuses those after them until the next
  // call here; 0 refuses at once, and a negative value lifts the limit.
  g_heapSuccessesLeft.store(successes < 0 ? -1 : successes);
}

BOOL PlatformRegisterModuleEntry(PlatformModuleEntry entry) {
  if (entry == nullptr) return FALSE;
  // One entry per library, notified once at attach and once at detach.
  static ModuleEntryNotifier notifier(entry);
  return notifier.entry == entry ? TRUE : FALSE;
}
