// SPDX-License-Identifier: MIT
// threshold:level=N | threshold:level=auto | threshold:dither - gray or
// colour to 1-bit black and white, the last step before fax, OCR or an
// archive copy. A fixed level streams; the automatic level (Otsu's, over the
// level histogram of the whole image) needs every row first; dithering
// diffuses the error through CImageConvertor with a palette of black and
// white only.
#include <cstring>
#include <vector>

#include "tools/scanproc/ImageFiles.h"
#include "tools/scanproc/Step.h"

namespace scanproc {
namespace {

enum class Mode { Level, Auto, Dither };

// The level that best splits the histogram into a dark and a light class
// (largest variance between the classes, the lowest such level); pixels
// below it become black. A histogram of one level gives 128.
uint32_t OtsuLevel(const std::vector<uint64_t>& histogram) {
  double total = 0, sum = 0;
  for (uint32_t level = 0; level < 256; ++level) {
    total += static_cast<double>(histogram[level]);
    sum += static_cast<double>(level) * static_cast<double>(histogram[level]);
  }
  double darkCount = 0, darkSum = 0, best = 0;
  uint32_t chosen = 128;
  for (uint32_t level = 1; level < 256; ++level) {
    darkCount += static_cast<double>(histogram[level - 1]);
    darkSum += static_cast<double>(level - 1) * static_cast<double>(histogram[level - 1]);
    const double lightCount = total - darkCount;
    if (darkCount == 0 || lightCount == 0) continue;
    const double difference = darkSum / darkCount - (sum - darkSum) / lightCount;
    const double between = darkCount * lightCount * difference * difference;
    if (between > best) {
      best = between;
      chosen = level;
    }
  }
  return chosen;
}

class ThresholdStep : public Step {
 public:
  ThresholdStep(Mode mode, uint32_t level) : mode_(mode), level_(level) {}

  bool Begin(const ImageInfo& input, std::string* error) override {
    if (!AcceptsGrayOrColour(input, error)) return false;
    input_ = input;
    output_ = input;
    output_.bpp = 1;
    output_.palette.clear();
    if (mode_ == Mode::Auto) {
      const uint64_t bytes = static_cast<uint64_t>(input.width) * input.height;
      if (bytes > (1ull << 34)) {
        *error = "image too large to hold: " + Describe(input);
        return false;
      }
      gray_.assign(static_cast<size_t>(bytes), 0);
      histogram_.assign(256, 0);
      rows_ = 0;
    }
    if (mode_ == Mode::Dither) {
      // Entry 0 black, every other one white: the nearest entry is black or
      // the lowest white one.
      std::vector<RGBQUAD> palette(256, RGBQUAD{255, 255, 255, 0});
      palette[0] = RGBQUAD{0, 0, 0, 0};
      convertor_.Create(palette.data(), input.width);
    }
    return true;
  }

  bool Process(const uint8_t* rows, uint32_t count, FilterStage stage, StepOutput& output,
               std::string* error) override {
    const uint32_t width = input_.width;
    if (count > 0 && mode_ == Mode::Auto) {
      if (count > input_.height - rows_) {
        *error = "more rows than the image holds";
        return false;
      }
      uint8_t* gray = gray_.data() + static_cast<size_t>(rows_) * width;
      ToGray(rows, count, gray);
      for (size_t i = 0; i < static_cast<size_t>(width) * count; ++i) ++histogram_[gray[i]];
      rows_ += count;
    } else if (count > 0) {
      gray_.resize(static_cast<size_t>(width) * count);
      ToGray(rows, count, gray_.data());
      if (mode_ == Mode::Dither) Dither(count);
      if (!Emit(gray_.data(), count, output, error)) return false;
    }
    if (stage == fsLast && mode_ == Mode::Auto) {
      level_ = OtsuLevel(histogram_);
      output_.height = rows_;
      const bool emitted = Emit(gray_.data(), rows_, output, error);
      gray_.clear();
      gray_.shrink_to_fit();
      return emitted;
    }
    return true;
  }

