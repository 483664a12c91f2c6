// SPDX-License-Identifier: MIT
// PNM reading and writing, row by row. The binary (P4, P5, P6) and plain
// ASCII (P1, P2, P3) forms are read, with any maximum value up to 65535
// scaled to 8 bits; binary files are written. Headers are checked strictly:
// dimensions must be positive and bounded, so that a corrupt or hostile
// header cannot ask for an absurd buffer.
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

// How a file's samples are stored.
struct PnmLayout {
  bool plain = false;     // ASCII numbers
  uint32_t channels = 1;  // 1 for PBM and PGM, 3 for PPM
  uint32_t maximum = 1;   // largest sample value; 1 for PBM
};

class PnmReader : public ImageReader {
 public:
  PnmReader(std::unique_ptr<InputSource> source, const ImageInfo& info, const PnmLayout& layout)
      : source_(std::move(source)), info_(info), layout_(layout) {
    const uint64_t samples = static_cast<uint64_t>(info_.width) * layout_.channels;
    if (!layout_.plain && info_.bpp != 1 && layout_.maximum > 255)
      raw_.resize(static_cast<size_t>(2 * samples));
    if (!layout_.plain && info_.bpp != 1 && layout_.maximum < 255) raw_.resize(static_cast<size_t>(samples));
    if (layout_.maximum > 255) notices_.push_back("16-bit samples reduced to 8 bits");
    if (layout_.maximum < 255 && info_.bpp != 1) {
      notices_.push_back("samples up to " + std::to_string(layout_.maximum) + " scaled to 8 bits");
    }
  }

  const ImageInfo& Info() const override { return info_; }
  std::vector<std::string> Notices() const override { return notices_; }

  bool ReadRows(uint8_t* rows, uint32_t count, std::string* error) override {
    const uint32_t rowBytes = info_.RowBytes();
    for (uint32_t i = 0; i < count; ++i, ++row_) {
      uint8_t* out = rows + static_cast<size_t>(i) * rowBytes;
      if (!(layout_.plain ? ReadPlainRow(out, error) : ReadBinaryRow(out, error))) return false;
    }
    return true;
  }

 private:
  bool ReadBinaryRow(uint8_t* out, std::string* error) {
    const size_t samples = static_cast<size_t>(info_.width) * layout_.channels;
    if (info_.bpp == 1 || layout_.maximum == 255) {
      const size_t bytes = info_.RowBytes();
      return source_->Read(out, bytes) == bytes || Truncated(error);
    }
    if (source_->Read(raw_.data(), raw_.size()) != raw_.size()) return Truncated(error);
    for (size_t i = 0; i < samples; ++i) {
      const uint32_t value =
          layout_.maximum > 255 ? static_cast<uint32_t>(raw_[2 * i] << 8 | raw_[2 * i + 1]) : raw_[i];
      if (value > layout_.maximum) return AboveMaximum(error);
      out[i] = Scale(value);
    }
    return true;
  }

