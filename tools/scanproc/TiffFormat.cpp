// SPDX-License-Identifier: MIT
#include "tools/scanproc/TiffFormat.h"

#include <cstdarg>
#include <cstring>

#include <tiffio.h>
#include <unistd.h>

#include <vector>

#include "tools/scanproc/EmbeddedProfile.h"

namespace scanproc {
namespace {

// Reads and writes TIFF files through libtiff, converting between its sample layouts and
// scanproc's packed rows of 1, 8 or 24 bits. When reading, Open settles the layout and sizes the
// buffers. Each row then goes from strip or tile into a raw row, and from there through ConvertRow
// to the caller. When writing, Begin opens the output and sets the tags, WriteRows encodes row by
// row, and Finish must follow to flush and commit. Both directions count rows across calls, so
// rows pass strictly from top to bottom. Error texts come from libtiff's handler through one
// shared string.
constexpr uint32_t kLargestSide = 1u << 20;
// No compression named: CCITT G4 for 1-bit images, LZW for the others.
constexpr uint16_t kDefaultCompression = 0;

// libtiff reports through process-wide handlers; scanproc reads or writes
// one file at a time, so the last message is kept in one place.
std::string& LastTiffError() {
  static std::string message;
  return message;
}

// Longer messages are cut at 511 characters, and a later one replaces an earlier one, so Fail
// reports the most recent.
void OnTiffError(const char*, const char* format, va_list arguments) {
  char text[512];
  vsnprintf(text, sizeof text, format, arguments);
  LastTiffError() = text;
}

// Runs before each file is opened. Clearing the string keeps a message about an earlier file out
// of this one's error, and the null handler silences libtiff's warnings.
void InstallTiffHandlers() {
  TIFFSetErrorHandler(OnTiffError);
  TIFFSetWarningHandler(nullptr);
  LastTiffError().clear();
}

// How the stored samples of a row become scanproc's packed row.
enum class Layout { Bilevel, Gray, Palette, Rgb };

class TiffReader : public ImageReader {
 public:
  ~TiffReader() override {
    // This also closes the duplicated descriptor that libtiff was given.
    if (tiff_ != nullptr) TIFFClose(tiff_);
  }

  bool Open(std::unique_ptr<InputSource> source, std::string* error) {
    name_ = source->Name();
    FILE* stream = source->TakeSeekableStream(error);
    if (stream == nullptr) return false;
    InstallTiffHandlers();
    const int fd = dup(fileno(stream));
    fclose(stream);
    tiff_ = fd >= 0 ? TIFFFdOpen(fd, name_.c_str(), "r") : nullptr;
    if (tiff_ == nullptr) {
      if (fd >= 0) close(fd);
      return Fail(error);
    }
    const tdir_t pages = TIFFNumberOfDirectories(tiff_);
    info_.pages = pages > 0 ? pages : 1;
    // A batch cut short: its pages count more than the file holds.
    uint16_t page = 0, declared = 0;
    if (TIFFGetField(tiff_, TIFFTAG_PAGENUMBER, &page, &declared) == 1 && declared > info_.pages) {
      return Fail(error, "its pages say they are " + std::to_string(declared) + ", but " +
                             std::to_string(info_.pages) + " can be read");
    }
    return ReadDirectory(error);
  }

  bool NextPage(std::string* error) override {
    if (info_.page + 1 >= info_.pages) {
      *error = "'" + name_ + "' holds " + std::to_string(info_.pages) + " pages";
      return false;
    }
    LastTiffError().clear();
    if (TIFFReadDirectory(tiff_) != 1) {
      return Fail(error, "page " + std::to_string(info_.page + 2) + " of " + std::to_string(info_.pages) +
                             " cannot be read" + (LastTiffError().empty() ? "" : ": " + LastTiffError()));
    }
    const uint32_t page = info_.page + 1, pages = info_.pages;
    info_ = ImageInfo();
    info_.page = page;
    info_.pages = pages;
    bits_ = 1;
    samples_ = 1;
    palette_.clear();
    tile_.clear();
    band_.clear();
    row_ = 0;
    tileWidth_ = tileLength_ = rowsPerStrip_ = 0;
    notices_.clear();
    return ReadDirectory(error);
  }

