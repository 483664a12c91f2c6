// SPDX-License-Identifier: MIT
// Drives an image through the steps strip by strip, as a scanner driver does:
// each step sees fsFirst, then fsMiddle for every further strip with rows,
// then one fsLast without rows; what a step emits flows on to the next step
// at once, and the last step's rows go to the writer.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tools/scanproc/ImageFiles.h"
#include "tools/scanproc/Step.h"

namespace scanproc {

struct StepTiming {
  std::string name;
  double seconds = 0;
};

class Pipeline {
 public:
  void Add(const std::string& name, std::unique_ptr<Step> step);
  // The input's resolution as the steps and the writer are to see it (given
  // on the command line); 0 keeps the reader's.
  void SetInputResolution(double dpi) { dpi_ = dpi; }
  // Runs the reader's current page through the steps into one page of the
  // writer; `progress` is told the fraction of input rows read, now and then.
  bool RunPage(ImageReader& reader, ImageWriter& writer, uint32_t stripRows,
               const std::function<void(double)>& progress, std::string* error);
  // RunPage, then the writer's Finish.
  bool Run(ImageReader& reader, ImageWriter& writer, uint32_t stripRows,
           const std::function<void(double)>& progress, std::string* error);
  // Time spent inside each step during the last Run.
  const std::vector<StepTiming>& Timings() const { return timings_; }
  const std::vector<std::unique_ptr<Step>>& Steps() const { return steps_; }

 private:
  std::vector<std::string> names_;
  std::vector<std::unique_ptr<Step>> steps_;
  std::vector<StepTiming> timings_;
  double dpi_ = 0;
};

}  // namespace scanproc
