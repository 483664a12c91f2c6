// SPDX-License-Identifier: MIT
// The automatic crop in the demo: a picture of the sample with the box that
// CImageAutoCrop finds drawn on it, beside the sample cut to that box.
#pragma once

#include <string>

#include "tools/scanproc/Image.h"

namespace scanproc {

// Both halves a quarter of the sample's size; `summary` gives the box. False
// with a message when the crop fails.
bool AutoCropPicture(const Image& sample, Image* picture, std::string* summary, std::string* error);

}  // namespace scanproc