 private:
  // The layout of the current page.
  bool ReadDirectory(std::string* error) {
    uint16_t photometric = 0, planar = PLANARCONFIG_CONTIG;
    if (!TIFFGetField(tiff_, TIFFTAG_IMAGEWIDTH, &info_.width) ||
        !TIFFGetField(tiff_, TIFFTAG_IMAGELENGTH, &info_.height) ||
        !TIFFGetField(tiff_, TIFFTAG_PHOTOMETRIC, &photometric)) {
      return Fail(error, "it lacks its size or photometric interpretation");
    }
    TIFFGetFieldDefaulted(tiff_, TIFFTAG_BITSPERSAMPLE, &bits_);
    TIFFGetFieldDefaulted(tiff_, TIFFTAG_SAMPLESPERPIXEL, &samples_);
    TIFFGetFieldDefaulted(tiff_, TIFFTAG_PLANARCONFIG, &planar);
    separate_ = planar == PLANARCONFIG_SEPARATE && samples_ > 1;
    if (info_.width == 0 || info_.height == 0 || info_.width > kLargestSide || info_.height > kLargestSide) {
      return Fail(error, "its dimensions are unusable");
    }
    if (!ChooseLayout(photometric, error)) return false;
    if (bits_ == 16) notices_.push_back("16-bit samples reduced to 8 bits");
    ReadResolution();
    tiled_ = TIFFIsTiled(tiff_) != 0;
    if (tiled_) {
      TIFFGetField(tiff_, TIFFTAG_TILEWIDTH, &tileWidth_);
      TIFFGetField(tiff_, TIFFTAG_TILELENGTH, &tileLength_);
      if (tileWidth_ == 0 || tileLength_ == 0 || tileLength_ > kLargestSide) {
        return Fail(error, "its tiles are unusable");
      }
      tile_.resize(static_cast<size_t>(TIFFTileSize(tiff_)));
      const uint64_t bandRow =
          static_cast<uint64_t>(tileWidth_) * ((info_.width + tileWidth_ - 1) / tileWidth_);
      band_.resize(static_cast<size_t>(PlaneRowBytes(bandRow) * tileLength_ * (separate_ ? samples_ : 1)));
    }
    const tmsize_t scanline = TIFFScanlineSize(tiff_);
    if (scanline <= 0) return Fail(error);
    if (!tiled_ && separate_) {
      TIFFGetFieldDefaulted(tiff_, TIFFTAG_ROWSPERSTRIP, &rowsPerStrip_);
      if (rowsPerStrip_ == 0 || rowsPerStrip_ > info_.height) rowsPerStrip_ = info_.height;
      band_.resize(static_cast<size_t>(scanline) * rowsPerStrip_ * samples_);
    }
    raw_.resize(static_cast<size_t>(scanline) * (separate_ ? samples_ : 1) + 16);
    return true;
  }

 public:
  const ImageInfo& Info() const override { return info_; }
  std::vector<std::string> Notices() const override { return notices_; }

  // row_ carries on from call to call. The strip and tile buffers are refilled only when it
  // reaches their first row, so rows cannot be skipped or read again.
  bool ReadRows(uint8_t* rows, uint32_t count, std::string* error) override {
    for (uint32_t i = 0; i < count; ++i, ++row_) {
      if (!ReadRawRow(error)) return false;
      ConvertRow(rows + static_cast<size_t>(i) * info_.RowBytes());
    }
    return true;
  }

