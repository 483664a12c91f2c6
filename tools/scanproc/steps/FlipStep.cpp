// SPDX-License-Identifier: MIT
// flip:vertical|horizontal - mirrors the whole image.
#include "tools/scanproc/steps/TransformStep.h"

namespace scanproc {
namespace {

// Picks the CImageTransform function for the axis word and hands it to a TransformStep, which does
// the pixel work once the image is gathered. An unknown word fills error and returns null.
std::unique_ptr<Step> CreateFlip(const StepOptions& options, const StepContext&, std::string* error) {
  if (!options.OnlyKnown({""}, "flip", error)) return nullptr;
  const std::string axis = options.Text("", "");
  if (axis == "vertical") {
    // Neither mirror swaps the sides, so quarter is false: 300 x 200 stays 300 x 200.
    return std::unique_ptr<Step>(
        new TransformStep(CImageTransform::VerticalFlip, false, "mirrored left to right"));
  }
  if (axis == "horizontal") {
    return std::unique_ptr<Step>(
        new TransformStep(CImageTransform::HorizontalFlip, false, "mirrored top to bottom"));
  }
  *error = "the axis must be vertical or horizontal, not '" + axis + "'";
  return nullptr;
}

}  // namespace

extern const StepDefinition kFlipStep = {
    "flip", "flip:vertical|horizontal",
    "mirrors the whole image: vertical about the vertical axis (left and\n"
    "right swap), horizontal about the horizontal axis (top and bottom swap);\n"
    "1, 8 or 24 bits",
    CreateFlip};

}  // namespace scanproc
