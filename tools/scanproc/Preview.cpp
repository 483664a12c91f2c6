// SPDX-License-Identifier: MIT
// The preview of --preview. Strips are handed to CImage as a driver hands
// them: 24-bit rows as packed raw rows (AppendRawData turns them into bitmap
// rows), 8- and 1-bit rows as bottom-up bitmap rows with their colour table
// in the source description. The preview is saved as a bitmap file beside
// its destination and read back; a BMP destination gets that file, another
// format is written from it by scanproc's writers.
#include "tools/scanproc/Preview.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "tools/scanproc/System.h"

namespace scanproc {
namespace {

// Opens Save, which is protected: scanproc is the caller that shows and
// keeps the preview.
class SavablePreview : public CImage {
 public:
  using CImage::Save;
};

// A source description with room for a full colour table.
struct SourceFormat {
  BITMAPINFOHEADER header;
  RGBQUAD colours[256];
};

uint32_t BitmapStride(uint32_t width, uint32_t bpp) {
  return static_cast<uint32_t>(((static_cast<uint64_t>(width) * bpp + 31) >> 5) << 2);
}

bool EndsWithBmp(const std::string& path) {
  if (path.size() <= 4) return false;
  std::string extension = path.substr(path.size() - 4);
  for (char& c : extension) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
  return extension == ".bmp";
}

bool ReadFileBytes(const std::string& path, std::vector<uint8_t>* bytes) {
  FILE* file = fopen(path.c_str(), "rb");
  if (file == nullptr) return false;
  uint8_t buffer[65536];
  size_t got;
  while ((got = fread(buffer, 1, sizeof(buffer), file)) > 0)
    bytes->insert(bytes->end(), buffer, buffer + got);
  fclose(file);
  return true;
}

uint32_t Little(const std::vector<uint8_t>& bytes, size_t at, int count) {
  uint32_t value = 0;
  for (int i = count - 1; i >= 0; --i) value = (value << 8) | bytes[at + i];
  return value;
}

// The preview's own bitmap file as an image: 24 bits as colour, 8 bits as
// gray when its table is a gray ramp and as colour otherwise, 1 bit with its
// darker entry as black.
bool DecodePreview(const std::vector<uint8_t>& file, Image* image) {
  if (file.size() < 54 || file[0] != 'B' || file[1] != 'M') return false;
  const uint32_t offset = Little(file, 10, 4);
  const uint32_t width = Little(file, 18, 4);
  const uint32_t height = Little(file, 22, 4);
  const uint32_t bpp = Little(file, 28, 2);
  const uint32_t colours = Little(file, 46, 4);
  if ((bpp != 1 && bpp != 8 && bpp != 24) || width == 0 || height == 0 || width > 65536 || height > 65536)
    return false;
  const uint32_t stride = BitmapStride(width, bpp);
  if (offset < 54 + 4 * static_cast<uint64_t>(colours) ||
      file.size() < offset + static_cast<uint64_t>(stride) * height) {
    return false;
  }
  std::vector<uint8_t> gray(256), red(256), green(256), blue(256);
  bool grayRamp = true;
  for (uint32_t i = 0; i < colours && i < 256; ++i) {
    blue[i] = file[54 + 4 * i];
    green[i] = file[55 + 4 * i];
    red[i] = file[56 + 4 * i];
    gray[i] = static_cast<uint8_t>((77 * red[i] + 150 * green[i] + 29 * blue[i] + 128) >> 8);
    grayRamp = grayRamp && red[i] == i && green[i] == i && blue[i] == i;
  }
  ImageInfo info;
  info.width = width;
  info.height = height;
  info.bpp = bpp == 8 && grayRamp ? 8 : bpp == 1 ? 1 : 24;
  if (!image->Allocate(info)) return false;
  for (uint32_t y = 0; y < height; ++y) {
    const uint8_t* in = file.data() + offset + static_cast<size_t>(height - 1 - y) * stride;
    uint8_t* out = image->Row(y);
    for (uint32_t x = 0; x < width; ++x) {
      if (bpp == 24) {
        out[3 * x] = in[3 * x + 2];
        out[3 * x + 1] = in[3 * x + 1];
        out[3 * x + 2] = in[3 * x];
      } else if (bpp == 8 && grayRamp) {
        out[x] = in[x];
      } else if (bpp == 8) {
        out[3 * x] = red[in[x]];
        out[3 * x + 1] = green[in[x]];
        out[3 * x + 2] = blue[in[x]];
      } else {
        const uint32_t index = (in[x >> 3] >> (7 - (x & 7))) & 1u;
        if (gray[index] < 128) out[x >> 3] = static_cast<uint8_t>(out[x >> 3] | (0x80u >> (x & 7)));
      }
    }
  }
  return true;
}

class PreviewWriter : public ImageWriter {
 public:
  PreviewWriter(std::unique_ptr<ImageWriter> output, const PreviewOptions& options,
                const WriteOptions& writeOptions)
      : output_(std::move(output)), options_(options), writeOptions_(writeOptions) {}

