// SPDX-License-Identifier: MIT
// A buffer filled with a known pattern and followed by guard bytes of the
// same pattern, so that a harness can tell exactly which bytes a call wrote.
// The heap block ends right after the guard: a write further out is
// AddressSanitizer's to report.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace fuzz {

class GuardedBuffer {
 public:
  static const size_t kGuard = 64;

  explicit GuardedBuffer(size_t size, uint8_t seed = 0xA5) : size_(size), bytes_(size + kGuard) {
    for (size_t i = 0; i < bytes_.size(); ++i) bytes_[i] = Pattern(i, seed);
    seed_ = seed;
  }

  uint8_t* Data() { return bytes_.data(); }
  size_t Size() const { return size_; }

  // True when no byte from `begin` to the end of the guard was written.
  bool UntouchedFrom(size_t begin) const {
    for (size_t i = begin; i < bytes_.size(); ++i) {
      if (bytes_[i] != Pattern(i, seed_)) return false;
    }
    return true;
  }
  bool Untouched() const { return UntouchedFrom(0); }

  // True when bytes used .. rowBytes - 1 of each of the first `rows` rows,
  // the padding, were not written.
  bool PaddingUntouched(size_t rows, size_t rowBytes, size_t used) const {
    for (size_t y = 0; y < rows; ++y) {
      for (size_t i = y * rowBytes + used; i < (y + 1) * rowBytes; ++i) {
        if (bytes_[i] != Pattern(i, seed_)) return false;
      }
    }
    return true;
  }

 private:
  static uint8_t Pattern(size_t i, uint8_t seed) { return static_cast<uint8_t>(seed + i * 131u + (i >> 8)); }

  size_t size_;
  std::vector<uint8_t> bytes_;
  uint8_t seed_ = 0;
};

}  // namespace fuzz
