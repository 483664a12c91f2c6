// SPDX-License-Identifier: MIT
// Pictures the demo draws of what the library measured.
#pragma once

#include "tools/scanproc/Image.h"

namespace scanproc {

// The brightness histograms of two 8- or 24-bit images, measured with the
// library's histogram class: `before` in blue, `after` in red, one column
// per level, heights on a logarithmic scale.
Image HistogramPicture(const Image& before, const Image& after);

}  // namespace scanproc