 private:
  bool ChooseLayout(uint16_t photometric, std::string* error) {
    const bool bitsUsable = bits_ == 1 || bits_ == 2 || bits_ == 4 || bits_ == 8 || bits_ == 16;
    uint16_t sampleFormat = SAMPLEFORMAT_UINT;
    TIFFGetFieldDefaulted(tiff_, TIFFTAG_SAMPLEFORMAT, &sampleFormat);
    if (!bitsUsable || sampleFormat != SAMPLEFORMAT_UINT) {
      return Fail(error, "its samples (" + std::to_string(bits_) + " bits) are not unsigned 1 to 16 bits");
    }
    if ((photometric == PHOTOMETRIC_MINISWHITE || photometric == PHOTOMETRIC_MINISBLACK) && samples_ >= 1) {
      minIsWhite_ = photometric == PHOTOMETRIC_MINISWHITE;
      layout_ = bits_ == 1 ? Layout::Bilevel : Layout::Gray;
      info_.bpp = bits_ == 1 ? 1 : 8;
      if (samples_ > 1) notices_.push_back("alpha channel dropped");
      return true;
    }
    if (photometric == PHOTOMETRIC_PALETTE && samples_ == 1 && bits_ <= 8) {
      uint16_t *red = nullptr, *green = nullptr, *blue = nullptr;
      if (!TIFFGetField(tiff_, TIFFTAG_COLORMAP, &red, &green, &blue))
        return Fail(error, "its palette is missing");
      const size_t entries = static_cast<size_t>(1) << bits_;
      palette_.resize(entries * 3);
      for (size_t i = 0; i < entries; ++i) {
        palette_[3 * i] = static_cast<uint8_t>(red[i] >> 8);
        palette_[3 * i + 1] = static_cast<uint8_t>(green[i] >> 8);
        palette_[3 * i + 2] = static_cast<uint8_t>(blue[i] >> 8);
      }
      layout_ = Layout::Palette;
      info_.bpp = 24;
      notices_.push_back("palette image read as 24-bit colour");
      return true;
    }
    if (photometric == PHOTOMETRIC_RGB && samples_ >= 3 && bits_ >= 8) {
      layout_ = Layout::Rgb;
      info_.bpp = 24;
      if (samples_ > 3) notices_.push_back("alpha channel dropped");
      return true;
    }
    return Fail(error, "its colour layout (photometric " + std::to_string(photometric) + ", " +
                           std::to_string(samples_) + " samples) is not 1-bit, gray, palette or RGB");
  }

  void ReadResolution() {
    float resolution = 0;
    uint16_t unit = RESUNIT_INCH;
    TIFFGetFieldDefaulted(tiff_, TIFFTAG_RESOLUTIONUNIT, &unit);
    // A missing or implausible resolution, or a unit other than inch and centimetre, leaves the
    // dpi unset.
    if (TIFFGetField(tiff_, TIFFTAG_XRESOLUTION, &resolution) && resolution > 0 && resolution < 1e6f) {
      if (unit == RESUNIT_INCH) info_.dpi = resolution;
      // For example, 118.11 pixels per centimetre give 300 dpi.
      if (unit == RESUNIT_CENTIMETER) info_.dpi = resolution * 2.54;
    }
  }

  // Bytes for `width` pixels of one row, rounded up: 10 pixels of 1 bit take 2 bytes. Separate
  // planes hold one sample per pixel, otherwise all samples lie side by side.
  uint64_t PlaneRowBytes(uint64_t width) const {
    return (width * bits_ * (separate_ ? 1 : samples_) + 7) / 8;
  }

  bool ReadRawRow(std::string* error) {
    const size_t plane = static_cast<size_t>(TIFFScanlineSize(tiff_));
    if (!tiled_ && !separate_) {
      return TIFFReadScanline(tiff_, raw_.data(), row_, 0) >= 0 || Fail(error);
    }
    if (!tiled_) {
      // Separate planes are stored one after the other: each plane's strip
      // holding the row is decoded on its own.
      if (row_ % rowsPerStrip_ == 0 && !ReadPlaneStrips(error)) return false;
      for (uint16_t s = 0; s < samples_; ++s) {
        memcpy(raw_.data() + s * plane,
               band_.data() + (static_cast<size_t>(s) * rowsPerStrip_ + row_ % rowsPerStrip_) * plane, plane);
      }
      return true;
    }
    if (row_ % tileLength_ == 0 && !ReadBand(error)) return false;
    const uint64_t bandWidth =
        static_cast<uint64_t>(tileWidth_) * ((info_.width + tileWidth_ - 1) / tileWidth_);
    const size_t bandRow = static_cast<size_t>(PlaneRowBytes(bandWidth));
    for (uint16_t s = 0; s < (separate_ ? samples_ : 1); ++s) {
      const uint8_t* source =
          band_.data() + (static_cast<size_t>(s) * tileLength_ + row_ % tileLength_) * bandRow;
      memcpy(raw_.data() + s * plane, source, plane);
    }
    return true;
  }

