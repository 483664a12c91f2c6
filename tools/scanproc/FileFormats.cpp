// SPDX-License-Identifier: MIT
#include "tools/scanproc/FileFormats.h"

namespace scanproc {

const char kFileFormatsHelp[] =
    "Files are PNG, TIFF, JPEG or PBM/PGM/PPM (binary or plain), at 1, 8 or 24\n"
    "bits; the input's format is read from its signature, the output's from\n"
    "OUTPUT's extension (standard output is PNM). Palette images are read as\n"
    "colour, 16-bit samples as 8 bits, and alpha is dropped. The resolution\n"
    "(--dpi, else the input's) is written where the format has a field for it,\n"
    "and none when it is unknown. Every page of a multi-page TIFF goes through\n"
    "the steps; the pages are written as one TIFF, or as numbered files\n"
    "(OUTPUT-001.png, ...) in formats of one page.\n";

}  // namespace scanproc
