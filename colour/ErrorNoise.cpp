// SPDX-License-Identifier: MIT
#include "colour/ErrorNoise.h"

#include <cstdlib>
#include <ctime>

namespace {
int (*g_generator)() = nullptr;
}  // namespace

void FillErrorNoise(int32_t* const* rows, size_t rowCount, size_t count) {
  srand(static_cast<unsigned>(time(nullptr)));
  for (size_t row = rowCount; row-- > 0;) {
    for (size_t i = count; i-- > 0;) {
      const int drawn = g_generator != nullptr ? g_generator() : rand();
      // The division drops the fraction: 0 gives -10, 16384 gives 327680 / 32767 = 10 and so 0,
      // and only 32767 reaches 10.
      rows[row][i] = ((drawn & 0x7FFF) * 20) / 32767 - 10;
    }
  }
}

void SetErrorNoiseGeneratorForTesting(int (*generator)()) { g_generator = generator; }
