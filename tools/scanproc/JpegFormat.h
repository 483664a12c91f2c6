// SPDX-License-Identifier: MIT
// JPEG files through libjpeg: gray and colour (YCbCr) images read as 8 or 24
// bits, written at a chosen quality; the resolution travels in the JFIF
// density fields.
#pragma once

#include <memory>
#include <string>

#include "tools/scanproc/ImageFiles.h"

namespace scanproc {

bool LooksLikeJpeg(const std::string& signature);
std::unique_ptr<ImageReader> OpenJpegReader(std::unique_ptr<InputSource> source, std::string* error);
std::unique_ptr<ImageWriter> CreateJpegWriter(const std::string& path, const WriteOptions& options,
                                              std::string* error);

}  // namespace scanproc
