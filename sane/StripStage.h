// SPDX-License-Identifier: MIT
// One library class driven over a frame, as a link of the frame pipeline.
// The pipeline calls Process with rows as they arrive (fsFirst with the first
// rows, then fsMiddle) and once with fsLast and no rows; a stage appends the
// rows it finishes to `out`, and what it holds back comes out with fsLast.
#pragma once

#include <cstdint>
#include <vector>

#include "Include/ImageProcessing.h"

namespace imgproc {

// Packed rows of 8-bit gray or 24-bit colour.
struct FrameLayout {
  uint32_t width = 0;
  uint32_t bpp = 8;
  uint32_t dpi = 0;

  size_t RowBytes() const { return static_cast<size_t>(width) * (bpp / 8); }
};

class StripStage {
 public:
  virtual ~StripStage() = default;
  // False when the class refused the rows; the reason is logged.
  virtual bool Process(const uint8_t* rows, uint32_t count, FilterStage stage, std::vector<uint8_t>* out) = 0;
  // The layout of the rows the stage writes; only the crop changes it, and
  // it knows the new one once fsLast has been processed.
  virtual FrameLayout Output(const FrameLayout& input) const { return input; }
};

}  // namespace imgproc
