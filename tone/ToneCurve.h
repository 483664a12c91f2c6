// SPDX-License-Identifier: MIT
// The 256-entry tone curve of brightness, contrast, gamma and inversion that
// the exposure correction applies and its estimator inverts. Shared so both
// see exactly the same curve.
#pragma once

// Fills curve[0..255]. Contrast -100..100 stretches (positive) or compresses
// (negative) the range; the curve exponent is 1 / gamma. Divisions truncate
// toward zero; every entry is clamped to 0..255. Values outside their usual
// ranges (any brightness, contrast beyond +-100, gamma of 0 or below) give a
// clamped curve, never undefined arithmetic.
void BuildToneCurve(int brightness, int contrast, double gamma, int invert, unsigned char* curve);
