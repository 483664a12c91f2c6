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
