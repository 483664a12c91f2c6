// SPDX-License-Identifier: MIT
// The option group "Image processing" that imgproc adds after the wrapped
// device's own options: the descriptors, the values and their checks. A value
// that is out of range, not in the list or set on an inactive option is
// refused with SANE_STATUS_INVAL and changes nothing.
#pragma once

#include <cstdint>

#include <sane/sane.h>

namespace imgproc {

// The sharpening kernels offered, in list order; kSharpenNone is off.
enum SharpenKernel { kSharpenNone, kSharpen3, kSharpen3More, kSharpen5 };

struct ProcessingSettings {
  bool descreen = false;
  bool fringeRemoval = false;
  bool backgroundAuto = false;
  int backgroundStrength = 0;  // -100..100, 0 is off; unused when automatic
  SharpenKernel sharpen = kSharpenNone;
  bool exposureAuto = false;
  bool colourCast = false;
  bool autoCrop = false;
  double cropMarginMm = 0;

  bool Any() const;
  // Automatic background, automatic exposure, colour-cast proposal and crop
  // look at the whole frame before the first row can leave.
  bool NeedsWholeFrame() const;
};

class ProcessingOptions {
 public:
  static constexpr int kCount = 10;  // the group and nine options

  ProcessingOptions();

  // Null beyond kCount.
  const SANE_Option_Descriptor* Descriptor(int index) const;
  SANE_Status Control(int index, SANE_Action action, void* value, SANE_Int* info);
  const ProcessingSettings& Settings() const { return settings_; }

 private:
  SANE_Status Set(int index, const void* value, SANE_Int* info);
  void Get(int index, void* value) const;
  void UpdateActivity();

  SANE_Option_Descriptor descriptors_[kCount];
  ProcessingSettings settings_;
};

}  // namespace imgproc
