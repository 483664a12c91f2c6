// SPDX-License-Identifier: MIT
// The fifty predefined kernels, indexed by their SystemFilter value: side,
// weight, offset and coefficients row by row.
#include "filters/SystemFilters.h"

namespace {

// The coefficients are laid out as the kernels' rows.
// clang-format off

// 0: smoothing
const int32_t kSmooth3[] = {
     1,  8,  1,
     8, 62,  8,
     1,  8,  1,
};

// 1: smoothing
const int32_t kSmooth3B[] = {
     5, 12,  5,
    12, 30, 12,
     5, 12,  5,
};

// 2: smoothing
const int32_t kSmooth5[] = {
     0,  1,  2,  1,  0,
     1,  6, 10,  6,  1,
     2, 10, 16, 10,  2,
     1,  6, 10,  6,  1,
     0,  1,  2,  1,  0,
};

// 3: smoothing
const int32_t kSmooth5B[] = {
     1,  2,  3,  2,  1,
     2,  6,  8,  6,  2,
     3,  8, 11,  8,  3,
     2,  6,  8,  6,  2,
     1,  2,  3,  2,  1,
};

// 4: sharpening
const int32_t kSharpen3[] = {
    -1, -2, -1,
    -2, 16, -2,
    -1, -2, -1,
};

// 5: sharpening
const int32_t kSharpen3B[] = {
    -1, -2, -1,
    -2, 14, -2,
    -1, -2, -1,
};

// 6: sharpening
const int32_t kSharpen5[] = {
     0, -1, -2, -1,  0,
    -1,  0,  1,  0, -1,
    -2,  1, 15,  1, -2,
    -1,  0,  1,  0, -1,
     0, -1, -2, -1,  0,
};

// 7: sharpening
const int32_t kSharpen5B[] = {
     0, -1, -2, -1,  0,
    -1,  0,  1,  0, -1,
    -2,  1, 14,  1, -2,
    -1,  0,  1,  0, -1,
     0, -1, -2, -1,  0,
};

// 8: Laplacian
const int32_t kLaplace4[] = {
     0,  1,  0,
     1, -4,  1,
     0,  1,  0,
};

// 9: Laplacian
const int32_t kLaplace8[] = {
     1,  1,  1,
     1, -8,  1,
     1,  1,  1,
};

// 10: Laplacian
const int32_t kLaplaceDiagonal[] = {
     2, -1,  2,
    -1, -4, -1,
     2, -1,  2,
};

// 11: Laplacian
const int32_t kLaplaceCross[] = {
    -1,  2, -1,
     2, -4,  2,
    -1,  2, -1,
};

// 12: Laplacian
const int32_t kLaplace5[] = {
     0,  0, -1,  0,  0,
     0, -1, -2, -1,  0,
    -1, -2, 16, -2, -1,
     0, -1, -2, -1,  0,
     0,  0, -1,  0,  0,
};

// 13: centre minus one diagonal neighbour
const int32_t kReliefUpRight[] = {
     0,  0, -1,
     0,  1,  0,
     0,  0,  0,
};

// 14: centre minus one diagonal neighbour
const int32_t kReliefUpLeft[] = {
    -1,  0,  0,
     0,  1,  0,
     0,  0,  0,
};

// 15: gradient, flat weights
const int32_t kGradientFlatX[] = {
     1,  0, -1,
     1,  0, -1,
     1,  0, -1,
};

// 16: gradient, flat weights
const int32_t kGradientFlatY[] = {
    -1, -1, -1,
     0,  0,  0,
     1,  1,  1,
};

// 17: gradient, 1-2-1 weights
const int32_t kGradientX[] = {
     1,  0, -1,
     2,  0, -2,
     1,  0, -1,
};

// 18: gradient, 1-2-1 weights
const int32_t kGradientDown[] = {
    -1, -2, -1,
     0,  0,  0,
     1,  2,  1,
};

// 19: gradient, 1-2-1 weights
const int32_t kGradientUp[] = {
     1,  2,  1,
     0,  0,  0,
    -1, -2, -1,
};

// 20: difference of two opposite neighbours
const int32_t kDifferenceDiagonal[] = {
    -1,  0,  0,
     0,  0,  0,
     0,  0,  1,
};

// 21: flat mean over a shape
const int32_t kMeanCross3[] = {
    0, 1, 0,
    1, 1, 1,
    0, 1, 0,
};

// 22: flat mean over a shape
const int32_t kMeanDiamond5[] = {
    0, 0, 1, 0, 0,
    0, 1, 1, 1, 0,
    1, 1, 1, 1, 1,
    0, 1, 1, 1, 0,
    0, 0, 1, 0, 0,
};

// 23: flat mean over a shape
const int32_t kMeanDisc5[] = {
    0, 1, 1, 1, 0,
    1, 1, 1, 1, 1,
    1, 1, 1, 1, 1,
    1, 1, 1, 1, 1,
    0, 1, 1, 1, 0,
};

// 24: flat mean over a shape
const int32_t kMeanCross3B[] = {
    0, 1, 0,
    1, 1, 1,
    0, 1, 0,
};

// 25: flat mean over a shape
const int32_t kMeanX3[] = {
    1, 0, 1,
    0, 1, 0,
    1, 0, 1,
};

// 26: flat mean over a shape
const int32_t kMeanX5[] = {
    1, 0, 0, 0, 1,
    0, 1, 0, 1, 0,
    0, 0, 1, 0, 0,
    0, 1, 0, 1, 0,
    1, 0, 0, 0, 1,
};

// 27: Laplacian
const int32_t kLaplace4B[] = {
     0,  1,  0,
     1, -4,  1,
     0,  1,  0,
};

// 28: Laplacian
const int32_t kLaplace8B[] = {
     1,  1,  1,
     1, -8,  1,
     1,  1,  1,
};

// 29: Laplacian
const int32_t kLaplaceCrossB[] = {
    -1,  2, -1,
     2, -4,  2,
    -1,  2, -1,
};

// 30: difference of two opposite neighbours
const int32_t kDifferenceVertical[] = {
     0,  1,  0,
     0,  0,  0,
     0, -1,  0,
};

// 31: difference of two opposite neighbours
const int32_t kDifferenceDiagonalB[] = {
     1,  0,  0,
     0,  0,  0,
     0,  0, -1,
};

// 32: bell-shaped smoothing; its coefficients sum to 998, one less than its
// weight, so a uniform 255 becomes 254.
const int32_t kBell11[] = {
     6,  6,  7,  7,  8,  8,  8,  7,  7,  6,  6,
     6,  7,  8,  8,  8,  9,  8,  8,  8,  7,  6,
     7,  8,  8,  9,  9,  9,  9,  9,  8,  8,  7,
     7,  8,  9, 10, 10, 10, 10, 10,  9,  8,  7,
     8,  8,  9, 10, 10, 10, 10, 10,  9,  8,  8,
     8,  9,  9, 10, 10, 10, 10, 10,  9,  9,  8,
     8,  8,  9, 10, 10, 10, 10, 10,  9,  8,  8,
     7,  8,  9, 10, 10, 10, 10, 10,  9,  8,  7,
     7,  8,  8,  9,  9,  9,  9,  9,  8,  8,  7,
     6,  7,  8,  8,  8,  9,  8,  8,  8,  7,  6,
     6,  6,  7,  7,  8,  8,  8,  7,  7,  6,  6,
};

// 33: bell-shaped smoothing
const int32_t kBell9[] = {
     7,  8, 10, 11, 11, 11, 10,  8,  7,
     8, 10, 12, 13, 14, 13, 12, 10,  8,
    10, 12, 14, 16, 16, 16, 14, 12, 10,
    11, 13, 16, 17, 18, 17, 16, 13, 11,
    11, 14, 16, 18, 18, 18, 16, 14, 11,
    11, 13, 16, 17, 18, 17, 16, 13, 11,
    10, 12, 14, 16, 16, 16, 14, 12, 10,
     8, 10, 12, 13, 14, 13, 12, 10,  8,
     7,  8, 10, 11, 11, 11, 10,  8,  7,
};

// 34: bell-shaped smoothing
const int32_t kBell7[] = {
     7, 11, 15, 17, 15, 11,  7,
    11, 18, 25, 27, 25, 18, 11,
    15, 25, 33, 37, 33, 25, 15,
    17, 27, 37, 40, 37, 27, 17,
    15, 25, 33, 37, 33, 25, 15,
    11, 18, 25, 27, 25, 18, 11,
     7, 11, 15, 17, 15, 11,  7,
};

// 35: bell-shaped smoothing
const int32_t kBell7B[] = {
    11, 15, 18, 19, 18, 15, 11,
    15, 20, 23, 25, 23, 20, 15,
    18, 23, 27, 29, 27, 23, 18,
    19, 25, 29, 31, 29, 25, 19,
    18, 23, 27, 29, 27, 23, 18,
    15, 20, 23, 25, 23, 20, 15,
    11, 15, 18, 19, 18, 15, 11,
};

// 36: bell-shaped smoothing
const int32_t kBell5[] = {
    29, 36, 39, 36, 29,
    36, 46, 50, 46, 36,
    39, 50, 54, 50, 39,
    36, 46, 50, 46, 36,
    29, 36, 39, 36, 29,
};

// 37: bell-shaped smoothing
const int32_t kBell3[] = {
     88, 121,  88,
    121, 166, 121,
     88, 121,  88,
};

// 38: bell-shaped smoothing
const int32_t kBell3B[] = {
     11,  83,  11,
     83, 619,  83,
     11,  83,  11,
};

// 39: bell-shaped smoothing
const int32_t kBell3C[] = {
     67, 124,  67,
    124, 231, 124,
     67, 124,  67,
};

// 40: bell-shaped smoothing
const int32_t kBell5B[] = {
      9,  23,  31,  23,   9,
     23,  57,  77,  57,  23,
     31,  77, 104,  77,  31,
     23,  57,  77,  57,  23,
      9,  23,  31,  23,   9,
};

// 41: bell-shaped smoothing
const int32_t kBell7C[] = {
     2,  6, 10, 12, 10,  6,  2,
     6, 14, 24, 29, 24, 14,  6,
    10, 24, 41, 49, 41, 24, 10,
    12, 29, 49, 59, 49, 29, 12,
    10, 24, 41, 49, 41, 24, 10,
     6, 14, 24, 29, 24, 14,  6,
     2,  6, 10, 12, 10,  6,  2,
};

// 42: bell-shaped smoothing
const int32_t kBell3D[] = {
     11,  83,  11,
     83, 619,  83,
     11,  83,  11,
};

// 43: bell-shaped smoothing
const int32_t kBell5C[] = {
      2,  13,  21,  13,   2,
     13,  59,  98,  59,  13,
     21,  98, 162,  98,  21,
     13,  59,  98,  59,  13,
      2,  13,  21,  13,   2,
};

// 44: bell-shaped smoothing
const int32_t kBell7D[] = {
     1,  4,  7,  9,  7,  4,  1,
     4, 12, 24, 30, 24, 12,  4,
     7, 24, 46, 58, 46, 24,  7,
     9, 30, 58, 73, 58, 30,  9,
     7, 24, 46, 58, 46, 24,  7,
     4, 12, 24, 30, 24, 12,  4,
     1,  4,  7,  9,  7,  4,  1,
};

// 45: bell-shaped smoothing
const int32_t kBell9B[] = {
     0,  1,  3,  4,  5,  4,  3,  1,  0,
     1,  4,  8, 11, 13, 11,  8,  4,  1,
     3,  8, 15, 22, 25, 22, 15,  8,  3,
     4, 11, 22, 32, 36, 32, 22, 11,  4,
     5, 13, 25, 36, 41, 36, 25, 13,  5,
     4, 11, 22, 32, 36, 32, 22, 11,  4,
     3,  8, 15, 22, 25, 22, 15,  8,  3,
     1,  4,  8, 11, 13, 11,  8,  4,  1,
     0,  1,  3,  4,  5,  4,  3,  1,  0,
};

// 46: bell-shaped smoothing
const int32_t kBell3E[] = {
     11,  83,  11,
     83, 619,  83,
     11,  83,  11,
};

// 47: bell-shaped smoothing
const int32_t kBell5D[] = {
      6,  19,  27,  19,   6,
     19,  59,  86,  59,  19,
     27,  86, 126,  86,  27,
     19,  59,  86,  59,  19,
      6,  19,  27,  19,   6,
};

// 48: bell-shaped smoothing
const int32_t kBell7E[] = {
     3,  7, 11, 13, 11,  7,  3,
     7, 15, 25, 29, 25, 15,  7,
    11, 25, 39, 46, 39, 25, 11,
    13, 29, 46, 54, 46, 29, 13,
    11, 25, 39, 46, 39, 25, 11,
     7, 15, 25, 29, 25, 15,  7,
     3,  7, 11, 13, 11,  7,  3,
};

// 49: bell-shaped smoothing
const int32_t kBell9C[] = {
     2,  3,  5,  7,  7,  7,  5,  3,  2,
     3,  6, 10, 13, 14, 13, 10,  6,  3,
     5, 10, 15, 19, 21, 19, 15, 10,  5,
     7, 13, 19, 25, 27, 25, 19, 13,  7,
     7, 14, 21, 27, 30, 27, 21, 14,  7,
     7, 13, 19, 25, 27, 25, 19, 13,  7,
     5, 10, 15, 19, 21, 19, 15, 10,  5,
     3,  6, 10, 13, 14, 13, 10,  6,  3,
     2,  3,  5,  7,  7,  7,  5,  3,  2,
};

// clang-format on

const SystemKernel kSystemKernels[] = {
    {3, 98, 0, kSmooth3},
    {3, 98, 0, kSmooth3B},
    {5, 96, 0, kSmooth5},
    {5, 99, 0, kSmooth5B},
    {3, 4, 0, kSharpen3},
    {3, 2, 0, kSharpen3B},
    {5, 3, 0, kSharpen5},
    {5, 2, 0, kSharpen5B},
    {3, 1, 128, kLaplace4},
    {3, 1, 128, kLaplace8},
    {3, 1, 128, kLaplaceDiagonal},
    {3, 1, 128, kLaplaceCross},
    {5, 1, 128, kLaplace5},
    {3, 1, 128, kReliefUpRight},
    {3, 1, 128, kReliefUpLeft},
    {3, 1, 128, kGradientFlatX},
    {3, 1, 128, kGradientFlatY},
    {3, 1, 128, kGradientX},
    {3, 1, 128, kGradientDown},
    {3, 1, 128, kGradientUp},
    {3, 1, 128, kDifferenceDiagonal},
    {3, 5, 0, kMeanCross3},
    {5, 13, 0, kMeanDiamond5},
    {5, 21, 0, kMeanDisc5},
    {3, 5, 0, kMeanCross3B},
    {3, 5, 0, kMeanX3},
    {5, 9, 0, kMeanX5},
    {3, 1, 128, kLaplace4B},
    {3, 1, 128, kLaplace8B},
    {3, 1, 128, kLaplaceCrossB},
    {3, 1, 128, kDifferenceVertical},
    {3, 1, 128, kDifferenceDiagonalB},
    {11, 999, 0, kBell11},
    {9, 1006, 0, kBell9},
    {7, 1004, 0, kBell7},
    {7, 1003, 0, kBell7B},
    {5, 998, 0, kBell5},
    {3, 1002, 0, kBell3},
    {3, 995, 0, kBell3B},
    {3, 995, 0, kBell3C},
    {5, 984, 0, kBell5B},
    {7, 967, 0, kBell7C},
    {3, 995, 0, kBell3D},
    {5, 986, 0, kBell5C},
    {7, 977, 0, kBell7D},
    {9, 953, 0, kBell9B},
    {3, 995, 0, kBell3E},
    {5, 990, 0, kBell5D},
    {7, 978, 0, kBell7E},
    {9, 954, 0, kBell9C},
};

}  // namespace

