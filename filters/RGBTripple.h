// SPDX-License-Identifier: MIT
// A 24-bit pixel as it lies in a strip: red, green, blue bytes.
#pragma once

#include "platform/Export.h"

struct SYIQTripple;

struct IMAGEPROCESSING_API SRGBTripple {
  unsigned char red;
  unsigned char green;
  unsigned char blue;

  // The pixel in YIQ, in double precision. Defined with SYIQTripple in
  // filters/YIQTripple.h, which includes this header.
  inline SYIQTripple ToYIQ() const;
};

static_assert(sizeof(SRGBTripple) == 3, "an SRGBTripple is laid out as the three bytes of a pixel");
