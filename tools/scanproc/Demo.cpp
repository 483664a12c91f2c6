// SPDX-License-Identifier: MIT
#include "tools/scanproc/Demo.h"

#include <sys/stat.h>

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
#include "tools/scanproc/SampleScan.h"
#include "tools/scanproc/SplitDocuments.h"

namespace scanproc {
namespace {

// The default pipeline, in the order a driver would chain the steps; a step
// that scanproc does not know yet is left out.
const std::vector<const char*> kDemoSteps = {
    "descreen",
    "defringe",
    "background:strength=auto",
    "colorcast:auto",
    "expcorr:auto",
    "adjust:brightness=4,contrast=8,shadow=40",
    "filter:kernel=sharpen",
    "histogram",
};

// Reads rows from an image held in memory.
class MemoryReader : public ImageReader {
 public:
  explicit MemoryReader(const Image& image) : image_(image) {}
  const ImageInfo& Info() const override { return image_.info; }
  bool ReadRows(uint8_t* rows, uint32_t count, std::string*) override {
    memcpy(rows, image_.Row(next_), static_cast<size_t>(count) * image_.info.RowBytes());
    next_ += count;
    return true;
  }

 private:
  const Image& image_;
  uint32_t next_ = 0;
};

// The quickest PNG compression: the demo's pictures are for looking at.
WriteOptions DemoOutput() {
  WriteOptions options;
  options.compression = "1";
  return options;
}

// Writes the output and keeps a copy of it for the pictures.
class KeepingWriter : public ImageWriter {
 public:
  explicit KeepingWriter(std::unique_ptr<ImageWriter> file) : file_(std::move(file)) {}
  bool Begin(const ImageInfo& info, std::string* error) override {
    if (!kept.Allocate(info)) {
      *error = "the output is too large to keep";
      return false;
    }
    return file_->Begin(info, error);
  }
  bool WriteRows(const uint8_t* rows, uint32_t count, std::string* error) override {
    memcpy(kept.Row(next_), rows, static_cast<size_t>(count) * kept.info.RowBytes());
    next_ += count;
    return file_->WriteRows(rows, count, error);
  }
  bool Finish(std::string* error) override { return file_->Finish(error); }

  Image kept;

