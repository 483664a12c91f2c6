// SPDX-License-Identifier: MIT
// Networks of compare-exchanges that leave the middle of 9 or 25 values at a
// known place. Each comes from Batcher's odd-even merge sort of the next
// power of two inputs: the missing inputs are taken as larger than any value
// (their exchanges are then moves, done by renaming), and only the exchanges
// that lead to the middle output are kept.
#include "filters/MiddleValue.h"

#include <algorithm>
#include <utility>

#include "platform/Vectorize.h"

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

// One exchange on every lane, as minimums and maximums the processor takes
// without branches. Of two equal values (0 and -0 among them) both places may
// get the same one, which changes no value's place in the order.
template <unsigned Low, unsigned High>
PLATFORM_KERNEL_INLINE void Exchange(double* v) {
  double* const low = v + Low * kMiddleValueLanes;
  double* const high = v + High * kMiddleValueLanes;
  for (size_t l = 0; l < kMiddleValueLanes; ++l) {
    const double a = low[l], b = high[l];
    low[l] = std::min(a, b);
    high[l] = std::max(a, b);
  }
}

// The network spelled out with constant indexes.
template <size_t N, const unsigned char (&kNetwork)[N][2], size_t... K>
PLATFORM_KERNEL_INLINE void Run(double* v, std::index_sequence<K...>) {
  (Exchange<kNetwork[K][0], kNetwork[K][1]>(v), ...);
}

template <size_t N, const unsigned char (&kNetwork)[N][2], size_t kMiddle>
PLATFORM_KERNEL_INLINE void RunNetwork(double* lanes, double* middles) {
  Run<N, kNetwork>(lanes, std::make_index_sequence<N>());
  for (size_t l = 0; l < kMiddleValueLanes; ++l) middles[l] = lanes[kMiddle * kMiddleValueLanes + l];
}

constexpr size_t kNineExchanges = sizeof kNine / sizeof kNine[0];
constexpr size_t kTwentyFiveExchanges = sizeof kTwentyFive / sizeof kTwentyFive[0];

}  // namespace

void MiddleValues(double* lanes, size_t count, double* middles) {
  if (count == 9) {
    PlatformRunKernel<&RunNetwork<kNineExchanges, kNine, kNineMiddle>>(lanes, middles);
    return;
  }
  if (count == 25) {
    PlatformRunKernel<&RunNetwork<kTwentyFiveExchanges, kTwentyFive, kTwentyFiveMiddle>>(lanes, middles);
    return;
  }
  if (count == 0 || count > kMiddleValueMostSamples) {
    std::fill(middles, middles + kMiddleValueLanes, 0.0);
    return;
  }
  double set[kMiddleValueMostSamples] = {};
  for (size_t l = 0; l < kMiddleValueLanes; ++l) {
    for (size_t k = 0; k < count; ++k) set[k] = lanes[k * kMiddleValueLanes + l];
    std::nth_element(set, set + count / 2, set + count);
    middles[l] = set[count / 2];
  }
}

MiddleValueNetwork MiddleValueNetworkOf(size_t count) {
  if (count == 9) return {kNine, kNineExchanges, 9, kNineMiddle};
  if (count == 25) return {kTwentyFive, kTwentyFiveExchanges, 25, kTwentyFiveMiddle};
  return {nullptr, 0, count, count / 2};
}
