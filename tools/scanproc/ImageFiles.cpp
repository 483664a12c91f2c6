// SPDX-License-Identifier: MIT
#include "tools/scanproc/ImageFiles.h"

#include <cctype>
#include <cerrno>
#include <cstring>

#include "tools/scanproc/JpegFormat.h"
#include "tools/scanproc/PngFormat.h"
#include "tools/scanproc/PnmFormat.h"
#include "tools/scanproc/System.h"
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

FILE* InputSource::TakeSeekableStream(std::string* error) {
  FILE* stream = stream_;
  stream_ = nullptr;
  if (stream != stdin && fseek(stream, 0, SEEK_SET) == 0) return stream;
  FILE* copy = CreateScratchFile();
  if (copy == nullptr) {
    *error = std::string("cannot make a temporary copy of ") + name_ + ": " + strerror(errno);
    if (stream != stdin) fclose(stream);
    return nullptr;
  }
  bool copied = fwrite(signature_.data(), 1, signature_.size(), copy) == signature_.size();
  char buffer[65536];
  size_t got;
  while (copied && (got = fread(buffer, 1, sizeof buffer, stream)) > 0) {
    copied = fwrite(buffer, 1, got, copy) == got;
  }
  copied = copied && ferror(stream) == 0 && fflush(copy) == 0 && fseek(copy, 0, SEEK_SET) == 0;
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
  if (signature.size() >= 3 && signature.compare(0, 2, "P7") == 0 &&
      isspace(static_cast<unsigned char>(signature[2]))) {
    *error = "'" + source->Name() +
             "' is a PAM file (P7), which scanproc does not read: save it as PNM, PNG or TIFF";
    return nullptr;
  }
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
  const size_t slash = path.find_last_of(kPathSeparators);
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return std::string();
  std::string extension = path.substr(dot + 1);
  for (char& c : extension) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
  if (extension == "pnm" || extension == "pbm" || extension == "pgm" || extension == "ppm") return "pnm";
  if (extension == "png") return "png";
  if (extension == "tif" || extension == "tiff") return "tiff";
  if (extension == "jpg" || extension == "jpeg") return "jpeg";
  return std::string();
}

std::string PageFileName(const std::string& path, uint32_t page) {
  char number[16];
  snprintf(number, sizeof number, "-%03u", page + 1);
  const size_t dot = path.find_last_of('.');
  const size_t slash = path.find_last_of(kPathSeparators);
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return path + number;
  return path.substr(0, dot) + number + path.substr(dot);
}

namespace {

std::unique_ptr<ImageWriter> CreateFormatWriter(const std::string& path, const std::string& format,
                                                const WriteOptions& options, std::string* error) {
  if (format == "pnm") return CreatePnmWriter(path, error);
  if (format == "png") return CreatePngWriter(path, options, error);
  if (format == "tiff") return CreateTiffWriter(path, options, error);
  if (format == "jpeg") return CreateJpegWriter(path, options, error);
  *error = "cannot tell the format of '" + path +
           "' from its extension (pnm, pbm, pgm, ppm, png, tif, tiff, jpg, jpeg)";
  return nullptr;
}

// The PNM extension that holds images of `bpp` bits, and what they are.
const char* PnmExtensionFor(uint32_t bpp) { return bpp == 1 ? "pbm" : bpp == 8 ? "pgm" : "ppm"; }
const char* KindOf(uint32_t bpp) {
  return bpp == 1 ? "1-bit black and white" : bpp == 8 ? "8-bit gray" : "24-bit colour";
}

// What every output gets, whatever its format: colour made gray when asked,
// the PBM, PGM or PPM name checked against the image, and pages sent to
// numbered files where the format holds one page.
class OutputWriter : public ImageWriter {
 public:
  OutputWriter(const std::string& path, const std::string& format, const WriteOptions& options,
               std::unique_ptr<ImageWriter> first)
      : path_(path), format_(format), options_(options), writer_(std::move(first)) {}

  ~OutputWriter() override {
    if (finished_) return;
    writer_.reset();
    for (const std::string& name : written_) RemoveFile(name);
  }

  bool Begin(const ImageInfo& info, std::string* error) override {
    layout_ = info;
    toGray_ = options_.toGray && info.bpp == 24;
    if (toGray_) layout_.bpp = 8;
    if (!CheckPnmName(error)) return false;
    numbered_ = layout_.pages > 1 && format_ != "tiff" && path_ != "-";
    if (numbered_) {
      pagePath_ = PageFileName(path_, layout_.page);
      writer_ = CreateFormatWriter(pagePath_, format_, options_, error);
      if (writer_ == nullptr) return false;
    }
    return writer_->Begin(layout_, error);
  }

