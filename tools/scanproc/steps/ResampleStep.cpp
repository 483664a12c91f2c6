// SPDX-License-Identifier: MIT
// resample:twothirds | resample:width=W,height=H | resample:pow2=K[,axis=...]
// - CImageResample driven strip by strip. Each call is sized by a size query
// first; what it writes flows on at once.
#include <cstring>

#include "tools/scanproc/Step.h"

namespace scanproc {
namespace {

class ResampleStep : public Step {
 public:
  ResampleStep(int32_t method, uint32_t width, uint32_t height, uint32_t k)
      : method_(method), width_(width), height_(height), k_(k) {}

  bool Begin(const ImageInfo& input, std::string* error) override {
    if (!AcceptsAnyDepth(input, error)) return false;
    if (!input.palette.empty()) {
      *error = "needs a 1-bit, 8-bit gray or 24-bit colour image, not palette indexes";
      return false;
    }
    input_ = input;
    output_ = input;
    const uint64_t f = uint64_t{1} << k_;
    uint64_t width = input.width, height = input.height;
    switch (method_) {
      case 0:
        width = 2 * (input.width / 3);
        height = 2 * (input.height / 3);
        break;
      case 2:
        width = width_;
        // The resampler's counters add up to this however the strips fall.
        height = static_cast<uint64_t>(static_cast<double>(input.height) *
                                       (static_cast<double>(height_) / static_cast<double>(input.height)));
        break;
      case 1:
        width = f * input.width;
        height = f * input.height;
        break;
      case 3: width = f * input.width; break;
      default: height = f * input.height; break;
    }
    if ((method_ == 1 || method_ == 4) && input.height < 2) {
      *error = "needs at least 2 rows to enlarge vertically";
      return false;
    }
    if (width == 0 || height == 0 || width > 0xFFFFFFFFull || height > 0xFFFFFFFFull) {
      *error = "cannot make an image of " + std::to_string(width) + " x " + std::to_string(height) +
               " from " + Describe(input);
      return false;
    }
    output_.width = static_cast<uint32_t>(width);
    output_.height = static_cast<uint32_t>(height);
    // One resolution describes the image only when both directions scale
    // alike; otherwise it is left unknown.
    double scale = 0;
    if (method_ == 0) scale = 2.0 / 3.0;
    if (method_ == 1) scale = static_cast<double>(f);
    if (method_ == 2 && uint64_t{width_} * input.height == uint64_t{height_} * input.width) {
      scale = static_cast<double>(width_) / input.width;
    }
    output_.dpi = input.dpi * scale;
    tagRESAMPLEINFO info = {method_, input.width, input.height, method_ == 2 ? width_ : k_,
                            method_ == 2 ? height_ : 0};
    resampler_.Create(&info);
    pending_.clear();
    fed_ = 0;
    emitted_ = 0;
    started_ = false;
    return true;
  }

  bool Process(const uint8_t* rows, uint32_t count, FilterStage stage, StepOutput& output,
               std::string* error) override {
    const size_t rowBytes = input_.RowBytes();
    // This branch looks at neither rows nor count; image rows are fed in the earlier stages.
    // Two-thirds rows still pending here belong to an incomplete group, which the output height
    // already leaves out.
    if (stage == fsLast) {
      // The vertical enlargements flush their held line; the others hold
      // nothing that could still make a line.
      if ((method_ == 1 || method_ == 4) && !Feed(nullptr, 0, fsLast, output, error)) return false;
      if (emitted_ != output_.height) {
        *error = "made " + std::to_string(emitted_) + " rows instead of " + std::to_string(output_.height);
        return false;
      }
      return true;
    }
    // Rows are held back while they are too few for the next call: the
    // vertical enlargements open an image with at least 2 lines, and a
    // two-thirds strip must complete the group begun by the carried lines.
    const uint64_t available = pending_.size() / rowBytes + count;
    uint64_t needed = 1;
    if ((method_ == 1 || method_ == 4) && !started_) needed = 2;
    // After 7 fed rows the open group has 1, so 2 more are needed; after 9 a whole new group of 3
    // is.
    if (method_ == 0 && started_) needed = 3 - fed_ % 3;
    // With nothing held and enough rows at hand, the caller's buffer is used directly. Otherwise
    // the new rows go behind the held ones, which keeps the image order.
    if (available < needed || !pending_.empty()) {
      pending_.insert(pending_.end(), rows, rows + count * rowBytes);
      if (available < needed) return true;
      rows = pending_.data();
      count = static_cast<uint32_t>(available);
    }
    // The stage follows started_ and not the incoming stage, because the first Process call may
    // only have held its rows back.
    const bool fed = Feed(rows, count, started_ ? fsMiddle : fsFirst, output, error);
    started_ = true;
    fed_ += count;
    // Cleared only after Feed, since rows may point into this buffer.
    pending_.clear();
    return fed;
  }

  std::string Summary() const override {
    static const char* const kMethods[] = {"two thirds", "by 2^k both ways", "arbitrary factor",
                                           "by 2^k across", "by 2^k down"};
    return Describe(input_) + " -> " + Describe(output_) + " (" + kMethods[method_] + ")";
  }