 private:
  std::unique_ptr<ImageWriter> file_;
  uint32_t next_ = 0;
};

bool WriteImage(const Image& image, const std::string& path, std::string* error) {
  std::unique_ptr<ImageWriter> writer = CreateImageWriter(path, DemoOutput(), error);
  return writer != nullptr && writer->Begin(image.info, error) &&
         writer->WriteRows(image.pixels.data(), image.info.height, error) && writer->Finish(error);
}

double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

}  // namespace

int RunDemo(const std::string& folder, bool quiet) {
  if (mkdir(folder.c_str(), 0777) != 0 && errno != EEXIST) {
    fprintf(stderr, "scanproc: cannot create '%s': %s\n", folder.c_str(), strerror(errno));
    return 1;
  }
  auto start = std::chrono::steady_clock::now();
  const Image sample = MakeSampleScan();
  const std::string input = folder + "/sample.png";
  std::string error;
  if (!WriteImage(sample, input, &error)) {
    fprintf(stderr, "scanproc: %s\n", error.c_str());
    return 1;
  }
  // The step names make the first column, as wide as the longest.
  int column = 10;
  for (const char* invocation : kDemoSteps) column = std::max(column, static_cast<int>(strlen(invocation)));
  if (!quiet) {
    printf("%-*s %6.2f s  %s, written to %s\n", column, "sample", Seconds(start), Describe(sample.info).c_str(),
           input.c_str());
  }

  Pipeline pipeline;
  const std::string output = folder + "/output.png";
  StepContext context;
  context.dpi = sample.info.dpi;
  context.quiet = true;  // the demo prints each step's summary itself
  context.output = output;
  for (const char* invocation : kDemoSteps) {
    const std::string text(invocation);
    const size_t colon = text.find(':');
    const std::string name = text.substr(0, colon);
    const StepDefinition* definition = FindStep(name);
    if (definition == nullptr) continue;
    StepOptions options;
    if (!options.Parse(colon == std::string::npos ? std::string() : text.substr(colon + 1), &error)) {
      fprintf(stderr, "scanproc: demo step %s: %s\n", invocation, error.c_str());
      return 1;
    }
    std::unique_ptr<Step> step = definition->create(options, context, &error);
    if (step == nullptr) {
      fprintf(stderr, "scanproc: demo step %s: %s\n", invocation, error.c_str());
      return 1;
    }
    pipeline.Add(text, std::move(step));
  }

  MemoryReader reader(sample);
  std::unique_ptr<ImageWriter> file = CreateImageWriter(output, DemoOutput(), &error);
  if (file == nullptr) {
    fprintf(stderr, "scanproc: %s\n", error.c_str());
    return 1;
  }
  KeepingWriter writer(std::move(file));
  start = std::chrono::steady_clock::now();
  if (!pipeline.Run(reader, writer, 64, nullptr, &error)) {
    fprintf(stderr, "scanproc: %s\n", error.c_str());
    return 1;
  }
  const double pipelineSeconds = Seconds(start);
  if (!quiet) {
    for (size_t i = 0; i < pipeline.Steps().size(); ++i) {
      const StepTiming& timing = pipeline.Timings()[i];
      const std::string summary = pipeline.Steps()[i]->Summary();
      printf("%-*s %6.2f s  %s\n", column, timing.name.c_str(), timing.seconds, summary.c_str());
    }
    printf("%-*s %6.2f s  %zu steps in strips of 64 rows, written to %s\n", column, "pipeline",
           pipelineSeconds, pipeline.Steps().size(), output.c_str());
  }
  start = std::chrono::steady_clock::now();
  const std::string histogram = folder + "/histogram.png";
  if (!WriteImage(HistogramPicture(sample, writer.kept), histogram, &error)) {
    fprintf(stderr, "scanproc: %s\n", error.c_str());
    return 1;
  }
  if (!quiet) {
    printf("%-*s %6.2f s  brightness histograms of the sample (blue) and the result (red), written to %s\n",
           column, "pictures", Seconds(start), histogram.c_str());
  }
  start = std::chrono::steady_clock::now();
  const std::string cropped = folder + "/autocrop.png";
  Image cropPicture;
  std::string cropSummary;
  if (!AutoCropPicture(sample, &cropPicture, &cropSummary, &error) || !WriteImage(cropPicture, cropped, &error)) {
    fprintf(stderr, "scanproc: %s\n", error.c_str());
    return 1;
  }
  if (!quiet) {
    printf("%-*s %6.2f s  %s: the sample with the box drawn on it beside the cropped result, written to %s\n",
           column, "autocrop", Seconds(start), cropSummary.c_str(), cropped.c_str());
  }
  start = std::chrono::steady_clock::now();
  SplitSettings split;
  split.dpi = static_cast<unsigned>(std::lround(sample.info.dpi));
  std::vector<SplitDocument> documents;
  std::vector<std::string> skipped;
  if (!SplitDocuments(sample, split, &documents, &skipped, &error)) {
    fprintf(stderr, "scanproc: %s\n", error.c_str());
    return 1;
  }
  std::string names;
  for (size_t i = 0; i < documents.size(); ++i) {
    const std::string name = NumberedName(folder + "/split.png", i + 1);
    if (!WriteImage(documents[i].image, name, &error)) {
      fprintf(stderr, "scanproc: %s\n", error.c_str());
      return 1;
    }
    names += (i == 0 ? "" : ", ") + name;
  }
  if (!quiet) {
    printf("%-*s %6.2f s  %zu documents straightened and cut, written to %s\n", column, "split",
           Seconds(start), documents.size(), names.c_str());
  }
  return 0;
}

}  // namespace scanproc
