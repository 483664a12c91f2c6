// SPDX-License-Identifier: MIT
// A 5 x 7 bitmap font of capitals, digits and common punctuation, for the
// text of the built-in sample scan. Small letters are drawn as capitals.
#pragma once

#include <cstdint>

namespace scanproc {

constexpr int kGlyphWidth = 5;
constexpr int kGlyphHeight = 7;

// Seven rows of five bits (bit 4 is the leftmost column); blank for
// characters the font lacks.
const uint8_t* Glyph(char c);

}  // namespace scanproc
