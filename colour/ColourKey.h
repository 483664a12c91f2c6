// SPDX-License-Identifier: MIT
// The 16-bit key of a colour under which CColorMath keeps its nearest entry:
// five bits of red in the low bits, six of green, five of blue at the top.
#pragma once

#include <cstdint>

// Each component within 0 to 255.
inline uint32_t ColourKey(int32_t red, int32_t green, int32_t blue) {
  return (static_cast<uint32_t>(red) >> 3) | ((static_cast<uint32_t>(green) >> 2) << 5) |
         ((static_cast<uint32_t>(blue) >> 3) << 11);
}
