// SPDX-License-Identifier: MIT
// The PNG, TIFF and JPEG entry points of a scanproc built without their
// libraries (IMAGEPROCESSING_IMAGE_FORMATS=OFF): files of those formats are
// still told by their signatures, and refused with a message that says why.
#include <memory>
#include <string>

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

}  // namespace scanproc
