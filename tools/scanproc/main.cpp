// SPDX-License-Identifier: MIT
// scanproc: feeds an image file through the library's classes strip by strip,
// as a scanner driver does, and writes the result.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "tools/scanproc/Demo.h"
#include "tools/scanproc/EmbeddedProfile.h"
#include "tools/scanproc/FileFormats.h"
#include "tools/scanproc/ImageFiles.h"
#include "tools/scanproc/Pipeline.h"
#include "tools/scanproc/Preview.h"
#include "tools/scanproc/Progress.h"
#include "tools/scanproc/Step.h"
#include "tools/scanproc/System.h"

#ifndef SCANPROC_VERSION
#  define SCANPROC_VERSION "unknown"
#endif

namespace {

using namespace scanproc;

constexpr int kUsageError = 2;
constexpr int kProcessingError = 1;
// A file name on the library's platform, its terminating zero included.
constexpr size_t kLongestFileName = 260;

const char kUsage[] =
    "usage: scanproc [OPTIONS] --step NAME[:KEY=VALUE,...] ... INPUT OUTPUT\n"
    "       scanproc demo [DIR]\n"
    "       scanproc --list | --monitor-profiles | --help | --version\n";

const char kHelpStart[] =
    "Feeds INPUT through the steps in the order given, in strips of rows as a\n"
    "scanner driver does, and writes OUTPUT. '-' reads standard input or writes\n"
    "standard output.\n";

const char kHelp[] =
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
    "  --monitor-profiles     list the monitor profiles of the system's colour\n"
    "                         folder and the profile used when none is usable\n"
    "  --help                 show this text\n"
    "  --version              show the version\n"
    "\n"
    "scanproc demo [DIR] makes two built-in sample scans, runs each through the\n"
    "steps that suit it and writes the samples, the results and a before and\n"
    "after picture of each step into DIR (default scanproc-demo).\n"
    "\n"
    "Exit status: 0 on success, 1 when processing fails, 2 for a usage error.\n";

const char kStripNote[] =
    "Every step gives the same result for any --strip-rows, except:\n"
    "  resample:width=W,height=H and resample:twothirds at 8 bits, which depend\n"
    "    on the strip division by their rules;\n"
    "  the shadow and highlight smoothing of expcorr and of adjust's shadow= and\n"
    "    highlight=, which works within each strip;\n"
    "  reduce and threshold:dither, whose dither noise differs from run to run.\n";

// Returns the exit status so that a caller can report and leave in one statement. The text goes to
// standard error because standard output may be carrying the image.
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
  printf("\n%s", kStripNote);
}

// The monitor profiles of the system's colour folder and the profile the
// library falls back to, as the library reports them.
int PrintMonitorProfiles() {
  CImageColorManagement management;
  IMonitorProfilesList* list = nullptr;
  const bool listed = management.GetMonitorProfiles(&list);
  if (listed) {
    printf("monitor profiles:\n");
    for (int32_t i = 0; i < list->getCount(); ++i)
      printf("  %s\n", list->getProfileName(static_cast<uint32_t>(i)));
    list->release();
  }
  char name[kLongestFileName];
  const bool named = management.GetAcceptableMonitorProfileName(name);
  if (named) printf("acceptable monitor profile: %s\n", name);
  if (!listed || !named) return ProcessingError("the colour system cannot list the monitor profiles");
  return 0;
}

// Accepts a decimal number from low to high, both included. On failure *value keeps what it held,
// so a default set by the caller survives.
bool ParseCount(const char* text, long low, long high, long* value) {
  char* end = nullptr;
  const long parsed = strtol(text, &end, 10);
  // The first test rejects text without digits, the second trailing characters such as "64x". A
  // number too large for long is clamped by strtol to the limit of the type, which the range test
  // then refuses.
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
  bool preview = false;
  PreviewOptions previewOptions;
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

// The steps of the command line, made afresh for each page so that nothing
// one page decided carries over to the next.
int BuildPipeline(const Arguments& arguments, const StepContext& context, Pipeline* pipeline) {
  std::string error;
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
    pipeline->Add(name, std::move(step));
  }
  pipeline->SetInputResolution(arguments.dpi);
  return 0;
}

