// SPDX-License-Identifier: MIT
// What a CColorMath holds, in one block: the palette, the table of nearest
// indexes, and two forms of them that the colour reduction reads in its
// pixel loop: the nearest colour of every key with its index in one word,
// and the palette's components apart for the exact search of colours that
// the diffused errors carry outside 0 to 255. Internal to the library.
#pragma once

#include <cstdint>

#include "platform/Platform.h"

struct ColorMathStorage {
  RGBQUAD palette[256];  // first, so that the palette's address is the block's
  unsigned char table[65536];
  uint32_t nearest[65536];  // red | green << 8 | blue << 16 | index << 24 of table[key]
  int32_t red[256];
  int32_t green[256];
  int32_t blue[256];
};

// The storage whose palette starts at `palette`.
inline const ColorMathStorage* StorageOf(const RGBQUAD* palette) {
  return reinterpret_cast<const ColorMathStorage*>(palette);
}

// The exact nearest entry, the lowest index of equally near ones, to a
// colour whose components lie within -2000 to 2255, from the components
// apart as the last SetPalette left them.
unsigned char NearestEntryNearby(const ColorMathStorage& storage, int32_t red, int32_t green, int32_t blue);
// Whether a component lies within that reach, where three squared
// distances to entries add up to less than 2^24.
inline bool WithinNearbyReach(int32_t value) { return value >= -2000 && value <= 2255; }