  bool Begin(const ImageInfo& info, std::string* error) override {
    info_ = info;
    next_ = 0;
    SourceFormat source = {};
    source.header.biSize = sizeof(BITMAPINFOHEADER);
    source.header.biWidth = static_cast<int32_t>(info.width);
    source.header.biHeight = static_cast<int32_t>(info.height);
    source.header.biPlanes = 1;
    source.header.biBitCount = static_cast<uint16_t>(info.bpp);
    source.header.biCompression = 0;  // uncompressed (BI_RGB)
    source.header.biSizeImage = BitmapStride(info.width, info.bpp) * info.height;
    RGBQUAD display[256] = {};
    ColorMode mode = cmTrueColor;
    if (info.bpp == 8) {
      mode = cmGray;
      for (int i = 0; i < 256; ++i)
        source.colours[i] = display[i] = RGBQUAD{uint8_t(i), uint8_t(i), uint8_t(i), 0};
    } else if (info.bpp == 1) {
      // scanproc's 1 is black; black on white keeps thin strokes.
      mode = cmBlackWhite;
      source.colours[0] = RGBQUAD{255, 255, 255, 0};
      display[1] = RGBQUAD{255, 255, 255, 0};
    }
    SIZE size;
    if (options_.width != 0) {
      size = SIZE{static_cast<int32_t>(options_.width), static_cast<int32_t>(options_.height)};
    } else {
      uint32_t width = 0, height = 0;
      FitPreview(info.width, info.height, kPreviewLimit, &width, &height);
      size = SIZE{static_cast<int32_t>(width), static_cast<int32_t>(height)};
    }
    if (!preview_.Create(reinterpret_cast<BITMAPINFO*>(&source), mode, &size, display, options_.direction)) {
      *error = "preview: cannot make a preview of " + Describe(info);
      return false;
    }
    if (Holds() && !held_.Allocate(info)) {
      *error = "preview: the image is too large to hold for a preview growing " + DirectionWord();
      return false;
    }
    return output_->Begin(info, error);
  }

  bool WriteRows(const uint8_t* rows, uint32_t count, std::string* error) override {
    if (Holds()) {
      memcpy(held_.Row(next_), rows, static_cast<size_t>(count) * info_.RowBytes());
    } else {
      AppendRows(rows, count);
    }
    next_ += count;
    return output_->WriteRows(rows, count, error);
  }

  // A file of several pages makes the preview afresh for each page, so the
  // one saved shows the last.
  bool EndPage(std::string* error) override {
    if (options_.direction == udUp) {
      // The strips from the bottom of the image, each with its rows in order.
      for (uint32_t end = info_.height; end > 0;) {
        const uint32_t count = std::min(kHeldStrip, end);
        end -= count;
        AppendRows(held_.Row(end), count);
      }
    } else if (Holds()) {
      AppendColumns();
    }
    return output_->EndPage(error);
  }

  bool Finish(std::string* error) override { return Save(error) && output_->Finish(error); }

