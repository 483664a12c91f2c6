// SPDX-License-Identifier: MIT
// libpng reports errors by longjmp; every call that can fail runs in a small
// function whose frame holds no C++ object, so nothing is skipped on the jump.
#include "tools/scanproc/PngFormat.h"

#include <png.h>

#include <cerrno>
#include <csetjmp>
#include <cstring>
#include <vector>

namespace scanproc {
namespace {

constexpr uint32_t kLargestSide = 1u << 20;

struct PngErrorState {
  char message[256];
};

void OnPngError(png_structp png, png_const_charp text) {
  PngErrorState* state = static_cast<PngErrorState*>(png_get_error_ptr(png));
  snprintf(state->message, sizeof state->message, "%s", text);
  png_longjmp(png, 1);
}

void OnPngWarning(png_structp, png_const_charp) {}

void ReadFromSource(png_structp png, png_bytep data, png_size_t length) {
  InputSource* source = static_cast<InputSource*>(png_get_io_ptr(png));
  if (source->Read(data, length) != length) png_error(png, "the file ends early");
}

// Reads the header and sets the transformations to 1, 8 or 24 bits.
bool ReadPngHeader(png_structp png, png_infop info, uint32_t* width, uint32_t* height, int* bpp,
                   double* dpi, int* passes, unsigned* notices) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_read_info(png, info);
  png_uint_32 w = 0, h = 0;
  int depth = 0, colour = 0, interlace = 0;
  png_get_IHDR(png, info, &w, &h, &depth, &colour, &interlace, nullptr, nullptr);
  if (w == 0 || h == 0 || w > kLargestSide || h > kLargestSide) png_error(png, "unusable dimensions");
  *notices = 0;
  if (colour == PNG_COLOR_TYPE_PALETTE) {
    png_set_palette_to_rgb(png);
    *notices |= 1;
  }
  // An alpha channel, or transparency given by a palette or a single
  // colour, is dropped.
  if ((colour & PNG_COLOR_MASK_ALPHA) != 0 || png_get_valid(png, info, PNG_INFO_tRNS)) {
    png_set_strip_alpha(png);
    *notices |= 4;
  }
  if (depth == 16) {
    png_set_scale_16(png);
    *notices |= 2;
  }
  const bool gray = (colour & PNG_COLOR_MASK_COLOR) == 0;
  if (gray && depth == 1) {
    png_set_invert_mono(png);  // PNG's 1 is white; ours is black
    *bpp = 1;
  } else if (gray) {
    if (depth < 8) png_set_expand_gray_1_2_4_to_8(png);
    *bpp = 8;
  } else {
    *bpp = 24;
  }
  *passes = png_set_interlace_handling(png);
  png_read_update_info(png, info);
  if (png_get_channels(png, info) != (*bpp == 24 ? 3 : 1)) png_error(png, "unexpected sample layout");
  png_uint_32 resX = 0, resY = 0;
  int unit = 0;
  if (png_get_pHYs(png, info, &resX, &resY, &unit) && unit == PNG_RESOLUTION_METER && resX > 0) {
    *dpi = resX * 0.0254;
  }
  *width = w;
  *height = h;
  return true;
}

bool ReadPngRows(png_structp png, png_bytep* rows, uint32_t count) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_read_rows(png, rows, nullptr, count);
  return true;
}

class PngReader : public ImageReader {
 public:
  explicit PngReader(std::unique_ptr<InputSource> source) : source_(std::move(source)) {}
  ~PngReader() override { png_destroy_read_struct(&png_, &info_, nullptr); }

