// SPDX-License-Identifier: MIT
// A progress bar on standard error, shown only when standard error is a
// terminal and the work has already taken a while.
#pragma once

#include <chrono>
#include <string>

namespace scanproc {

class ProgressBar {
 public:
  explicit ProgressBar(bool enabled);
  ~ProgressBar();
  void Update(double fraction);

 private:
  bool enabled_;
  bool shown_ = false;
  int lastPercent_ = -1;
  std::chrono::steady_clock::time_point start_;
};

}  // namespace scanproc
