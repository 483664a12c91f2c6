// SPDX-License-Identifier: MIT
// The exposure correction written out plainly, step by step as its formulas
// read, with none of the filter's shortcuts (folded tables, shared pair
// weights, blocks, reciprocals): the tests hold the filter to it byte for byte.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "tone/ExpcorrFilter.h"

namespace reference {

// One entry of the tone curve.
inline int CurveEntry(int i, int b, int c, double g, int invert) {
  int lo, hi;
  // Positive contrast stretches the input span lo..hi over 0..255; 30 gives 38 and 217. At 100 the
  // general formulas would make both ends 128, so 127 and 128 are used to keep the divisor hi - lo
  // at 1.
  if (c >= 0) {
    lo = c == 100 ? 127 : 128 * c / 100;
    hi = c == 100 ? 128 : 255 - 127 * c / 100;
  } else {
    // Negative contrast narrows the output range instead: at -40 the levels 0..255 land on
    // 51..205.
    lo = 128 * -c / 100;
    hi = 255 + 127 * c / 100;
  }
  double entry;
  if (c >= 0 && g == 1.0) {
    // This is integer division, so the fraction is gone before the value becomes a double. With b
    // and c at 0 the result is exactly i.
    entry = 255 * (i + b - lo) / (hi - lo);
  } else if (c >= 0) {
    const double x = static_cast<double>(i + b - lo) / (hi - lo);
    // A negative base with a fractional exponent makes pow return NaN, hence the test of x first.
    // The 0.5 rounds to nearest; the negative-contrast branch below truncates.
    entry = x < 0 ? 0 : std::trunc(255 * std::pow(x, 1 / g) + 0.5);
  } else if (g == 1.0) {
    entry = (hi - lo) * (i + b) / 255 + lo;
  } else {
    const double x = (i + b) / 255.0;
    entry = x < 0 ? 0 : std::trunc((hi - lo) * std::pow(x, 1 / g) + lo);
  }
  // Clamping precedes the inversion, so 255 - clamped stays within a byte.
  const int clamped = entry < 0 ? 0 : entry > 255 ? 255 : static_cast<int>(entry);
  return invert != 0 ? 255 - clamped : clamped;
}

inline std::vector<int> Curve(int b, int c, double g, int invert) {
  std::vector<int> curve(256);
  for (int i = 0; i < 256; ++i) curve[i] = CurveEntry(i, b, c, g, invert);
  return curve;
}

// Gives 1000 for equal values, 707 at a difference of 25 and 30 at 255. It stays above 0 for byte
// differences, so a sum of weights can be a divisor.
inline int Weight(int d) { return static_cast<int>(1000 / std::sqrt(1 + std::pow(std::abs(d) / 25.0, 3.0))); }

// One entry of the local table; out-of-range amounts are held at 0 from below.
inline int LocalEntry(int v, int s, double a, double b) {
  // 0.77 * k is 255, so the capped ratio asks for white at most, and k is about 331, which keeps k
  // - v positive for byte values.
  const double k = 255 / 0.77;
  // Falls from 128 at v = 0 to 75 at v = 25 and stays there, so c + s is never 0.
  const double c = v < 26 ? 128 + (75.0 - 128) * v / 25 : 75;
  const double g = std::max(0.0, std::min(v / (c + s), 0.77) * k - v);
  const double h = std::max(0.0, v - 75.0 * s / (k - v));
  // The shadow lift fades as the surroundings brighten, the highlight cut as they darken: s = 0
  // gives weights 1 and 0, s = 255 gives 0 and 1.
  const double shadowWeight = ((255 - s) / 255.0) * ((255 - s) / 255.0);
  const double highlightWeight = (s / 255.0) * (s / 255.0);
  const double value = v + a * shadowWeight * g - b * highlightWeight * h;
  return value >= 255 ? 255 : value <= 0 ? 0 : static_cast<int>(value);
}

// The edge-preserving smoothing of a packed plane.
inline std::vector<uint8_t> Smooth(const std::vector<uint8_t>& plane, uint32_t w, uint32_t h) {
  auto mean = [](const std::vector<int>& p) {
    const int centre = p[p.size() / 2];
    unsigned sum = 0, weights = 0;
    for (int x : p) {
      sum += Weight(centre - x) * x;
      weights += Weight(centre - x);
    }
    return static_cast<uint8_t>(sum / weights);
  };
  std::vector<uint8_t> across = plane;
  // Without this test a width of 9 would still have its column 4 smoothed. In wider planes the
  // outer four pixels at either end keep their values.
  if (w > 9) {
    for (uint32_t y = 0; y < h; ++y) {
      for (uint32_t x = 4; x + 4 < w; ++x) {
        std::vector<int> p;
        // Reads the untouched plane, so means already written do not feed into their neighbours.
        for (uint32_t i = x - 4; i <= x + 4; ++i) p.push_back(plane[y * w + i]);
        across[y * w + x] = mean(p);
      }
    }
  }
  std::vector<uint8_t> result = across;
  if (h > 9) {
    for (uint32_t y = 4; y + 4 < h; ++y) {
      for (uint32_t x = 0; x < w; ++x) {
        std::vector<int> p;
        for (uint32_t i = y - 4; i <= y + 4; ++i) p.push_back(across[i * w + x]);
        result[y * w + x] = mean(p);
      }
    }
  }
  return result;
}

// What the filter writes for `lines` lines of `source` into `destination`
// (which holds the caller's bytes beforehand). False where it must fail.
inline bool Apply(const tagECFILTERINFO& f, const tagECIMAGEINFO& layout, int preBrightness, int preContrast,
                  const uint8_t* source, uint32_t lines, uint8_t* destination) {
  const int format = layout.nFormat;
  const uint32_t w = layout.dwWidth;
  const uint32_t stride = layout.dwBytesPerLine;
  bool channel = false, channelLocal = false;
  for (int k = 1; k < 4; ++k) {
    channel = channel || f.nBrightness[k] != 0 || f.nContrast[k] != 0 || f.dGamma[k] != 1.0;
    channelLocal = channelLocal || f.nShadow[k] != 0 || f.nHighlight[k] != 0;
  }
  bool main = f.nBrightness[0] != 0 || f.nContrast[0] != 0 || f.dGamma[0] != 1.0 || f.bInvert == 1 || channel;
  const bool local = f.nShadow[0] != 0 || f.nHighlight[0] != 0 || channelLocal;
  std::vector<int> curves[4];
  if (main) curves[0] = Curve(f.nBrightness[0], f.nContrast[0], f.dGamma[0], f.bInvert);
  for (int k = 1; k < 4; ++k) curves[k] = Curve(f.nBrightness[k], f.nContrast[k], f.dGamma[k], 0);
  if (preBrightness != 0 || preContrast != 0) {
    const std::vector<int> pre = Curve(preBrightness, preContrast, 1.0, 0);
    std::vector<int> folded(256);
    for (int i = 0; i < 256; ++i) folded[i] = main ? curves[0][pre[i]] : pre[i];
    curves[0] = folded;
    main = true;
  }
  auto ch = [&](int k, uint8_t x) {
    return static_cast<uint8_t>(channel ? curves[0][curves[k][x]] : curves[0][x]);
  };
  if (!main) {
    std::copy(source, source + static_cast<size_t>(stride) * lines, destination);
  } else {
    if (format < 0 || format > 5) return false;
    for (uint32_t y = 0; y < lines; ++y) {
      for (uint32_t x = 0; x < w; ++x) {
        const uint8_t* s = source + y * stride;
        uint8_t* d = destination + y * stride;
        switch (format) {
          case 0:
            d[4 * x] = s[4 * x];
            d[4 * x + 1] = ch(1, s[4 * x + 1]);
            d[4 * x + 2] = ch(2, s[4 * x + 2]);
            d[4 * x + 3] = ch(3, s[4 * x + 3]);
            break;
          case 1:
            d[4 * x + 3] = s[4 * x + 3];
            d[4 * x + 2] = ch(1, s[4 * x + 2]);
            d[4 * x + 1] = ch(2, s[4 * x + 1]);
            d[4 * x] = ch(3, s[4 * x]);
            break;
          case 2:
            d[4 * x] = s[4 * x];
            d[4 * x + 1] = ch(1, s[4 * x + 2]);
            d[4 * x + 2] = ch(2, s[4 * x + 3]);
            d[4 * x + 3] = ch(3, s[4 * x + 1]);
            break;
          case 3:
            d[3 * x] = ch(1, s[3 * x]);
            d[3 * x + 1] = ch(2, s[3 * x + 1]);
            d[3 * x + 2] = ch(3, s[3 * x + 2]);
            break;
          case 4:
            d[3 * x + 2] = ch(1, s[3 * x + 2]);
            d[3 * x + 1] = ch(2, s[3 * x + 1]);
            d[3 * x] = ch(3, s[3 * x]);
            break;
          default: d[x] = static_cast<uint8_t>(curves[0][s[x]]); break;
        }
      }
    }
  }
  if (!local) return true;
  if (format < 0 || format > 5) return false;
  int shadow = f.nShadow[0], highlight = f.nHighlight[0];
  if (channelLocal) {
    for (int k = 1; k < 4; ++k) {
      shadow = std::max(shadow, f.nShadow[k]);
      highlight = std::max(highlight, f.nHighlight[k]);
    }
  }
  const int bytes = format <= 2 ? 4 : format <= 4 ? 3 : 1;
  std::vector<int> colour;
  if (format == 0 || format == 2)
    colour = {1, 2, 3};
  else if (format == 5)
    colour = {0};
  else
    colour = {0, 1, 2};
  std::vector<uint8_t> values(static_cast<size_t>(w) * lines);
  for (uint32_t y = 0; y < lines; ++y) {
    for (uint32_t x = 0; x < w; ++x) {
      int largest = 0;
      for (int c : colour) largest = std::max<int>(largest, destination[y * stride + x * bytes + c]);
      values[y * w + x] = static_cast<uint8_t>(largest);
    }
  }
  const std::vector<uint8_t> smoothed = Smooth(values, w, lines);
  for (uint32_t y = 0; y < lines; ++y) {
    for (uint32_t x = 0; x < w; ++x) {
      const unsigned v = values[y * w + x];
      const unsigned corrected = LocalEntry(v, smoothed[y * w + x], shadow / 100.0, highlight / 100.0);
      uint8_t* p = destination + y * stride + x * bytes;
      if (format == 5) {
        p[0] = static_cast<uint8_t>(corrected);
        continue;
      }
      const unsigned factor = v == 0 ? 0 : corrected * 4096 / v;
      for (int c : colour) p[c] = v == 0 ? 0 : static_cast<uint8_t>((p[c] * factor + 2048) / 4096);
    }
  }
  return true;
}

}  // namespace reference
