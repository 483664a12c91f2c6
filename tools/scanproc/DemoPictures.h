// SPDX-License-Identifier: MIT
// Pictures the demo draws of what the library measured.
#pragma once

#include <string>

#include "tools/scanproc/Image.h"
#include "tools/scanproc/SampleScan.h"

namespace scanproc {

// The brightness histograms of two 8- or 24-bit images, measured with the
// library's histogram class: `before` in blue, `after` in red, one column
// per level, heights on a logarithmic scale.
Image HistogramPicture(const Image& before, const Image& after);

// The region of `before` beside the same region of `after`, at 100 %, under
// the labels "BEFORE" and "AFTER" `step`; 24 bits.
Image BeforeAfterPicture(const Image& before, const Image& after, const SampleRegion& region,
                         const std::string& step);

}  // namespace scanproc
