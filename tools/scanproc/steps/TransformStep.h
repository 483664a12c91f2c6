// SPDX-License-Identifier: MIT
// The whole-image step behind rotate and flip: one CImageTransform function
// applied to the gathered image, at 1, 8 or 24 bits.
#pragma once

#include <string>
#include <vector>

#include "tools/scanproc/Step.h"

namespace scanproc {

// Applies one pixel function to a complete image and emits the result in a single piece. The
// constructor fixes the function and whether the sides swap; ProcessImage derives the new layout,
// runs the function and records the text for Summary, which is empty until then.
typedef unsigned long (*TransformFunction)(unsigned long width, unsigned long height, unsigned int bpp,
                                           unsigned char* source, unsigned char* destination);

class TransformStep : public WholeImageStep {
 public:
  // `quarter`: the result is the source's height wide and width high.
  TransformStep(TransformFunction function, bool quarter, const std::string& what)
      : function_(function), quarter_(quarter), what_(what) {}

  std::string Summary() const override { return summary_; }

 protected:
  bool Accepts(const ImageInfo& input, std::string* error) const override {
    return AcceptsAnyDepth(input, error);
  }

  bool ProcessImage(const Image& image, StepOutput& output, std::string* error) override {
    ImageInfo layout = image.info;
    // The flag must match the function, because the layout is worked out here and not reported
    // back: 300 x 200 is announced as 200 x 300.
    if (quarter_) {
      layout.width = image.info.height;
      layout.height = image.info.width;
    }
    unsigned char* source = const_cast<unsigned char*>(image.pixels.data());
    // A null destination asks only for the byte count, which sizes the buffer for the second call.
    const unsigned long bytes =
        function_(image.info.width, image.info.height, image.info.bpp, source, nullptr);
    if (bytes == c_ulApplyFailed) {
      *error = "the image is too large to transform: " + Describe(image.info);
      return false;
    }
    std::vector<uint8_t> result(bytes, 0);
    function_(image.info.width, image.info.height, image.info.bpp, source, result.data());
    summary_ = what_ + ", " + Describe(layout);
    return output.Emit(layout, result.data(), layout.height, error);
  }

 private:
  TransformFunction function_;
  bool quarter_;
  std::string what_;
  std::string summary_;
};

}  // namespace scanproc
