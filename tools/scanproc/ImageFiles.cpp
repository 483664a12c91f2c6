// SPDX-License-Identifier: MIT
#include "tools/scanproc/ImageFiles.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "tools/scanproc/PnmFormat.h"

namespace scanproc {

InputSource::~InputSource() {
  if (stream_ != nullptr && stream_ != stdin) fclose(stream_);
}

bool InputSource::Open(const std::string& path, std::string* error) {
  name_ = path == "-" ? "standard input" : path;
  stream_ = path == "-" ? stdin : fopen(path.c_str(), "rb");
  if (stream_ == nullptr) {
    *error = "cannot open '" + path + "': " + strerror(errno);
    return false;
  }
  char bytes[16];
  const size_t got = fread(bytes, 1, sizeof bytes, stream_);
  if (ferror(stream_)) {
    *error = "cannot read '" + name_ + "': " + strerror(errno);
    return false;
  }
  signature_.assign(bytes, got);
  return true;
}

size_t InputSource::Read(void* buffer, size_t length) {
  char* out = static_cast<char*>(buffer);
  size_t done = 0;
  while (consumed_ < signature_.size() && done < length) out[done++] = signature_[consumed_++];
  if (done < length && stream_ != nullptr) done += fread(out + done, 1, length - done, stream_);
  return done;
}

int InputSource::Get() {
  unsigned char byte;
  return Read(&byte, 1) == 1 ? byte : EOF;
}

std::unique_ptr<ImageReader> OpenImageReader(const std::string& path, std::string* error) {
  std::unique_ptr<InputSource> source(new InputSource);
  if (!source->Open(path, error)) return nullptr;
  if (LooksLikePnm(source->Signature())) return OpenPnmReader(std::move(source), error);
  *error = "'" + source->Name() + "' is not an image file scanproc can read";
  return nullptr;
}

std::unique_ptr<ImageWriter> CreateImageWriter(const std::string& path, std::string* error) {
  const size_t dot = path.find_last_of('.');
  const std::string extension = dot == std::string::npos ? std::string() : path.substr(dot + 1);
  if (path == "-" || extension == "pnm" || extension == "pgm" || extension == "ppm" ||
      extension == "pbm") {
    return CreatePnmWriter(path, error);
  }
  *error = "cannot tell the format of '" + path + "' from its extension (pnm, pbm, pgm, ppm)";
  return nullptr;
}

OutputFile::~OutputFile() {
  if (stream_ != nullptr && stream_ != stdout) {
    fclose(stream_);
    unlink(temporary_.c_str());
  }
}

bool OutputFile::Open(const std::string& path, std::string* error) {
  path_ = path;
  if (path == "-") {
    stream_ = stdout;
    return true;
  }
  temporary_ = path + ".partial-XXXXXX";
  const int fd = mkstemp(&temporary_[0]);
  if (fd < 0) {
    *error = "cannot write beside '" + path + "': " + strerror(errno);
    return false;
  }
  // mkstemp makes the file private; give it the mode a new file would get.
  const mode_t mask = umask(0);
  umask(mask);
  fchmod(fd, 0666 & ~mask);
  stream_ = fdopen(fd, "wb");
  if (stream_ == nullptr) {
    close(fd);
    unlink(temporary_.c_str());
    *error = "cannot write '" + path + "': " + strerror(errno);
    return false;
  }
  return true;
}

bool OutputFile::Commit(std::string* error) {
  if (stream_ == stdout) {
    if (fflush(stdout) != 0) {
      *error = std::string("cannot write to standard output: ") + strerror(errno);
      return false;
    }
    return true;
  }
  const bool written = ferror(stream_) == 0;
  const bool closed = fclose(stream_) == 0;
  stream_ = nullptr;
  if (!written || !closed) {
    unlink(temporary_.c_str());
    *error = "cannot write '" + path_ + "': " + strerror(errno != 0 ? errno : EIO);
    return false;
  }
  if (rename(temporary_.c_str(), path_.c_str()) != 0) {
    *error = "cannot create '" + path_ + "': " + strerror(errno);
    unlink(temporary_.c_str());
    return false;
  }
  return true;
}

}  // namespace scanproc
