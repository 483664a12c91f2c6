// SPDX-License-Identifier: MIT
#include "tests/scanproc/FormatFiles.h"

#include <csetjmp>
#include <cstdio>
#include <cstring>

#include <png.h>
#include <tiffio.h>

namespace scanproctest {
namespace {

// Packs the samples of one row at `bits` per sample.
std::vector<uint8_t> PackRow(uint32_t width, uint32_t y, uint32_t samples, uint32_t first, uint32_t count,
                             int bits, uint32_t (*sample)(uint32_t, uint32_t, uint32_t), bool bigEndian16) {
  // The size is rounded up to whole bytes: 37 one-bit samples take (37 + 7) / 8 = 5 bytes. The row
  // has to start at zero because samples under 8 bits are merged into it with OR.
  std::vector<uint8_t> row((static_cast<size_t>(width) * count * bits + 7) / 8, 0);
  size_t bit = 0;
  for (uint32_t x = 0; x < width; ++x) {
    // For interleaved data the range covers the whole pixel; for separate planes `first` is the
    // plane and `count` is 1, so the row holds one sample per pixel.
    for (uint32_t s = first; s < first + count && s < samples; ++s) {
      const uint32_t value = sample(x, y, s) & ((bits == 16 ? 0x10000u : (1u << bits)) - 1);
      if (bits == 16) {
        const uint16_t v = static_cast<uint16_t>(value);
        // PNG stores 16-bit samples high byte first, while libtiff takes them in the byte order of
        // the machine, so WritePng asks for the first form and WriteTiff for the second.
        if (bigEndian16) {
          row[bit / 8] = static_cast<uint8_t>(v >> 8);
          row[bit / 8 + 1] = static_cast<uint8_t>(v);
        } else {
          memcpy(&row[bit / 8], &v, 2);
        }
      } else if (bits == 8) {
        row[bit / 8] = static_cast<uint8_t>(value);
      } else {
        // Samples fill a byte from its high end: at 4 bits the first is shifted by 4 and the
        // second by 0.
        row[bit / 8] |= static_cast<uint8_t>(value << (8 - bits - bit % 8));
      }
      bit += static_cast<size_t>(bits);
    }
  }
  return row;
}

}  // namespace

bool WriteTiff(const std::string& path, const TiffLayout& l,
               uint32_t (*sample)(uint32_t, uint32_t, uint32_t)) {
  TIFF* tiff = TIFFOpen(path.c_str(), "w");
  if (tiff == nullptr) return false;
  TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, l.width);
  TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, l.height);
  TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, l.bits);
  TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, l.samples);
  TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, l.photometric);
  TIFFSetField(tiff, TIFFTAG_COMPRESSION, l.compression);
  TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, l.separate ? PLANARCONFIG_SEPARATE : PLANARCONFIG_CONTIG);
  if (l.samples == 4 || l.samples == 2) {
    const uint16_t extra[] = {EXTRASAMPLE_UNASSALPHA};
    TIFFSetField(tiff, TIFFTAG_EXTRASAMPLES, 1, extra);
  }
  if (l.dpi > 0) {
    TIFFSetField(tiff, TIFFTAG_XRESOLUTION, l.dpi);
    TIFFSetField(tiff, TIFFTAG_YRESOLUTION, l.dpi);
    TIFFSetField(tiff, TIFFTAG_RESOLUTIONUNIT, l.centimetres ? RESUNIT_CENTIMETER : RESUNIT_INCH);
  }
  if (l.photometric == PHOTOMETRIC_PALETTE) {
    std::vector<uint16_t> red(1u << l.bits), green(1u << l.bits), blue(1u << l.bits);
    for (size_t i = 0; i < red.size(); ++i) {
      red[i] = static_cast<uint16_t>(i * 257);
      green[i] = static_cast<uint16_t>((255 - i) * 257);
      blue[i] = static_cast<uint16_t>((i / 2) * 257);
    }
    TIFFSetField(tiff, TIFFTAG_COLORMAP, red.data(), green.data(), blue.data());
  }
  const uint32_t planes = l.separate ? l.samples : 1;
  const uint32_t perPlane = l.separate ? 1 : l.samples;
  bool ok = true;
  if (l.tiled) {
    const uint32_t tile = 16;
    TIFFSetField(tiff, TIFFTAG_TILEWIDTH, tile);
    TIFFSetField(tiff, TIFFTAG_TILELENGTH, tile);
    std::vector<uint8_t> buffer(static_cast<size_t>(TIFFTileSize(tiff)));
    for (uint32_t p = 0; p < planes && ok; ++p) {
      for (uint32_t ty = 0; ty < l.height && ok; ty += tile) {
        for (uint32_t tx = 0; tx < l.width && ok; tx += tile) {
          std::fill(buffer.begin(), buffer.end(), 0);
          const size_t tileRow = (static_cast<size_t>(tile) * perPlane * l.bits + 7) / 8;
          for (uint32_t y = 0; y < tile && ty + y < l.height; ++y) {
            // A row of the tile: the samples of columns tx .. tx + tile.
            std::vector<uint8_t> row((static_cast<size_t>(tile) * perPlane * l.bits + 7) / 8, 0);
            size_t bit = 0;
            for (uint32_t x = 0; x < tile; ++x) {
              for (uint32_t s = p * (l.separate ? 1 : 0); s < (l.separate ? p + 1 : l.samples); ++s) {
                const uint32_t value =
                    tx + x < l.width ? sample(tx + x, ty + y, s) & ((1u << l.bits) - 1) : 0;
                if (l.bits == 8) {
                  row[bit / 8] = static_cast<uint8_t>(value);
                } else {
                  row[bit / 8] |= static_cast<uint8_t>(value << (8 - l.bits - bit % 8));
                }
                bit += l.bits;
              }
            }
            memcpy(buffer.data() + y * tileRow, row.data(), tileRow);
          }
          ok = TIFFWriteTile(tiff, buffer.data(), tx, ty, 0, static_cast<uint16_t>(p)) >= 0;
        }
      }
    }
  } else {
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, l.rowsPerStrip);
    for (uint32_t p = 0; p < planes && ok; ++p) {
      for (uint32_t y = 0; y < l.height && ok; ++y) {
        std::vector<uint8_t> row =
            PackRow(l.width, y, l.samples, l.separate ? p : 0, perPlane, l.bits, sample, false);
        ok = TIFFWriteScanline(tiff, row.data(), y, static_cast<uint16_t>(p)) >= 0;
      }
    }
  }
  TIFFClose(tiff);
  return ok;
}

