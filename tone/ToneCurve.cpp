// SPDX-License-Identifier: MIT
#include "tone/ToneCurve.h"

#include <cmath>
#include <cstdint>

namespace {

// The clamp is taken before the conversion so that an infinite or undefined
// value (a gamma of 0 or below) cannot reach the integer conversion; for
// finite values it equals truncating first and clamping after.
unsigned char ClampLevel(double value) {
  if (!(value > 0.0)) return 0;
  if (value >= 255.0) return 255;
  return static_cast<unsigned char>(static_cast<int>(value));
}

unsigned char ClampLevel(int64_t value) {
  return static_cast<unsigned char>(value < 0 ? 0 : value > 255 ? 255 : value);
}

// Settings far outside their ranges are held to bounds at which the curve has
// long saturated, so that the 64-bit products below cannot overflow.
constexpr int64_t kContrastBound = 10000;
constexpr int64_t kBrightnessBound = 10000000;

int64_t Bounded(int64_t value, int64_t bound) {
  return value < -bound ? -bound : value > bound ? bound : value;
}

}  // namespace

void BuildToneCurve(int brightness, int contrast, double gamma, int invert, unsigned char* curve) {
  const int64_t c = Bounded(contrast, kContrastBound);
  const int64_t b = Bounded(brightness, kBrightnessBound);
  int64_t lo;
  int64_t hi;
  if (c >= 0) {
    // The general rule would give lo = hi = 128 at 100.
    lo = c == 100 ? 127 : (128 * c) / 100;
    hi = c == 100 ? 128 : 255 - (127 * c) / 100;
  } else {
    lo = (128 * -c) / 100;
    hi = 255 + (127 * c) / 100;
  }
  const bool linear = gamma == 1.0;
  const double exponent = 1.0 / gamma;
  for (int64_t i = 0; i < 256; ++i) {
    unsigned char entry;
    if (c >= 0) {
      if (linear) {
        entry = ClampLevel((255 * (i + b - lo)) / (hi - lo));
      } else {
        const double x = static_cast<double>(i + b - lo) / static_cast<double>(hi - lo);
        entry = x < 0 ? 0 : ClampLevel(std::trunc(255.0 * std::pow(x, exponent) + 0.5));
      }
    } else {
      if (linear) {
        entry = ClampLevel(((hi - lo) * (i + b)) / 255 + lo);
      } else {
        const double x = static_cast<double>(i + b) / 255.0;
        entry = x < 0 ? 0
                      : ClampLevel(std::trunc(static_cast<double>(hi - lo) * std::pow(x, exponent) +
                                              static_cast<double>(lo)));
      }
    }
    curve[i] = invert != 0 ? static_cast<unsigned char>(255 - entry) : entry;
  }
}
