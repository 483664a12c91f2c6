// SPDX-License-Identifier: MIT
// Defaults and the self-check of the automatic background parameters.
#include "tone/AutoBkgRemovalParams.h"

#include "Include/Services/Win/ModuleLogger.h"
#include "tone/ImageBkgRemoval.h"

// The body assigns nothing, so a field added to the struct needs its own initializer here or it
// starts out indeterminate.
SAutoBkgRemovalParams::SAutoBkgRemovalParams()
    : highlightThreshold(CImageBkgRemoval::DEFAULT_HIGHLIGTH_THRESHOLD),
      backgroundStdThreshold(CImageBkgRemoval::DEFAULT_BACKGROUND_STD_THRESHOLD),
      backgroundOffset(CImageBkgRemoval::DEFAULT_BACKGROUND_OFFSET),
      minMonoAbsLevel(CImageBkgRemoval::DEFAULT_MIN_MONOABS_LEVEL),
      blockSize(CImageBkgRemoval::DEFAULT_BLOCK_SIZE) {}

bool SAutoBkgRemovalParams::checkparams() const {
  // Zero is the one value refused: a block size of 1 passes, and the other four fields never
  // affect the result.
  if (blockSize == 0) {
    ModuleLogger()->PrintLine("SAutoBkgRemovalParams:check: block size is equal to zero");
    return false;
  }
  return true;
}