 private:
  // Rows or columns per strip appended from the held image.
  static constexpr uint32_t kHeldStrip = 64;

  // Only down matches the order in which the rows come; the preview of the
  // other directions is appended from the whole image once it is complete,
  // so that it shows the image upright.
  bool Holds() const { return options_.direction != udDown; }
  std::string DirectionWord() const {
    return options_.direction == udUp ? "up" : options_.direction == udRight ? "right" : "left";
  }

  void AppendRows(const uint8_t* rows, uint32_t count) {
    const uint32_t rowBytes = info_.RowBytes();
    if (info_.bpp == 24) {
      preview_.AppendRawData(info_.width, const_cast<uint8_t*>(rows),
                             static_cast<unsigned long>(count) * rowBytes);
      return;
    }
    const uint32_t stride = BitmapStride(info_.width, info_.bpp);
    strip_.assign(static_cast<size_t>(stride) * count, 0);
    for (uint32_t k = 0; k < count; ++k) {
      memcpy(strip_.data() + static_cast<size_t>(count - 1 - k) * stride,
             rows + static_cast<size_t>(k) * rowBytes, rowBytes);
    }
    preview_.AppendData(strip_.data(), static_cast<unsigned long>(strip_.size()));
  }

  // Column strips, from the left for right and from the right for left.
  void AppendColumns() {
    for (uint32_t done = 0; done < info_.width;) {
      const uint32_t count = std::min(kHeldStrip, info_.width - done);
      const uint32_t first = options_.direction == udRight ? done : info_.width - done - count;
      done += count;
      if (info_.bpp == 24) {
        strip_.resize(static_cast<size_t>(3) * count * info_.height);
        for (uint32_t y = 0; y < info_.height; ++y) {
          memcpy(strip_.data() + static_cast<size_t>(3) * count * y, held_.Row(y) + 3 * first, 3 * count);
        }
        preview_.AppendRawData(count, strip_.data(), static_cast<unsigned long>(strip_.size()));
        continue;
      }
      const uint32_t stride = BitmapStride(count, info_.bpp);
      strip_.assign(static_cast<size_t>(stride) * info_.height, 0);
      for (uint32_t y = 0; y < info_.height; ++y) {
        const uint8_t* in = held_.Row(y);
        uint8_t* out = strip_.data() + static_cast<size_t>(info_.height - 1 - y) * stride;
        if (info_.bpp == 8) {
          memcpy(out, in + first, count);
          continue;
        }
        for (uint32_t x = 0; x < count; ++x) {
          const uint32_t bit = (in[(first + x) >> 3] >> (7 - ((first + x) & 7))) & 1u;
          if (bit != 0) out[x >> 3] = static_cast<uint8_t>(out[x >> 3] | (0x80u >> (x & 7)));
        }
      }
      preview_.AppendData(strip_.data(), static_cast<unsigned long>(strip_.size()));
    }
  }

  // Saved under a fresh name beside the file and read back, so that only a
  // complete preview appears: a bitmap file is then renamed, another format
  // written by scanproc's writers.
  bool Save(std::string* error) {
    const size_t slash = options_.path.find_last_of(kPathSeparators);
    std::string temporary;
    FILE* file =
        CreateUniqueFile((slash == std::string::npos ? std::string() : options_.path.substr(0, slash + 1)) +
                             ".scanproc-preview-",
                         ".bmp", std::string(), &temporary);
    if (file == nullptr) {
      *error = "preview: cannot write beside '" + options_.path + "': " + strerror(errno);
      return false;
    }
    fclose(file);
    preview_.Save(temporary.c_str());
    std::vector<uint8_t> bytes;
    Image image;
    if (!ReadFileBytes(temporary, &bytes) || !DecodePreview(bytes, &image)) {
      RemoveFile(temporary);
      *error = "preview: cannot write '" + options_.path + "'";
      return false;
    }
    if (EndsWithBmp(options_.path)) {
      if (!RenameOver(temporary, options_.path)) {
        *error = "preview: cannot write '" + options_.path + "': " + strerror(errno);
        RemoveFile(temporary);
        return false;
      }
      return true;
    }
    RemoveFile(temporary);
    std::unique_ptr<ImageWriter> writer = CreateImageWriter(options_.path, writeOptions_, error);
    if (writer == nullptr || !writer->Begin(image.info, error) ||
        !writer->WriteRows(image.pixels.data(), image.info.height, error) || !writer->Finish(error)) {
      *error = "preview: " + *error;
      return false;
    }
    return true;
  }

