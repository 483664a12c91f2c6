// SPDX-License-Identifier: MIT
// histogram: CImageHistogram counts the levels of the image as it passes
// through unchanged and reports the mean, the most frequent level and the
// number of occupied levels of each channel.
#include <cstdio>
#include <vector>

#include "tools/scanproc/Step.h"

namespace scanproc {
namespace {

// Counts the levels of passing strips and hands the same rows on. Begin creates the counters for
// the input depth, Process adds each strip to them, and the fsLast call turns the totals into the
// text that Summary returns. Begin has to run first, because Process measures and reads the rows
// by layout_.
class HistogramStep : public Step {
 public:
  // With verbose the text is shown through Summary, so printing it here as well would repeat it.
  explicit HistogramStep(const StepContext& context) : print_(!context.quiet && !context.verbose) {}

  bool Begin(const ImageInfo& input, std::string* error) override {
    if (!AcceptsGrayOrColour(input, error)) return false;
    layout_ = input;
    summary_.clear();
    return histogram_.Create(input.bpp) || Fail(error);
  }

  bool Process(const uint8_t* rows, uint32_t count, FilterStage stage, StepOutput& output,
               std::string* error) override {
    if (count > 0) {
      const size_t bytes = static_cast<size_t>(layout_.RowBytes()) * count;
      const uint8_t* counted = rows;
      if (layout_.bpp == 24) {
        // The class reads colour pixels in bitmap order: blue, green, red.
        reordered_.resize(bytes);
        // Only the copy is swapped: red 10, green 20, blue 30 is counted as 30, 20, 10, while the
        // original rows are emitted. The loop runs across row ends, so it relies on packed rows.
        for (size_t i = 0; i < bytes; i += 3) {
          reordered_[i] = rows[i + 2];
          reordered_[i + 1] = rows[i + 1];
          reordered_[i + 2] = rows[i];
        }
        counted = reordered_.data();
      }
      // For gray input this is the caller's own buffer, emitted right afterwards, so the counting
      // must leave it unchanged.
      if (!histogram_.AddStatistics(const_cast<unsigned char*>(counted), bytes)) return Fail(error);
      if (!output.Emit(layout_, rows, count, error)) return false;
    }
    // Kept outside the count test so that a last call without rows still produces the report.
    if (stage == fsLast) {
      summary_ = Describe();
      if (print_) fprintf(stderr, "scanproc: histogram: %s\n", summary_.c_str());
    }
    return true;
  }

  std::string Summary() const override { return summary_; }

 private:
  static bool Fail(std::string* error) {
    *error = "the histogram has no counters";
    return false;
  }

  std::string Describe() {
    static const char* const kColourChannels[] = {"brightness", "red", "green", "blue"};
    // Colour has brightness as channel 0 ahead of red, green and blue. Gray has channel 0 alone
    // and gets its own label below, since the table would call it brightness.
    const int channels = layout_.bpp == 24 ? 4 : 1;
    std::string text;
    for (int channel = 0; channel < channels; ++channel) {
      unsigned char mode = 0;
      histogram_.GetMaxCount(channel, &mode);
      char line[160];
      snprintf(line, sizeof line, "%s%s: mean %.2f, mode %u, %lu levels", channel > 0 ? "; " : "",
               channels == 1 ? "gray" : kColourChannels[channel], histogram_.GetMean(channel, nullptr),
               static_cast<unsigned>(mode), histogram_.GetCount(channel, 0));
      text += line;
    }
    return text;
  }

  bool print_;
  CImageHistogram histogram_;
  ImageInfo layout_;
  std::vector<uint8_t> reordered_;
  std::string summary_;
};

std::unique_ptr<Step> CreateHistogram(const StepOptions& options, const StepContext& context,
                                      std::string* error) {
  if (!options.OnlyKnown({}, "histogram", error)) return nullptr;
  return std::unique_ptr<Step>(new HistogramStep(context));
}

}  // namespace

extern const StepDefinition kHistogramStep = {
    "histogram",
    "histogram",
    "passes the image through unchanged and prints, per channel (gray, or\n"
    "brightness, red, green and blue), the mean level, the most frequent level\n"
    "and the number of occupied levels to standard error (with --verbose in\n"
    "its summary; nothing with --quiet)",
    CreateHistogram,
};

}  // namespace scanproc
