// SPDX-License-Identifier: MIT
// The table of steps. Each step lives in its own file as a StepDefinition;
// add it here to make it known to the command line.
#include "tools/scanproc/Step.h"

namespace scanproc {

extern const StepDefinition kAdjustStep;
extern const StepDefinition kAutoCropStep;
extern const StepDefinition kBackgroundStep;
extern const StepDefinition kColorCastStep;
extern const StepDefinition kDefringeStep;
extern const StepDefinition kDescreenStep;
extern const StepDefinition kExpcorrStep;
extern const StepDefinition kFilterStep;
extern const StepDefinition kFlipStep;
extern const StepDefinition kHistogramStep;
extern const StepDefinition kIccStep;
extern const StepDefinition kReduceStep;
extern const StepDefinition kResampleStep;
extern const StepDefinition kRotateStep;
extern const StepDefinition kSplitStep;
extern const StepDefinition kThresholdStep;

const std::vector<const StepDefinition*>& AllSteps() {
  static const std::vector<const StepDefinition*> steps = {
      &kAdjustStep,   &kAutoCropStep, &kBackgroundStep, &kColorCastStep, &kDefringeStep, &kDescreenStep,
      &kExpcorrStep,  &kFilterStep,   &kFlipStep,       &kHistogramStep, &kIccStep,      &kReduceStep,
      &kResampleStep, &kRotateStep,   &kSplitStep,      &kThresholdStep,
  };
  return steps;
}

}  // namespace scanproc
