// SPDX-License-Identifier: MIT
// CImagePalette: the 256-entry palettes of palette images and previews, in
// the bitmap layout (blue, green, red, reserved): the system's halftone
// palette, completed when it is short by a colour cube sized to the free
// entries and a gray ramp; and a plain gray palette.
#pragma once

#include "platform/Export.h"
#include "platform/PublicTypes.h"

class IMAGEPROCESSING_API CImagePalette {
 public:
  CImagePalette() = default;
  CImagePalette(const CImagePalette&) = default;
  // Copies nothing: the class holds no state.
  CImagePalette& operator=(const CImagePalette&);

  // Takes no statistics; answers 0.
  int AddStatistics(unsigned char* data, unsigned long size);
  // Fills out[0..255]: as many halftone entries as the system gives, then,
  // unless those were 256, a colour cube of red x green x blue steps chosen
  // by how many entries are left, and a gray ramp in the rest. Every entry is
  // reported to the module logger. 0 for a null `out`, else 1.
  int GetPalette(RGBQUAD* out);
  // Fills out[i] = (i, i, i) for i = 0 to 255; 0 for a null `out`, else 1.
  int GetGrayPalette(RGBQUAD* out);

 protected:
  // The system's halftone palette for a screen-compatible device context, or
  // null when there is none or no context; the caller deletes it.
  HPALETTE CreateHalftone();
};
