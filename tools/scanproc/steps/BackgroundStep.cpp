// SPDX-License-Identifier: MIT
// background: lifts the paper background to white with CImageBkgRemoval, at
// a given strength strip by strip, or at the strength its estimate proposes
// for the whole image.
#include <cstring>
#include <vector>

#include "tools/scanproc/Step.h"

namespace scanproc {
namespace {

// Strip height used when the automatic step hands its gathered image on; it is independent of
// --strip-rows.
constexpr uint32_t kAutoStripRows = 64;

// Runs the removal over `count` packed rows; a strength of 0 passes them on.
// Apply only reads its source, which it takes as a plain pointer.
bool RemoveRows(CImageBkgRemoval& removal, const ImageInfo& info, const uint8_t* rows, uint32_t count,
                std::vector<uint8_t>& out, std::string* error) {
  const size_t bytes = static_cast<size_t>(count) * info.RowBytes();
  out.resize(bytes);
  // The strength is asked of the removal object rather than passed in, so the fixed and the
  // automatic step share this path. The rows are still copied, because callers emit from out in
  // either case.
  if (removal.getBackgroundStrength() == 0) {
    memcpy(out.data(), rows, bytes);
    return true;
  }
  const unsigned long written =
      removal.Apply(info.width, count, info.bpp, const_cast<uint8_t*>(rows), out.data());
  // A short count is a failure, and the caller then emits nothing from out.
  if (written != bytes) {
    *error = "the background removal failed on " + std::to_string(count) + " rows";
    return false;
  }
  return true;
}

class FixedBackgroundStep : public Step {
 public:
  FixedBackgroundStep(int strength, int midTone) : strength_(strength), midTone_(midTone) {}

  bool Begin(const ImageInfo& input, std::string* error) override {
    if (!AcceptsGrayOrColour(input, error)) return false;
    info_ = input;
    // scanproc rows are packed: alignment 1. Strength 0 is refused by Create
    // and passes the rows on unchanged.
    removal_.Create(strength_, static_cast<unsigned char>(midTone_), 1);
    return true;
  }

  bool Process(const uint8_t* rows, uint32_t count, FilterStage, StepOutput& output,
               std::string* error) override {
    if (count == 0) return true;
    return RemoveRows(removal_, info_, rows, count, out_, error) &&
           output.Emit(info_, out_.data(), count, error);
  }

  std::string Summary() const override {
    return "strength " + std::to_string(strength_) + ", mid-tone " + std::to_string(midTone_);
  }

 private:
  int strength_;
  int midTone_;
  ImageInfo info_;
  CImageBkgRemoval removal_;
  std::vector<uint8_t> out_;
};

class AutoBackgroundStep : public WholeImageStep {
 public:
  AutoBackgroundStep(int midTone, unsigned block) : midTone_(midTone), block_(block) {}

  std::string Summary() const override {
    // No estimate has been made yet, so there is nothing to report.
    if (strength_ < 0) return std::string();
    return "automatic strength " + std::to_string(strength_) + " (mid-tone " + std::to_string(midTone_) +
           ", blocks of " + std::to_string(block_) + ")";
  }

 protected:
  bool ProcessImage(const Image& image, StepOutput& output, std::string* error) override {
    const ImageInfo& info = image.info;
    CImageBkgRemoval removal;
    removal.setMidToneValue(static_cast<unsigned char>(midTone_));
    const int strength = removal.CalcAutoBackgroundLevel(block_, info.width, info.height, info.bpp,
                                                         const_cast<uint8_t*>(image.pixels.data()));
    if (strength == CImageBkgRemoval::BAD_BACKGROUND_STRENGTH_VALUE) {
      *error = "cannot estimate the background of a " + std::to_string(info.width) + " x " +
               std::to_string(info.height) + " image in blocks of " + std::to_string(block_) + " pixels";
      return false;
    }
    strength_ = strength;
    removal.Create(strength, static_cast<unsigned char>(midTone_), 1);
    std::vector<uint8_t> out;
    for (uint32_t y = 0; y < info.height; y += kAutoStripRows) {
      const uint32_t count = info.height - y < kAutoStripRows ? info.height - y : kAutoStripRows;
      if (!RemoveRows(removal, info, image.Row(y), count, out, error) ||
          !output.Emit(info, out.data(), count, error)) {
        return false;
      }
    }
    return true;
  }

 private:
  int midTone_;
  unsigned block_;
  // Negative until an estimate has succeeded; Summary relies on this.
  int strength_ = -1;
};

std::unique_ptr<Step> CreateBackground(const StepOptions& options, const StepContext&, std::string* error) {
  if (!options.OnlyKnown({"strength", "midtone", "block"}, "background", error)) return nullptr;
  if (!options.Has("strength")) {
    *error = "needs strength=N (-100 to 100) or strength=auto";
    return nullptr;
  }
  long midTone = 0;
  if (!options.Integer("midtone", CImageBkgRemoval::DEFAULT_MIDTONE_VALUE, 0, 255, &midTone, error)) {
    return nullptr;
  }
  if (options.Text("strength", "") == "auto") {
    long block = 0;
    if (!options.Integer("block", CImageBkgRemoval::DEFAULT_BLOCK_SIZE, 1, 65535, &block, error))
      return nullptr;
    return std::unique_ptr<Step>(
        new AutoBackgroundStep(static_cast<int>(midTone), static_cast<unsigned>(block)));
  }
  if (options.Has("block")) {
    *error = "'block' applies only to strength=auto";
    return nullptr;
  }
  long strength = 0;
  if (!options.Integer("strength", 0, -100, 100, &strength, error)) return nullptr;
  return std::unique_ptr<Step>(
      new FixedBackgroundStep(static_cast<int>(strength), static_cast<int>(midTone)));
}

}  // namespace

// By the formula in the help, strength 50 with mid-tone 150 whitens levels from about 255 - 105 *
// 50 / 100, roughly 202, while strength 100 starts at 150 itself. The defaults quoted there, 150
// and 32, repeat constants of CImageBkgRemoval and must follow them.
extern const StepDefinition kBackgroundStep = {
    "background",
    "background:strength=N|auto[,midtone=M,block=S]",
    "lifts the light paper background to white (8 or 24 bits)\n"
    "strength=N  -100..100: levels from about 255 - (255 - M) * N / 100 up become\n"
    "            white, levels between the mid-tone and there are stretched; 0\n"
    "            leaves the image as it is, a negative strength keeps the levels\n"
    "            (colour pixels of luminance 0 or 255 become pure black or white)\n"
    "strength=auto  estimates the strength from the light, uniform blocks of the\n"
    "            whole image first (--verbose prints it)\n"
    "midtone=M   0..255, levels up to M are kept (default 150)\n"
    "block=S     edge in pixels of the blocks of strength=auto (default 32)",
    CreateBackground,
};

}  // namespace scanproc
