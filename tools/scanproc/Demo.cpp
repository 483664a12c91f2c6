// SPDX-License-Identifier: MIT
#include "tools/scanproc/Demo.h"

#include <sys/stat.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>

#include "tools/scanproc/ImageFiles.h"
#include "tools/scanproc/Pipeline.h"
#include "tools/scanproc/SampleScan.h"

namespace scanproc {
namespace {

// The default pipeline, in the order a driver would chain the steps; a step
// that scanproc does not know yet is left out.
const std::vector<const char*> kDemoSteps = {
    "descreen",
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

bool WriteImage(const Image& image, const std::string& path, std::string* error) {
  std::unique_ptr<ImageWriter> writer = CreateImageWriter(path, error);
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
  const std::string input = folder + "/sample.ppm";
  std::string error;
  if (!WriteImage(sample, input, &error)) {
    fprintf(stderr, "scanproc: %s\n", error.c_str());
    return 1;
  }
  if (!quiet) printf("%-12s %6.2f s  %s, written to %s\n", "sample", Seconds(start), Describe(sample.info).c_str(), input.c_str());

  Pipeline pipeline;
  StepContext context;
  context.dpi = sample.info.dpi;
  for (const char* spec : kDemoSteps) {
    const std::string text(spec);
    const size_t colon = text.find(':');
    const std::string name = text.substr(0, colon);
    const StepDefinition* definition = FindStep(name);
    if (definition == nullptr) continue;
    StepOptions options;
    if (!options.Parse(colon == std::string::npos ? std::string() : text.substr(colon + 1), &error)) {
      fprintf(stderr, "scanproc: demo step %s: %s\n", spec, error.c_str());
      return 1;
    }
    std::unique_ptr<Step> step = definition->create(options, context, &error);
    if (step == nullptr) {
      fprintf(stderr, "scanproc: demo step %s: %s\n", spec, error.c_str());
      return 1;
    }
    pipeline.Add(text, std::move(step));
  }

  const std::string output = folder + "/output.ppm";
  MemoryReader reader(sample);
  std::unique_ptr<ImageWriter> writer = CreateImageWriter(output, &error);
  start = std::chrono::steady_clock::now();
  if (writer == nullptr || !pipeline.Run(reader, *writer, 64, nullptr, &error)) {
    fprintf(stderr, "scanproc: %s\n", error.c_str());
    return 1;
  }
  if (!quiet) {
    for (size_t i = 0; i < pipeline.Steps().size(); ++i) {
      const StepTiming& timing = pipeline.Timings()[i];
      const std::string summary = pipeline.Steps()[i]->Summary();
      printf("%-12s %6.2f s  %s\n", timing.name.c_str(), timing.seconds, summary.c_str());
    }
    printf("%-12s %6.2f s  %zu steps in strips of 64 rows, written to %s\n", "pipeline", Seconds(start),
           pipeline.Steps().size(), output.c_str());
  }
  return 0;
}

}  // namespace scanproc
