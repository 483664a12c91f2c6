// SPDX-License-Identifier: MIT
// scanproc demo: each built-in sample through the steps that suit it, one
// step after the other, with a picture of every step (before and after, at
// 100 %, where the step acts) and pictures of what analyses found.
#include "tools/scanproc/Demo.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "tools/scanproc/DemoCrop.h"
#include "tools/scanproc/DemoPictures.h"
#include "tools/scanproc/ImageFiles.h"
#include "tools/scanproc/Pipeline.h"
#include "tools/scanproc/Preview.h"
#include "tools/scanproc/SampleScan.h"
#include "tools/scanproc/SplitDocuments.h"
#include "tools/scanproc/System.h"

namespace scanproc {
namespace {

// A step of a sample's pipeline and the region its picture shows.
struct DemoStep {
  const char* invocation;
  const char* region;
};

struct DemoSample {
  SampleScan (*make)();
  std::vector<DemoStep> steps;
};

// The text page: fringes removed first (they would otherwise be sharpened),
// the tinted paper lifted to white by a fixed strength that spares the light
// grays, the pale colours and the photo, and the strokes sharpened last.
// The printed picture: its screen smoothed away by the descreen filter
// (without the edge detection of 300 dpi and above, which would keep specks
// of the dots and fray the rules), then its paper lifted; sharpening would
// bring the screen's grain back.
const std::vector<DemoSample> kSamples = {
    {MakeTextPage,
     {{"defringe", "text"}, {"background:strength=20", "light"}, {"filter:kernel=sharpen", "text"}}},
    {MakeHalftonePage, {{"descreen", "dots"}, {"background:strength=30", "paper"}}},
};

// What one sample became, for the pictures drawn of it.
struct DemoResult {
  const SampleScan* sample;
  const Image* output;
};

// Pictures drawn of every sample's result besides those of the steps:
// "<sample>-<file>".
struct DemoPicture {
  const char* file;
  const char* what;
  Image (*draw)(const DemoResult& result);
};

Image DrawHistograms(const DemoResult& result) {
  return HistogramPicture(result.sample->image, *result.output);
}

const std::vector<DemoPicture> kPictures = {
    {"histogram.png", "brightness histograms of the sample (blue) and the result (red)", DrawHistograms},
};

// Reads rows from an image held in memory.
class MemoryReader : public ImageReader {
 public:
  // Holds a reference, not a copy, so the image must outlive the reader; RunDemo declares the
  // sample before the reader and keeps it to the end, as the histogram picture needs it again.
  explicit MemoryReader(const Image& image) : image_(image) {}
  const ImageInfo& Info() const override { return image_.info; }
  // Copies the next `count` packed rows in one block and moves on, so successive calls walk down
  // the image. The row count is not compared with the height here: the caller must not ask for
  // more rows than remain.
  bool ReadRows(uint8_t* rows, uint32_t count, std::string*) override {
    memcpy(rows, image_.Row(next_), static_cast<size_t>(count) * image_.info.RowBytes());
    next_ += count;
    return true;
  }

 private:
  const Image& image_;
  uint32_t next_ = 0;
};

// Keeps the rows it is given.
class MemoryWriter : public ImageWriter {
 public:
  bool Begin(const ImageInfo& info, std::string* error) override {
    if (!kept.Allocate(info)) {
      *error = "the output is too large to keep";
      return false;
    }
    return true;
  }
  bool WriteRows(const uint8_t* rows, uint32_t count, std::string*) override {
    memcpy(kept.Row(next_), rows, static_cast<size_t>(count) * kept.info.RowBytes());
    next_ += count;
    return true;
  }
  bool Finish(std::string*) override { return true; }

  Image kept;

