// SPDX-License-Identifier: MIT
// The stages that must see the whole frame before they write a row:
// background removal at the estimated strength, automatic exposure
// correction, the colour-cast proposal and the automatic crop. Each gathers
// the rows and writes the result with fsLast.
#pragma once

#include <memory>

#include "sane/StripStage.h"

namespace imgproc {

std::unique_ptr<StripStage> MakeAutoBackgroundStage(const FrameLayout& layout);
std::unique_ptr<StripStage> MakeAutoExposureStage(const FrameLayout& layout);
// Colour only.
std::unique_ptr<StripStage> MakeColourCastStage(const FrameLayout& layout);
// The margin in millimetres round the documents found.
std::unique_ptr<StripStage> MakeAutoCropStage(const FrameLayout& layout, double marginMm);

}  // namespace imgproc
