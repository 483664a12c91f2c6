// SPDX-License-Identifier: MIT
// Networks of compare-exchanges that leave the middle of 9 or 25 values at a
// known place. Each comes from Batcher's odd-even merge sort of the next
// power of two inputs: the missing inputs are taken as larger than any value
// (their exchanges are then moves, done by renaming), and only the exchanges
// that lead to the middle output are kept.
#include "filters/MiddleValue.h"

#include <algorithm>
#include <utility>

namespace {

constexpr unsigned char kNine[][2] = {{0, 1}, {2, 3}, {4, 5}, {6, 7}, {0, 2}, {1, 3}, {4, 6}, {5, 7},
                                      {1, 2}, {5, 6}, {0, 4}, {1, 5}, {2, 6}, {3, 7}, {2, 4}, {3, 5},
                                      {1, 2}, {3, 4}, {5, 6}, {0, 8}, {4, 8}, {2, 4}, {3, 5}, {3, 4}};
constexpr size_t kNineMiddle = 4;

constexpr unsigned char kTwentyFive[][2] = {
    {0, 1},   {2, 3},   {4, 5},   {6, 7},   {8, 9},   {10, 11}, {12, 13}, {14, 15}, {16, 17}, {18, 19},
    {20, 21}, {22, 23}, {0, 2},   {1, 3},   {4, 6},   {5, 7},   {8, 10},  {9, 11},  {12, 14}, {13, 15},
    {16, 18}, {17, 19}, {20, 22}, {21, 23}, {1, 2},   {5, 6},   {9, 10},  {13, 14}, {17, 18}, {21, 22},
    {0, 4},   {1, 5},   {2, 6},   {3, 7},   {8, 12},  {9, 13},  {10, 14}, {11, 15}, {16, 20}, {17, 21},
    {18, 22}, {19, 23}, {2, 4},   {3, 5},   {10, 12}, {11, 13}, {18, 20}, {19, 21}, {1, 2},   {3, 4},
    {5, 6},   {9, 10},  {11, 12}, {13, 14}, {17, 18}, {19, 20}, {21, 22}, {0, 8},   {1, 9},   {2, 10},
    {3, 11},  {4, 12},  {5, 13},  {6, 14},  {7, 15},  {16, 24}, {4, 8},   {5, 9},   {6, 10},  {7, 11},
    {20, 24}, {2, 4},   {3, 5},   {6, 8},   {7, 9},   {10, 12}, {11, 13}, {18, 20}, {19, 21}, {22, 24},
    {1, 2},   {3, 4},   {5, 6},   {7, 8},   {9, 10},  {11, 12}, {13, 14}, {17, 18}, {19, 20}, {21, 22},
    {23, 24}, {0, 16},  {1, 17},  {2, 18},  {3, 19},  {4, 20},  {5, 21},  {6, 22},  {7, 23},  {8, 24},
    {8, 16},  {9, 17},  {10, 18}, {11, 19}, {12, 20}, {13, 21}, {6, 10},  {7, 11},  {12, 16}, {13, 17},
    {10, 12}, {11, 13}, {11, 12}};
constexpr size_t kTwentyFiveMiddle = 12;

// One exchange on both sets, whose values lie side by side in `v`, as
// minimums and maximums the processor takes two at a time and without
// branches. Of two equal values (0 and -0 among them) both places may get the
// same one, which changes no value's place in the order.
template <unsigned Low, unsigned High>
inline void Exchange(double* v) {
  double* const low = v + 2 * Low;
  double* const high = v + 2 * High;
  const double low0 = low[0], low1 = low[1], high0 = high[0], high1 = high[1];
  low[0] = std::min(low0, high0);
  low[1] = std::min(low1, high1);
  high[0] = std::max(low0, high0);
  high[1] = std::max(low1, high1);
}

// The network spelled out with constant indexes, so that the compiler keeps
// the values in registers.
template <size_t N, const unsigned char (&kNetwork)[N][2], size_t... K>
inline void Run(double* v, std::index_sequence<K...>) {
  (Exchange<kNetwork[K][0], kNetwork[K][1]>(v), ...);
}

template <size_t N, const unsigned char (&kNetwork)[N][2], size_t kInputs, size_t kMiddle>
void RunNetwork(const double* first, const double* second, double* middleFirst, double* middleSecond) {
  double v[2 * kInputs];
  for (size_t k = 0; k < kInputs; ++k) {
    v[2 * k] = first[k];
    v[2 * k + 1] = second[k];
  }
  Run<N, kNetwork>(v, std::make_index_sequence<N>());
  *middleFirst = v[2 * kMiddle];
  *middleSecond = v[2 * kMiddle + 1];
}

}  // namespace

void MiddleValues(double* first, double* second, size_t count, double* middleFirst, double* middleSecond) {
  if (count == 9) {
    RunNetwork<sizeof kNine / sizeof kNine[0], kNine, 9, kNineMiddle>(first, second, middleFirst,
                                                                      middleSecond);
    return;
  }
  if (count == 25) {
    RunNetwork<sizeof kTwentyFive / sizeof kTwentyFive[0], kTwentyFive, 25, kTwentyFiveMiddle>(
        first, second, middleFirst, middleSecond);
    return;
  }
  std::nth_element(first, first + count / 2, first + count);
  std::nth_element(second, second + count / 2, second + count);
  *middleFirst = first[count / 2];
  *middleSecond = second[count / 2];
}

MiddleValueNetwork MiddleValueNetworkOf(size_t count) {
  if (count == 9) return {kNine, sizeof kNine / sizeof kNine[0], 9, kNineMiddle};
  if (count == 25) return {kTwentyFive, sizeof kTwentyFive / sizeof kTwentyFive[0], 25, kTwentyFiveMiddle};
  return {nullptr, 0, count, count / 2};
}
