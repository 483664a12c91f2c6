// SPDX-License-Identifier: MIT
// The built-in sample: a synthetic 300-dpi colour scan of the whole glass,
// with a printed sheet (text with colour fringes, ruled lines, gray and colour
// ramps, a halftoned picture) on slightly tinted paper, and a photo lying
// slightly skewed beside it on the light lid.
#pragma once

#include "tools/scanproc/Image.h"

namespace scanproc {

constexpr uint32_t kSampleWidth = 2480;   // A4 at 300 dpi
constexpr uint32_t kSampleHeight = 3508;
constexpr double kSampleDpi = 300;

// Where the sample's pieces lie, for pictures that show what an analysis found.
struct SampleLayout {
  uint32_t sheetLeft, sheetTop, sheetRight, sheetBottom;
  double photoCentreX, photoCentreY, photoWidth, photoHeight, photoDegrees;
};
const SampleLayout& SampleScanLayout();

// The sample at `width` x `height` (the page is laid out at 300 dpi and cut
// or padded with lid), 24 bits.
Image MakeSampleScan(uint32_t width = kSampleWidth, uint32_t height = kSampleHeight);

}  // namespace scanproc