bool WritePng(const std::string& path, const PngLayout& l, uint32_t (*sample)(uint32_t, uint32_t, uint32_t)) {
  FILE* file = fopen(path.c_str(), "wb");
  if (file == nullptr) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  const uint32_t samples = l.colourType == PNG_COLOR_TYPE_RGB          ? 3
                           : l.colourType == PNG_COLOR_TYPE_RGBA       ? 4
                           : l.colourType == PNG_COLOR_TYPE_GRAY_ALPHA ? 2
                                                                       : 1;
  std::vector<std::vector<uint8_t>> rows;
  for (uint32_t y = 0; y < l.height; ++y)
    rows.push_back(PackRow(l.width, y, samples, 0, samples, l.bits, sample, true));
  std::vector<png_bytep> pointers;
  for (auto& row : rows) pointers.push_back(row.data());
  std::vector<png_color> palette(256);
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    fclose(file);
    return false;
  }
  png_init_io(png, file);
  png_set_IHDR(png, info, l.width, l.height, l.bits, l.colourType,
               l.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  if (l.colourType == PNG_COLOR_TYPE_PALETTE) {
    for (int i = 0; i < 256; ++i)
      palette[i] = {static_cast<png_byte>(i), static_cast<png_byte>(255 - i), static_cast<png_byte>(i / 2)};
    png_set_PLTE(png, info, palette.data(), 1 << l.bits);
  }
  if (l.dpi > 0) {
    const png_uint_32 perMetre = static_cast<png_uint_32>(l.dpi / 0.0254 + 0.5);
    png_set_pHYs(png, info, perMetre, perMetre, PNG_RESOLUTION_METER);
  }
  png_set_rows(png, info, pointers.data());
  png_write_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
  png_destroy_write_struct(&png, &info);
  return fclose(file) == 0;
}

}  // namespace scanproctest
