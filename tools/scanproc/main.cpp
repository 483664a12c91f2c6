// SPDX-License-Identifier: MIT
// scanproc: feeds an image file through the library's classes strip by strip,
// as a scanner driver does, and writes the result.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "tools/scanproc/Demo.h"
#include "tools/scanproc/ImageFiles.h"
#include "tools/scanproc/Pipeline.h"
#include "tools/scanproc/Progress.h"
#include "tools/scanproc/Step.h"

#ifndef SCANPROC_VERSION
#define SCANPROC_VERSION "unknown"
#endif

namespace {

using namespace scanproc;

constexpr int kUsageError = 2;
constexpr int kProcessingError = 1;

const char kUsage[] =
    "usage: scanproc [OPTIONS] --step NAME[:KEY=VALUE,...] ... INPUT OUTPUT\n"
    "       scanproc demo [DIR]\n"
    "       scanproc --list | --help | --version\n";

const char kHelp[] =
    "Feeds INPUT through the steps in the order given, in strips of rows as a\n"
    "scanner driver does, and writes OUTPUT. '-' reads standard input or writes\n"
    "standard output. Files are PNG, TIFF, JPEG or binary PBM/PGM/PPM, at 1, 8\n"
    "or 24 bits; the input's format is read from its signature, the output's\n"
    "from OUTPUT's extension (standard output is PNM). Palette images are read\n"
    "as colour, 16-bit samples as 8 bits, and alpha is dropped. The resolution\n"
    "travels from input to output where the format has a field for it.\n"
    "\n"
    "options:\n"
    "  --step NAME[:OPTIONS]  add a processing step (see --list)\n"
    "  --dpi N                resolution of the input (default: from the file)\n"
    "  --strip-rows N         rows per strip fed to the steps (default 64)\n"
    "  --compression NAME     TIFF: none, lzw, deflate, packbits, g4 (default\n"
    "                         g4 for 1 bit, lzw otherwise); PNG: level 0..9\n"
    "  --quality N            JPEG quality 1..100 (default 90)\n"
    "  --quiet                print nothing but errors\n"
    "  --verbose              print what each step decided, and its time\n"
    "  --list                 list the steps and their options\n"
    "  --help                 show this text\n"
    "  --version              show the version\n"
    "\n"
    "scanproc demo [DIR] makes the built-in sample scan, runs it through the\n"
    "default pipeline and writes the sample, the result and analysis pictures\n"
    "into DIR (default scanproc-demo).\n"
    "\n"
    "Exit status: 0 on success, 1 when processing fails, 2 for a usage error.\n";

int UsageError(const std::string& message) {
  fprintf(stderr, "scanproc: %s\n%s", message.c_str(), kUsage);
  return kUsageError;
}

int ProcessingError(const std::string& message) {
  fprintf(stderr, "scanproc: %s\n", message.c_str());
  return kProcessingError;
}

void PrintList() {
  if (AllSteps().empty()) {
    printf("no steps are available yet\n");
    return;
  }
  printf("steps:\n");
  for (const StepDefinition* step : AllSteps()) {
    printf("  %s\n", step->synopsis);
    const char* help = step->help;
    while (*help != '\0') {
      const char* end = strchr(help, '\n');
      const size_t length = end != nullptr ? static_cast<size_t>(end - help) : strlen(help);
      printf("      %.*s\n", static_cast<int>(length), help);
      help += length + (end != nullptr ? 1 : 0);
    }
  }
}

bool ParseCount(const char* text, long low, long high, long* value) {
  char* end = nullptr;
  const long parsed = strtol(text, &end, 10);
  if (end == text || *end != '\0' || parsed < low || parsed > high) return false;
  *value = parsed;
  return true;
}

struct Arguments {
  std::vector<std::string> steps;
  std::vector<std::string> files;
  long stripRows = 64;
  double dpi = 0;
  WriteOptions output;
  bool quiet = false;
  bool verbose = false;
};

// Where the pipeline's output goes when the last step writes files of its
// own: nowhere.
class NoFileWriter : public ImageWriter {
 public:
  bool Begin(const ImageInfo&, std::string*) override { return true; }
  bool WriteRows(const uint8_t*, uint32_t, std::string*) override { return true; }
  bool Finish(std::string*) override { return true; }
};

std::string StepName(const std::string& invocation) { return invocation.substr(0, invocation.find(':')); }

int Process(const Arguments& arguments) {
  std::string error;
  // split writes numbered files named after OUTPUT instead of OUTPUT itself,
  // so it must come last.
  for (size_t i = 0; i + 1 < arguments.steps.size(); ++i) {
    if (StepName(arguments.steps[i]) == "split") return UsageError("split must be the last step");
  }
  const bool numbered = !arguments.steps.empty() && StepName(arguments.steps.back()) == "split";
  // The output's format is checked first: a bad name is a usage error
  // whatever the input holds.
  std::unique_ptr<ImageWriter> writer = numbered
                                            ? std::unique_ptr<ImageWriter>(new NoFileWriter)
                                            : CreateImageWriter(arguments.files[1], arguments.output, &error);
  if (writer == nullptr) return UsageError(error);
  std::unique_ptr<ImageReader> reader = OpenImageReader(arguments.files[0], &error);
  if (reader == nullptr) return ProcessingError(error);
  if (arguments.verbose) {
    for (const std::string& notice : reader->Notices()) fprintf(stderr, "scanproc: %s\n", notice.c_str());
  }
  StepContext context;
  context.dpi = arguments.dpi > 0 ? arguments.dpi : reader->Info().dpi;
  context.verbose = arguments.verbose;
  context.quiet = arguments.quiet;
  context.output = arguments.files[1];
  context.write = arguments.output;

  Pipeline pipeline;
  for (const std::string& invocation : arguments.steps) {
    const size_t colon = invocation.find(':');
    const std::string name = StepName(invocation);
    const StepDefinition* definition = FindStep(name);
    if (definition == nullptr) return UsageError("unknown step '" + name + "' (see --list)");
    StepOptions options;
    if (!options.Parse(colon == std::string::npos ? std::string() : invocation.substr(colon + 1), &error)) {
      return UsageError(name + ": " + error);
    }
    std::unique_ptr<Step> step = definition->create(options, context, &error);
    if (step == nullptr) return UsageError(name + ": " + error);
    pipeline.Add(name, std::move(step));
  }

  ProgressBar progress(!arguments.quiet);
  const bool done = pipeline.Run(*reader, *writer, static_cast<uint32_t>(arguments.stripRows),
                                 [&progress](double fraction) { progress.Update(fraction); }, &error);
  if (!done) return ProcessingError(error);
  if (arguments.verbose) {
    for (size_t i = 0; i < pipeline.Steps().size(); ++i) {
      const StepTiming& timing = pipeline.Timings()[i];
      const std::string summary = pipeline.Steps()[i]->Summary();
      fprintf(stderr, "scanproc: %s: %.3f s%s%s\n", timing.name.c_str(), timing.seconds,
              summary.empty() ? "" : ", ", summary.c_str());
    }
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 2 && strcmp(argv[1], "demo") == 0) {
    bool quiet = false;
    std::string folder = "scanproc-demo";
    for (int i = 2; i < argc; ++i) {
      if (strcmp(argv[i], "--quiet") == 0) {
        quiet = true;
      } else if (argv[i][0] == '-' && argv[i][1] != '\0') {
        return UsageError(std::string("unknown demo option '") + argv[i] + "'");
      } else if (folder != "scanproc-demo") {
        return UsageError("demo takes one folder");
      } else {
        folder = argv[i];
      }
    }
    return RunDemo(folder, quiet);
  }

  Arguments arguments;
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    const bool hasValue = i + 1 < argc;
    if (argument == "--help" || argument == "-h") {
      printf("%s\n%s", kUsage, kHelp);
      return 0;
    } else if (argument == "--version") {
      printf("scanproc %s\n", SCANPROC_VERSION);
      return 0;
    } else if (argument == "--list") {
      PrintList();
      return 0;
    } else if (argument == "--quiet") {
      arguments.quiet = true;
    } else if (argument == "--verbose") {
      arguments.verbose = true;
    } else if (argument == "--step") {
      if (!hasValue) return UsageError("--step needs a step");
      arguments.steps.push_back(argv[++i]);
    } else if (argument == "--strip-rows") {
      if (!hasValue || !ParseCount(argv[i + 1], 1, 1 << 20, &arguments.stripRows)) {
        return UsageError("--strip-rows needs a number of rows from 1 to 1048576");
      }
      ++i;
    } else if (argument == "--compression") {
      if (!hasValue) return UsageError("--compression needs a name or level");
      arguments.output.compression = argv[++i];
    } else if (argument == "--quality") {
      long quality = 0;
      if (!hasValue || !ParseCount(argv[i + 1], 1, 100, &quality)) {
        return UsageError("--quality needs a JPEG quality from 1 to 100");
      }
      arguments.output.quality = static_cast<int>(quality);
      ++i;
    } else if (argument == "--dpi") {
      long dpi = 0;
      if (!hasValue || !ParseCount(argv[i + 1], 1, 100000, &dpi)) {
        return UsageError("--dpi needs a resolution from 1 to 100000");
      }
      arguments.dpi = static_cast<double>(dpi);
      ++i;
    } else if (argument.size() > 1 && argument[0] == '-') {
      return UsageError("unknown option '" + argument + "'");
    } else {
      arguments.files.push_back(argument);
    }
  }
  if (arguments.files.size() != 2) return UsageError("needs an INPUT and an OUTPUT file");
  if (arguments.quiet && arguments.verbose) return UsageError("--quiet and --verbose exclude each other");
  return Process(arguments);
}