  bool Open(std::string* error) {
    png_ = png_create_read_struct(PNG_LIBPNG_VER_STRING, &errors_, OnPngError, OnPngWarning);
    if (png_ != nullptr) info_ = png_create_info_struct(png_);
    if (png_ == nullptr || info_ == nullptr) {
      *error = "out of memory reading '" + source_->Name() + "'";
      return false;
    }
    png_set_read_fn(png_, source_.get(), ReadFromSource);
    int bpp = 0;
    unsigned notices = 0;
    if (!ReadPngHeader(png_, info_, &info.width, &info.height, &bpp, &info.dpi, &passes_, &notices)) {
      return Fail(error);
    }
    info.bpp = static_cast<uint32_t>(bpp);
    if (notices & 1) notices_.push_back("palette image read as 24-bit colour");
    if (notices & 2) notices_.push_back("16-bit samples reduced to 8 bits");
    if (notices & 4) notices_.push_back("alpha channel dropped");
    if (passes_ > 1) {
      // An interlaced image arrives in passes over the whole picture; it is
      // decoded whole before its rows are handed on.
      if (!whole_.Allocate(info)) {
        *error = "'" + source_->Name() + "' is too large to decode";
        return false;
      }
      std::vector<png_bytep> rows(info.height);
      for (uint32_t y = 0; y < info.height; ++y) rows[y] = whole_.Row(y);
      for (int pass = 0; pass < passes_; ++pass) {
        if (!ReadPngRows(png_, rows.data(), info.height)) return Fail(error);
      }
      notices_.push_back("interlaced image decoded whole");
    }
    return true;
  }

  const ImageInfo& Info() const override { return info; }
  std::vector<std::string> Notices() const override { return notices_; }

  bool ReadRows(uint8_t* rows, uint32_t count, std::string* error) override {
    if (passes_ > 1) {
      memcpy(rows, whole_.Row(next_), static_cast<size_t>(count) * info.RowBytes());
      next_ += count;
      return true;
    }
    pointers_.resize(count);
    for (uint32_t i = 0; i < count; ++i) pointers_[i] = rows + static_cast<size_t>(i) * info.RowBytes();
    return ReadPngRows(png_, pointers_.data(), count) || Fail(error);
  }

  ImageInfo info;

 private:
  bool Fail(std::string* error) {
    *error = "'" + source_->Name() + "' is not a readable PNG file: " + errors_.message;
    return false;
  }

  std::unique_ptr<InputSource> source_;
  PngErrorState errors_ = {{0}};
  png_structp png_ = nullptr;
  png_infop info_ = nullptr;
  int passes_ = 1;
  Image whole_;
  uint32_t next_ = 0;
  std::vector<png_bytep> pointers_;
  std::vector<std::string> notices_;
};

void WriteToFile(png_structp png, png_bytep data, png_size_t length) {
  FILE* stream = static_cast<FILE*>(png_get_io_ptr(png));
  if (fwrite(data, 1, length, stream) != length) png_error(png, strerror(errno));
}

void FlushFile(png_structp png) { fflush(static_cast<FILE*>(png_get_io_ptr(png))); }

// `palette` holds `entries` colours for an indexed image, none otherwise.
bool WritePngHeader(png_structp png, png_infop info, uint32_t width, uint32_t height, uint32_t bpp,
                    double dpi, int level, png_const_colorp palette, int entries) {
  if (setjmp(png_jmpbuf(png))) return false;
  const int colour = bpp == 24 ? PNG_COLOR_TYPE_RGB : entries > 0 ? PNG_COLOR_TYPE_PALETTE : PNG_COLOR_TYPE_GRAY;
  png_set_IHDR(png, info, width, height, bpp == 1 ? 1 : 8, colour, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  if (entries > 0) png_set_PLTE(png, info, palette, entries);
  if (dpi > 0) {
    const png_uint_32 perMetre = static_cast<png_uint_32>(dpi / 0.0254 + 0.5);
    png_set_pHYs(png, info, perMetre, perMetre, PNG_RESOLUTION_METER);
  }
  png_set_compression_level(png, level);
  png_write_info(png, info);
  if (bpp == 1) png_set_invert_mono(png);
  return true;
}

bool WritePngRows(png_structp png, png_bytep* rows, uint32_t count) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_write_rows(png, rows, count);
  return true;
}

