// SPDX-License-Identifier: MIT
// Parameters of the automatic background estimate of CImageBkgRemoval. Only
// the block size steers the estimate; the other fields are carried for
// callers that store and restore a complete parameter set.
#pragma once

#include <cstdint>

#include "platform/Export.h"

struct IMAGEPROCESSING_API SAutoBkgRemovalParams {
  // Every field at its default (the CImageBkgRemoval constants).
  SAutoBkgRemovalParams();

  // False, with a report, when the block size is 0.
  bool checkparams() const;

  uint8_t highlightThreshold;       // carried; the estimate counts levels from 150 as light
  uint32_t backgroundStdThreshold;  // carried
  int32_t backgroundOffset;         // carried
  uint8_t minMonoAbsLevel;          // carried; the estimate never proposes a level below 180
  uint32_t blockSize;               // edge of the square blocks, in pixels
};
