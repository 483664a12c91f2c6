// SPDX-License-Identifier: MIT
// The table of steps. Each step lives in its own file as a StepDefinition;
// add it here to make it known to the command line.
#include "tools/scanproc/Step.h"

namespace scanproc {

extern const StepDefinition kDescreenStep;

const std::vector<const StepDefinition*>& AllSteps() {
  static const std::vector<const StepDefinition*> steps = {
      &kDescreenStep,
  };
  return steps;
}

}  // namespace scanproc
