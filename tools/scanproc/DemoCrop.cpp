// SPDX-License-Identifier: MIT
#include "tools/scanproc/DemoCrop.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "Include/ImageProcessing.h"

namespace scanproc {
namespace {

constexpr uint32_t kShrink = 4;  // each half shows the image at a quarter of its size
constexpr uint32_t kGap = 16;    // white columns between the halves
constexpr uint32_t kLine = 3;    // width of the box's outline
const uint8_t kBoxColour[3] = {220, 30, 30};

// The mean of each kShrink x kShrink block of the region, 24 bits, written
// into `picture` from column `atX`.
void Shrink(const Image& image, uint32_t left, uint32_t top, uint32_t width, uint32_t height, Image* picture,
            uint32_t atX) {
  const uint32_t channels = image.info.bpp / 8;
  for (uint32_t y = 0; y < height / kShrink; ++y) {
    for (uint32_t x = 0; x < width / kShrink; ++x) {
      for (uint32_t c = 0; c < 3; ++c) {
        uint32_t sum = 0;
        for (uint32_t dy = 0; dy < kShrink; ++dy) {
          const uint8_t* row = image.Row(top + y * kShrink + dy);
          for (uint32_t dx = 0; dx < kShrink; ++dx) {
            sum += row[(left + x * kShrink + dx) * channels + (channels == 3 ? c : 0)];
          }
        }
        picture->Row(y)[3 * (atX + x) + c] = static_cast<uint8_t>(sum / (kShrink * kShrink));
      }
    }
  }
}

void Paint(Image* picture, uint32_t left, uint32_t top, uint32_t right, uint32_t bottom) {
  for (uint32_t y = top; y < bottom && y < picture->info.height; ++y) {
    for (uint32_t x = left; x < right && x < picture->info.width; ++x) {
      std::copy(kBoxColour, kBoxColour + 3, picture->Row(y) + 3 * x);
    }
  }
}

}  // namespace

bool AutoCropPicture(const Image& sample, Image* picture, std::string* summary, std::string* error) {
  const ImageInfo& info = sample.info;
  CImageAutoCrop crop;
  if (!crop.Create(static_cast<unsigned char>(info.bpp / 8),
                   static_cast<unsigned long>(std::lround(info.dpi)), 0.0) ||
      crop.Apply(sample.pixels.data(), info.width, info.height) == 0) {
    *error = "the automatic crop failed on the sample";
    return false;
  }
  const uint32_t left = crop.getLeft(), top = crop.getTop();
  if (crop.getRight() <= left || crop.getBottom() <= top) {
    *error = "the automatic crop gave an empty box for the sample";
    return false;
  }
  const uint32_t width = crop.getRight() - left, height = crop.getBottom() - top;
  ImageInfo layout;
  layout.width = info.width / kShrink + kGap + width / kShrink;
  layout.height = info.height / kShrink;
  layout.bpp = 24;
  layout.dpi = info.dpi / kShrink;
  if (!picture->Allocate(layout)) {
    *error = "the crop picture is too large";
    return false;
  }
  std::fill(picture->pixels.begin(), picture->pixels.end(), 255);
  Shrink(sample, 0, 0, info.width, info.height, picture, 0);
  Shrink(sample, left, top, width, height, picture, info.width / kShrink + kGap);
  // The outline straddles the box's edges, so it shows also where the box
  // reaches the border of the image.
  const uint32_t l = left / kShrink, t = top / kShrink;
  const uint32_t r = (left + width) / kShrink, b = (top + height) / kShrink;
  const uint32_t half = info.width / kShrink;
  const auto before = [](uint32_t v) { return v >= kLine ? v - kLine : 0; };
  const uint32_t right = std::min(r + kLine, half);
  Paint(picture, before(l), before(t), right, t + kLine);
  Paint(picture, before(l), before(b), right, b + kLine);
  Paint(picture, before(l), before(t), std::min(l + kLine, half), b + kLine);
  Paint(picture, before(r), before(t), right, b + kLine);
  char text[160];
  snprintf(text, sizeof text, "box %u, %u to %u, %u of %u x %u", left, top, left + width, top + height,
           info.width, info.height);
  *summary = text;
  return true;
}

}  // namespace scanproc