 private:
  uint32_t next_ = 0;
};

// The quickest PNG compression: the demo's pictures are for looking at.
bool WriteImage(const Image& image, const std::string& path, std::string* error) {
  WriteOptions options;
  options.compression = "1";
  std::unique_ptr<ImageWriter> writer = CreateImageWriter(path, options, error);
  return writer != nullptr && writer->Begin(image.info, error) &&
         writer->WriteRows(image.pixels.data(), image.info.height, error) && writer->Finish(error);
}

// The steady clock does not jump when the system time is set, so the difference is never negative.
double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

int Fail(const std::string& message) {
  fprintf(stderr, "scanproc: %s\n", message.c_str());
  return 1;
}

// One step on `input` in strips of 64 rows, as the command line runs it.
bool RunStep(const char* invocation, const Image& input, Image* output, std::string* summary,
             std::string* error) {
  const std::string text(invocation);
  const size_t colon = text.find(':');
  const StepDefinition* definition = FindStep(text.substr(0, colon));
  StepOptions options;
  if (definition == nullptr) {
    *error = "demo step " + text + " is unknown";
    return false;
  }
  if (!options.Parse(colon == std::string::npos ? std::string() : text.substr(colon + 1), error))
    return false;
  StepContext context;
  context.dpi = input.info.dpi;
  context.quiet = true;  // the demo prints each step's summary itself
  std::unique_ptr<Step> step = definition->create(options, context, error);
  if (step == nullptr) return false;
  Pipeline pipeline;
  pipeline.Add(text, std::move(step));
  MemoryReader reader(input);
  MemoryWriter writer;
  if (!pipeline.Run(reader, writer, 64, nullptr, error)) return false;
  *summary = pipeline.Steps()[0]->Summary();
  *output = std::move(writer.kept);
  return true;
}

}  // namespace

int RunDemo(const std::string& folder, bool quiet) {
  if (!MakeFolder(folder)) {
    return Fail("cannot create '" + folder + "': " + strerror(errno));
  }
  // The step names make the first column, as wide as the longest.
  int column = 16;
  for (const DemoSample& demo : kSamples) {
    for (const DemoStep& step : demo.steps)
      column = std::max(column, static_cast<int>(strlen(step.invocation)));
  }
  std::string error;
  for (const DemoSample& demo : kSamples) {
    auto start = std::chrono::steady_clock::now();
    const SampleScan sample = demo.make();
    const std::string prefix = folder + "/" + sample.name + "-";
    if (!WriteImage(sample.image, prefix + "sample.png", &error)) return Fail(error);
    if (!quiet) {
      printf("%-*s %6.2f s  %s, written to %ssample.png\n", column,
             (std::string(sample.name) + " sample").c_str(), Seconds(start),
             Describe(sample.image.info).c_str(), prefix.c_str());
    }
    Image current = sample.image;
    double pipelineSeconds = 0;
    for (size_t i = 0; i < demo.steps.size(); ++i) {
      const DemoStep& step = demo.steps[i];
      start = std::chrono::steady_clock::now();
      Image next;
      std::string summary;
      if (!RunStep(step.invocation, current, &next, &summary, &error)) {
        return Fail("demo step " + std::string(step.invocation) + ": " + error);
      }
      const double seconds = Seconds(start);
      pipelineSeconds += seconds;
      const SampleRegion* region = sample.Region(step.region);
      const std::string name = std::string(step.invocation).substr(0, std::string(step.invocation).find(':'));
      const std::string picture = prefix + std::to_string(i + 1) + "-" + name + ".png";
      if (region == nullptr) return Fail("the demo sample has no region " + std::string(step.region));
      if (!WriteImage(BeforeAfterPicture(current, next, *region, step.invocation), picture, &error)) {
        return Fail(error);
      }
      if (!quiet) {
        printf("%-*s %6.2f s  %s%sbefore and after in %s\n", column, step.invocation, seconds,
               summary.c_str(), summary.empty() ? "" : "; ", picture.c_str());
      }
      current = std::move(next);
    }
    if (!WriteImage(current, prefix + "output.png", &error)) return Fail(error);
    if (!quiet) {
      printf("%-*s %6.2f s  %zu steps in strips of 64 rows, written to %soutput.png\n", column,
             (std::string(sample.name) + " pipeline").c_str(), pipelineSeconds, demo.steps.size(),
             prefix.c_str());
    }
    if (&demo == &kSamples.front()) {
      // The preview a driver shows while this page comes in, strip by strip.
      PreviewOptions preview;
      preview.path = folder + "/preview.bmp";
      start = std::chrono::steady_clock::now();
      std::unique_ptr<ImageWriter> writer =
          WithPreview(std::unique_ptr<ImageWriter>(new MemoryWriter), preview, WriteOptions());
      bool written = writer->Begin(current.info, &error);
      for (uint32_t row = 0; written && row < current.info.height; row += 64) {
        written =
            writer->WriteRows(current.Row(row), std::min<uint32_t>(64, current.info.height - row), &error);
      }
      if (!written || !writer->EndPage(&error) || !writer->Finish(&error)) return Fail(error);
      if (!quiet) {
        printf("%-*s %6.2f s  the output appended in strips of 64 rows, written to %s\n", column, "preview",
               Seconds(start), preview.path.c_str());
      }
    }
    const DemoResult result = {&sample, &current};
    for (const DemoPicture& picture : kPictures) {
      start = std::chrono::steady_clock::now();
      if (!WriteImage(picture.draw(result), prefix + picture.file, &error)) return Fail(error);
      if (!quiet) {
        printf("%-*s %6.2f s  %s, written to %s%s\n", column, "picture", Seconds(start), picture.what,
               prefix.c_str(), picture.file);
      }
    }
  }
  // Documents on the glass: the automatic crop's box round them.
  auto start = std::chrono::steady_clock::now();
  const SampleScan glass = MakeGlassScan();
  const std::string glassPrefix = folder + "/" + glass.name + "-";
  if (!WriteImage(glass.image, glassPrefix + "sample.png", &error)) return Fail(error);
  if (!quiet) {
    printf("%-*s %6.2f s  %s, written to %ssample.png\n", column,
           (std::string(glass.name) + " sample").c_str(), Seconds(start), Describe(glass.image.info).c_str(),
           glassPrefix.c_str());
  }
  start = std::chrono::steady_clock::now();
  const std::string cropped = glassPrefix + "autocrop.png";
  Image cropPicture;
  std::string cropSummary;
  if (!AutoCropPicture(glass.image, &cropPicture, &cropSummary, &error) ||
      !WriteImage(cropPicture, cropped, &error)) {
    return Fail(error);
  }
  if (!quiet) {
    printf("%-*s %6.2f s  %s: the sample with the box drawn on it beside the cropped result, written to %s\n",
           column, "autocrop", Seconds(start), cropSummary.c_str(), cropped.c_str());
  }
  start = std::chrono::steady_clock::now();
  SplitSettings split;
  split.dpi = static_cast<unsigned>(std::lround(glass.image.info.dpi));
  std::vector<SplitDocument> documents;
  std::vector<std::string> skipped;
  if (!SplitDocuments(glass.image, split, &documents, &skipped, &error)) return Fail(error);
  std::string names;
  for (size_t i = 0; i < documents.size(); ++i) {
    const std::string name = NumberedName(glassPrefix + "split.png", i + 1);
    if (!WriteImage(documents[i].image, name, &error)) return Fail(error);
    names += (i == 0 ? "" : ", ") + name;
  }
  if (!quiet) {
    printf("%-*s %6.2f s  %zu documents straightened and cut, written to %s\n", column, "split",
           Seconds(start), documents.size(), names.c_str());
  }
  return 0;
}

}  // namespace scanproc
