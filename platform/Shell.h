// SPDX-License-Identifier: MIT
// Shell services the library calls by their Windows names: the task allocator,
// special folders and their item-id lists, the shell library's version record,
// and the light-weight path functions. On POSIX, Shell.cpp implements them;
// folder id 28 (local application data) is $XDG_DATA_HOME or ~/.local/share.
#pragma once

#include "platform/Kernel.h"

typedef void* HWND;

#define S_OK (static_cast<HRESULT>(0))
#define S_FALSE (static_cast<HRESULT>(1))
#define E_NOTIMPL (static_cast<HRESULT>(0x80004001u))
#define E_FAIL (static_cast<HRESULT>(0x80004005u))
#define E_OUTOFMEMORY (static_cast<HRESULT>(0x8007000Eu))
#define E_INVALIDARG (static_cast<HRESULT>(0x80070057u))
#define SUCCEEDED(hr) (static_cast<HRESULT>(hr) >= 0)
#define FAILED(hr) (static_cast<HRESULT>(hr) < 0)

#define CSIDL_LOCAL_APPDATA 0x001c

// The task allocator that owns item-id lists handed out by the shell.
class IMalloc {
 public:
  virtual ULONG AddRef() = 0;
  virtual ULONG Release() = 0;
  virtual void* Alloc(SIZE_T bytes) = 0;
  virtual void* Realloc(void* memory, SIZE_T bytes) = 0;
  virtual void Free(void* memory) = 0;
  virtual SIZE_T GetSize(void* memory) = 0;

 protected:
  ~IMalloc() = default;
};

// An item-id list: a chain of records, each starting with its own byte count,
// ended by a record whose count is zero. The layout inside a record is private
// to the shell.
struct SHITEMID {
  unsigned short cb;
  BYTE abID[1];
};
struct _ITEMIDLIST {
  SHITEMID mkid;
};
typedef _ITEMIDLIST ITEMIDLIST;
typedef _ITEMIDLIST* LPITEMIDLIST;
typedef const _ITEMIDLIST* LPCITEMIDLIST;

struct DLLVERSIONINFO {
  DWORD cbSize;
  DWORD dwMajorVersion;
  DWORD dwMinorVersion;
  DWORD dwBuildNumber;
  DWORD dwPlatformID;
};
typedef HRESULT (*DLLGETVERSIONPROC)(DLLVERSIONINFO*);

HRESULT SHGetMalloc(IMalloc** allocator);
HRESULT SHGetSpecialFolderLocation(HWND owner, int folder, LPITEMIDLIST* pidl);
// Writes at most MAX_PATH bytes, as the system does; longer paths fail.
BOOL SHGetPathFromIDListA(LPCITEMIDLIST pidl, LPSTR path);

LPSTR PathFindFileNameA(LPCSTR path);
LPSTR PathRemoveBackslashA(LPSTR path);
BOOL PathFileExistsA(LPCSTR path);
