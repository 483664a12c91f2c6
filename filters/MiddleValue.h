// SPDX-License-Identifier: MIT
// The middle value of the fringe removal's window samples: the value that
// sorting would place at index n / 2. Windows of 9 and 25 samples go through
// fixed networks of compare-exchanges, straight-line code without branches
// that depend on the data, several windows at once; other counts are selected
// by std::nth_element.
#pragma once

#include <cstddef>

// Windows whose middle values are found at once, each with two sets.
constexpr size_t kMiddleValueWindows = 4;
constexpr size_t kMiddleValueLanes = 2 * kMiddleValueWindows;
// The most values a set may have.
constexpr size_t kMiddleValueMostSamples = 25;

// The middle values of kMiddleValueLanes sets of `count` (1 to
// kMiddleValueMostSamples) finite values, set l being
// lanes[k * kMiddleValueLanes + l] for k < count, into middles[l]; the lanes
// may be reordered. Other counts give zeros. The sets go through the
// exchanges side by side, in loops the compiler vectorises; the builds of
// every processor level give the same values.
void MiddleValues(double* lanes, size_t count, double* middles);

// The exchange networks, for the tests: exchange k leaves the smaller of the
// values at low[k], the larger at high[k]; the middle value ends at `middle`.
struct MiddleValueNetwork {
  const unsigned char (*exchanges)[2];
  size_t exchangeCount;
  size_t inputs;
  size_t middle;
};
MiddleValueNetwork MiddleValueNetworkOf(size_t count);
