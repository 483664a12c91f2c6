// SPDX-License-Identifier: MIT
// The 16-bit key of a colour under which CColorMath keeps its nearest entry:
// five bits of red in the low bits, six of green, five of blue at the top.
#pragma once

#include <cstdint>

// Each component within 0 to 255.
inline uint32_t ColourKey(uint32_t red, uint32_t green, uint32_t blue) {
  return (red >> 3) | ((green >> 2) << 5) | ((blue >> 3) << 11);
}
