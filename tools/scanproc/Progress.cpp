// SPDX-License-Identifier: MIT
#include "tools/scanproc/Progress.h"

#include <cstdio>

#include "tools/scanproc/System.h"

namespace scanproc {

namespace {
// Redraws one line on standard error in place, stays silent for the first half second, and blanks
// the line on destruction if it was ever drawn.
constexpr double kQuietSeconds = 0.5;
constexpr int kBarWidth = 40;
}  // namespace

ProgressBar::ProgressBar(bool enabled)
    : enabled_(enabled && StandardErrorIsTerminal()), start_(std::chrono::steady_clock::now()) {}

ProgressBar::~ProgressBar() {
  // The drawn line takes 47 columns (two brackets, 40 cells, a space, three digits, a percent
  // sign), so 48 blanks cover it.
  if (shown_) fprintf(stderr, "\r%*s\r", kBarWidth + 8, "");
}

void ProgressBar::Update(double fraction) {
  if (!enabled_) return;
  const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
  if (!shown_ && elapsed < kQuietSeconds) return;
  const int percent = static_cast<int>(fraction * 100 + 0.5);
  if (percent == lastPercent_) return;
  lastPercent_ = percent;
  shown_ = true;
  const int filled = percent * kBarWidth / 100;
  fprintf(stderr, "\r[%.*s%*s] %3d%%", filled, "########################################", kBarWidth - filled,
          "", percent);
  fflush(stderr);
}

}  // namespace scanproc
