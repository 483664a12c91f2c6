// SPDX-License-Identifier: MIT
// libpng reports errors by longjmp; every call that can fail runs in a small
// function whose frame holds no C++ object, so nothing is skipped on the jump.
#include "tools/scanproc/PngFormat.h"

#include <cerrno>
#include <csetjmp>
#include <cstring>

#include <png.h>

#include <vector>

#include <zlib.h>

#include "tools/scanproc/EmbeddedProfile.h"

namespace scanproc {
namespace {

// Reads and writes PNG images through libpng, behind the ImageReader and ImageWriter interfaces.
// On reading, the header decides which libpng transformations bring the samples to 1, 8 or 24
// bits; rows are then decoded straight into the caller's buffer, except that an interlaced image
// is decoded whole when opened and copied out from there. On writing, Begin opens the output and
// writes the header, WriteRows adds strips, and Finish ends the stream and commits the file.
// Errors in libpng, and those raised by the I/O callbacks, are stored in PngErrorState and end the
// wrapper function that made the call.
constexpr uint32_t kLargestSide = 1u << 20;

struct PngErrorState {
  char message[256];
};

// Must not return, as libpng cannot continue after an error. The text is copied, cut to the
// buffer's size if need be, because the jump leaves the frames that may own it.
void OnPngError(png_structp png, png_const_charp text) {
  PngErrorState* state = static_cast<PngErrorState*>(png_get_error_ptr(png));
  snprintf(state->message, sizeof state->message, "%s", text);
  png_longjmp(png, 1);
}

// Replaces libpng's default handler, which would print warnings to standard error.
void OnPngWarning(png_structp, png_const_charp) {}

void ReadFromSource(png_structp png, png_bytep data, png_size_t length) {
  InputSource* source = static_cast<InputSource*>(png_get_io_ptr(png));
  // libpng asks for exact lengths, so a short read means a truncated file. png_error does not
  // return.
  if (source->Read(data, length) != length) png_error(png, "the file ends early");
}

// Reads the header and sets the transformations to 1, 8 or 24 bits.
bool ReadPngHeader(png_structp png, png_infop info, uint32_t* width, uint32_t* height, int* bpp, double* dpi,
                   int* passes, unsigned* notices) {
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
  // libpng accepts null pointers here, so this also works when Open failed halfway or was never
  // called.
  ~PngReader() override { png_destroy_read_struct(&png_, &info_, nullptr); }

  bool Open(std::string* error) {
    // libpng keeps the address of errors_, so the reader must not move in memory while png_
    // exists.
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
    // libpng reports 7 passes for an interlaced image and 1 otherwise.
    if (passes_ > 1) {
      // An interlaced image arrives in passes over the whole picture; it is
      // decoded whole before its rows are handed on.
      if (!whole_.Allocate(info)) {
        *error = "'" + source_->Name() + "' is too large to decode";
        return false;
      }
      std::vector<png_bytep> rows(info.height);
      for (uint32_t y = 0; y < info.height; ++y) rows[y] = whole_.Row(y);
      // Each pass fills in only its own pixels and leaves the others, so all passes must be given
      // the same rows.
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
      // Copies the strip in one go, relying on the rows of whole_ lying RowBytes apart without
      // gaps. The count is not checked against the height, so callers must not ask for more rows
      // than remain, as Pipeline::Run takes care to do.
      memcpy(rows, whole_.Row(next_), static_cast<size_t>(count) * info.RowBytes());
      next_ += count;
      return true;
    }
    pointers_.resize(count);
    for (uint32_t i = 0; i < count; ++i) pointers_[i] = rows + static_cast<size_t>(i) * info.RowBytes();
    return ReadPngRows(png_, pointers_.data(), count) || Fail(error);
  }

  // The image layout given to callers; info_, with the underscore, is libpng's own structure.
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
  // Passes the system's reason, such as a full disk, into the message that Fail reports.
  if (fwrite(data, 1, length, stream) != length) png_error(png, strerror(errno));
}

void FlushFile(png_structp png) { fflush(static_cast<FILE*>(png_get_io_ptr(png))); }

// `palette` holds `entries` colours for an indexed image, none otherwise.
bool WritePngHeader(png_structp png, png_infop info, uint32_t width, uint32_t height, uint32_t bpp,
                    double dpi, int level, png_const_colorp palette, int entries) {
  if (setjmp(png_jmpbuf(png))) return false;
  const int colour = bpp == 24     ? PNG_COLOR_TYPE_RGB
                     : entries > 0 ? PNG_COLOR_TYPE_PALETTE
                                   : PNG_COLOR_TYPE_GRAY;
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
    return WritePngHeader(png_, info_, info.width, info.height, info.bpp, info.dpi, level_, palette_,
                          entries) ||
           Fail(error);
  }

  bool WriteRows(const uint8_t* rows, uint32_t count, std::string* error) override {
    pointers_.resize(count);
    for (uint32_t i = 0; i < count; ++i) {
      // libpng's row type is not const; the cast only satisfies its signature.
      pointers_[i] = const_cast<png_bytep>(rows + static_cast<size_t>(i) * rowBytes_);
    }
    return WritePngRows(png_, pointers_.data(), count) || Fail(error);
  }

  bool Finish(std::string* error) override {
    // The file is committed only if the closing chunks were written; otherwise the error is
    // reported and the final name is not taken.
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
  // The size test comes first because png_sig_cmp reads 8 bytes.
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
    // Refuses trailing characters as well as values out of range: "6" passes, "6x" and "12" do
    // not. A number too large for long is returned as the largest long and fails the range test
    // too.
    if (*end != '\0' || level < 0 || level > 9) {
      *error = "PNG compression is a level from 0 to 9, not '" + options.compression + "'";
      return nullptr;
    }
  }
  return std::unique_ptr<ImageWriter>(new PngWriter(path, static_cast<int>(level)));
}

}  // namespace scanproc

