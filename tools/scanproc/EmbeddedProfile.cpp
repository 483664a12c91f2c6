// SPDX-License-Identifier: MIT
// The format of a finished file is told by its signature; each format's
// source reads and embeds its own profiles.
#include "tools/scanproc/EmbeddedProfile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "tools/scanproc/ImageFiles.h"
#include "tools/scanproc/System.h"

namespace scanproc {
namespace {

constexpr size_t kLargestFile = size_t{1} << 31;

enum class FileKind { Png, Tiff, Jpeg, Other };

FileKind KindOf(const std::string& path, std::string* error, bool* readable) {
  *readable = false;
  FILE* file = fopen(path.c_str(), "rb");
  if (file == nullptr) {
    *error = "cannot open " + path + ": " + strerror(errno);
    return FileKind::Other;
  }
  unsigned char signature[8] = {};
  const size_t got = fread(signature, 1, sizeof signature, file);
  fclose(file);
  *readable = true;
  if (got == 8 && memcmp(signature, "\x89PNG\r\n\x1A\n", 8) == 0) return FileKind::Png;
  if (got >= 4 && (memcmp(signature, "II*\0", 4) == 0 || memcmp(signature, "MM\0*", 4) == 0))
    return FileKind::Tiff;
  if (got >= 3 && signature[0] == 0xFF && signature[1] == 0xD8 && signature[2] == 0xFF) return FileKind::Jpeg;
  return FileKind::Other;
}

}  // namespace

bool ReadEmbeddedProfile(const std::string& path, std::vector<uint8_t>* profile, std::string* error) {
  profile->clear();
  bool readable = false;
  switch (KindOf(path, error, &readable)) {
    case FileKind::Png: return ReadPngProfile(path, profile, error);
    case FileKind::Tiff: return ReadTiffProfile(path, profile, error);
    case FileKind::Jpeg: return ReadJpegProfile(path, profile, error);
    case FileKind::Other: return readable;
  }
  return false;
}

bool EmbedProfile(const std::string& path, const std::vector<uint8_t>& profile, std::string* error) {
  if (profile.empty() || profile.size() > kLargestEmbeddedProfile) {
    *error = "no profile of a size a file can carry";
    return false;
  }
  bool readable = false;
  switch (KindOf(path, error, &readable)) {
    case FileKind::Png: return EmbedPngProfile(path, profile, error);
    case FileKind::Tiff: return EmbedTiffProfile(path, profile, error);
    case FileKind::Jpeg: return EmbedJpegProfile(path, profile, error);
    case FileKind::Other:
      if (readable) *error = path + ": the format carries no colour profile";
      return false;
  }
  return false;
}

bool ReadWholeFile(const std::string& path, std::vector<uint8_t>* bytes, std::string* error) {
  FILE* file = fopen(path.c_str(), "rb");
  if (file == nullptr) {
    *error = "cannot open " + path + ": " + strerror(errno);
    return false;
  }
  uint64_t size = 0;
  if (!RegularFileSize(file, &size) || size > kLargestFile) {
    fclose(file);
    *error = path + " is no file scanproc can rewrite";
    return false;
  }
  bytes->resize(static_cast<size_t>(size));
  const size_t got = bytes->empty() ? 0 : fread(bytes->data(), 1, bytes->size(), file);
  fclose(file);
  if (got != bytes->size()) {
    *error = "cannot read " + path;
    return false;
  }
  return true;
}

bool ReplaceWholeFile(const std::string& named, const std::vector<uint8_t>& bytes, std::string* error) {
  // Through a symbolic link: the file it names is replaced, the link stays.
  std::string path;
  if (!FollowLinks(named, &path, error)) return false;
  std::string temporary;
  FILE* file = CreateUniqueFile(path + ".profile-", "", path, &temporary);
  if (file == nullptr) {
    *error = "cannot write beside " + path + ": " + strerror(errno);
    return false;
  }
  const bool complete = fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  const bool closed = fclose(file) == 0;
  if (!complete || !closed || !RenameOver(temporary, path)) {
    *error = "cannot rewrite " + path + ": " + strerror(errno);
    RemoveFile(temporary);
    return false;
  }
  return true;
}

}  // namespace scanproc