  std::string Summary() const override {
    switch (mode_) {
      case Mode::Level: return "level " + std::to_string(level_);
      case Mode::Auto: return "level " + std::to_string(level_) + " (Otsu's, over the whole image)";
      case Mode::Dither: return "error diffusion to black and white";
    }
    return std::string();
  }

 private:
  void ToGray(const uint8_t* rows, uint32_t count, uint8_t* gray) const {
    const size_t pixels = static_cast<size_t>(input_.width) * count;
    if (input_.bpp == 8) {
      memcpy(gray, rows, pixels);
      return;
    }
    for (size_t i = 0; i < pixels; ++i) gray[i] = GrayOf(rows + 3 * i);
  }

  // Replaces the gray levels by 0 (black) or 255 (white), dithered.
  void Dither(uint32_t count) {
    const size_t pixels = static_cast<size_t>(input_.width) * count;
    colour_.resize(3 * pixels);
    for (size_t i = 0; i < pixels; ++i) memset(&colour_[3 * i], gray_[i], 3);
    indexes_.resize(pixels);
    convertor_.Convert(count, colour_.data(), indexes_.data());
    for (size_t i = 0; i < pixels; ++i) gray_[i] = indexes_[i] == 0 ? 0 : 255;
  }

  // Packs gray rows into 1-bit rows (levels below the level are black) and
  // emits them.
  bool Emit(const uint8_t* gray, uint32_t count, StepOutput& output, std::string* error) {
    const uint32_t width = input_.width;
    const uint32_t rowBytes = output_.RowBytes();
    const uint32_t level = mode_ == Mode::Dither ? 128 : level_;
    packed_.assign(static_cast<size_t>(rowBytes) * count, 0);
    for (uint32_t y = 0; y < count; ++y) {
      const uint8_t* in = gray + static_cast<size_t>(y) * width;
      uint8_t* out = packed_.data() + static_cast<size_t>(y) * rowBytes;
      for (uint32_t x = 0; x < width; ++x) {
        if (in[x] < level) out[x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
      }
    }
    return output.Emit(output_, packed_.data(), count, error);
  }

  Mode mode_;
  uint32_t level_;
  ImageInfo input_;
  ImageInfo output_;
  CImageConvertor convertor_;
  std::vector<uint8_t> gray_;
  std::vector<uint8_t> colour_;
  std::vector<uint8_t> indexes_;
  std::vector<uint8_t> packed_;
  std::vector<uint64_t> histogram_;
  uint32_t rows_ = 0;
};

std::unique_ptr<Step> CreateThreshold(const StepOptions& options, const StepContext&, std::string* error) {
  if (!options.OnlyKnown({"level", ""}, "threshold", error)) return nullptr;
  const bool dither = options.Has("");
  if (dither && options.Text("", "") != "dither") {
    *error = "the bare option is dither, not '" + options.Text("", "") + "'";
    return nullptr;
  }
  if (dither == options.Has("level")) {
    *error = "needs level=N, level=auto or dither";
    return nullptr;
  }
  if (dither) return std::unique_ptr<Step>(new ThresholdStep(Mode::Dither, 128));
  if (options.Text("level", "") == "auto") return std::unique_ptr<Step>(new ThresholdStep(Mode::Auto, 128));
  long level = 0;
  if (!options.Integer("level", 128, 1, 255, &level, error)) {
    *error += " (or auto)";
    return nullptr;
  }
  return std::unique_ptr<Step>(new ThresholdStep(Mode::Level, static_cast<uint32_t>(level)));
}

}  // namespace

extern const StepDefinition kThresholdStep = {
    "threshold",
    "threshold:level=N|auto | threshold:dither",
    "makes a 1-bit black and white image, for fax, OCR or an archive copy\n"
    "level=N: levels below N (1 to 255) become black; colour is taken as gray\n"
    "level=auto: Otsu's level over the whole image (--verbose prints it)\n"
    "dither: error diffusion to black and white, for pictures; the dither noise\n"
    "  differs from run to run\n"
    "takes 8-bit gray or 24-bit colour; .tif output is G4 compressed by default",
    CreateThreshold,
};

}  // namespace scanproc
