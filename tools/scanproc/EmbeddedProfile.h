// SPDX-License-Identifier: MIT
// ICC profiles carried inside image files: PNG's iCCP chunk, TIFF's ICC
// profile tag and JPEG's APP2 "ICC_PROFILE" markers. Reading looks at a
// finished file, embedding rewrites a finished file, so that the row-by-row
// readers and writers stay as they are.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace scanproc {

// Profiles larger than this are refused on reading and writing.
constexpr size_t kLargestEmbeddedProfile = 64u << 20;

// The profile the file at `path` carries. False with a message when the file
// cannot be read; true with an empty profile when it carries none or its
// format cannot carry one.
bool ReadEmbeddedProfile(const std::string& path, std::vector<uint8_t>* profile, std::string* error);
// Puts `profile` into the file at `path`, replacing any it carried. False
// with a message when the format cannot carry one or the file cannot be
// rewritten.
bool EmbedProfile(const std::string& path, const std::vector<uint8_t>& profile, std::string* error);

// One function pair per format, in the format's own source.
bool ReadPngProfile(const std::string& path, std::vector<uint8_t>* profile, std::string* error);
bool EmbedPngProfile(const std::string& path, const std::vector<uint8_t>& profile, std::string* error);
bool ReadTiffProfile(const std::string& path, std::vector<uint8_t>* profile, std::string* error);
bool EmbedTiffProfile(const std::string& path, const std::vector<uint8_t>& profile, std::string* error);
bool ReadJpegProfile(const std::string& path, std::vector<uint8_t>* profile, std::string* error);
bool EmbedJpegProfile(const std::string& path, const std::vector<uint8_t>& profile, std::string* error);

// Helpers of the byte-level formats: a whole file in memory, and its
// replacement through a temporary file renamed over it.
bool ReadWholeFile(const std::string& path, std::vector<uint8_t>* bytes, std::string* error);
bool ReplaceWholeFile(const std::string& path, const std::vector<uint8_t>& bytes, std::string* error);

}  // namespace scanproc
