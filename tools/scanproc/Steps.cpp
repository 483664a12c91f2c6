// SPDX-License-Identifier: MIT
// The table of steps. Each step lives in its own file as a StepDefinition;
// add it here to make it known to the command line.
#include "tools/scanproc/Step.h"

namespace scanproc {

// Each defined in its own file under steps/.
extern const StepDefinition kRotateStep;
extern const StepDefinition kFlipStep;
extern const StepDefinition kResampleStep;

const std::vector<const StepDefinition*>& AllSteps() {
  static const std::vector<const StepDefinition*> steps = {
      &kRotateStep,
      &kFlipStep,
      &kResampleStep,
  };
  return steps;
}

}  // namespace scanproc