  std::unique_ptr<ImageWriter> output_;
  PreviewOptions options_;
  WriteOptions writeOptions_;
  ImageInfo info_;
  SavablePreview preview_;
  Image held_;  // up, right and left: the whole image
  std::vector<uint8_t> strip_;
  uint32_t next_ = 0;
};

bool ParseSize(const std::string& text, uint32_t* width, uint32_t* height) {
  const size_t x = text.find('x');
  if (x == std::string::npos || x == 0 || x + 1 == text.size()) return false;
  for (size_t i = 0; i < text.size(); ++i) {
    if (i != x && (text[i] < '0' || text[i] > '9')) return false;
  }
  const unsigned long w = strtoul(text.substr(0, x).c_str(), nullptr, 10);
  const unsigned long h = strtoul(text.substr(x + 1).c_str(), nullptr, 10);
  if (w < 1 || h < 1 || w > 20000 || h > 20000) return false;
  *width = static_cast<uint32_t>(w);
  *height = static_cast<uint32_t>(h);
  return true;
}

}  // namespace

bool ParsePreviewOption(const std::string& text, PreviewOptions* options, std::string* error) {
  size_t comma = text.find(',');
  options->path = text.substr(0, comma);
  if (options->path.empty() || options->path == "-") {
    *error = "--preview needs a file";
    return false;
  }
  if (!EndsWithBmp(options->path) && OutputFormatOf(options->path).empty()) {
    *error = "--preview: cannot tell the format of '" + options->path + "' from its extension";
    return false;
  }
  while (comma != std::string::npos) {
    const size_t next = text.find(',', comma + 1);
    const std::string item =
        text.substr(comma + 1, next == std::string::npos ? std::string::npos : next - comma - 1);
    comma = next;
    if (item.rfind("size=", 0) == 0) {
      if (!ParseSize(item.substr(5), &options->width, &options->height)) {
        *error = "--preview: size must be WxH, each from 1 to 20000";
        return false;
      }
    } else if (item == "direction=down") {
      options->direction = udDown;
    } else if (item == "direction=up") {
      options->direction = udUp;
    } else if (item == "direction=right") {
      options->direction = udRight;
    } else if (item == "direction=left") {
      options->direction = udLeft;
    } else {
      *error = "--preview: unknown setting '" + item + "' (size=WxH, direction=down|up|right|left)";
      return false;
    }
  }
  return true;
}

void FitPreview(uint32_t width, uint32_t height, uint32_t limit, uint32_t* displayWidth,
                uint32_t* displayHeight) {
  if (width <= limit && height <= limit) {
    *displayWidth = width;
    *displayHeight = height;
    return;
  }
  // The longer side becomes the limit; the other keeps the proportion, rounded.
  if (width >= height) {
    *displayWidth = limit;
    *displayHeight =
        static_cast<uint32_t>(std::max<uint64_t>(1, (uint64_t{height} * limit + width / 2) / width));
  } else {
    *displayHeight = limit;
    *displayWidth =
        static_cast<uint32_t>(std::max<uint64_t>(1, (uint64_t{width} * limit + height / 2) / height));
  }
}

std::unique_ptr<ImageWriter> WithPreview(std::unique_ptr<ImageWriter> output, const PreviewOptions& options,
                                         const WriteOptions& writeOptions) {
  return std::unique_ptr<ImageWriter>(new PreviewWriter(std::move(output), options, writeOptions));
}

}  // namespace scanproc
