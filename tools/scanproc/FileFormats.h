// SPDX-License-Identifier: MIT
// What the files of this build of scanproc can be: it reads and writes PNG,
// TIFF and JPEG only where it was built with their libraries
// (FileFormats.cpp), and PNM always (without-formats/NoFormatLibraries.cpp
// otherwise).
#pragma once

namespace scanproc {

// The paragraph of --help on files and their formats.
extern const char kFileFormatsHelp[];

}  // namespace scanproc
