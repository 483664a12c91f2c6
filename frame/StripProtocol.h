// SPDX-License-Identifier: MIT
// The strip protocol every streaming class shares: the stage of a strip within
// its image, and the value a failed Apply answers.
#pragma once

#include <cstdint>

// Travels as a 32-bit integer; callers may pass values outside the three
// stages, which each class answers as its own contract says.
enum FilterStage : int32_t {
  fsFirst = 0,   // first strip of an image
  fsMiddle = 1,  // any following strip
  fsLast = 2,    // last call for the image; the object emits what it still holds
};

// What Apply answers on failure: 32 bits of ones, also where unsigned long is
// wider, so that callers on every platform compare against the same value.
constexpr unsigned long c_ulApplyFailed = 0xFFFFFFFFUL;

// The stage as printed in diagnostic messages.
inline const char* FilterStageName(FilterStage stage) {
  switch (stage) {
    case fsFirst: return "fsFirst";
    case fsMiddle: return "fsMiddle";
    case fsLast: return "fsLast";
  }
  return "BadCast";
}
