// SPDX-License-Identifier: MIT
// A pixel in YIQ (brightness Y, chroma axes I and Q) in double precision, and
// the conversions between it and SRGBTripple. Both are inline: the fringe
// removal converts every pixel of every row, and each caller evaluates the
// same expressions in the same order, so the results agree bit for bit.
#pragma once

#include "filters/RGBTripple.h"
#include "platform/Export.h"

struct IMAGEPROCESSING_API SYIQTripple {
  double Y;
  double I;
  double Q;

  // Each channel limited to 0..255, then truncated toward zero.
  SRGBTripple ToRGB() const {
    const double r = Y + 0.956 * I + 0.621 * Q;
    const double g = Y - 0.272 * I - 0.647 * Q;
    const double b = Y - 1.106 * I + 1.703 * Q;
    return SRGBTripple{Channel(r), Channel(g), Channel(b)};
  }

 private:
  // Written so that NaN, which no finite pixel produces, also lands on 0.
  static unsigned char Channel(double value) {
    if (!(value > 0.0)) return 0;
    if (value >= 255.0) return 255;
    return static_cast<unsigned char>(value);
  }
};

inline SYIQTripple SRGBTripple::ToYIQ() const {
  const double r = red;
  const double g = green;
  const double b = blue;
  return SYIQTripple{0.299 * r + 0.587 * g + 0.114 * b, 0.596 * r - 0.274 * g - 0.322 * b,
                     0.211 * r - 0.523 * g + 0.312 * b};
}
