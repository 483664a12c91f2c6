// SPDX-License-Identifier: MIT
#include "tools/scanproc/ImageFiles.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>

#include "tools/scanproc/JpegFormat.h"
#include "tools/scanproc/PngFormat.h"
#include "tools/scanproc/PnmFormat.h"
#include "tools/scanproc/TiffFormat.h"

namespace scanproc {

// Opens inputs and outputs by path, with "-" for the standard streams, and picks the format code
// to handle them. Input is recognised by its first bytes, which are held back and replayed so that
// a pipe loses nothing; output is chosen by extension. Output files grow under a temporary name
// and take their real name only in Commit, so a failed run leaves an earlier file in place. The
// standard streams are never closed here.
InputSource::~InputSource() {
  if (stream_ != nullptr && stream_ != stdin) fclose(stream_);
}

// Reads up to 16 bytes for recognition. A shorter or empty input is no error at this point;
// OpenImageReader reports an empty one by name.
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

// Serves the held-back bytes first, then the stream: a first request for 40 bytes from a longer
// input takes 16 from the signature and 24 from the stream. A count below `length` means the end
// or a read error.
size_t InputSource::Read(void* buffer, size_t length) {
  char* out = static_cast<char*>(buffer);
  size_t done = 0;
  while (consumed_ < signature_.size() && done < length) out[done++] = signature_[consumed_++];
  if (done < length && stream_ != nullptr) done += fread(out + done, 1, length - done, stream_);
  return done;
}

int InputSource::Get() {
  unsigned char byte;
  // Going through an unsigned byte returns 0xFF as 255, distinct from EOF.
  return Read(&byte, 1) == 1 ? byte : EOF;
}

// Gives the caller a stream positioned at the first byte, which the caller must close. A seekable
// file is simply rewound; standard input, or a stream that cannot seek, is copied to a temporary
// file that vanishes when closed. For such a copy nothing past the signature may have been read
// before, since those bytes could not be recovered.
FILE* InputSource::TakeSeekableStream(std::string* error) {
  FILE* stream = stream_;
  stream_ = nullptr;
  if (stream != stdin && fseeko(stream, 0, SEEK_SET) == 0) return stream;
  FILE* copy = tmpfile();
  if (copy == nullptr) {
    *error = std::string("cannot make a temporary copy of ") + name_ + ": " + strerror(errno);
    if (stream != stdin) fclose(stream);
    return nullptr;
  }
  // These bytes have already left the stream, so the copy has to begin with them.
  bool copied = fwrite(signature_.data(), 1, signature_.size(), copy) == signature_.size();
  char buffer[65536];
  size_t got;
  while (copied && (got = fread(buffer, 1, sizeof buffer, stream)) > 0) {
    copied = fwrite(buffer, 1, got, copy) == got;
  }
  // Flushing brings out write errors that buffering would hide until later.
  copied = copied && ferror(stream) == 0 && fflush(copy) == 0 && fseeko(copy, 0, SEEK_SET) == 0;
  if (stream != stdin) fclose(stream);
  if (!copied) {
    *error = std::string("cannot make a temporary copy of ") + name_ + ": " + strerror(errno);
    fclose(copy);
    return nullptr;
  }
  return copy;
}

std::unique_ptr<ImageReader> OpenImageReader(const std::string& path, std::string* error) {
  std::unique_ptr<InputSource> source(new InputSource);
  if (!source->Open(path, error)) return nullptr;
  const std::string& signature = source->Signature();
  if (LooksLikePnm(signature)) return OpenPnmReader(std::move(source), error);
  if (LooksLikePng(signature)) return OpenPngReader(std::move(source), error);
  if (LooksLikeTiff(signature)) return OpenTiffReader(std::move(source), error);
  if (LooksLikeJpeg(signature)) return OpenJpegReader(std::move(source), error);
  *error = signature.empty() ? "'" + source->Name() + "' is empty"
                             : "'" + source->Name() + "' is not a PNM, PNG, TIFF or JPEG file";
  return nullptr;
}

std::string OutputFormatOf(const std::string& path) {
  if (path == "-") return "pnm";
  const size_t dot = path.find_last_of('.');
  const size_t slash = path.find_last_of('/');
  // A dot before the last slash belongs to a folder: "out.d/scan" has no extension, while
  // "out.d/scan.PNG" gives "png".
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return std::string();
  std::string extension = path.substr(dot + 1);
  for (char& c : extension) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
  if (extension == "pnm" || extension == "pbm" || extension == "pgm" || extension == "ppm") return "pnm";
  if (extension == "png") return "png";
  if (extension == "tif" || extension == "tiff") return "tiff";
  if (extension == "jpg" || extension == "jpeg") return "jpeg";
  return std::string();
}

std::unique_ptr<ImageWriter> CreateImageWriter(const std::string& path, const WriteOptions& options,
                                               std::string* error) {
  const std::string format = OutputFormatOf(path);
  if (format == "pnm") return CreatePnmWriter(path, error);
  if (format == "png") return CreatePngWriter(path, options, error);
  if (format == "tiff") return CreateTiffWriter(path, options, error);
  if (format == "jpeg") return CreateJpegWriter(path, options, error);
  *error = "cannot tell the format of '" + path + "' from its extension (pnm, pbm, pgm, ppm, png, tif, tiff, jpg, jpeg)";
  return nullptr;
}

// A stream still open here means Commit was not reached, so the unfinished temporary file is
// removed.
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
  // Being in the target's folder keeps the temporary file on the same file system, which the
  // rename in Commit needs. mkstemp replaces the X characters in place, so the string then holds
  // the real name.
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
  // Closing writes out the last buffered data and can fail on a full disk, so its result counts as
  // well. Clearing the stream afterwards keeps the destructor from closing it twice.
  const bool closed = fclose(stream_) == 0;
  stream_ = nullptr;
  if (!written || !closed) {
    unlink(temporary_.c_str());
    *error = "cannot write '" + path_ + "': " + strerror(errno != 0 ? errno : EIO);
    return false;
  }
  // The rename replaces an existing file in one step, so other programs see either the old content
  // or the complete new one.
  if (rename(temporary_.c_str(), path_.c_str()) != 0) {
    *error = "cannot create '" + path_ + "': " + strerror(errno);
    unlink(temporary_.c_str());
    return false;
  }
  return true;
}

}  // namespace scanproc
