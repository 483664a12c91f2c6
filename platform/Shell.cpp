// SPDX-License-Identifier: MIT
// POSIX implementation of the shell services declared in Shell.h. The task
// allocator is the C heap; an item-id list carries the folder's path in one
// record; the local application-data folder follows the XDG base directories.
#include "platform/Shell.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

#include <pwd.h>

#include <string>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Blocks carry their size in front so that GetSize can answer.
class TaskAllocator final : public IMalloc {
 public:
  ULONG AddRef() override { return ++references_; }
  // A count of 1 stays at 1 and no count deletes the object, because Allocator() keeps handing out
  // the same instance.
  ULONG Release() override { return references_ > 1 ? --references_ : 1; }

  void* Alloc(SIZE_T bytes) override {
    // Without this check, adding the header could wrap round and yield a block far smaller than
    // the caller asked for.
    if (bytes > static_cast<SIZE_T>(-1) - kHeader) return nullptr;
    char* block = static_cast<char*>(malloc(bytes + kHeader));
    if (block == nullptr) return nullptr;
    memcpy(block, &bytes, sizeof bytes);
    return block + kHeader;
  }

  void* Realloc(void* memory, SIZE_T bytes) override {
    if (memory == nullptr) return Alloc(bytes);
    if (bytes > static_cast<SIZE_T>(-1) - kHeader) return nullptr;
    // The real block starts kHeader bytes before the caller's pointer. If realloc fails, the old
    // block and its stored size stay valid and still belong to the caller.
    char* block = static_cast<char*>(realloc(static_cast<char*>(memory) - kHeader, bytes + kHeader));
    if (block == nullptr) return nullptr;
    memcpy(block, &bytes, sizeof bytes);
    return block + kHeader;
  }

  void Free(void* memory) override {
    if (memory != nullptr) free(static_cast<char*>(memory) - kHeader);
  }

  SIZE_T GetSize(void* memory) override {
    if (memory == nullptr) return static_cast<SIZE_T>(-1);
    SIZE_T bytes;
    memcpy(&bytes, static_cast<char*>(memory) - kHeader, sizeof bytes);
    return bytes;
  }

 private:
  static constexpr SIZE_T kHeader = 16;  // keeps blocks aligned for any type
  std::atomic<ULONG> references_{1};
};

// The one instance is created on first use and never deleted, so it stays usable while other
// static objects are being destroyed.
TaskAllocator& Allocator() {
  static TaskAllocator* allocator = new TaskAllocator;
  return *allocator;
}

// Takes HOME only when it is an absolute path, then falls back to the user's password entry; an
// empty result means neither gave a folder.
std::string HomeFolder() {
  const char* home = getenv("HOME");
  if (home != nullptr && home[0] == '/') return home;
  const struct passwd* entry = getpwuid(getuid());
  return (entry != nullptr && entry->pw_dir != nullptr) ? entry->pw_dir : std::string();
}

// Relative settings are ignored, as the base-directory rules require.
std::string LocalApplicationDataFolder() {
  const char* data = getenv("XDG_DATA_HOME");
  if (data != nullptr && data[0] == '/') return data;
  const std::string home = HomeFolder();
  return home.empty() ? std::string() : home + "/.local/share";
}

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

}  // namespace

HRESULT SHGetMalloc(IMalloc** allocator) {
  if (allocator == nullptr) return E_INVALIDARG;
  // Each successful call adds a reference, which the caller gives back with Release.
  Allocator().AddRef();
  *allocator = &Allocator();
  return S_OK;
}

HRESULT SHGetSpecialFolderLocation(HWND, int folder, LPITEMIDLIST* pidl) {
  if (pidl == nullptr) return E_INVALIDARG;
  *pidl = nullptr;
  if (folder != CSIDL_LOCAL_APPDATA) return E_INVALIDARG;
  std::string path = LocalApplicationDataFolder();
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  if (path.empty()) return E_FAIL;
  // One record holding the path and its zero, then the closing empty record.
  const size_t record = sizeof(unsigned short) + path.size() + 1;
  // The count field has 16 bits and includes its own two. A 20-character path gives a record of 2
  // + 20 + 1 = 23 bytes, with the closing zero count at offset 23, so 25 bytes are allocated.
  if (record > 0xFFFF) return E_FAIL;
  // The list must go back through IMalloc::Free, since its address lies past the allocator's size
  // header.
  unsigned char* list = static_cast<unsigned char*>(Allocator().Alloc(record + sizeof(unsigned short)));
  if (list == nullptr) return E_OUTOFMEMORY;
  const unsigned short count = static_cast<unsigned short>(record);
  const unsigned short end = 0;
  memcpy(list, &count, sizeof count);
  memcpy(list + sizeof count, path.c_str(), path.size() + 1);
  memcpy(list + record, &end, sizeof end);
  *pidl = reinterpret_cast<LPITEMIDLIST>(list);
  return S_OK;
}

BOOL SHGetPathFromIDListA(LPCITEMIDLIST pidl, LPSTR path) {
  if (pidl == nullptr || path == nullptr) return FALSE;
  unsigned short count;
  memcpy(&count, pidl, sizeof count);
  // Rejects the empty closing record and keeps the subtraction below from going negative.
  if (count <= sizeof count) return FALSE;
  const char* text = reinterpret_cast<const char*>(pidl) + sizeof count;
  // The search for the zero stops at the end of the record, even if the text has none.
  const size_t length = strnlen(text, count - sizeof count);
  if (length + 1 > MAX_PATH) return FALSE;
  memcpy(path, text, length);
  path[length] = '\0';
  return TRUE;
}

// A trailing separator stays part of the name: "a/b/" yields "b/", and "/" alone yields the whole
// path.
LPSTR PathFindFileNameA(LPCSTR path) {
  if (path == nullptr) return nullptr;
  const char* name = path;
  for (const char* c = path; *c != '\0'; ++c) {
    if (IsSeparator(*c) && c[1] != '\0' && !IsSeparator(c[1])) name = c + 1;
  }
  return const_cast<LPSTR>(name);
}

// Removes at most one separator. "a/b/" becomes "a/b" and the result points at its new terminator;
// with nothing to remove, it points at the existing one.
LPSTR PathRemoveBackslashA(LPSTR path) {
  if (path == nullptr) return nullptr;
  const size_t length = strlen(path);
  if (length == 0) return path;
  char* last = path + length - 1;
  // A root ("\" or "/") keeps its separator.
  if (IsSeparator(*last) && length > 1) {
    *last = '\0';
    return last;
  }
  return IsSeparator(*last) ? last : path + length;
}

BOOL PathFileExistsA(LPCSTR path) {
  if (path == nullptr || path[0] == '\0') return FALSE;
  // The separators are changed in a copy, leaving the caller's text untouched. Folders count as
  // existing too.
  std::string posix(path);
  for (char& c : posix) {
    if (c == '\\') c = '/';
  }
  struct stat info;
  return stat(posix.c_str(), &info) == 0 ? TRUE : FALSE;
}
