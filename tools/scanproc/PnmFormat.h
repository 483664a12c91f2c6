// SPDX-License-Identifier: MIT
// The PNM family: PBM (P4, plain P1; 1 bit), PGM (P5, P2; 8 bits), PPM (P6,
// P3; 24 bits).
#pragma once

#include <cstdio>
#include <memory>
#include <string>

#include "tools/scanproc/ImageFiles.h"

namespace scanproc {

// Whether the first bytes are those of a PNM file, binary or plain.
bool LooksLikePnm(const std::string& signature);
// Takes over the source.
std::unique_ptr<ImageReader> OpenPnmReader(std::unique_ptr<InputSource> source, std::string* error);
std::unique_ptr<ImageWriter> CreatePnmWriter(const std::string& path, std::string* error);

}  // namespace scanproc