// --- the embedded colour profile ----------------------------------------------
// The iCCP chunk: a profile name, a zero, the compression method 0 and the
// zlib-compressed profile. It must come before PLTE and IDAT, so it is put
// right after IHDR; an sRGB chunk, which excludes it, goes.

namespace scanproc {
namespace {

constexpr size_t kPngSignatureBytes = 8;
constexpr size_t kPngChunkOverhead = 12;  // length, type, CRC

uint32_t PngNumber(const uint8_t* bytes) {
  return (uint32_t{bytes[0]} << 24) | (uint32_t{bytes[1]} << 16) | (uint32_t{bytes[2]} << 8) | bytes[3];
}

void AppendPngNumber(std::vector<uint8_t>* bytes, uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) bytes->push_back(static_cast<uint8_t>(value >> shift));
}

// Calls visit(type, data, dataLength, chunkStart, chunkLength) for every
// chunk; false when a chunk runs past the end.
template <typename Visit>
bool ForEachPngChunk(const std::vector<uint8_t>& file, Visit visit) {
  size_t position = kPngSignatureBytes;
  while (position + kPngChunkOverhead <= file.size()) {
    const uint32_t length = PngNumber(file.data() + position);
    if (length > file.size() - position - kPngChunkOverhead) return false;
    const std::string type(reinterpret_cast<const char*>(file.data()) + position + 4, 4);
    visit(type, file.data() + position + 8, length, position, length + kPngChunkOverhead);
    position += length + kPngChunkOverhead;
    if (type == "IEND") return true;
  }
  return position == file.size();
}

bool InflateProfile(const uint8_t* data, size_t length, std::vector<uint8_t>* profile) {
  z_stream stream;
  memset(&stream, 0, sizeof stream);
  if (inflateInit(&stream) != Z_OK) return false;
  stream.next_in = const_cast<Bytef*>(data);
  stream.avail_in = static_cast<uInt>(length);
  uint8_t buffer[16384];
  int status = Z_OK;
  while (status == Z_OK) {
    stream.next_out = buffer;
    stream.avail_out = sizeof buffer;
    status = inflate(&stream, Z_NO_FLUSH);
    if (status != Z_OK && status != Z_STREAM_END) break;
    profile->insert(profile->end(), buffer, buffer + (sizeof buffer - stream.avail_out));
    if (profile->size() > kLargestEmbeddedProfile) status = Z_MEM_ERROR;
    if (status == Z_OK && stream.avail_in == 0 && stream.avail_out != 0) status = Z_DATA_ERROR;
  }
  inflateEnd(&stream);
  return status == Z_STREAM_END;
}

}  // namespace

bool ReadPngProfile(const std::string& path, std::vector<uint8_t>* profile, std::string* error) {
  std::vector<uint8_t> file;
  if (!ReadWholeFile(path, &file, error)) return false;
  bool damaged = false;
  const bool whole = ForEachPngChunk(
      file, [&](const std::string& type, const uint8_t* data, uint32_t length, size_t, size_t) {
        if (type != "iCCP" || !profile->empty() || damaged) return;
        const uint8_t* end = static_cast<const uint8_t*>(memchr(data, 0, length < 80 ? length : 80));
        const size_t header = end != nullptr ? static_cast<size_t>(end - data) + 2 : length + 1;
        damaged = header > length || data[header - 1] != 0 ||
                  !InflateProfile(data + header, length - header, profile);
      });
  if (!whole || damaged) {
    profile->clear();
    *error = path + ": damaged PNG colour profile chunk";
    return false;
  }
  return true;
}

bool EmbedPngProfile(const std::string& path, const std::vector<uint8_t>& profile, std::string* error) {
  std::vector<uint8_t> file;
  if (!ReadWholeFile(path, &file, error)) return false;
  uLongf packedLength = compressBound(static_cast<uLong>(profile.size()));
  std::vector<uint8_t> packed(packedLength);
  if (compress2(packed.data(), &packedLength, profile.data(), static_cast<uLong>(profile.size()),
                Z_BEST_COMPRESSION) != Z_OK) {
    *error = "cannot compress the colour profile";
    return false;
  }
  static const char kName[] = "ICC profile";
  std::vector<uint8_t> chunk;
  AppendPngNumber(&chunk, static_cast<uint32_t>(sizeof kName + 1 + packedLength));
  chunk.insert(chunk.end(), {'i', 'C', 'C', 'P'});
  chunk.insert(chunk.end(), kName, kName + sizeof kName);  // with its zero
  chunk.push_back(0);                                      // compression method
  chunk.insert(chunk.end(), packed.begin(), packed.begin() + static_cast<long>(packedLength));
  AppendPngNumber(&chunk,
                  static_cast<uint32_t>(crc32(0, chunk.data() + 4, static_cast<uInt>(chunk.size() - 4))));

  std::vector<uint8_t> rewritten(file.begin(), file.begin() + static_cast<long>(kPngSignatureBytes));
  bool placed = false;
  const bool whole = ForEachPngChunk(
      file, [&](const std::string& type, const uint8_t*, uint32_t, size_t start, size_t length) {
        if (type == "iCCP" || type == "sRGB") return;
        rewritten.insert(rewritten.end(), file.begin() + static_cast<long>(start),
                         file.begin() + static_cast<long>(start + length));
        if (type == "IHDR" && !placed) {
          rewritten.insert(rewritten.end(), chunk.begin(), chunk.end());
          placed = true;
        }
      });
  if (!whole || !placed) {
    *error = path + ": not a complete PNG file";
    return false;
  }
  return ReplaceWholeFile(path, rewritten, error);
}

}  // namespace scanproc
