// SPDX-License-Identifier: MIT
// descreen[:dpi=N]: CImageDescreen over the strips. The resolution chooses
// the detection, so it defaults to the input's (--dpi, else the file's).
#include <memory>
#include <string>
#include <vector>

#include "tools/scanproc/Step.h"

namespace scanproc {
namespace {

class DescreenStep : public Step {
 public:
  explicit DescreenStep(unsigned dpi) : dpi_(dpi) {}

  bool Begin(const ImageInfo& input, std::string* error) override {
    if (!AcceptsGrayOrColour(input, error)) return false;
    layout_ = input;
    // scanproc rows are packed: alignment 1.
    filter_.Create(dpi_, 1);
    return true;
  }

  bool Process(const uint8_t* rows, uint32_t count, FilterStage stage, StepOutput& output,
               std::string* error) override {
    // The last call brings no rows; a source that is not null spares the
    // filter's report of a missing one.
    static const uint8_t kNoRows = 0;
    const uint8_t* source = rows != nullptr ? rows : &kNoRows;
    const unsigned long size = filter_.Apply(layout_.width, count, layout_.bpp, source, stage, nullptr);
    if (size == c_ulApplyFailed) {
      *error = "the descreen filter refused a strip of " + std::to_string(count) + " rows";
      return false;
    }
    // A null destination would make the real call a second size query that
    // takes in nothing, so the buffer is never empty.
    buffer_.resize(size > 0 ? size : 1);
    const unsigned long written =
        filter_.Apply(layout_.width, count, layout_.bpp, source, stage, buffer_.data());
    if (written == c_ulApplyFailed || written > size) {
      *error = "the descreen filter failed on a strip of " + std::to_string(count) + " rows";
      return false;
    }
    const uint32_t lines = static_cast<uint32_t>(written / layout_.RowBytes());
    return lines == 0 || output.Emit(layout_, buffer_.data(), lines, error);
  }

  std::string Summary() const override {
    const char* detection = dpi_ >= 600   ? "edge detection for 600 dpi and above"
                            : dpi_ >= 300 ? "edge detection for 300 to 599 dpi"
                                          : "no edge detection below 300 dpi";
    return std::to_string(dpi_) + " dpi, " + detection;
  }

 private:
  unsigned dpi_;
  ImageInfo layout_;
  CImageDescreen filter_;
  std::vector<uint8_t> buffer_;
};

std::unique_ptr<Step> CreateDescreen(const StepOptions& options, const StepContext& context,
                                     std::string* error) {
  if (!options.OnlyKnown({"dpi"}, "descreen", error)) return nullptr;
  const long fallback = context.dpi > 0 ? static_cast<long>(context.dpi + 0.5) : 0;
  long dpi = 0;
  if (!options.Integer("dpi", fallback, 1, 100000, &dpi, error)) return nullptr;
  if (dpi == 0) {
    *error = "the resolution is unknown: give descreen:dpi=N or --dpi N";
    return nullptr;
  }
  return std::unique_ptr<Step>(new DescreenStep(static_cast<unsigned>(dpi)));
}

}  // namespace

extern const StepDefinition kDescreenStep = {
    "descreen",
    "descreen[:dpi=N]",
    "removes the halftone screen of printed originals (8 or 24 bits) while text\n"
    "and ruled lines stay sharp\n"
    "dpi: the scan resolution (default: --dpi, else the file's); it chooses the\n"
    "edge detection: 600 dpi and above, 300 to 599, none below 300",
    CreateDescreen,
};

}  // namespace scanproc
