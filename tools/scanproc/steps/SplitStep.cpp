// SPDX-License-Identifier: MIT
// split[:margin=MM][,min=MM]: every document on the glass written to a file
// of its own beside OUTPUT, numbered in reading order ("scan.png" gives
// "scan-1.png", "scan-2.png", ...), each straightened and cut to its own
// edges. The step holds the whole image and must come last; OUTPUT itself
// is only the pattern of the names. A scan without any document is written
// whole as number 1.
#include <cmath>
#include <cstdio>

#include "tools/scanproc/SplitDocuments.h"
#include "tools/scanproc/Step.h"

namespace scanproc {
namespace {

class SplitStep : public WholeImageStep {
 public:
  SplitStep(const SplitSettings& settings, const StepContext& context)
      : settings_(settings), context_(context) {}

  std::string Summary() const override { return summary_; }

 protected:
  bool ProcessImage(const Image& image, StepOutput& output, std::string* error) override {
    std::vector<SplitDocument> documents;
    std::vector<std::string> skipped;
    if (!SplitDocuments(image, settings_, &documents, &skipped, error)) return false;
    for (const std::string& line : skipped) {
      if (!context_.quiet) fprintf(stderr, "scanproc: split: %s\n", line.c_str());
    }
    if (documents.empty()) {
      const std::string name = NumberedName(context_.output, 1);
      if (!WriteWholeImage(image, name, context_.write, error)) return false;
      const char* why = skipped.empty() ? "no document found" : "no document kept";
      if (!context_.quiet)
        fprintf(stderr, "scanproc: split: %s, the whole image written to %s\n", why, name.c_str());
      summary_ = std::string(why) + ", the whole image written";
    } else {
      for (size_t i = 0; i < documents.size(); ++i) {
        const SplitDocument& d = documents[i];
        const std::string name = NumberedName(context_.output, i + 1);
        if (!WriteWholeImage(d.image, name, context_.write, error)) return false;
        if (context_.verbose) {
          fprintf(
              stderr,
              "scanproc: split: document %zu: corners (%.1f, %.1f) (%.1f, %.1f) (%.1f, %.1f) (%.1f, %.1f), "
              "angle %.2f degrees, %.1f x %.1f mm, written to %s\n",
              i + 1, d.x[0], d.y[0], d.x[1], d.y[1], d.x[2], d.y[2], d.x[3], d.y[3], d.degrees,
              d.image.info.width * 25.4 / settings_.dpi, d.image.info.height * 25.4 / settings_.dpi,
              name.c_str());
        }
      }
      summary_ = std::to_string(documents.size()) + (documents.size() == 1 ? " document" : " documents") +
                 " written";
    }
    // The files are written; the pipeline's own output gets the layout only.
    return output.Emit(image.info, nullptr, 0, error);
  }

 private:
  SplitSettings settings_;
  StepContext context_;
  std::string summary_;
};

std::unique_ptr<Step> CreateSplit(const StepOptions& options, const StepContext& context,
                                  std::string* error) {
  if (!options.OnlyKnown({"margin", "min"}, "split", error)) return nullptr;
  SplitSettings settings;
  if (!options.Number("margin", 0.0, -100.0, 100.0, &settings.marginMm, error)) return nullptr;
  if (!options.Number("min", 0.0, 0.0, 10000.0, &settings.minimumMm, error)) return nullptr;
  if (context.dpi < 1) {
    *error = "the resolution is unknown: give --dpi N";
    return nullptr;
  }
  if (context.output == "-") {
    *error = "writes numbered files, so OUTPUT must be a file name, not '-'";
    return nullptr;
  }
  // A name with an extension must name a format; one without is PNM.
  const bool extension = NumberedName(context.output, 1) != context.output + "-1";
  if (extension && OutputFormatOf(context.output).empty()) {
    *error = "cannot tell the format of '" + context.output + "' from its extension";
    return nullptr;
  }
  settings.dpi = static_cast<unsigned>(std::lround(context.dpi));
  return std::unique_ptr<Step>(new SplitStep(settings, context));
}

}  // namespace

extern const StepDefinition kSplitStep = {
    "split",
    "split[:margin=MM][,min=MM]",
    "writes each document found on the glass (8 or 24 bits) to a file of its\n"
    "own, straightened and cut to its edges, widened by MM millimetres on each\n"
    "side (default 0), leaving out documents narrower or lower than min\n"
    "millimetres (default 0). The files are named after OUTPUT with a number\n"
    "before the extension, in reading order: scan.png gives scan-1.png,\n"
    "scan-2.png, ...; a name without extension gets -1, -2, ... at its end and\n"
    "is written as PNM. A scan without any document is written whole as -1.\n"
    "Must be the last step; --verbose prints each document's corners, angle\n"
    "and size. Needs the resolution (--dpi or the file's) and holds the whole\n"
    "image",
    CreateSplit,
};

}  // namespace scanproc
