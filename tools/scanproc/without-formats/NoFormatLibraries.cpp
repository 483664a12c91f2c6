// SPDX-License-Identifier: MIT
// The PNG, TIFF and JPEG entry points of a scanproc built without their
// libraries (IMAGEPROCESSING_IMAGE_FORMATS=OFF): files of those formats are
// still told by their signatures, and refused with a message that says why.
#include <memory>
#include <string>
#include <vector>

#include "tools/scanproc/EmbeddedProfile.h"
#include "tools/scanproc/FileFormats.h"
#include "tools/scanproc/JpegFormat.h"
#include "tools/scanproc/PngFormat.h"
#include "tools/scanproc/TiffFormat.h"

namespace scanproc {
namespace {

std::string Missing(const char* format) {
  return std::string("this scanproc was built without ") + format +
         " files (IMAGEPROCESSING_IMAGE_FORMATS=OFF); it reads and writes PNM only";
}

}  // namespace

const char kFileFormatsHelp[] =
    "Files are PBM/PGM/PPM (binary or plain) only, at 1, 8 or 24 bits: this\n"
    "scanproc was built without the PNG, TIFF and JPEG libraries\n"
    "(IMAGEPROCESSING_IMAGE_FORMATS=OFF, as on Windows), and names such files\n"
    "by their signatures or extensions only to refuse them. The output's kind\n"
    "is read from OUTPUT's extension (pnm, pbm, pgm, ppm; standard output is\n"
    "PNM). The resolution (--dpi, else the input's) is written as a comment.\n";

bool LooksLikePng(const std::string& signature) {
  return signature.compare(0, 8, "\x89PNG\r\n\x1a\n", 8) == 0;
}

bool LooksLikeTiff(const std::string& signature) {
  if (signature.size() < 4) return false;
  return signature.compare(0, 4, "II*\0", 4) == 0 || signature.compare(0, 4, "MM\0*", 4) == 0 ||
         signature.compare(0, 4, "II+\0", 4) == 0 || signature.compare(0, 4, "MM\0+", 4) == 0;
}

bool LooksLikeJpeg(const std::string& signature) { return signature.compare(0, 3, "\xFF\xD8\xFF", 3) == 0; }

std::unique_ptr<ImageReader> OpenPngReader(std::unique_ptr<InputSource>, std::string* error) {
  *error = Missing("PNG");
  return nullptr;
}

std::unique_ptr<ImageReader> OpenTiffReader(std::unique_ptr<InputSource>, std::string* error) {
  *error = Missing("TIFF");
  return nullptr;
}

std::unique_ptr<ImageReader> OpenJpegReader(std::unique_ptr<InputSource>, std::string* error) {
  *error = Missing("JPEG");
  return nullptr;
}

std::unique_ptr<ImageWriter> CreatePngWriter(const std::string&, const WriteOptions&, std::string* error) {
  *error = Missing("PNG");
  return nullptr;
}

std::unique_ptr<ImageWriter> CreateTiffWriter(const std::string&, const WriteOptions&, std::string* error) {
  *error = Missing("TIFF");
  return nullptr;
}

std::unique_ptr<ImageWriter> CreateJpegWriter(const std::string&, const WriteOptions&, std::string* error) {
  *error = Missing("JPEG");
  return nullptr;
}

bool ReadPngProfile(const std::string&, std::vector<uint8_t>*, std::string* error) {
  *error = Missing("PNG");
  return false;
}

bool EmbedPngProfile(const std::string&, const std::vector<uint8_t>&, std::string* error) {
  *error = Missing("PNG");
  return false;
}

bool ReadTiffProfile(const std::string&, std::vector<uint8_t>*, std::string* error) {
  *error = Missing("TIFF");
  return false;
}

bool EmbedTiffProfile(const std::string&, const std::vector<uint8_t>&, std::string* error) {
  *error = Missing("TIFF");
  return false;
}

bool ReadJpegProfile(const std::string&, std::vector<uint8_t>*, std::string* error) {
  *error = Missing("JPEG");
  return false;
}

bool EmbedJpegProfile(const std::string&, const std::vector<uint8_t>&, std::string* error) {
  *error = Missing("JPEG");
  return false;
}

}  // namespace scanproc
