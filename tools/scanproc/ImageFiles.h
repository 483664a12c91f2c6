// SPDX-License-Identifier: MIT
// Reading and writing image files row by row, so that a page need never be
// held whole. "-" names standard input or output. Readers are chosen by the
// file's signature, writers by the output's extension.
#pragma once

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "tools/scanproc/Image.h"

namespace scanproc {

class ImageReader {
 public:
  virtual ~ImageReader() = default;
  virtual const ImageInfo& Info() const = 0;
  // The next `count` rows, packed.
  virtual bool ReadRows(uint8_t* rows, uint32_t count, std::string* error) = 0;
  // What was changed on reading (a palette expanded, alpha dropped), one
  // line each, for --verbose.
  virtual std::vector<std::string> Notices() const { return std::vector<std::string>(); }
  // Moves to the next page once every row of this one was read; Info then
  // describes it. Only files of several pages have a next one.
  virtual bool NextPage(std::string* error) {
    *error = "the file holds one page";
    return false;
  }
};

class ImageWriter {
 public:
  virtual ~ImageWriter() = default;
  // The layout of the whole page, before any of its rows. Pages follow one
  // another as Begin, WriteRows..., EndPage.
  virtual bool Begin(const ImageInfo& info, std::string* error) = 0;
  virtual bool WriteRows(const uint8_t* rows, uint32_t count, std::string* error) = 0;
  virtual bool EndPage(std::string* error) {
    (void)error;
    return true;
  }
  // After the last page; the output appears under its name only now.
  virtual bool Finish(std::string* error) = 0;
};

// Settings of the output format; empty means the format's default.
struct WriteOptions {
  std::string compression;  // TIFF: none, lzw, deflate, packbits, g4; PNG: 0..9
  int quality = 90;         // JPEG quality, 1..100
  bool toGray = false;      // colour is written as gray
};

std::unique_ptr<ImageReader> OpenImageReader(const std::string& path, std::string* error);
std::unique_ptr<ImageWriter> CreateImageWriter(const std::string& path, const WriteOptions& options,
                                               std::string* error);
// Files of several pages go to one multi-page TIFF, to standard output one
// PNM after the other, and otherwise to numbered files (PageFileName).
// The output format named by the path's extension ("png", "tiff", ...), or
// empty when scanproc cannot tell; "-" writes PNM.
std::string OutputFormatOf(const std::string& path);
// "scan.png", page 2 (from 0) -> "scan-003.png".
std::string PageFileName(const std::string& path, uint32_t page);
// The file a chain of symbolic links ends at; `path` itself when it is
// none. Relative links are taken from the folder of the link. False with a
// message on a loop.
bool FollowLinks(const std::string& path, std::string* target, std::string* error);

// The gray level of a red, green, blue pixel, as the writers convert colour.
inline uint8_t GrayOf(const uint8_t* rgb) {
  return static_cast<uint8_t>((299u * rgb[0] + 587u * rgb[1] + 114u * rgb[2] + 500u) / 1000u);
}

// An output file that is written under a temporary name beside its final one
// and renamed when complete; abandoned, it leaves nothing behind. A symbolic
// link is followed, so that the file it points to is replaced; a device or
// pipe is written directly.
class OutputFile {
 public:
  OutputFile() = default;
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  bool Open(const std::string& path, std::string* error);
  FILE* Stream() const { return stream_; }
  bool Commit(std::string* error);

 private:
  std::string path_;
  std::string target_;     // the file the path's links end at
  std::string temporary_;  // empty when writing directly
  FILE* stream_ = nullptr;
};

// A byte stream from a file or standard input whose first bytes can be looked
// at before a reader is chosen.
class InputSource {
 public:
  ~InputSource();
  // Opens `path` ("-" for standard input) and reads its signature.
  bool Open(const std::string& path, std::string* error);
  const std::string& Name() const { return name_; }
  // Up to 16 first bytes, which Read still delivers.
  const std::string& Signature() const { return signature_; }
  // Reads up to `length` bytes; answers how many were read.
  size_t Read(void* buffer, size_t length);
  int Get();
  // The whole input as a seekable stream positioned at its start, for
  // formats that need to move about in the file; standard input is copied
  // into a temporary file first. The source gives up the stream.
  FILE* TakeSeekableStream(std::string* error);

 private:
  FILE* stream_ = nullptr;
  std::string name_;
  std::string signature_;
  size_t consumed_ = 0;  // bytes of the signature already delivered
};

}  // namespace scanproc
