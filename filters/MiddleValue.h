// SPDX-License-Identifier: MIT
// The middle value of the fringe removal's window samples: the value that
// sorting would place at index n / 2. Windows of 9 and 25 samples go through
// fixed networks of compare-exchanges, straight-line code without branches
// that depend on the data; other counts are selected by std::nth_element.
#pragma once

#include <cstddef>

// Answers the middle values of first[0..count) and second[0..count), which
// must be finite; either may be reordered. Two sets at once so that their
// exchanges interleave.
void MiddleValues(double* first, double* second, size_t count, double* middleFirst, double* middleSecond);

// The exchange networks, for the tests: exchange k leaves the smaller of the
// values at low[k], the larger at high[k]; the middle value ends at `middle`.
struct MiddleValueNetwork {
  const unsigned char (*exchanges)[2];
  size_t exchangeCount;
  size_t inputs;
  size_t middle;
};
MiddleValueNetwork MiddleValueNetworkOf(size_t count);
