// SPDX-License-Identifier: MIT
// The exposure-correction step, in two parts that other steps can reuse: the
// settings read from options named after the fields of tagECFILTERINFO, and
// a step that drives one CExpcorrFilter over the strips with finished
// settings, wherever they came from.
#pragma once

#include <string>
#include <vector>

#include "tools/scanproc/Step.h"

namespace scanproc {

struct ExpcorrSettings {
  tagECFILTERINFO filter;  // all neutral unless an option says otherwise
  int preBrightness = 0;   // the pre-adjustment curve of Create
  int preContrast = 0;

  ExpcorrSettings();
};

// The option keys ReadExpcorrSettings understands.
const std::vector<std::string>& ExpcorrOptionKeys();
// Fills `settings` from the options that are present; false with a message
// for a value out of range. Unknown keys are the caller's to refuse.
bool ReadExpcorrSettings(const StepOptions& options, ExpcorrSettings* settings, std::string* error);
// "nShadow 30, dGamma 1.2/1/1/1", or "neutral".
std::string DescribeExpcorrSettings(const ExpcorrSettings& settings);

// Corrects 8-bit gray and 24-bit colour strips as they arrive, each strip by
// itself, and emits every strip at once.
class ExpcorrStep : public Step {
 public:
  explicit ExpcorrStep(const ExpcorrSettings& settings);
  bool Begin(const ImageInfo& input, std::string* error) override;
  bool Process(const uint8_t* rows, uint32_t count, FilterStage stage, StepOutput& output,
               std::string* error) override;
  std::string Summary() const override;

 private:
  ExpcorrSettings settings_;
  ImageInfo layout_;
  CExpcorrFilter filter_;
  std::vector<uint8_t> corrected_;
};

}  // namespace scanproc
