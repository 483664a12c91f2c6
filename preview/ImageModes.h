// SPDX-License-Identifier: MIT
// The two enumerations of the preview bitmap: the colour mode, which picks
// the bitmap's depth and stretching, and the direction in which the preview
// grows while the scan comes in.
#pragma once

#include <cstdint>

// Travels as a 32-bit integer. Depth of the display bitmap:
//   1, 2: 1 bit, 2 colour-table entries (1 also stretches black on white)
//   3, 5: 8 bits, 256 entries
//   4:    24 bits, no colour table
enum ColorMode : int32_t {
  cmBlackWhite = 1,
  cmBilevel = 2,
  cmPalette = 3,
  cmTrueColor = 4,
  cmGray = 5,
};

// Travels as a 32-bit integer.
enum UpdateDirection : int32_t {
  udDown = 0,   // rows arrive top first
  udUp = 1,     // rows are painted from the bottom of the display upward
  udRight = 2,  // columns are painted from the left
  udLeft = 3,   // columns are painted from the right
};

// The direction as the trace prints it; "BadCast" for any other value.
inline const char* UpdateDirectionName(UpdateDirection direction) {
  switch (direction) {
    case udDown: return "Down";
    case udUp: return "Up";
    case udRight: return "Right";
    case udLeft: return "Left";
  }
  return "BadCast";
}
