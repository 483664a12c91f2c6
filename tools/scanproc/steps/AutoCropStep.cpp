// SPDX-License-Identifier: MIT
// autocrop[:margin=M]: CImageAutoCrop finds the box round the documents on
// the glass in the whole image, which the step holds, and the step then
// emits the image cropped to that box. The class analyses at 75 dpi, so the
// resolution (--dpi, else the file's) is required.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "tools/scanproc/Step.h"

namespace scanproc {
namespace {

constexpr double kWorkDpi = 75;  // the class's working resolution

// The class's rounding of a working size: half toward zero.
uint32_t WorkingSize(uint32_t pixels, unsigned dpi) {
  const double size = pixels / (dpi / kWorkDpi);
  const double whole = std::floor(size);
  return static_cast<uint32_t>(size - whole > 0.5 ? whole + 1 : whole);
}

class AutoCropStep : public WholeImageStep {
 public:
  AutoCropStep(unsigned dpi, double margin) : dpi_(dpi), margin_(margin) {}

  std::string Summary() const override { return summary_; }

 protected:
  bool ProcessImage(const Image& image, StepOutput& output, std::string* error) override {
    const ImageInfo& info = image.info;
    CImageAutoCrop crop;
    if (!crop.Create(static_cast<unsigned char>(info.bpp / 8), dpi_, margin_)) {
      *error = "the automatic crop refused " + std::to_string(dpi_) + " dpi at " + std::to_string(info.bpp) +
               " bits";
      return false;
    }
    if (crop.Apply(image.pixels.data(), info.width, info.height) == 0) {
      *error = "the automatic crop failed on a " + Describe(info) + " image";
      return false;
    }
    const unsigned long left = crop.getLeft(), top = crop.getTop();
    const unsigned long right = crop.getRight(), bottom = crop.getBottom();
    char box[120];
    snprintf(box, sizeof box, "box %lu, %lu to %lu, %lu of %u x %u", left, top, right, bottom, info.width,
             info.height);
    // A negative margin can shrink the box to nothing, or push a limit below
    // 0, which the class's unsigned fields give as a huge value.
    if (right <= left || bottom <= top || right > info.width || bottom > info.height) {
      *error = std::string("the margin leaves an empty ") + box;
      return false;
    }
    summary_ = std::string(box) + ", working size " + std::to_string(WorkingSize(info.width, dpi_)) + " x " +
               std::to_string(WorkingSize(info.height, dpi_)) + " at 75 dpi";
    ImageInfo layout = info;
    layout.width = static_cast<uint32_t>(right - left);
    layout.height = static_cast<uint32_t>(bottom - top);
    const size_t bytesPerPixel = info.bpp / 8;
    std::vector<uint8_t> rows(static_cast<size_t>(layout.RowBytes()) * layout.height);
    for (uint32_t y = 0; y < layout.height; ++y) {
      memcpy(rows.data() + static_cast<size_t>(y) * layout.RowBytes(),
             image.Row(static_cast<uint32_t>(top) + y) + left * bytesPerPixel, layout.RowBytes());
    }
    return output.Emit(layout, rows.data(), layout.height, error);
  }

 private:
  unsigned dpi_;
  double margin_;
  std::string summary_;
};

std::unique_ptr<Step> CreateAutoCrop(const StepOptions& options, const StepContext& context,
                                     std::string* error) {
  if (!options.OnlyKnown({"margin"}, "autocrop", error)) return nullptr;
  double margin = 0;
  if (!options.Number("margin", 0.0, -1000.0, 1000.0, &margin, error)) return nullptr;
  if (context.dpi < 1) {
    *error = "the resolution is unknown: give --dpi N";
    return nullptr;
  }
  return std::unique_ptr<Step>(new AutoCropStep(static_cast<unsigned>(std::lround(context.dpi)), margin));
}

}  // namespace

extern const StepDefinition kAutoCropStep = {
    "autocrop",
    "autocrop[:margin=M]",
    "crops the image (8 or 24 bits) to the box round the documents found on\n"
    "the glass, widened by M x 75 / 25.4 pixels on each side whatever the\n"
    "resolution (default 0; 25.4 adds 75 pixels; a negative margin shrinks the\n"
    "box); the whole image when no document is found. Needs the resolution\n"
    "(--dpi or the file's) and holds the whole image",
    CreateAutoCrop,
};

}  // namespace scanproc
