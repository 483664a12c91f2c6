// SPDX-License-Identifier: MIT
// Lookups of the folders the logger keeps its files in. Each path helper owns
// one static buffer and returns a pointer into it, overwritten by its next
// call; every helper answers null on failure after an assertion report.
#pragma once

#include "platform/Platform.h"

// The file-system path of a shell item-id list, which it takes over and frees.
const char* GetLocationByPIDL(_ITEMIDLIST* pidl);
// The path of a shell special folder.
const char* GetLocationByFolderID(int folder_id);
// The temporary-files folder with its trailing separator.
const char* LocationOfTemporaryRootFolder();
// The packed version of "Shell32.dll", major x 65536 + minor; 0 when unknown.
DWORD ShellLibraryVersion();
// The per-user root: the local application-data folder when the shell is
// version 5.0 or later, otherwise the temporary-files folder.
const char* LocationOfUserRootFolder();
// root\first\second\file with the parts that are present; with `create` the
// root and the folders are created (existing ones are no error). A null root
// counts as empty.
const char* JoinLocation(const char* root, const char* first, const char* second, const char* file,
                         bool create);
