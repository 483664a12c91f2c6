// SPDX-License-Identifier: MIT
// Records shared by several classes: a rectangle of an image and an image size.
#pragma once

#include <cstdint>

// A region of an image; right and bottom lie just past the region.
struct tagIMAGE_RECT {
  uint32_t left;
  uint32_t top;
  uint32_t right;
  uint32_t bottom;
};

// The size of an image in pixels and rows.
struct IMAGEtagSIZE {
  uint32_t width;
  uint32_t height;
};
