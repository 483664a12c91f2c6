// SPDX-License-Identifier: MIT
// TIFF files through libtiff: strips or tiles, any compression libtiff
// decodes (uncompressed, LZW, Deflate, PackBits, CCITT G3/G4, ...), 1-bit,
// gray, palette and RGB layouts; the resolution tags give the resolution.
// Written uncompressed or with LZW, Deflate, PackBits or (1-bit) CCITT G4.
#pragma once

#include <memory>
#include <string>

#include "tools/scanproc/ImageFiles.h"

namespace scanproc {

bool LooksLikeTiff(const std::string& signature);
std::unique_ptr<ImageReader> OpenTiffReader(std::unique_ptr<InputSource> source, std::string* error);
std::unique_ptr<ImageWriter> CreateTiffWriter(const std::string& path, const WriteOptions& options,
                                              std::string* error);

}  // namespace scanproc