  // Called with row_ on the first row of a strip. The image's last strip may be shorter and then
  // fills just the front of its slot, and the reading ends before the stale rest.
  bool ReadPlaneStrips(std::string* error) {
    const size_t plane = static_cast<size_t>(TIFFScanlineSize(tiff_));
    for (uint16_t s = 0; s < samples_; ++s) {
      const tmsize_t size = static_cast<tmsize_t>(plane * rowsPerStrip_);
      if (TIFFReadEncodedStrip(tiff_, TIFFComputeStrip(tiff_, row_, s),
                               band_.data() + static_cast<size_t>(s) * rowsPerStrip_ * plane, size) < 0) {
        return Fail(error);
      }
    }
    return true;
  }

  // Decodes the row of tiles that holds the current row.
  bool ReadBand(std::string* error) {
    const uint64_t bandWidth =
        static_cast<uint64_t>(tileWidth_) * ((info_.width + tileWidth_ - 1) / tileWidth_);
    const size_t bandRow = static_cast<size_t>(PlaneRowBytes(bandWidth));
    const size_t tileRow = static_cast<size_t>(PlaneRowBytes(tileWidth_));
    for (uint16_t s = 0; s < (separate_ ? samples_ : 1); ++s) {
      for (uint32_t x = 0; x < info_.width; x += tileWidth_) {
        if (TIFFReadTile(tiff_, tile_.data(), x, row_, 0, s) < 0) return Fail(error);
        const size_t offset = static_cast<size_t>(PlaneRowBytes(x));
        for (uint32_t y = 0; y < tileLength_; ++y) {
          memcpy(band_.data() + (static_cast<size_t>(s) * tileLength_ + y) * bandRow + offset,
                 tile_.data() + y * tileRow, tileRow);
        }
      }
    }
    return true;
  }

  // Sample `index` of channel `channel` of the raw row, scaled to 8 bits.
  uint8_t Sample(uint32_t pixel, uint32_t channel) const {
    const size_t plane = separate_ ? static_cast<size_t>(TIFFScanlineSize(tiff_)) : 0;
    const uint8_t* base = raw_.data() + (separate_ ? channel * plane : 0);
    // With samples stored together, channel 2 of pixel 10 in a four-sample image is sample 42.
    const uint64_t index = separate_ ? pixel : static_cast<uint64_t>(pixel) * samples_ + channel;
    switch (bits_) {
      case 16: {
        uint16_t value;
        // libtiff has already put the samples in the machine's byte order. memcpy avoids an
        // unaligned read, and the high byte is the 8-bit value.
        memcpy(&value, base + 2 * index, 2);
        return static_cast<uint8_t>(value >> 8);
      }
      case 8: return base[index];
      default: {
        // Samples below 8 bits are packed from the high bits down: 2-bit sample 5 starts at bit
        // 10, so it is byte 1 shifted right by 4. They are returned unscaled, because the palette
        // uses them as indexes and the gray case scales them itself.
        const uint64_t bit = index * bits_;
        const unsigned value = (base[bit / 8] >> (8 - bits_ - bit % 8)) & ((1u << bits_) - 1);
        return static_cast<uint8_t>(value);
      }
    }
  }

