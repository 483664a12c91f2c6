// SPDX-License-Identifier: MIT
// rotate:90|180|270 - turns the whole image.
#include "tools/scanproc/steps/TransformStep.h"

namespace scanproc {
namespace {

// Maps the angle to a CImageTransform function wrapped in a TransformStep, which turns the
// gathered image. The angle is compared as text, so 090 or -90 ends in the error and a null
// result.
std::unique_ptr<Step> CreateRotate(const StepOptions& options, const StepContext&, std::string* error) {
  if (!options.OnlyKnown({""}, "rotate", error)) return nullptr;
  const std::string angle = options.Text("", "");
  if (angle == "90") {
    // A quarter turn swaps the sides, 300 x 200 becoming 200 x 300, hence true here and for 270
    // but false for 180.
    return std::unique_ptr<Step>(new TransformStep(CImageTransform::Rotate90, true, "turned by 90"));
  }
  if (angle == "180") {
    return std::unique_ptr<Step>(new TransformStep(CImageTransform::Rotate180, false, "turned by 180"));
  }
  if (angle == "270") {
    return std::unique_ptr<Step>(new TransformStep(CImageTransform::Rotate270, true, "turned by 270"));
  }
  *error = "the angle must be 90, 180 or 270, not '" + angle + "'";
  return nullptr;
}

}  // namespace

extern const StepDefinition kRotateStep = {
    "rotate", "rotate:90|180|270",
    "turns the whole image: 90 a quarter turn counter-clockwise, 180 a half\n"
    "turn, 270 a quarter turn clockwise; 1, 8 or 24 bits",
    CreateRotate};

}  // namespace scanproc
