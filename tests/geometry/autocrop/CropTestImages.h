// SPDX-License-Identifier: MIT
// Small images for the automatic-crop tests: gray canvases with upright and
// turned rectangles drawn on them, working label images with their regions,
// and the working images a stage runs on.
#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

#include "geometry/autocrop/CropRegion.h"
#include "tests/support/TestImages.h"

namespace croptest {

struct Canvas {
  uint32_t width = 0;
  uint32_t height = 0;
  std::vector<uint8_t> pixels;

  Canvas(uint32_t w, uint32_t h, uint8_t value) : width(w), height(h), pixels(size_t(w) * h, value) {}
  uint8_t& At(int64_t x, int64_t y) { return pixels[size_t(y) * width + size_t(x)]; }
  uint8_t At(int64_t x, int64_t y) const { return pixels[size_t(y) * width + size_t(x)]; }
  // Columns x0 .. x1 - 1, rows y0 .. y1 - 1, clipped to the canvas.
  void Fill(int64_t x0, int64_t y0, int64_t x1, int64_t y1, uint8_t value) {
    for (int64_t y = y0 < 0 ? 0 : y0; y < y1 && y < int64_t(height); ++y) {
      for (int64_t x = x0 < 0 ? 0 : x0; x < x1 && x < int64_t(width); ++x) At(x, y) = value;
    }
  }
  // A w x h rectangle centred on (cx, cy), turned by `radians` (clockwise on
  // screen for a positive angle, rows growing downward).
  void FillTurned(double cx, double cy, double w, double h, double radians, uint8_t value) {
    const double c = std::cos(radians), s = std::sin(radians);
    for (uint32_t y = 0; y < height; ++y) {
      for (uint32_t x = 0; x < width; ++x) {
        const double dx = x + 0.5 - cx, dy = y + 0.5 - cy;
        const double u = c * dx + s * dy, v = -s * dx + c * dy;
        if (std::fabs(u) <= w / 2 && std::fabs(v) <= h / 2) At(x, y) = value;
      }
    }
  }
  // Adds noise of +-amplitude from a fixed sequence.
  void Noise(uint32_t amplitude, uint32_t seed) {
    testsupport::TestRandom random(seed);
    for (uint8_t& p : pixels) {
      int v = int(p) + int(random.Below(2 * amplitude + 1)) - int(amplitude);
      p = uint8_t(v < 0 ? 0 : v > 255 ? 255 : v);
    }
  }
  // The same picture as 24-bit colour, every channel alike.
  std::vector<uint8_t> Colour() const {
    std::vector<uint8_t> out(pixels.size() * 3);
    for (size_t i = 0; i < pixels.size(); ++i) out[3 * i] = out[3 * i + 1] = out[3 * i + 2] = pixels[i];
    return out;
  }
};

// A label image with its scratch and separator images.
struct Work {
  int32_t width;
  int32_t height;
  std::vector<uint32_t> labels, scratch, separators;

  Work(int32_t w, int32_t h)
      : width(w), height(h), labels(size_t(w) * h), scratch(size_t(w) * h), separators(size_t(w) * h) {}
  autocrop::WorkingImages Images() {
    return autocrop::WorkingImages{width, height, labels.data(), scratch.data(), separators.data()};
  }
  uint32_t& Label(int32_t x, int32_t y) { return labels[size_t(y) * width + x]; }
  // Labels columns x0 .. x1 - 1 and rows y0 .. y1 - 1.
  void Paint(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t label) {
    for (int32_t y = y0; y < y1; ++y) {
      for (int32_t x = x0; x < x1; ++x) Label(x, y) = label;
    }
  }
  // A turned rectangle in the label image.
  void PaintTurned(double cx, double cy, double w, double h, double radians, uint32_t label) {
    const double c = std::cos(radians), s = std::sin(radians);
    for (int32_t y = 1; y < height; ++y) {
      for (int32_t x = 1; x + 1 < width; ++x) {
        const double dx = x + 0.5 - cx, dy = y + 0.5 - cy;
        const double u = c * dx + s * dy, v = -s * dx + c * dy;
        if (std::fabs(u) <= w / 2 && std::fabs(v) <= h / 2) Label(x, y) = label;
      }
    }
  }
  int32_t Count(uint32_t label) const {
    int32_t n = 0;
    for (uint32_t l : labels) n += l == label;
    return n;
  }
};

// A plain region record round the pixels of `label` in the label image, as
// the pipeline makes it (right and bottom just past the pixels).
inline autocrop::CropRegion RegionOf(const Work& work, uint32_t label) {
  int32_t x0 = work.width, y0 = work.height, x1 = 0, y1 = 0, n = 0;
  for (int32_t y = 0; y < work.height; ++y) {
    for (int32_t x = 0; x < work.width; ++x) {
      if (work.labels[size_t(y) * work.width + x] != label) continue;
      ++n;
      x0 = x < x0 ? x : x0;
      y0 = y < y0 ? y : y0;
      x1 = x + 1 > x1 ? x + 1 : x1;
      y1 = y + 1 > y1 ? y + 1 : y1;
    }
  }
  x1 = x1 < work.width - 1 ? x1 : work.width - 1;
  y1 = y1 < work.height - 1 ? y1 : work.height - 1;
  autocrop::CropRegion r = {};
  r.boxX[0] = r.boxX[2] = x0;
  r.boxX[1] = r.boxX[3] = x1;
  r.boxY[0] = r.boxY[1] = y0;
  r.boxY[2] = r.boxY[3] = y1;
  r.pixels = n;
  r.cx = (x0 + x1) / 2;
  r.cy = (y0 + y1) / 2;
  r.area = (y1 - y0) * (x1 - x0);
  r.status = autocrop::rsPlain;
  r.label = label;
  return r;
}

// A region record of the given upright box, without pixels.
inline autocrop::CropRegion BoxRegion(int32_t left, int32_t top, int32_t right, int32_t bottom,
                                      uint32_t label) {
  autocrop::CropRegion r = {};
  r.boxX[0] = r.boxX[2] = left;
  r.boxX[1] = r.boxX[3] = right;
  r.boxY[0] = r.boxY[1] = top;
  r.boxY[2] = r.boxY[3] = bottom;
  r.cx = (left + right) / 2;
  r.cy = (top + bottom) / 2;
  r.area = (bottom - top) * (right - left);
  r.status = autocrop::rsPlain;
  r.label = label;
  autocrop::QuadFromBox(r);
  return r;
}

}  // namespace croptest