// Looks a kernel up by position. The table stores no key, so entry n has to be the kernel of
// SystemFilter value n; inserting, removing or reordering an entry changes what the values after
// it select. Value 4 reaches {3, 4, 0, kSharpen3}: its coefficients sum to 16 - 12 = 4, equal to
// the weight, so a uniform 100 gives 400 / 4 + 0 = 100 and flat areas keep their brightness. Value
// 8 reaches kLaplace4, whose coefficients sum to 0, so a flat area gives 0 / 1 + 128 = 128, and a
// negative sum such as -50 becomes 78 instead of being clamped to 0.
const SystemKernel* FindSystemKernel(int32_t value) {
  // The count is taken from the table itself, so the range check follows when an entry is
  // appended: the size of fifty entries divided by the size of one gives 50, which makes 49 the
  // last value accepted. This holds only while kSystemKernels is visible here as an array; the
  // same expression on a pointer would divide the size of the pointer instead. sizeof yields an
  // unsigned size_t, and the cast makes the comparison with `value` signed on both sides, so a
  // negative value is compared as a negative number and not converted to a huge unsigned one.
  const int32_t count = static_cast<int32_t>(sizeof(kSystemKernels) / sizeof(kSystemKernels[0]));
  // Both ends are tested before the table is indexed, because the parameter is a plain integer and
  // nothing in its type limits it to the table's range. -1 stops at the first test, 50 at the
  // second, while 0 and 49 pass both. Null is the only sign of failure, so a caller has to test
  // the result before reading its size, weight or data. There is no fallback entry either: 0 is a
  // real kernel, kSmooth3, and an unknown value must not quietly select it.
  if (value < 0 || value >= count) return nullptr;
  // The result points into constant static storage, as does its `data` member, so nothing is
  // copied, the caller frees nothing, and a plan that keeps the coefficients, as
  // RowConvolution::Build does, can hold them until the program ends. Every entry has an odd size,
  // which gives the kernel a centre sample, and a nonzero weight, which FinishSample needs as its
  // divisor. The compiler does not check `size` against the array behind `data`: kBell11 must
  // supply 11 * 11 = 121 coefficients, and a larger size would read past its end. Values 38, 42
  // and 46 have equal coefficients but separate entries, so their addresses differ.
  return &kSystemKernels[value];
}
