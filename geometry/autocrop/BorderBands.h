// SPDX-License-Identifier: MIT
// The border-band finders of the automatic crop: for one side of the object
// map, how many lines thick the dark band along that side is (the shadow of
// the lid's edge, the frame of the glass), and how many leading lines are
// clear of object pixels. Each finder looks at the first 100 lines parallel
// to its side.
#pragma once

#include <cstdint>

namespace autocrop {

// Each answers the band width in lines (0 or more), or -1 when there is no
// band, and writes the clear depth (0 .. 100). `depth` is how deep the
// border strip reaches (25 in the pipeline).
int32_t FindTopBand(const uint8_t* map, uint32_t W, uint32_t H, uint32_t depth, int32_t* clearDepth);
int32_t FindBottomBand(const uint8_t* map, uint32_t W, uint32_t H, uint32_t depth, int32_t* clearDepth);
int32_t FindLeftBand(const uint8_t* map, uint32_t W, uint32_t H, uint32_t depth, int32_t* clearDepth);
int32_t FindRightBand(const uint8_t* map, uint32_t W, uint32_t H, uint32_t depth, int32_t* clearDepth);

}  // namespace autocrop
