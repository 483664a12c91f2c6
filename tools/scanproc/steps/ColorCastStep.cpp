// SPDX-License-Identifier: MIT
// colorcast: a colour-cast correction with CImageColor. "auto" gathers the
// image, takes the proposed offsets over the whole image or a rectangle and
// applies them; r=, g=, b= apply given offsets strip by strip.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "tools/scanproc/Step.h"

namespace scanproc {
namespace {

// scanproc's colour rows are red, green, blue; read as code 3, channel 1 of
// the class is byte 2 (blue) and channel 3 is byte 0 (red).
const ImageFormat kRgbRows = static_cast<ImageFormat>(3);
// Strip height for both passes of the automatic correction, gathering and applying.
constexpr uint32_t kDriverStripRows = 64;

// Reverses the order, since the first field is channel 1, which is blue here: r=10, g=0, b=-5
// becomes {-5, 0, 10}. DescribeOffsets undoes the reversal, so the two must change together.
tagColorInfo FromRgb(long red, long green, long blue) {
  return tagColorInfo{static_cast<int32_t>(blue), static_cast<int32_t>(green), static_cast<int32_t>(red)};
}

std::string Signed(int32_t value) {
  // Large enough for any 32-bit value: the longest, -2147483648, takes 11 characters and the
  // terminator.
  char text[16];
  // Positive values get an explicit plus sign to read as offsets; zero is printed without a sign.
  snprintf(text, sizeof text, value > 0 ? "+%d" : "%d", static_cast<int>(value));
  return text;
}

std::string DescribeOffsets(const tagColorInfo& offsets) {
  return "offsets r " + Signed(offsets.nChannel3) + ", g " + Signed(offsets.nChannel2) + ", b " +
         Signed(offsets.nChannel1);
}

// Given offsets: every strip is corrected as it arrives.
class FixedColorCastStep : public Step {
 public:
  explicit FixedColorCastStep(const tagColorInfo& offsets) : offsets_(offsets) {}

  bool Begin(const ImageInfo& input, std::string* error) override {
    if (!AcceptsColour(input, error)) return false;
    layout_ = input;
    // Apply needs only the line layout; the one line of buffer goes unused.
    if (color_.Create(kRgbRows, input.width, 1, 1) != 1) {
      *error = "cannot prepare the correction for " + Describe(input);
      return false;
    }
    // The offsets stay the same for the whole image, so setting them once here serves every strip.
    color_.SetColorValue(offsets_);
    return true;
  }

  bool Process(const uint8_t* rows, uint32_t count, FilterStage, StepOutput& output,
               std::string* error) override {
    if (count == 0) return true;
    // The incoming rows are read-only and the correction works in place, so it is given a copy.
    strip_.assign(rows, rows + static_cast<size_t>(count) * layout_.RowBytes());
    // Failure is signalled by a special return value here, not by a byte count as in the other
    // steps.
    if (color_.Apply(count, strip_.data(), strip_.data()) == c_ulApplyFailed) {
      *error = "the correction failed";
      return false;
    }
    return output.Emit(layout_, strip_.data(), count, error);
  }

  std::string Summary() const override { return DescribeOffsets(offsets_); }

 private:
  tagColorInfo offsets_;
  ImageInfo layout_;
  CImageColor color_;
  std::vector<uint8_t> strip_;
};

// The proposal: the whole image is gathered in strips as a driver would
// feed it, then corrected with the proposed offsets.
class AutoColorCastStep : public WholeImageStep {
 public:
  AutoColorCastStep(double c, bool hasRect, const tagIMAGE_RECT& rect)
      : c_(c), hasRect_(hasRect), rect_(rect) {}

  std::string Summary() const override {
    // Before a proposal exists the offsets are merely zeros, which would read like a real result.
    if (!decided_) return std::string();
    char strength[32];
    snprintf(strength, sizeof strength, "%g", c_);
    return DescribeOffsets(offsets_) + " (proposed with c=" + strength + ")";
  }

 protected:
  // The rectangle can only be checked against the image here, because the size is not known when
  // the options are parsed.
  bool Accepts(const ImageInfo& input, std::string* error) const override {
    if (!AcceptsColour(input, error)) return false;
    // Right and bottom are exclusive, so they may equal the size: right=100 is accepted for an
    // image 100 pixels wide. Left and top need no test, being smaller than right and bottom.
    if (hasRect_ && (rect_.right > input.width || rect_.bottom > input.height)) {
      *error = "rect " + std::to_string(rect_.left) + "/" + std::to_string(rect_.top) + "/" +
               std::to_string(rect_.right) + "/" + std::to_string(rect_.bottom) + " reaches outside the " +
               std::to_string(input.width) + " x " + std::to_string(input.height) + " image";
      return false;
    }
    return true;
  }