  void ConvertRow(uint8_t* out) const {
    switch (layout_) {
      case Layout::Bilevel: {
        // scanproc's 1 is black, as with min-is-white.
        const uint32_t bytes = info_.RowBytes();
        for (uint32_t i = 0; i < bytes; ++i) out[i] = minIsWhite_ ? raw_[i] : static_cast<uint8_t>(~raw_[i]);
        // Inverting turns zero padding bits into black, so the bits past the width are cleared.
        // For width 10 the mask is 0xC0, which keeps two pixels.
        if (info_.width % 8 != 0) out[bytes - 1] &= static_cast<uint8_t>(0xFF << (8 - info_.width % 8));
        break;
      }
      case Layout::Gray: {
        // Spreads small samples over the full range: 2 bits scale by 85 and 4 bits by 17, so 15
        // becomes 255. Samples of 8 and 16 bits already arrive as 0..255.
        const unsigned scale = bits_ < 8 ? 255u / ((1u << bits_) - 1) : 1u;
        for (uint32_t x = 0; x < info_.width; ++x) {
          const uint8_t level = static_cast<uint8_t>(Sample(x, 0) * scale);
          out[x] = minIsWhite_ ? static_cast<uint8_t>(255 - level) : level;
        }
        break;
      }
      case Layout::Palette:
        for (uint32_t x = 0; x < info_.width; ++x) memcpy(out + 3 * x, &palette_[3 * Sample(x, 0)], 3);
        break;
      case Layout::Rgb:
        for (uint32_t x = 0; x < info_.width; ++x) {
          // Only the first three samples are read, which is how an alpha channel is dropped.
          for (uint32_t c = 0; c < 3; ++c) out[3 * x + c] = Sample(x, c);
        }
        break;
    }
  }

  // Without a reason of its own the message takes libtiff's last one. The result is always false,
  // so callers can return it directly.
  bool Fail(std::string* error, const std::string& reason = std::string()) {
    const std::string& detail = reason.empty() ? LastTiffError() : reason;
    *error = "'" + name_ + "' is not a readable TIFF file" + (detail.empty() ? "" : ": " + detail);
    return false;
  }

  std::string name_;
  TIFF* tiff_ = nullptr;
  ImageInfo info_;
  uint16_t bits_ = 1;
  uint16_t samples_ = 1;
  bool separate_ = false;
  bool minIsWhite_ = false;
  Layout layout_ = Layout::Gray;
  // Red, green and blue bytes per entry, so entry i starts at 3 * i.
  std::vector<uint8_t> palette_;
  bool tiled_ = false;
  uint32_t tileWidth_ = 0;
  uint32_t tileLength_ = 0;
  // Set only for untiled images with separate planes.
  uint32_t rowsPerStrip_ = 0;
  std::vector<uint8_t> tile_;
  // The decoded strips or row of tiles around the current row, one plane after another. Unused for
  // untiled images with samples stored together.
  std::vector<uint8_t> band_;
  std::vector<uint8_t> raw_;
  // The next row to read.
  uint32_t row_ = 0;
  std::vector<std::string> notices_;
};

class TiffWriter : public ImageWriter {
 public:
  TiffWriter(const std::string& path, uint16_t compression) : path_(path), compression_(compression) {}
  ~TiffWriter() override {
    if (tiff_ != nullptr) TIFFClose(tiff_);
  }