bool WritePngEnd(png_structp png, png_infop info) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_write_end(png, info);
  return true;
}

class PngWriter : public ImageWriter {
 public:
  PngWriter(const std::string& path, int level) : path_(path), level_(level) {}
  ~PngWriter() override { png_destroy_write_struct(&png_, &info_); }

  bool Begin(const ImageInfo& info, std::string* error) override {
    if (info.bpp != 1 && info.bpp != 8 && info.bpp != 24) {
      *error = "PNG output holds 1, 8 or 24 bits per pixel";
      return false;
    }
    if (info.palette.size() > 3 * 256) {
      *error = "a PNG palette holds at most 256 colours";
      return false;
    }
    if (png_ != nullptr) {
      *error = "PNG files hold one page";
      return false;
    }
    if (!file_.Open(path_, error)) return false;
    png_ = png_create_write_struct(PNG_LIBPNG_VER_STRING, &errors_, OnPngError, OnPngWarning);
    if (png_ != nullptr) info_ = png_create_info_struct(png_);
    if (png_ == nullptr || info_ == nullptr) {
      *error = "out of memory writing '" + path_ + "'";
      return false;
    }
    png_set_write_fn(png_, file_.Stream(), WriteToFile, FlushFile);
    rowBytes_ = info.RowBytes();
    const int entries = info.bpp == 8 ? static_cast<int>(info.palette.size() / 3) : 0;
    for (int i = 0; i < entries; ++i) {
      palette_[i] = png_color{info.palette[3 * i], info.palette[3 * i + 1], info.palette[3 * i + 2]};
    }
    return WritePngHeader(png_, info_, info.width, info.height, info.bpp, info.dpi, level_, palette_, entries) ||
           Fail(error);
  }

  bool WriteRows(const uint8_t* rows, uint32_t count, std::string* error) override {
    pointers_.resize(count);
    for (uint32_t i = 0; i < count; ++i) {
      pointers_[i] = const_cast<png_bytep>(rows + static_cast<size_t>(i) * rowBytes_);
    }
    return WritePngRows(png_, pointers_.data(), count) || Fail(error);
  }

  bool Finish(std::string* error) override {
    return (WritePngEnd(png_, info_) || Fail(error)) && file_.Commit(error);
  }

 private:
  bool Fail(std::string* error) {
    *error = "cannot write '" + path_ + "': " + errors_.message;
    return false;
  }

  std::string path_;
  int level_;
  OutputFile file_;
  PngErrorState errors_ = {{0}};
  png_structp png_ = nullptr;
  png_infop info_ = nullptr;
  uint32_t rowBytes_ = 0;
  std::vector<png_bytep> pointers_;
  png_color palette_[256] = {};
};

}  // namespace

bool LooksLikePng(const std::string& signature) {
  return signature.size() >= 8 && png_sig_cmp(reinterpret_cast<png_const_bytep>(signature.data()), 0, 8) == 0;
}

std::unique_ptr<ImageReader> OpenPngReader(std::unique_ptr<InputSource> source, std::string* error) {
  std::unique_ptr<PngReader> reader(new PngReader(std::move(source)));
  if (!reader->Open(error)) return nullptr;
  return reader;
}

std::unique_ptr<ImageWriter> CreatePngWriter(const std::string& path, const WriteOptions& options,
                                             std::string* error) {
  long level = 3;  // fast enough to keep up with a scanner, still compact
  if (!options.compression.empty()) {
    char* end = nullptr;
    level = strtol(options.compression.c_str(), &end, 10);
    if (*end != '\0' || level < 0 || level > 9) {
      *error = "PNG compression is a level from 0 to 9, not '" + options.compression + "'";
      return nullptr;
    }
  }
  return std::unique_ptr<ImageWriter>(new PngWriter(path, static_cast<int>(level)));
}

}  // namespace scanproc
