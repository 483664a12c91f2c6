// SPDX-License-Identifier: MIT
#include "tests/scanproc/ScanprocRunner.h"

namespace scanproctest {

std::string PnmBytes(const scanproc::Image& image) {
  const char magic = image.info.bpp == 1 ? '4' : image.info.bpp == 8 ? '5' : '6';
  std::string bytes = std::string("P") + magic + "\n" + std::to_string(image.info.width) + " " +
                      std::to_string(image.info.height) + "\n";
  if (image.info.bpp != 1) bytes += "255\n";
  bytes.append(reinterpret_cast<const char*>(image.pixels.data()), image.pixels.size());
  return bytes;
}

scanproc::Image BlankScan(uint32_t width, uint32_t height, uint32_t bpp, double dpi) {
  scanproc::Image image;
  scanproc::ImageInfo info;
  info.width = width;
  info.height = height;
  info.bpp = bpp;
  info.dpi = dpi;
  image.Allocate(info);
  return image;
}

scanproc::Image PatternImage(uint32_t width, uint32_t height, uint32_t bpp, double dpi) {
  scanproc::Image image = BlankScan(width, height, bpp, dpi);
  const scanproc::ImageInfo& info = image.info;
  for (size_t i = 0; i < image.pixels.size(); ++i) {
    // The second term shifts the sequence every 7 bytes, so it does not simply repeat every 256:
    // byte 7 is 259 + 11 = 270, stored as 14.
    image.pixels[i] = static_cast<uint8_t>((i * 37 + (i / 7) * 11) & 0xFF);
  }
  if (bpp == 1 && width % 8 != 0) {
    // Padding bits of each row are zero in a well-formed file.
    const uint8_t keep = static_cast<uint8_t>(0xFF << (8 - width % 8));
    for (uint32_t y = 0; y < height; ++y) image.Row(y)[info.RowBytes() - 1] &= keep;
  }
  return image;
}

}  // namespace scanproctest
