// SPDX-License-Identifier: MIT
// The stages that work strip by strip as the rows arrive: descreen, fringe
// removal, background removal at a given strength and the sharpening filter.
#pragma once

#include <memory>

#include "sane/StripStage.h"

namespace imgproc {

std::unique_ptr<StripStage> MakeDescreenStage(const FrameLayout& layout);
// Colour only.
std::unique_ptr<StripStage> MakeFringeRemovalStage(const FrameLayout& layout);
// Strength -100..100 but not 0.
std::unique_ptr<StripStage> MakeBackgroundStage(const FrameLayout& layout, int strength);
// Null, logged, when the frame is narrower than the kernel.
std::unique_ptr<StripStage> MakeFilterStage(const FrameLayout& layout, SystemFilter kernel);

}  // namespace imgproc
