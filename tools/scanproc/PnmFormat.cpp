// SPDX-License-Identifier: MIT
// Binary PNM reading and writing, row by row. Headers are checked strictly:
// dimensions must be positive and the maximum value 255, so that a corrupt
// or hostile header cannot ask for an absurd buffer.
#include "tools/scanproc/PnmFormat.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace scanproc {
namespace {

// Reads and writes binary PNM images, whose rows follow a short text header without any encoding,
// so strips are copied between buffer and stream unchanged. OpenPnmReader parses and checks the
// header, leaving the source at the first pixel byte, and hands the source to a PnmReader that
// only reads on from there. PnmWriter writes the header in Begin, then the rows, and commits the
// file in Finish. The resolution, for which PNM has no field, travels in a comment that both sides
// know.
constexpr uint32_t kLargestSide = 1u << 20;

// Holds no position of its own: the source must stand at the first pixel byte when it is handed
// over, and strips can only be read in order.
class PnmReader : public ImageReader {
 public:
  PnmReader(std::unique_ptr<InputSource> source, const ImageInfo& info)
      : source_(std::move(source)), info_(info) {}

  const ImageInfo& Info() const override { return info_; }

  bool ReadRows(uint8_t* rows, uint32_t count, std::string* error) override {
    const size_t bytes = static_cast<size_t>(count) * info_.RowBytes();
    // Rows have a fixed size, so fewer bytes than asked for can only mean that the input ended or
    // failed.
    if (source_->Read(rows, bytes) != bytes) {
      *error = "'" + source_->Name() + "' is truncated: it ends before its last row";
      return false;
    }
    return true;
  }

 private:
  std::unique_ptr<InputSource> source_;
  ImageInfo info_;
};

// Skips blanks and comments, then reads a decimal number. A comment
// "# resolution N dpi", which scanproc writes, gives the resolution.
bool ReadHeaderNumber(InputSource& source, uint32_t* value, double* dpi) {
  int c = source.Get();
  for (;;) {
    if (c == '#') {
      std::string comment;
      while (c != EOF && c != '\n' && c != '\r') {
        // Only the first 80 characters are kept, so a huge comment takes no memory, but the loop
        // still reads to the end of the line.
        if (comment.size() < 80) comment += static_cast<char>(c);
        c = source.Get();
      }
      double resolution = 0;
      // Other comments do not match and leave dpi as it was; so does a resolution outside the
      // limits.
      if (sscanf(comment.c_str(), "# resolution %lf dpi", &resolution) == 1 && resolution > 0 &&
          resolution < 100000) {
        *dpi = resolution;
      }
    } else if (c != EOF && isspace(c)) {
      c = source.Get();
    } else {
      break;
    }
  }
  if (c == EOF || !isdigit(c)) return false;
  uint64_t number = 0;
  while (c != EOF && isdigit(c)) {
    number = number * 10 + static_cast<uint64_t>(c - '0');
    // Tested after every digit, so the 64-bit value cannot overflow however many follow:
    // 4294967295 is accepted, 4294967296 is not.
    if (number > 0xFFFFFFFFull) return false;
    c = source.Get();
  }
  *value = static_cast<uint32_t>(number);
  // Exactly one blank ends the header's last number.
  return c != EOF && isspace(c);
}

class PnmWriter : public ImageWriter {
 public:
  explicit PnmWriter(const std::string& path) : path_(path) {}

  bool Begin(const ImageInfo& info, std::string* error) override {
    char magic;
    // The magic is chosen before the file is opened, so an unsupported depth creates no output.
    switch (info.bpp) {
      case 1: magic = '4'; break;
      case 8: magic = '5'; break;
      case 24: magic = '6'; break;
      default: *error = "PNM files hold 1, 8 or 24 bits per pixel, not " + std::to_string(info.bpp); return false;
    }
    if (!file_.Open(path_, error)) return false;
    rowBytes_ = info.RowBytes();
    fprintf(file_.Stream(), "P%c\n", magic);
    // The wording must match the pattern in ReadHeaderNumber, or the resolution is lost on reading
    // back. It is rounded to a whole number: 299.9994 is written as 300.
    if (info.dpi > 0) fprintf(file_.Stream(), "# resolution %.0f dpi\n", info.dpi);
    fprintf(file_.Stream(), "%u %u\n", info.width, info.height);
    // The 1-bit format has no maximum value in its header; a number here would be taken for
    // pixels.
    if (info.bpp != 1) fprintf(file_.Stream(), "255\n");
    return true;
  }

  bool WriteRows(const uint8_t* rows, uint32_t count, std::string* error) override {
    // Widened before multiplying, because a large strip can exceed 32 bits.
    const size_t bytes = static_cast<size_t>(count) * rowBytes_;
    if (fwrite(rows, 1, bytes, file_.Stream()) != bytes) {
      *error = "cannot write '" + path_ + "': " + strerror(errno);
      return false;
    }
    return true;
  }

  bool Finish(std::string* error) override { return file_.Commit(error); }

 private:
  std::string path_;
  OutputFile file_;
  uint32_t rowBytes_ = 0;
};

}  // namespace

bool LooksLikePnm(const std::string& signature) {
  return signature.size() >= 2 && signature[0] == 'P' &&
         (signature[1] == '4' || signature[1] == '5' || signature[1] == '6');
}

std::unique_ptr<ImageReader> OpenPnmReader(std::unique_ptr<InputSource> source, std::string* error) {
  char magic[2];
  if (source->Read(magic, 2) != 2 || magic[0] != 'P') {
    *error = "'" + source->Name() + "' is not a PNM file";
    return nullptr;
  }
  ImageInfo info;
  // Any character but 4 or 5 counts as 24-bit colour, so the caller must have checked the
  // signature with LooksLikePnm first.
  info.bpp = magic[1] == '4' ? 1 : magic[1] == '5' ? 8 : 24;
  uint32_t maximum = 1;
  // The order is that of the header, and && stops at the first bad number. A 1-bit file has no
  // maximum, so none is read.
  const bool header = ReadHeaderNumber(*source, &info.width, &info.dpi) &&
                      ReadHeaderNumber(*source, &info.height, &info.dpi) &&
                      (info.bpp == 1 || ReadHeaderNumber(*source, &maximum, &info.dpi));
  if (!header) {
    *error = "'" + source->Name() + "' has a corrupt PNM header";
    return nullptr;
  }
  if (info.width == 0 || info.height == 0 || info.width > kLargestSide || info.height > kLargestSide) {
    *error = "'" + source->Name() + "' has unusable dimensions " + std::to_string(info.width) + " x " +
             std::to_string(info.height);
    return nullptr;
  }
  if (info.bpp != 1 && maximum != 255) {
    *error = "'" + source->Name() + "' has samples up to " + std::to_string(maximum) +
             "; only 8-bit samples (255) are read";
    return nullptr;
  }
  // The source is given away only here, since the messages above still need its name.
  return std::unique_ptr<ImageReader>(new PnmReader(std::move(source), info));
}

std::unique_ptr<ImageWriter> CreatePnmWriter(const std::string& path, std::string* error) {
  (void)error;
  // Nothing can fail yet: the file is opened in Begin, which reports its own errors.
  return std::unique_ptr<ImageWriter>(new PnmWriter(path));
}

}  // namespace scanproc
