// SPDX-License-Identifier: MIT
// adjust: the user's brightness, contrast, gamma, shadow, highlight and
// inversion settings through CImageAdjustment, strip by strip.
#include <algorithm>
#include <vector>

#include "tools/scanproc/Step.h"

namespace scanproc {
namespace {

// One list of channel entries and the value that stands for "none".
struct Entries {
  const char* key;
  // low and high bound what the user may enter; neutral fills the places a shorter list leaves
  // open.
  long low, high, neutral;
  std::vector<long> values;
};

// Begin turns the user's lists into the arrays CImageAdjustment expects and sets the adjustment up
// once; Process then applies it to each strip separately, so no rows are held back. The output has
// the same layout as the input.
class AdjustStep : public Step {
 public:
  AdjustStep(std::vector<Entries> entries, bool invert, int preBrightness, int preContrast)
      : entries_(std::move(entries)),
        invert_(invert),
        preBrightness_(preBrightness),
        preContrast_(preContrast) {}

  bool Begin(const ImageInfo& input, std::string* error) override {
    if (!AcceptsGrayOrColour(input, error)) return false;
    layout_ = input;
    // The channel count is that of the longest list; shorter lists are
    // completed with neutral entries.
    size_t channels = 1;
    // Starting from 1 gives every setting one neutral entry when the user set none of the lists.
    for (const Entries& list : entries_) channels = std::max(channels, list.values.size());
    // One array per setting, with the same index as entries_, so entries_ must not grow beyond
    // five without this array growing too.
    std::vector<int> arrays[5];
    for (size_t i = 0; i < entries_.size(); ++i) {
      const Entries& list = entries_[i];
      for (size_t k = 0; k < channels; ++k) {
        // With brightness=10/20/30/40 and gamma=80 there are 4 channels, and gamma becomes 80,
        // 100, 100, 100. Neutral is not 0 for every setting: it is 100 for gamma and 255 for
        // highlight.
        arrays[i].push_back(static_cast<int>(k < list.values.size() ? list.values[k] : list.neutral));
      }
    }
    channels_ = static_cast<int>(channels);
    // The arguments do not follow the order of the lists: highlight, index 4, is passed before
    // shadow, index 3. Any result other than 1 counts as a failure.
    if (adjustment_.Create(channels_, arrays[0].data(), arrays[1].data(), arrays[2].data(), invert_ ? 1 : 0,
                           arrays[4].data(), arrays[3].data(), preBrightness_, preContrast_) != 1) {
      *error = "the adjustment could not be set up";
      return false;
    }
    return true;
  }

  bool Process(const uint8_t* rows, uint32_t count, FilterStage, StepOutput& output,
               std::string* error) override {
    if (count == 0) return true;
    // Widened before multiplying, so that a tall strip of wide rows does not overflow 32 bits
    // where size_t is larger.
    const size_t bytes = static_cast<size_t>(count) * layout_.RowBytes();
    // The buffer is a member so that strips of equal size reuse its memory.
    adjusted_.resize(bytes);
    // The adjustment only reads its source.
    unsigned char* source = const_cast<unsigned char*>(rows);
    // Apply reports the number of bytes it wrote; anything but the full strip is treated as a
    // failure, so a partly filled buffer is never emitted.
    if (adjustment_.Apply(layout_.width, count, layout_.bpp, source, adjusted_.data()) != bytes) {
      *error = "the adjustment failed";
      return false;
    }
    return output.Emit(layout_, adjusted_.data(), count, error);
  }

  // Names only what the user set, for example "4 entries, brightness 10/20/30/40, gamma 80". The
  // entry count is known once Begin has run.
  std::string Summary() const override {
    std::string text = std::to_string(channels_) + (channels_ == 1 ? " entry" : " entries");
    for (const Entries& list : entries_) {
      if (list.values.empty()) continue;
      text += std::string(", ") + list.key + " ";
      for (size_t k = 0; k < list.values.size(); ++k)
        text += (k > 0 ? "/" : "") + std::to_string(list.values[k]);
    }
    if (invert_) text += ", inverted";
    if (preBrightness_ != 0 || preContrast_ != 0) {
      text += ", pre-adjustment " + std::to_string(preBrightness_) + "/" + std::to_string(preContrast_);
    }
    return text;
  }

 private:
  // The order is fixed: Begin addresses the settings by position, not by key.
  std::vector<Entries> entries_;  // brightness, contrast, gamma, shadow, highlight
  bool invert_;
  int preBrightness_;
  int preContrast_;
  int channels_ = 1;
  ImageInfo layout_;
  CImageAdjustment adjustment_;
  std::vector<uint8_t> adjusted_;
};

std::unique_ptr<Step> CreateAdjustStep(const StepOptions& options, const StepContext&, std::string* error) {
  if (!options.OnlyKnown({"brightness", "contrast", "gamma", "shadow", "highlight", "invert", "prebrightness",
                          "precontrast"},
                         "adjust", error)) {
    return nullptr;
  }
  // Each row holds the key, the lowest and highest value, the neutral value and an empty list to
  // be filled below. The ranges and neutral values are repeated in the help text of kAdjustStep.
  std::vector<Entries> entries = {{"brightness", -255, 255, 0, {}},
                                  {"contrast", -100, 100, 0, {}},
                                  {"gamma", 10, 1000, 100, {}},
                                  {"shadow", 0, 255, 0, {}},
                                  {"highlight", 0, 255, 255, {}}};
  for (Entries& list : entries) {
    if (!options.IntegerList(list.key, list.low, list.high, &list.values, error)) return nullptr;
    // Four is one entry for every pixel plus one each for red, green and blue.
    if (list.values.size() > 4) {
      *error = std::string("'") + list.key + "' takes at most four entries";
      return nullptr;
    }
  }
  long invert = 0, preBrightness = 0, preContrast = 0;
  // These apply to the whole image, so they are single numbers rather than lists. The ranges
  // checked here also make the later casts to int lossless.
  if (!options.Integer("invert", 0, 0, 1, &invert, error) ||
      !options.Integer("prebrightness", 0, -255, 255, &preBrightness, error) ||
      !options.Integer("precontrast", 0, -100, 100, &preContrast, error)) {
    return nullptr;
  }
  return std::unique_ptr<Step>(new AdjustStep(
      std::move(entries), invert != 0, static_cast<int>(preBrightness), static_cast<int>(preContrast)));
}

}  // namespace

// A const object at namespace scope is private to its source file by default; extern gives it a
// name that other files can link to.
extern const StepDefinition kAdjustStep = {
    "adjust",
    "adjust:brightness=B[/B1/B2/B3],contrast=C[/...],gamma=G[/...],shadow=S[/...],"
    "highlight=H[/...],invert=0|1,prebrightness=B,precontrast=C",
    "Brightness, contrast, gamma, shadow and highlight as a user sets them, on\n"
    "8-bit gray and 24-bit colour images, strip by strip. Each setting takes up\n"
    "to four entries separated by '/': every pixel, then red, green and blue;\n"
    "as many channel entries are used as the longest list has, shorter lists\n"
    "being completed with neutral entries. With a single entry a colour pixel\n"
    "passes the curve once per channel and once more as the main curve.\n"
    "brightness -255..255 and contrast -100..100 (0: none), gamma x 100,\n"
    "10..1000 (100: none), shadow level 0..255 (0: none), highlight level\n"
    "0..255 (255: none); invert 1 inverts; prebrightness -255..255 and\n"
    "precontrast -100..100 make a curve that acts before the main one.",
    CreateAdjustStep,
};

}  // namespace scanproc