  // Makes two passes over the gathered image. The first feeds the analysis, which yields the
  // offsets; the second applies them to fresh copies of the rows and emits the result. The
  // gathered image itself is not changed.
  bool ProcessImage(const Image& image, StepOutput& output, std::string* error) override {
    CImageColor color;
    // Created with the full height, unlike in the fixed step, because the analysis needs all the
    // rows.
    if (color.Create(kRgbRows, image.info.width, image.info.height, 1) != 1) {
      *error = "cannot hold the image for the analysis: " + Describe(image.info);
      return false;
    }
    const uint32_t rowBytes = image.info.RowBytes();
    std::vector<uint8_t> strip;
    for (uint32_t y = 0; y < image.info.height; y += kDriverStripRows) {
      const uint32_t count = std::min(kDriverStripRows, image.info.height - y);
      strip.assign(image.Row(y), image.Row(y) + static_cast<size_t>(count) * rowBytes);
      // The first strip is marked as the start and all later ones as continuing, so the strips
      // must be added from the top down.
      if (color.AddData(count, strip.data(), y == 0 ? fsFirst : fsMiddle) != 1) {
        *error = "the analysis refused the image";
        return false;
      }
    }
    // Set before the proposal is requested, since it determines how far the offsets go.
    color.SetCParam(static_cast<float>(c_));
    tagIMAGE_RECT rect = rect_;
    // A null rectangle selects the whole image. The proposal is written straight into offsets_,
    // where Summary finds it later.
    if (color.GetBestColor(&offsets_, hasRect_ ? &rect : nullptr) != 1) {
      *error = "the analysis found no proposal";
      return false;
    }
    // Set only after the analysis succeeded, which is what allows Summary to show the offsets.
    decided_ = true;
    color.SetColorValue(offsets_);
    for (uint32_t y = 0; y < image.info.height; y += kDriverStripRows) {
      const uint32_t count = std::min(kDriverStripRows, image.info.height - y);
      // Copied again from the gathered image, because Apply overwrites the strip with its result.
      strip.assign(image.Row(y), image.Row(y) + static_cast<size_t>(count) * rowBytes);
      if (color.Apply(count, strip.data(), strip.data()) == c_ulApplyFailed) {
        *error = "the correction failed";
        return false;
      }
      if (!output.Emit(image.info, strip.data(), count, error)) return false;
    }
    return true;
  }

 private:
  double c_;
  bool hasRect_;
  tagIMAGE_RECT rect_;
  bool decided_ = false;
  tagColorInfo offsets_ = {0, 0, 0};
};

std::unique_ptr<Step> CreateColorCast(const StepOptions& options, const StepContext&, std::string* error) {
  if (!options.OnlyKnown({"", "c", "rect", "r", "g", "b"}, "colorcast", error)) return nullptr;
  // One offset is enough, and the others then default to 0. Even r=0 alone counts as given and
  // selects the fixed correction.
  const bool offsetsGiven = options.Has("r") || options.Has("g") || options.Has("b");
  if (options.Has("")) {
    if (options.Text("", "") != "auto") {
      *error = "takes 'auto' or offsets r=,g=,b=, not '" + options.Text("", "") + "'";
      return nullptr;
    }
    if (offsetsGiven) {
      *error = "takes either 'auto' or offsets r=,g=,b=, not both";
      return nullptr;
    }
    double c = 0;
    // 0 leaves the channel means where they are and 1 moves them all the way to the common mean.
    if (!options.Number("c", 0.5, 0.0, 1.0, &c, error)) return nullptr;
    std::vector<long> corners;
    // The upper limit of 2 to the power of 30 fits a 32-bit long and also the unsigned 32-bit
    // fields of the rectangle, so the casts below keep the values.
    if (!options.IntegerList("rect", 0, 1L << 30, &corners, error)) return nullptr;
    tagIMAGE_RECT rect = {0, 0, 0, 0};
    if (options.Has("rect")) {
      // The count is tested first so that the corners may be indexed. Equal edges are refused
      // because the rectangle would be empty: 10/20/110/70 covers 100 by 50 pixels, while
      // 10/20/10/70 covers none.
      if (corners.size() != 4 || corners[0] >= corners[2] || corners[1] >= corners[3]) {
        *error = "'rect' must be LEFT/TOP/RIGHT/BOTTOM with LEFT < RIGHT and TOP < BOTTOM, not '" +
                 options.Text("rect", "") + "'";
        return nullptr;
      }
      rect = tagIMAGE_RECT{static_cast<uint32_t>(corners[0]), static_cast<uint32_t>(corners[1]),
                           static_cast<uint32_t>(corners[2]), static_cast<uint32_t>(corners[3])};
    }
    return std::unique_ptr<Step>(new AutoColorCastStep(c, options.Has("rect"), rect));
  }
  if (!offsetsGiven) {
    *error = "needs 'auto' or offsets r=,g=,b=";
    return nullptr;
  }
  // These two steer the analysis, which given offsets bypass, so they are refused rather than
  // ignored.
  if (options.Has("c") || options.Has("rect")) {
    *error = "'c' and 'rect' belong to 'auto'";
    return nullptr;
  }
  long red = 0, green = 0, blue = 0;
  if (!options.Integer("r", 0, -100, 100, &red, error) ||
      !options.Integer("g", 0, -100, 100, &green, error) ||
      !options.Integer("b", 0, -100, 100, &blue, error)) {
    return nullptr;
  }
  return std::unique_ptr<Step>(new FixedColorCastStep(FromRgb(red, green, blue)));
}

}  // namespace

// An example of the proposal the help describes: with channel means of 200, 180 and 160 the common
// mean is 180, and c=0.5 moves each channel halfway, giving offsets of -10, 0 and +10.
extern const StepDefinition kColorCastStep = {
    "colorcast",
    "colorcast:auto[,c=C][,rect=L/T/R/B] | colorcast:r=R,g=G,b=B",
    "corrects a colour cast of a 24-bit image (CImageColor)\n"
    "auto: proposes per channel an offset that moves the channel's mean C of\n"
    "the way (0..1, default 0.5) toward the mean of the three channels, over\n"
    "the whole image or the rectangle columns L..R-1, rows T..B-1, and applies it\n"
    "r=, g=, b=: adds the given offsets, -100..100 (default 0), to each pixel",
    CreateColorCast,
};

}  // namespace scanproc
