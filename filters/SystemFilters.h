// SPDX-License-Identifier: MIT
// The table of predefined kernels behind CImageFilter::Create(SystemFilter).
#pragma once

#include <cstdint>

struct SystemKernel {
  uint32_t size;
  int32_t weight;
  int32_t add;
  const int32_t* data;  // size * size coefficients, row by row
};

// The kernel of a SystemFilter value 0..49, or null for any other value.
const SystemKernel* FindSystemKernel(int32_t value);
