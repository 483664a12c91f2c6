// SPDX-License-Identifier: MIT
// The few operating-system calls scanproc makes beyond the C library: file
// kinds and sizes, links, files made under a fresh name and renamed over
// another, folders, the environment and the standard streams. The build picks
// posix/System.cpp or windows/System.cpp; nothing else in the program knows
// which system it runs on. Failures leave errno set for strerror.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace scanproc {

// The characters that end a folder's name in a path.
extern const char kPathSeparators[];

enum class PathKind { Missing, File, Other };

// A regular file, something else (a folder, a device, a pipe), or nothing.
PathKind KindOfPath(const std::string& path);
// The size of an open file; false when it is no regular file.
bool RegularFileSize(FILE* file, uint64_t* size);
// The text of the symbolic link `path`; false when it is none (or the
// system has none).
bool ReadSymbolicLink(const std::string& path, std::string* target);

// A new file named prefix + a unique part + suffix, opened for writing bytes,
// with the permissions of the file `like` when that exists and otherwise
// those a new file gets. Null when it cannot be made.
FILE* CreateUniqueFile(const std::string& prefix, const std::string& suffix, const std::string& like,
                       std::string* path);
// An anonymous file for reading and writing bytes, gone when closed.
FILE* CreateScratchFile();
// Renames `from` to `to`, replacing a file of that name.
bool RenameOver(const std::string& from, const std::string& to);
bool RemoveFile(const std::string& path);

// Makes the folder; answers true when it exists already.
bool MakeFolder(const std::string& path);
// A new empty folder in the user's temporary folder, its name starting with
// `prefix`.
bool MakeTemporaryFolder(const std::string& prefix, std::string* path);
bool RemoveFolder(const std::string& path);

// Sets `name` to `value` for this process, or removes it when `value` is null.
void SetEnvironment(const char* name, const char* value);
// Why the library's colour system cannot be pointed at a folder of profiles
// by the environment here, or null when it can.
const char* ColourFolderUnsupported();

// The standard streams carry bytes unchanged: lines end in "\n" everywhere.
void UseBinaryStandardStreams();
bool StandardErrorIsTerminal();

}  // namespace scanproc
