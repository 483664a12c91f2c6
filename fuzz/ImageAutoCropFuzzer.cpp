// SPDX-License-Identifier: MIT
// CImageAutoCrop: random small images, gray or colour, at resolutions of 1 to
// 1200 dots per inch and beyond what Create accepts, with margins from huge
// and negative to not a number. Every answer is the image's byte count with
// each edge of the box inside the image, or 0 with an empty box; the image is
// never changed, and a second Apply finds the same box.
//
// Input layout: bytes per pixel code, resolution code and value (16 bits),
// margin code and value (32 bits), width and height (16 bits each, up to
// 300), a byte whose low bits ask for a null image; the rest is the pixel
// pool.
#include <climits>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "fuzz/FuzzEnvironment.h"
#include "geometry/autocrop/ImageAutoCrop.h"

namespace {

using fuzz::FuzzInput;

unsigned long DecodeResolution(FuzzInput& in) {
  static const unsigned long kOutside[] = {0, 1201, 4800, 65535, 0xFFFFFFFFul, ULONG_MAX};
  const uint8_t code = in.U8();
  const uint16_t value = in.U16();
  if ((code & 3) != 0) return 1u + value % 1200u;
  return kOutside[(code >> 2) % (sizeof kOutside / sizeof kOutside[0])];
}

double DecodeMargin(FuzzInput& in) {
  static const double kEdges[] = {0.0,
                                  25.4,
                                  -25.4,
                                  1e9,
                                  -1e9,
                                  1e300,
                                  -1e300,
                                  std::numeric_limits<double>::infinity(),
                                  -std::numeric_limits<double>::infinity(),
                                  std::numeric_limits<double>::quiet_NaN()};
  const uint8_t code = in.U8();
  const double value = in.Real(100.0);
  if ((code & 1) != 0) return value;
  return kEdges[(code >> 1) % (sizeof kEdges / sizeof kEdges[0])];
}

bool SameBox(const tagIMAGE_RECT& a, const tagIMAGE_RECT& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::SwitchLogOn();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const uint8_t kBytesPerPixel[] = {1, 3, 1, 3, 1, 3, 0, 2, 4, 255};
  FuzzInput in(data, size);
  const uint8_t bytesPerPixel = in.Pick(kBytesPerPixel);
  const unsigned long resolution = DecodeResolution(in);
  const double margin = DecodeMargin(in);
  const uint32_t width = in.U16() % 301u;
  const uint32_t height = in.U16() % 301u;
  const bool nullImage = (in.U8() & 15) == 0;
  // Below 75 dpi the scan is analysed enlarged, up to 2^24 working pixels:
  // seconds per call under the sanitizers. Inputs whose working image would
  // be analysed yet exceed 2^20 pixels are skipped, so that one input stays
  // quick; larger ones are refused at once and still run.
  if (resolution != 0 && resolution < 75) {
    const double scale = 75.0 / static_cast<double>(resolution);
    const double area = (width * scale + 0.5) * (height * scale + 0.5);
    if (area > (1u << 20) && width * scale < 32768.0 && height * scale < 32768.0 &&
        area < (1u << 24) + 65536.0) {
      return 0;
    }
  }

  CImageAutoCrop crop;
  const bool created = crop.Create(bytesPerPixel, resolution, margin);
  FUZZ_EXPECT(created ==
              ((bytesPerPixel == 1 || bytesPerPixel == 3) && resolution != 0 && resolution <= UINT32_MAX));

  // Exactly the image's bytes, so that AddressSanitizer sees any read past it.
  const size_t bytes = static_cast<size_t>(created ? bytesPerPixel : 3) * width * height;
  std::vector<uint8_t> image(bytes);
  in.Pixels(image.data(), image.size(), 0);
  const std::vector<uint8_t> original = image;
  const unsigned char* pixels = nullImage || image.empty() ? nullptr : image.data();

  const unsigned long answer = crop.Apply(pixels, width, height);
  FUZZ_EXPECT(image == original);
  const tagIMAGE_RECT box = crop.getBBox();
  if (answer == 0) {
    FUZZ_EXPECT(SameBox(box, tagIMAGE_RECT{0, 0, 0, 0}));
    // Only a refused call answers 0: an image that is not there, no valid
    // settings, or a working image larger than the scan (below 75 dpi).
    FUZZ_EXPECT(!created || pixels == nullptr || resolution < 75);
  } else {
    FUZZ_EXPECT(created && pixels != nullptr);
    FUZZ_EXPECT(answer == bytes);
    FUZZ_EXPECT(box.left <= width && box.right <= width && box.top <= height && box.bottom <= height);
    // Only a negative margin can narrow the box to nothing or turn it over.
    if (!(margin < 0)) FUZZ_EXPECT(box.left < box.right && box.top < box.bottom);
  }
  FUZZ_EXPECT(crop.getLeft() == box.left && crop.getTop() == box.top && crop.getRight() == box.right &&
              crop.getBottom() == box.bottom);

  const unsigned long again = crop.Apply(pixels, width, height);
  FUZZ_EXPECT(image == original);
  FUZZ_EXPECT(again == answer);
  FUZZ_EXPECT(SameBox(crop.getBBox(), box));
  return 0;
}
