// SPDX-License-Identifier: MIT
// defringe: removes the colour fringes round dark text with
// CImageFringeRemoval, whose window follows the resolution.
#include <cmath>
#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include "tools/scanproc/Step.h"

namespace scanproc {
namespace {

class DefringeStep : public Step {
 public:
  explicit DefringeStep(unsigned dpi) : dpi_(dpi) {}

  bool Begin(const ImageInfo& input, std::string* error) override {
    if (!AcceptsColour(input, error)) return false;
    layout_ = input;
    filter_.Create(dpi_, 1);
    started_ = false;
    pending_.clear();
    recoloured_ = 0;
    return true;
  }

  bool Process(const uint8_t* rows, uint32_t count, FilterStage stage, StepOutput& output,
               std::string* error) override {
    if (count == 0 && stage != fsLast) return true;
    // The first strip with rows starts the image, whichever call brings it.
    if (stage != fsLast && !started_) stage = fsFirst;
    started_ = true;
    const uint32_t rowBytes = layout_.RowBytes();
    if (count > 0) pending_.insert(pending_.end(), rows, rows + static_cast<size_t>(count) * rowBytes);
    const unsigned long size = filter_.Apply(layout_.width, count, 24, rows, stage, nullptr);
    if (size == c_ulApplyFailed) {
      *error = "the fringe removal refused a strip of " + std::to_string(count) + " rows";
      return false;
    }
    // A destination even when no row comes out: a call without one only
    // answers the size and takes no rows.
    filtered_.resize(size > rowBytes ? size : rowBytes);
    const unsigned long written = filter_.Apply(layout_.width, count, 24, rows, stage, filtered_.data());
    if (written == c_ulApplyFailed || written != size || written % rowBytes != 0) {
      *error = "the fringe removal failed on a strip of " + std::to_string(count) + " rows";
      return false;
    }
    // Rows come out in order, each once: the oldest pending rows are theirs.
    const uint32_t emitted = static_cast<uint32_t>(written / rowBytes);
    for (size_t pixel = 0; pixel < written / 3; ++pixel) {
      recoloured_ += memcmp(&filtered_[3 * pixel], &pending_[3 * pixel], 3) != 0 ? 1 : 0;
    }
    pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(written));
    return emitted == 0 || output.Emit(layout_, filtered_.data(), emitted, error);
  }

  std::string Summary() const override {
    const unsigned mask = filter_.GetBufferSize();
    return std::to_string(mask) + " x " + std::to_string(mask) + " window for " + std::to_string(dpi_) +
           " dpi, " + std::to_string(recoloured_) + " pixels recoloured";
  }

 private:
  unsigned dpi_;
  ImageInfo layout_;
  CImageFringeRemoval filter_;
  bool started_ = false;
  std::vector<uint8_t> pending_;   // source rows not yet emitted
  std::vector<uint8_t> filtered_;  // one call's output
  unsigned long recoloured_ = 0;
};

std::unique_ptr<Step> CreateDefringe(const StepOptions& options, const StepContext& context,
                                     std::string* error) {
  if (!options.OnlyKnown({"dpi"}, "defringe", error)) return nullptr;
  const long fallback = context.dpi > 0 ? std::lround(context.dpi) : 0;
  long dpi = 0;
  if (!options.Integer("dpi", fallback, 1, 100000, &dpi, error)) return nullptr;
  return std::unique_ptr<Step>(new DefringeStep(static_cast<unsigned>(dpi)));
}

}  // namespace

extern const StepDefinition kDefringeStep = {
    "defringe",
    "defringe[:dpi=N]",
    "removes red and blue fringes round dark text (24-bit colour only), keeping\n"
    "each pixel's brightness; the window grows with the resolution: 3 x 3 below\n"
    "300 dpi, 5 x 5 to 599, 9 x 9 from 600. dpi: 1 to 100000, default the\n"
    "input's resolution (3 x 3 when it is unknown)",
    CreateDefringe,
};

}  // namespace scanproc
