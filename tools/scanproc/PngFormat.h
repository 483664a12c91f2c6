// SPDX-License-Identifier: MIT
// PNG files through libpng: read as 1-bit, 8-bit gray or 24-bit colour
// (palettes expanded to colour, 16-bit samples reduced to 8, alpha dropped),
// written at 1, 8 or 24 bits; the resolution travels in the pHYs chunk.
#pragma once

#include <memory>
#include <string>

#include "tools/scanproc/ImageFiles.h"

namespace scanproc {

bool LooksLikePng(const std::string& signature);
std::unique_ptr<ImageReader> OpenPngReader(std::unique_ptr<InputSource> source, std::string* error);
std::unique_ptr<ImageWriter> CreatePngWriter(const std::string& path, const WriteOptions& options,
                                             std::string* error);

}  // namespace scanproc
