// SPDX-License-Identifier: MIT
// How a fuzz input turns into arguments: little-endian integers read from the
// front, zeros once the input is used up, and the rest of the input as a pool
// of pixel bytes. The seed corpus writer (CorpusWriter.h) lays inputs out in
// the same order, so every seed reaches the code it was made for.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace fuzz {

class FuzzInput {
 public:
  FuzzInput(const uint8_t* data, size_t size) : data_(data), size_(size) {}

  uint8_t U8() { return pos_ < size_ ? data_[pos_++] : 0; }
  uint16_t U16() { return static_cast<uint16_t>(U8() | U8() << 8); }
  uint32_t U32() { return U16() | static_cast<uint32_t>(U16()) << 16; }
  int32_t I32() { return static_cast<int32_t>(U32()); }
  // A double in [-range, range], in steps the mutator can reach.
  double Real(double range) { return (static_cast<int32_t>(U32()) / 2147483648.0) * range; }
  bool Bit() { return (U8() & 1) != 0; }
  // One of `count` values.
  template <typename T, size_t N>
  T Pick(const T (&values)[N]) {
    return values[U8() % N];
  }

  size_t Remaining() const { return size_ - pos_; }
  // Fills `out` with the bytes left, repeated as often as needed (a fixed
  // ramp when none are left); reading them does not use them up.
  void Pixels(uint8_t* out, size_t count, size_t offset) const {
    const size_t left = size_ - pos_;
    for (size_t i = 0; i < count; ++i) {
      out[i] = left == 0 ? static_cast<uint8_t>((offset + i) * 29u) : data_[pos_ + (offset + i) % left];
    }
  }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t pos_ = 0;
};

// A broken promise of the code under test: say which and stop, so that the
// fuzzer keeps the input as a finding.
[[noreturn]] inline void Finding(const char* what, const char* file, int line) {
  fprintf(stderr, "fuzz finding: %s (%s:%d)\n", what, file, line);
  abort();
}

}  // namespace fuzz

#define FUZZ_EXPECT(condition) \
  ((condition) ? static_cast<void>(0) : ::fuzz::Finding(#condition, __FILE__, __LINE__))
