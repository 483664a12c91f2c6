// SPDX-License-Identifier: MIT
// Small synthetic images and strip divisions for tests.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace testsupport {

struct TestImage {
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t bpp = 0;
  uint32_t alignment = 1;
  uint32_t rowBytes = 0;
  std::vector<uint8_t> pixels;

  uint8_t* Row(uint32_t y) { return pixels.data() + static_cast<size_t>(y) * rowBytes; }
  const uint8_t* Row(uint32_t y) const { return pixels.data() + static_cast<size_t>(y) * rowBytes; }
};

// An image of the given layout; padding bytes at row ends hold `padding`.
TestImage BlankImage(uint32_t width, uint32_t height, uint32_t bpp, uint32_t alignment, uint8_t value = 0,
                     uint8_t padding = 0xA5);
// Pixels from a fixed pseudo-random sequence of the seed.
TestImage RandomImage(uint32_t width, uint32_t height, uint32_t bpp, uint32_t alignment, uint32_t seed);

// `count` bytes from the same sequence as RandomImage.
std::vector<uint8_t> RandomBytes(size_t count, uint32_t seed);

// Heights of strips of `stripRows` rows covering `totalRows` (the last one
// shorter); one strip of everything when stripRows is 0.
std::vector<uint32_t> StripHeights(uint32_t totalRows, uint32_t stripRows);

// A small deterministic generator (xorshift) for tests that need their own.
class TestRandom {
 public:
  explicit TestRandom(uint32_t seed) : state_(seed != 0 ? seed : 0x9E3779B9u) {}
  uint32_t Next() {
    state_ ^= state_ << 13;
    state_ ^= state_ >> 17;
    state_ ^= state_ << 5;
    return state_;
  }
  // Uniform in [0, limit).
  uint32_t Below(uint32_t limit) { return limit == 0 ? 0 : Next() % limit; }

 private:
  uint32_t state_;
};

}  // namespace testsupport