  bool Begin(const ImageInfo& info, std::string* error) override {
    if (info.bpp != 1 && info.bpp != 8 && info.bpp != 24) {
      *error = "TIFF output holds 1, 8 or 24 bits per pixel";
      return false;
    }
    if (compression_ == COMPRESSION_CCITTFAX4 && info.bpp != 1) {
      *error = "CCITT G4 compression holds 1-bit images only";
      return false;
    }
    uint16_t compression = compression_;
    if (compression == kDefaultCompression)
      compression = info.bpp == 1 ? COMPRESSION_CCITTFAX4 : COMPRESSION_LZW;
    const bool indexed = info.bpp == 8 && !info.palette.empty();
    if (indexed && info.palette.size() > 3 * 256) {
      *error = "a TIFF palette holds at most 256 colours";
      return false;
    }
    if (tiff_ == nullptr) {
      if (!file_.Open(path_, error)) return false;
      InstallTiffHandlers();
      const int fd = dup(fileno(file_.Stream()));
      tiff_ = fd >= 0 ? TIFFFdOpen(fd, path_.c_str(), "w") : nullptr;
      if (tiff_ == nullptr) {
        if (fd >= 0) close(fd);
        return Fail(error);
      }
    }
    row_ = 0;
    rowBytes_ = info.RowBytes();
    TIFFSetField(tiff_, TIFFTAG_IMAGEWIDTH, info.width);
    TIFFSetField(tiff_, TIFFTAG_IMAGELENGTH, info.height);
    TIFFSetField(tiff_, TIFFTAG_BITSPERSAMPLE, info.bpp == 1 ? 1 : 8);
    TIFFSetField(tiff_, TIFFTAG_SAMPLESPERPIXEL, info.bpp == 24 ? 3 : 1);
    TIFFSetField(tiff_, TIFFTAG_PHOTOMETRIC,
                 info.bpp == 1   ? PHOTOMETRIC_MINISWHITE
                 : indexed       ? PHOTOMETRIC_PALETTE
                 : info.bpp == 8 ? PHOTOMETRIC_MINISBLACK
                                 : PHOTOMETRIC_RGB);
    if (indexed) {
      // The colour map always has 256 entries of 16 bits; unused ones are black.
      std::vector<uint16_t> map(3 * 256, 0);
      const size_t entries = info.palette.size() / 3;
      for (size_t i = 0; i < entries; ++i) {
        for (size_t c = 0; c < 3; ++c)
          map[c * 256 + i] = static_cast<uint16_t>(info.palette[3 * i + c] * 257);
      }
      TIFFSetField(tiff_, TIFFTAG_COLORMAP, map.data(), map.data() + 256, map.data() + 512);
    }
    if (info.pages > 1) {
      TIFFSetField(tiff_, TIFFTAG_SUBFILETYPE, FILETYPE_PAGE);
      TIFFSetField(tiff_, TIFFTAG_PAGENUMBER, static_cast<uint16_t>(info.page),
                   static_cast<uint16_t>(info.pages));
    }
    TIFFSetField(tiff_, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tiff_, TIFFTAG_COMPRESSION, compression);
    if ((compression == COMPRESSION_LZW || compression == COMPRESSION_ADOBE_DEFLATE) && info.bpp != 1 &&
        !indexed) {
      TIFFSetField(tiff_, TIFFTAG_PREDICTOR, PREDICTOR_HORIZONTAL);
    }
    TIFFSetField(tiff_, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(tiff_, 0));
    if (info.dpi > 0) {
      TIFFSetField(tiff_, TIFFTAG_XRESOLUTION, static_cast<float>(info.dpi));
      TIFFSetField(tiff_, TIFFTAG_YRESOLUTION, static_cast<float>(info.dpi));
      TIFFSetField(tiff_, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
    }
    buffer_.resize(rowBytes_);
    return true;
  }

  bool WriteRows(const uint8_t* rows, uint32_t count, std::string* error) override {
    for (uint32_t i = 0; i < count; ++i, ++row_) {
      // libtiff may change the buffer while encoding, as the horizontal predictor does, and the
      // caller's rows are const.
      memcpy(buffer_.data(), rows + static_cast<size_t>(i) * rowBytes_, rowBytes_);
      if (TIFFWriteScanline(tiff_, buffer_.data(), row_, 0) < 0) return Fail(error);
    }
    return true;
  }

  bool EndPage(std::string* error) override {
    if (row_ != 0 && TIFFWriteDirectory(tiff_) != 1) return Fail(error);
    row_ = 0;
    return true;
  }

  // TIFFClose returns no result, so flushing first is what reveals a failed write. The file is
  // closed before Commit so that libtiff has written everything, and the cleared pointer keeps the
  // destructor from closing it twice. A failed flush returns without committing.
  bool Finish(std::string* error) override {
    const bool flushed = TIFFFlush(tiff_) == 1;
    TIFFClose(tiff_);
    tiff_ = nullptr;
    if (!flushed) return Fail(error);
    return file_.Commit(error);
  }

 private:
  bool Fail(std::string* error) {
    *error = "cannot write '" + path_ + "'" + (LastTiffError().empty() ? "" : ": " + LastTiffError());
    return false;
  }

  std::string path_;
  uint16_t compression_;
  OutputFile file_;
  TIFF* tiff_ = nullptr;
  uint32_t rowBytes_ = 0;
  uint32_t row_ = 0;
  std::vector<uint8_t> buffer_;
};

}  // namespace

bool LooksLikeTiff(const std::string& signature) {
  // "II" marks little-endian and "MM" big-endian files, '*' (42) classic TIFF and '+' (43)
  // BigTIFF. The length is passed explicitly because the patterns contain zero bytes.
  if (signature.size() < 4) return false;
  return signature.compare(0, 4, "II*\0", 4) == 0 || signature.compare(0, 4, "MM\0*", 4) == 0 ||
         signature.compare(0, 4, "II+\0", 4) == 0 || signature.compare(0, 4, "MM\0+", 4) == 0;
}

std::unique_ptr<ImageReader> OpenTiffReader(std::unique_ptr<InputSource> source, std::string* error) {
  std::unique_ptr<TiffReader> reader(new TiffReader);
  if (!reader->Open(std::move(source), error)) return nullptr;
  return reader;
}

std::unique_ptr<ImageWriter> CreateTiffWriter(const std::string& path, const WriteOptions& options,
                                              std::string* error) {
  struct Named {
    const char* name;
    uint16_t compression;
  };
  const Named names[] = {{"none", COMPRESSION_NONE},
                         {"lzw", COMPRESSION_LZW},
                         {"deflate", COMPRESSION_ADOBE_DEFLATE},
                         {"packbits", COMPRESSION_PACKBITS},
                         {"g4", COMPRESSION_CCITTFAX4}};
  if (options.compression.empty())
    return std::unique_ptr<ImageWriter>(new TiffWriter(path, kDefaultCompression));
  for (const Named& named : names) {
    if (options.compression == named.name)
      return std::unique_ptr<ImageWriter>(new TiffWriter(path, named.compression));
  }
  *error = "TIFF compression is none, lzw, deflate, packbits or g4, not '" + options.compression + "'";
  return nullptr;
}

}  // namespace scanproc

// --- the embedded colour profile ----------------------------------------------
// The ICC profile tag of the first directory, which libtiff reads and, with
// the file opened for update, rewrites in place.

namespace scanproc {

bool ReadTiffProfile(const std::string& path, std::vector<uint8_t>* profile, std::string* error) {
  InstallTiffHandlers();
  TIFF* tiff = TIFFOpen(path.c_str(), "r");
  if (tiff == nullptr) {
    *error = path + ": " + (LastTiffError().empty() ? "cannot read the TIFF file" : LastTiffError());
    return false;
  }
  uint32_t length = 0;
  void* data = nullptr;
  if (TIFFGetField(tiff, TIFFTAG_ICCPROFILE, &length, &data) && data != nullptr && length != 0 &&
      length <= kLargestEmbeddedProfile) {
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    profile->assign(bytes, bytes + length);
  }
  TIFFClose(tiff);
  return true;
}

bool EmbedTiffProfile(const std::string& path, const std::vector<uint8_t>& profile, std::string* error) {
  InstallTiffHandlers();
  TIFF* tiff = TIFFOpen(path.c_str(), "r+");
  if (tiff == nullptr) {
    *error = path + ": " + (LastTiffError().empty() ? "cannot update the TIFF file" : LastTiffError());
    return false;
  }
  const bool set =
      TIFFSetField(tiff, TIFFTAG_ICCPROFILE, static_cast<uint32_t>(profile.size()), profile.data()) != 0;
  const bool rewritten = set && TIFFRewriteDirectory(tiff) != 0;
  TIFFClose(tiff);
  if (!rewritten) {
    *error = path + ": " + (LastTiffError().empty() ? "cannot store the colour profile" : LastTiffError());
    return false;
  }
  return true;
}

}  // namespace scanproc