 private:
  // Applies the resampler twice to the same strip: without a destination to learn the byte count,
  // then with a buffer of that size. The flush passes null rows and a count of 0.
  bool Feed(const uint8_t* rows, uint32_t count, FilterStage stage, StepOutput& output, std::string* error) {
    unsigned char* source = const_cast<unsigned char*>(rows);
    IMAGEtagSIZE size = {0, 0};
    const unsigned long bytes =
        resampler_.Apply(input_.width, count, input_.bpp, source, stage, nullptr, &size);
    if (bytes == c_ulApplyFailed) {
      *error = "the resampler refused a strip of " + std::to_string(count) + " rows";
      return false;
    }
    // The call is made even when it writes nothing: it may carry lines.
    // Zeroed: the arbitrary factor leaves the bits beyond a 1-bit width alone.
    buffer_.assign(bytes != 0 ? bytes : 1, 0);
    const unsigned long written =
        resampler_.Apply(input_.width, count, input_.bpp, source, stage, buffer_.data(), &size);
    // This also catches a failure of the second call, as bytes is known not to be c_ulApplyFailed
    // here.
    if (written != bytes) {
      *error = "the resampler wrote other rows than it announced";
      return false;
    }
    if (bytes == 0) return true;
    // Checked before emitting, so surplus rows never reach the next step; missing ones show up in
    // the last call.
    if (size.width != output_.width || emitted_ + size.height > output_.height) {
      *error = "the resampler made rows of another image";
      return false;
    }
    emitted_ += size.height;
    return output.Emit(output_, buffer_.data(), size.height, error);
  }

  int32_t method_;
  uint32_t width_, height_, k_;
  ImageInfo input_, output_;
  CImageResample resampler_;
  std::vector<uint8_t> pending_;
  std::vector<uint8_t> buffer_;
  // Rows already given to the resampler; those waiting in pending_ are not included.
  uint64_t fed_ = 0;
  uint32_t emitted_ = 0;
  bool started_ = false;
};

std::unique_ptr<Step> CreateResample(const StepOptions& options, const StepContext&, std::string* error) {
  if (!options.OnlyKnown({"", "width", "height", "pow2", "axis"}, "resample", error)) return nullptr;
  const bool twoThirds = options.Has(""), custom = options.Has("width") || options.Has("height"),
             power = options.Has("pow2") || options.Has("axis");
  // The three flags add up as 0 or 1, so exactly one form must be present: width together with
  // pow2 gives 2 and is refused, as is no option at all.
  if (twoThirds + custom + power != 1) {
    *error = "give one of twothirds, width=W,height=H or pow2=K[,axis=both|h|v]";
    return nullptr;
  }
  if (twoThirds) {
    if (options.Text("", "") != "twothirds") {
      *error = "the bare option must be twothirds, not '" + options.Text("", "") + "'";
      return nullptr;
    }
    return std::unique_ptr<Step>(new ResampleStep(0, 0, 0, 0));
  }
  if (custom) {
    long width = 0, height = 0;
    if (!options.Has("width") || !options.Has("height")) {
      *error = "needs both width=W and height=H";
      return nullptr;
    }
    if (!options.Integer("width", 0, 1, 1000000, &width, error) ||
        !options.Integer("height", 0, 1, 1000000, &height, error)) {
      return nullptr;
    }
    return std::unique_ptr<Step>(
        new ResampleStep(2, static_cast<uint32_t>(width), static_cast<uint32_t>(height), 0));
  }
  long k = 0;
  // An axis alone also selects this form, so the exponent has to be asked for separately.
  if (!options.Has("pow2")) {
    *error = "needs pow2=K";
    return nullptr;
  }
  if (!options.Integer("pow2", 0, 0, 4, &k, error)) return nullptr;
  const std::string axis = options.Text("axis", "both");
  // Methods 0 and 2 belong to the other two forms; -1 marks an unknown word.
  const int32_t method = axis == "both" ? 1 : axis == "h" ? 3 : axis == "v" ? 4 : -1;
  if (method < 0) {
    *error = "the axis must be both, h or v, not '" + axis + "'";
    return nullptr;
  }
  return std::unique_ptr<Step>(new ResampleStep(method, 0, 0, static_cast<uint32_t>(k)));
}

}  // namespace

extern const StepDefinition kResampleStep = {
    "resample", "resample:twothirds | resample:width=W,height=H | resample:pow2=K[,axis=both|h|v]",
    "twothirds: two thirds of the size in both directions\n"
    "width=W,height=H: W x H pixels, bilinear (nearest neighbour at 1 bit)\n"
    "pow2=K: 2^K times larger (K 0 to 4) in both directions, or across (h) or\n"
    "down (v) only, samples between the original ones on linear ramps\n"
    "1, 8 or 24 bits. width=W,height=H, and twothirds at 8 bits, depend on the\n"
    "strip division by their rules: their result changes with --strip-rows",
    CreateResample};

}  // namespace scanproc
