// SPDX-License-Identifier: MIT
// Runs the scanproc binary and collects what it printed.
#pragma once

#include <string>
#include <vector>

#include "tools/scanproc/Image.h"

namespace scanproctest {

struct Result {
  int status = -1;  // exit status
  std::string out;  // standard output
  std::string err;  // standard error
};

// Runs scanproc with the arguments (no shell involved); `input` is fed to its
// standard input.
Result RunScanproc(const std::vector<std::string>& arguments, const std::string& input = "");

// A binary PNM file of the image.
std::string PnmBytes(const scanproc::Image& image);
// An image of the layout with every byte 0.
scanproc::Image BlankScan(uint32_t width, uint32_t height, uint32_t bpp, double dpi = 0);
// A small image with varied pixels.
scanproc::Image PatternImage(uint32_t width, uint32_t height, uint32_t bpp, double dpi = 0);

}  // namespace scanproctest

// The first statement of a test that needs PNG, TIFF or JPEG files (the demo
// writes PNG): a scanproc built for PNM files only skips it with the reason.
#if SCANPROC_IMAGE_FORMATS
#  define SCANPROC_REQUIRE_FORMATS() static_cast<void>(0)
#else
#  define SCANPROC_REQUIRE_FORMATS() \
    GTEST_SKIP()                     \
        << "this scanproc reads and writes PNM files only (built without the PNG, TIFF and JPEG libraries)"
#endif