  bool WriteRows(const uint8_t* rows, uint32_t count, std::string* error) override {
    if (!toGray_) return writer_->WriteRows(rows, count, error);
    const size_t pixels = static_cast<size_t>(layout_.width) * count;
    gray_.resize(pixels);
    for (size_t i = 0; i < pixels; ++i) gray_[i] = GrayOf(rows + 3 * i);
    return writer_->WriteRows(gray_.data(), count, error);
  }

  bool EndPage(std::string* error) override {
    if (!writer_->EndPage(error)) return false;
    if (!numbered_) return true;
    if (!writer_->Finish(error)) return false;
    written_.push_back(pagePath_);
    return true;
  }

  bool Finish(std::string* error) override {
    if (!numbered_ && !writer_->Finish(error)) return false;
    finished_ = true;
    return true;
  }

 private:
  bool CheckPnmName(std::string* error) const {
    const size_t dot = path_.find_last_of('.');
    if (format_ != "pnm" || path_ == "-" || dot == std::string::npos) return true;
    std::string extension = path_.substr(dot + 1);
    for (char& c : extension) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    const std::string fits = PnmExtensionFor(layout_.bpp);
    if (extension == "pnm" || extension == fits) return true;
    uint32_t named = extension == "pbm" ? 1 : extension == "pgm" ? 8 : 24;
    *error = "'" + path_ + "' names a " +
             (named == 1   ? "PBM"
              : named == 8 ? "PGM"
                           : "PPM") +
             " file, for " + KindOf(named) + ", but the image is " + KindOf(layout_.bpp) + ": name it ." +
             fits + " or .pnm" + (named == 8 && layout_.bpp == 24 ? ", or give --to-gray" : "");
    return false;
  }

  std::string path_;
  std::string format_;
  WriteOptions options_;
  std::unique_ptr<ImageWriter> writer_;
  ImageInfo layout_;
  bool toGray_ = false;
  bool numbered_ = false;
  bool finished_ = false;
  std::string pagePath_;
  std::vector<std::string> written_;  // page files complete so far
  std::vector<uint8_t> gray_;
};

}  // namespace

// The file a chain of symbolic links ends at; `path` itself when it is
// none. Relative links are taken from the folder of the link.
bool FollowLinks(const std::string& path, std::string* target, std::string* error) {
  *target = path;
  for (int hops = 0; hops < 40; ++hops) {
    std::string next;
    if (!ReadSymbolicLink(*target, &next)) return true;
    const size_t slash = target->find_last_of(kPathSeparators);
    if (next[0] != '/' && slash != std::string::npos) next = target->substr(0, slash + 1) + next;
    *target = next;
  }
  *error = "cannot write '" + path + "': " + strerror(ELOOP);
  return false;
}

std::unique_ptr<ImageWriter> CreateImageWriter(const std::string& path, const WriteOptions& options,
                                               std::string* error) {
  const std::string format = OutputFormatOf(path);
  std::unique_ptr<ImageWriter> writer = CreateFormatWriter(path, format, options, error);
  if (writer == nullptr) return nullptr;
  return std::unique_ptr<ImageWriter>(new OutputWriter(path, format, options, std::move(writer)));
}

OutputFile::~OutputFile() {
  if (stream_ != nullptr && stream_ != stdout) {
    fclose(stream_);
    if (!temporary_.empty()) RemoveFile(temporary_);
  }
}

bool OutputFile::Open(const std::string& path, std::string* error) {
  path_ = path;
  if (path == "-") {
    stream_ = stdout;
    return true;
  }
  std::string target;
  if (!FollowLinks(path, &target, error)) return false;
  const PathKind kind = KindOfPath(target);
  if (kind == PathKind::Other) {
    // A device or pipe cannot be replaced; it gets the bytes as they come.
    stream_ = fopen(target.c_str(), "wb");
    if (stream_ == nullptr) {
      *error = "cannot write '" + path + "': " + strerror(errno);
      return false;
    }
    return true;
  }
  target_ = target;
  stream_ = CreateUniqueFile(target + ".partial-", "", kind == PathKind::File ? target : std::string(),
                             &temporary_);
  if (stream_ == nullptr) {
    *error = "cannot write beside '" + path + "': " + strerror(errno);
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
    if (!temporary_.empty()) RemoveFile(temporary_);
    *error = "cannot write '" + path_ + "': " + strerror(errno != 0 ? errno : EIO);
    return false;
  }
  if (temporary_.empty()) return true;
  if (!RenameOver(temporary_, target_)) {
    *error = "cannot create '" + path_ + "': " + strerror(errno);
    RemoveFile(temporary_);
    return false;
  }
  return true;
}

}  // namespace scanproc
