// SPDX-License-Identifier: MIT
#include "tools/scanproc/DemoPictures.h"

#include <algorithm>
#include <cmath>

#include "Include/ImageProcessing.h"

namespace scanproc {
namespace {

// Counts how often each level occurs in two images and draws both distributions over one another
// on a white picture of 788 x 260 pixels. Each image is fed to the library's histogram row by row,
// giving 256 counts. The larger of all counts then sets one common scale, so the two shapes can be
// compared directly, and the second image is drawn last so that its line stays visible.
constexpr uint32_t kColumnWidth = 3;
constexpr uint32_t kPlotHeight = 240;
constexpr uint32_t kMargin = 10;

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

}  // namespace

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
