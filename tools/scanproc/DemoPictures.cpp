// SPDX-License-Identifier: MIT
#include "tools/scanproc/DemoPictures.h"

#include <algorithm>
#include <cmath>

#include "Include/ImageProcessing.h"
#include "tools/scanproc/BitmapFont.h"

namespace scanproc {
namespace {

constexpr uint32_t kColumnWidth = 3;
constexpr uint32_t kPlotHeight = 240;
constexpr uint32_t kMargin = 10;
constexpr uint32_t kGap = 16;  // between the crops

// Counters of the brightness channel (channel 0), or of the gray levels.
std::vector<double> Brightness(const Image& image) {
  std::vector<double> counts(256, 0.0);
  CImageHistogram histogram;
  // A depth the histogram does not accept yields 256 zeros, which the drawing code can still
  // index.
  if (!histogram.Create(image.info.bpp)) return counts;
  // The histogram takes 24-bit pixels in blue, green, red order.
  std::vector<uint8_t> row(image.info.RowBytes());
  for (uint32_t y = 0; y < image.info.height; ++y) {
    const uint8_t* source = image.Row(y);
    if (image.info.bpp == 24) {
      for (uint32_t x = 0; x < image.info.width; ++x) {
        row[3 * x] = source[3 * x + 2];
        row[3 * x + 1] = source[3 * x + 1];
        row[3 * x + 2] = source[3 * x];
      }
    } else {
      std::copy(source, source + row.size(), row.begin());
    }
    histogram.AddStatistics(row.data(), static_cast<unsigned long>(row.size()));
  }
  const unsigned int* levels = histogram.GetHistogram(0);
  if (levels != nullptr) std::copy(levels, levels + 256, counts.begin());
  return counts;
}

// Text in black at `scale` pixels per font dot.
void DrawLabel(Image& picture, uint32_t left, uint32_t top, uint32_t scale, const std::string& text) {
  uint32_t x = left;
  for (char c : text) {
    const uint8_t* rows = Glyph(c);
    for (uint32_t gy = 0; gy < kGlyphHeight * scale; ++gy) {
      for (uint32_t gx = 0; gx < kGlyphWidth * scale; ++gx) {
        const uint32_t px = x + gx, py = top + gy;
        if ((rows[gy / scale] & (0x10 >> (gx / scale))) == 0 || px >= picture.info.width ||
            py >= picture.info.height) {
          continue;
        }
        std::fill(picture.Row(py) + 3 * px, picture.Row(py) + 3 * px + 3, 0);
      }
    }
    x += (kGlyphWidth + 1) * scale;
  }
}

// Copies the region of `image` (gray or colour; 1-bit black and white),
// each pixel `zoom` x `zoom` times, to `left`, `top` of the picture, cut
// where the image ends.
void CopyRegion(Image& picture, uint32_t left, uint32_t top, const Image& image, const SampleRegion& region,
                uint32_t zoom) {
  for (uint32_t y = region.top; y < region.bottom && y < image.info.height; ++y) {
    const uint8_t* row = image.Row(y);
    for (uint32_t x = region.left; x < region.right && x < image.info.width; ++x) {
      uint8_t rgb[3];
      if (image.info.bpp == 24) {
        std::copy(row + 3 * x, row + 3 * x + 3, rgb);
      } else if (image.info.bpp == 8) {
        std::fill(rgb, rgb + 3, row[x]);
      } else {
        std::fill(rgb, rgb + 3, (row[x / 8] & (0x80 >> (x % 8))) != 0 ? 0 : 255);
      }
      for (uint32_t dy = 0; dy < zoom; ++dy) {
        uint8_t* out =
            picture.Row(top + (y - region.top) * zoom + dy) + 3 * (left + (x - region.left) * zoom);
        for (uint32_t dx = 0; dx < zoom; ++dx) std::copy(rgb, rgb + 3, out + 3 * dx);
      }
    }
  }
}

}  // namespace

Image BeforeAfterPicture(const Image& before, const Image& after, const SampleRegion& region,
                         const std::string& step) {
  const uint32_t width = region.right - region.left, height = region.bottom - region.top;
  // Below the 100 % crops, the middle of each enlarged four times, for
  // details of a pixel or two (fringes, screen dots).
  constexpr uint32_t kZoom = 4;
  SampleRegion middle = region;
  middle.left = region.left + (width - width / kZoom) / 2;
  middle.right = middle.left + width / kZoom;
  middle.top = region.top + (height - height / kZoom) / 2;
  middle.bottom = middle.top + height / kZoom;
  constexpr uint32_t kLabel = 2 * kGlyphHeight + 2 * kMargin;
  ImageInfo info;
  info.width = 2 * width + 3 * kGap;
  info.height = 2 * kLabel + height + (height / kZoom) * kZoom + kGap;
  info.bpp = 24;
  Image picture;
  picture.Allocate(info);
  std::fill(picture.pixels.begin(), picture.pixels.end(), 96);  // a dark frame
  for (uint32_t y = 0; y < kLabel; ++y)
    std::fill(picture.Row(y), picture.Row(y) + picture.info.RowBytes(), 255);
  const uint32_t zoomTop = kLabel + height;
  for (uint32_t y = zoomTop; y < zoomTop + kLabel; ++y) {
    std::fill(picture.Row(y), picture.Row(y) + picture.info.RowBytes(), 255);
  }
  DrawLabel(picture, kGap, kMargin, 2, "BEFORE");
  DrawLabel(picture, 2 * kGap + width, kMargin, 2, "AFTER " + step);
  DrawLabel(picture, kGap, zoomTop + kMargin, 2, "THE MIDDLE, 4 X");
  CopyRegion(picture, kGap, kLabel, before, region, 1);
  CopyRegion(picture, 2 * kGap + width, kLabel, after, region, 1);
  CopyRegion(picture, kGap, zoomTop + kLabel, before, middle, kZoom);
  CopyRegion(picture, 2 * kGap + width, zoomTop + kLabel, after, middle, kZoom);
  return picture;
}

Image HistogramPicture(const Image& before, const Image& after) {
  ImageInfo info;
  info.width = 256 * kColumnWidth + 2 * kMargin;
  info.height = kPlotHeight + 2 * kMargin;
  info.bpp = 24;
  Image picture;
  picture.Allocate(info);
  std::fill(picture.pixels.begin(), picture.pixels.end(), 255);
  const std::vector<double> counts[2] = {Brightness(before), Brightness(after)};
  // Starting at 1 keeps the logarithm in the divisor above zero when both images have no counts.
  double largest = 1;
  for (const std::vector<double>& channel : counts) {
    for (double count : channel) largest = std::max(largest, count);
  }
  const uint8_t colours[2][3] = {{70, 110, 200}, {200, 40, 40}};
  for (int which = 0; which < 2; ++which) {
    for (uint32_t level = 0; level < 256; ++level) {
      const double count = counts[which][level];
      // With a largest count of 999999, a count of 999 reaches about half the plot, 120 rows; on a
      // linear scale it would be invisible.
      const uint32_t height =
          count > 0 ? static_cast<uint32_t>(kPlotHeight * std::log1p(count) / std::log1p(largest)) : 0;
      // Before fills its column; after draws its top as a line over it.
      const uint32_t top = kMargin + kPlotHeight - height;
      // A zero count puts `top` at row 250, just below the plot. The first image then draws
      // nothing, while the second is pulled up to row 249 and keeps a one-row baseline. At full
      // height the second covers rows 10 and 11.
      const uint32_t from = which == 0 ? top : std::min(top, kMargin + kPlotHeight - 1);
      const uint32_t to = which == 0 ? kMargin + kPlotHeight : std::min(from + 2, kMargin + kPlotHeight);
      for (uint32_t y = from; y < to; ++y) {
        for (uint32_t dx = 0; dx < kColumnWidth; ++dx) {
          uint8_t* pixel = picture.Row(y) + 3 * (kMargin + level * kColumnWidth + dx);
          std::copy(colours[which], colours[which] + 3, pixel);
        }
      }
    }
  }
  return picture;
}

}  // namespace scanproc