  bool ReadPlainRow(uint8_t* out, std::string* error) {
    if (info_.bpp == 1) {
      memset(out, 0, info_.RowBytes());
      for (uint32_t x = 0; x < info_.width; ++x) {
        // Plain PBM digits need no blank between them.
        int c = SkipBlanks();
        if (c == EOF) return Truncated(error);
        if (c != '0' && c != '1') return Corrupt(error);
        if (c == '1') out[x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
      }
      return true;
    }
    const size_t samples = static_cast<size_t>(info_.width) * layout_.channels;
    for (size_t i = 0; i < samples; ++i) {
      int c = SkipBlanks();
      if (c == EOF) return Truncated(error);
      if (!isdigit(c)) return Corrupt(error);
      uint32_t value = 0;
      while (c != EOF && isdigit(c)) {
        value = value * 10 + static_cast<uint32_t>(c - '0');
        if (value > layout_.maximum) return AboveMaximum(error);
        c = source_->Get();
      }
      if (c != EOF && !isspace(c)) return Corrupt(error);
      out[i] = Scale(value);
    }
    return true;
  }

  // The next character that is not a blank or in a comment.
  int SkipBlanks() {
    int c = source_->Get();
    for (;;) {
      if (c == '#') {
        while (c != EOF && c != '\n') c = source_->Get();
      } else if (c != EOF && isspace(c)) {
        c = source_->Get();
      } else {
        return c;
      }
    }
  }

  uint8_t Scale(uint32_t value) const {
    if (layout_.maximum == 255) return static_cast<uint8_t>(value);
    return static_cast<uint8_t>((value * 255u + layout_.maximum / 2) / layout_.maximum);
  }

  bool Truncated(std::string* error) const {
    *error = "'" + source_->Name() + "' is truncated: it ends before its last row";
    return false;
  }
  bool Corrupt(std::string* error) const {
    *error = "'" + source_->Name() + "' has a corrupt sample in row " + std::to_string(row_ + 1);
    return false;
  }
  bool AboveMaximum(std::string* error) const {
    *error = "'" + source_->Name() + "' has a sample above its maximum " + std::to_string(layout_.maximum) +
             " in row " + std::to_string(row_ + 1);
    return false;
  }

  std::unique_ptr<InputSource> source_;
  ImageInfo info_;
  PnmLayout layout_;
  std::vector<uint8_t> raw_;
  uint32_t row_ = 0;
  std::vector<std::string> notices_;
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
    switch (info.bpp) {
      case 1: magic = '4'; break;
      case 8: magic = '5'; break;
      case 24: magic = '6'; break;
      default:
        *error = "PNM files hold 1, 8 or 24 bits per pixel, not " + std::to_string(info.bpp);
        return false;
    }
    if (!file_.Open(path_, error)) return false;
    rowBytes_ = info.RowBytes();
    fprintf(file_.Stream(), "P%c\n", magic);
    if (info.dpi > 0) fprintf(file_.Stream(), "# resolution %.0f dpi\n", info.dpi);
    fprintf(file_.Stream(), "%u %u\n", info.width, info.height);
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
  return signature.size() >= 2 && signature[0] == 'P' && signature[1] >= '1' && signature[1] <= '6';
}

std::unique_ptr<ImageReader> OpenPnmReader(std::unique_ptr<InputSource> source, std::string* error) {
  char magic[2];
  if (source->Read(magic, 2) != 2 || magic[0] != 'P' || magic[1] < '1' || magic[1] > '6') {
    *error = "'" + source->Name() + "' is not a PNM file";
    return nullptr;
  }
  PnmLayout layout;
  layout.plain = magic[1] <= '3';
  const int kind = (magic[1] - '1') % 3;  // 0 PBM, 1 PGM, 2 PPM
  layout.channels = kind == 2 ? 3 : 1;
  ImageInfo info;
  info.bpp = kind == 0 ? 1 : kind == 1 ? 8 : 24;
  const bool header = ReadHeaderNumber(*source, &info.width, &info.dpi) &&
                      ReadHeaderNumber(*source, &info.height, &info.dpi) &&
                      (info.bpp == 1 || ReadHeaderNumber(*source, &layout.maximum, &info.dpi));
  if (!header) {
    *error = "'" + source->Name() + "' has a corrupt PNM header";
    return nullptr;
  }
  if (info.width == 0 || info.height == 0 || info.width > kLargestSide || info.height > kLargestSide) {
    *error = "'" + source->Name() + "' has unusable dimensions " + std::to_string(info.width) + " x " +
             std::to_string(info.height);
    return nullptr;
  }
  if (layout.maximum == 0 || layout.maximum > 65535) {
    *error = "'" + source->Name() + "' has the maximum sample value " + std::to_string(layout.maximum) +
             "; PNM allows 1 to 65535";
    return nullptr;
  }
  return std::unique_ptr<ImageReader>(new PnmReader(std::move(source), info, layout));
}

std::unique_ptr<ImageWriter> CreatePnmWriter(const std::string& path, std::string* error) {
  (void)error;
  // Nothing can fail yet: the file is opened in Begin, which reports its own errors.
  return std::unique_ptr<ImageWriter>(new PnmWriter(path));
}

}  // namespace scanproc