int Process(const Arguments& arguments) {
  std::string error;
  // The output's format is checked first: a bad name is a usage error
  // whatever the input holds.
  // split writes numbered files named after OUTPUT instead of OUTPUT itself,
  // so it must come last.
  for (size_t i = 0; i + 1 < arguments.steps.size(); ++i) {
    if (StepName(arguments.steps[i]) == "split") return UsageError("split must be the last step");
  }
  const bool split = !arguments.steps.empty() && StepName(arguments.steps.back()) == "split";
  std::unique_ptr<ImageWriter> writer = split
                                            ? std::unique_ptr<ImageWriter>(new NoFileWriter)
                                            : CreateImageWriter(arguments.files[1], arguments.output, &error);
  if (writer == nullptr) return UsageError(error);
  if (arguments.preview) writer = WithPreview(std::move(writer), arguments.previewOptions, arguments.output);
  std::unique_ptr<ImageReader> reader = OpenImageReader(arguments.files[0], &error);
  if (reader == nullptr) return ProcessingError(error);
  const uint32_t pages = reader->Info().pages;
  if (split && pages > 1) {
    return UsageError("split takes one page; '" + arguments.files[0] + "' has " + std::to_string(pages));
  }
  if (arguments.verbose && pages > 1) {
    const std::string output = arguments.files[1] == "-"                      ? std::string("standard output")
                               : OutputFormatOf(arguments.files[1]) == "tiff" ? "one TIFF file"
                                                                              : "numbered files";
    fprintf(stderr, "scanproc: %u pages, each through the steps, to %s\n", pages, output.c_str());
  }
  ProgressBar progress(!arguments.quiet);
  std::vector<uint8_t> outputProfile;  // what an icc step asks the output to carry
  for (uint32_t page = 0; page < pages; ++page) {
    if (page > 0 && !reader->NextPage(&error)) return ProcessingError(error);
    if (arguments.verbose) {
      for (const std::string& notice : reader->Notices()) fprintf(stderr, "scanproc: %s\n", notice.c_str());
    }
    StepContext context;
    context.dpi = arguments.dpi > 0 ? arguments.dpi : reader->Info().dpi;
    context.verbose = arguments.verbose;
    context.quiet = arguments.quiet;
    context.output = arguments.files[1];
    context.input = arguments.files[0];
    context.outputProfile = &outputProfile;
    context.write = arguments.output;
    Pipeline pipeline;
    const int built = BuildPipeline(arguments, context, &pipeline);
    if (built != 0) return built;
    const bool done = pipeline.RunPage(
        *reader, *writer, static_cast<uint32_t>(arguments.stripRows),
        [&progress, page, pages](double fraction) { progress.Update((page + fraction) / pages); }, &error);
    if (!done) return ProcessingError(error);
    if (arguments.verbose) {
      const std::string prefix = pages > 1 ? "page " + std::to_string(page + 1) + ": " : std::string();
      for (size_t i = 0; i < pipeline.Steps().size(); ++i) {
        const StepTiming& timing = pipeline.Timings()[i];
        const std::string summary = pipeline.Steps()[i]->Summary();
        fprintf(stderr, "scanproc: %s%s: %.3f s%s%s\n", prefix.c_str(), timing.name.c_str(), timing.seconds,
                summary.empty() ? "" : ", ", summary.c_str());
      }
    }
  }
  if (!writer->Finish(&error)) return ProcessingError(error);
  if (!outputProfile.empty() && split) {
    if (arguments.verbose) fprintf(stderr, "scanproc: the split documents carry no colour profile\n");
  } else if (!outputProfile.empty()) {
    // The profile goes into the finished files: each numbered page file, or
    // the one file (a multi-page TIFF carries it in its first page).
    const std::string format = OutputFormatOf(arguments.files[1]);
    if (format == "pnm") {
      if (arguments.verbose) fprintf(stderr, "scanproc: the output format carries no colour profile\n");
    } else {
      const bool numbered = pages > 1 && format != "tiff";
      for (uint32_t page = 0; page < (numbered ? pages : 1); ++page) {
        const std::string path = numbered ? PageFileName(arguments.files[1], page) : arguments.files[1];
        if (!EmbedProfile(path, outputProfile, &error)) return ProcessingError(error);
      }
    }
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  UseBinaryStandardStreams();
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
      printf("%s\n%s%s%s", kUsage, kHelpStart, kFileFormatsHelp, kHelp);
      return 0;
    } else if (argument == "--version") {
      printf("scanproc %s\n", SCANPROC_VERSION);
      return 0;
    } else if (argument == "--list") {
      PrintList();
      return 0;
    } else if (argument == "--monitor-profiles") {
      return PrintMonitorProfiles();
    } else if (argument == "--quiet") {
      arguments.quiet = true;
    } else if (argument == "--verbose") {
      arguments.verbose = true;
    } else if (argument == "--to-gray") {
      arguments.output.toGray = true;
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
    } else if (argument == "--preview") {
      if (!hasValue) return UsageError("--preview needs a file");
      std::string error;
      if (!ParsePreviewOption(argv[++i], &arguments.previewOptions, &error)) return UsageError(error);
      arguments.preview = true;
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
