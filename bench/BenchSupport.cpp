// SPDX-License-Identifier: MIT
// Test pages, registration and the table printed at the end of the run.
#include "bench/BenchSupport.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <tuple>

#include <unistd.h>

#include "platform/PlatformTestHooks.h"
#include "platform/Vectorize.h"

#if IMAGEPROCESSING_BENCH_OPENCV
#  include <opencv2/core.hpp>
#endif

namespace bench {
namespace {

// A run's role travels in its benchmark name: registration appends one of these suffixes, and
// TableReporter finds it again to join our figure and the peer's under one operation. Console
// output appears as runs finish, while the joined table waits for Finalize. Pages are built on
// first request and cached for the whole run. Changing a suffix is harmless only as long as both
// sides use the same constant.
constexpr const char* kOursSuffix = " [ours]";
constexpr const char* kPeerSuffix = " [peer: ";

Page MakePage(uint32_t bpp, uint32_t width, uint32_t height) {
  Page page;
  page.width = width;
  page.height = height;
  page.bpp = bpp;
  page.rowBytes = (width * bpp + 7) / 8;
  page.pixels.resize(static_cast<size_t>(page.rowBytes) * height);
  uint32_t noise = 2463534242u;
  const uint32_t channels = bpp == 24 ? 3 : 1;
  for (uint32_t y = 0; y < height; ++y) {
    uint8_t* row = page.Row(y);
    if (bpp == 1) {
      for (uint32_t i = 0; i < page.rowBytes; ++i)
        row[i] = static_cast<uint8_t>((y / 3 + i) % 5 == 0 ? 0xF0 : 0x00);
      continue;
    }
    for (uint32_t x = 0; x < width; ++x) {
      noise ^= noise << 13;
      noise ^= noise >> 17;
      noise ^= noise << 5;
      double level = 236.0 + static_cast<double>(noise % 9) - 4.0;  // paper
      const bool textBand = (y / 40) % 3 == 0 && y < height / 2;
      if (textBand && (x / 6) % 7 < 2 && (y % 40) > 8) level = 30;             // strokes
      if (y >= height / 2 && y < height / 2 + 200) level = 255.0 * x / width;  // ramp
      if (y >= height / 2 + 300 && y < height / 2 + 1200) {
        const double screen = std::cos(x * 1.8) * std::cos(y * 1.8);  // halftone-like dots
        level = 128 + 100 * screen;
      }
      for (uint32_t c = 0; c < channels; ++c) {
        const double tint = channels == 3 ? (c == 0 ? 6.0 : c == 1 ? 2.0 : -8.0) : 0.0;
        const double value = level + tint;
        row[x * channels + c] = static_cast<uint8_t>(value < 0 ? 0 : value > 255 ? 255 : value);
      }
    }
  }
  return page;
}

// ------------------------------------------------------------ instruction sets

// The levels of the run-time dispatch, lowest first, as named on the command
// line and in the table.
constexpr const char* kLevelNames[] = {"plain", "avx2", "avx512"};
constexpr int kLevels = 3;
constexpr const char* kLevelVariable = "IMAGEPROCESSING_BENCH_LEVEL";
constexpr const char* kLevelOption = "--level=";

// What the peer is told to leave out at each level, so that it runs at the
// same level as we do. The peer reads it once, when it is loaded.
constexpr const char* kPeerDisable[] = {
    "AVX512F,AVX512-SKX,AVX2,FMA3,AVX,FP16,SSE4.2,SSE4.1,POPCNT,SSSE3,SSE3", "AVX512F,AVX512-SKX", nullptr};
constexpr const char* kPeerVariable = "OPENCV_CPU_DISABLE";

int LevelNamed(const char* name) {
  for (int level = 0; level < kLevels; ++level) {
    if (strcmp(name, kLevelNames[level]) == 0) return level;
  }
  return -1;
}

// The highest level our kernels have on this processor.
int OurBestLevel() {
  const ProcessorLevel cap = PlatformCapProcessorLevel(ProcessorLevel::kAvx512);
  const int best = static_cast<int>(PlatformProcessorLevel());
  PlatformCapProcessorLevel(cap);
  return best;
}

// The level our kernels run at once `forced` (or none: -1) caps them.
int OurLevel(int forced) {
  const int best = OurBestLevel();
  return forced >= 0 && forced < best ? forced : best;
}

void ForceOurLevel(int level) { PlatformCapProcessorLevel(static_cast<ProcessorLevel>(level)); }

const char* PeerLevelName() {
#if IMAGEPROCESSING_BENCH_OPENCV
  if (cv::checkHardwareSupport(CV_CPU_AVX512_SKX)) return kLevelNames[2];
  if (cv::checkHardwareSupport(CV_CPU_AVX2)) return kLevelNames[1];
  return kLevelNames[0];
#else
  return "-";
#endif
}

std::string& LevelColumn() {
  static std::string column;
  return column;
}

struct Row {
  double ours = 0;
  double peer = 0;
  std::string peerName;
};

// Keeps the order in which operations were first reported.
std::vector<std::string>& Order() {
  static std::vector<std::string> order;
  return order;
}
std::map<std::string, Row>& Rows() {
  static std::map<std::string, Row> rows;
  return rows;
}

class TableReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      // Skips failed runs and aggregates such as means; with repetitions, the last one stands.
      if (run.error_occurred || run.run_type != Run::RT_Iteration) continue;
      const std::string name = run.benchmark_name();
      auto found = run.counters.find("bytes_per_second");
      const double rate = found != run.counters.end() ? found->second.value / 1e6 : 0;
      const size_t ours = name.find(kOursSuffix);
      const size_t peer = name.find(kPeerSuffix);
      // The library may append text such as "/real_time" to the name, so the suffix is searched
      // for, not expected at the end. "background removal, gray [peer: cv::LUT]/real_time" gives
      // "background removal, gray" here and "cv::LUT" below.
      const std::string operation = name.substr(0, ours != std::string::npos ? ours : peer);
      // Must precede the subscript below, which inserts the operation and would make it look
      // already known.
      if (Rows().count(operation) == 0) Order().push_back(operation);
      Row& row = Rows()[operation];
      if (ours != std::string::npos) {
        row.ours = rate;
      } else if (peer != std::string::npos) {
        row.peer = rate;
        const size_t begin = peer + strlen(kPeerSuffix);
        row.peerName = name.substr(begin, name.find(']', begin) - begin);
      }
    }
  }

  void Finalize() override {
    ConsoleReporter::Finalize();
    printf("\n%-52s %10s  %-26s %10s %8s  %s\n", "operation", "ours MB/s", "peer", "peer MB/s", "ratio",
           "level ours/peer");
    const char* level = LevelColumn().c_str();
    for (const std::string& operation : Order()) {
      const Row& row = Rows()[operation];
      if (row.peer > 0) {
        printf("%-52s %10.1f  %-26s %10.1f %7.2fx  %s\n", operation.c_str(), row.ours, row.peerName.c_str(),
               row.peer, row.ours / row.peer, level);
      } else {
        printf("%-52s %10.1f  %-26s %10s %8s  %s\n", operation.c_str(), row.ours,
               row.peerName.empty() ? "-" : row.peerName.c_str(), "-", "-", level);
      }
    }
    printf("\nMB/s: source bytes per second, one thread; the peer is measured in the same run.\n");
    printf(
        "level: the instruction set our dispatch and the peer ran at (a kernel without a build of it runs\n"
        "its best lower one); force it with %s=plain|avx2|avx512 or %sNAME.\n",
        kLevelVariable, kLevelOption);
  }
};

}  // namespace

const Page& TestPage(uint32_t bpp, uint32_t width, uint32_t height) {
  // Entries are never removed, so the returned reference stays valid until the program ends.
  static std::map<std::tuple<uint32_t, uint32_t, uint32_t>, std::unique_ptr<Page>> pages;
  std::unique_ptr<Page>& page = pages[std::make_tuple(bpp, width, height)];
  if (page == nullptr) page.reset(new Page(MakePage(bpp, width, height)));
  return *page;
}

void ForEachStrip(uint32_t height, uint32_t stripRows, const std::function<void(uint32_t, uint32_t)>& fn) {
  // The last strip takes what is left: 3508 rows give 54 strips of 64 and one of 52. A `stripRows`
  // of zero would never end.
  for (uint32_t y = 0; y < height; y += stripRows) fn(y, height - y < stripRows ? height - y : stripRows);
}

void RegisterComparison(const std::string& operation, void (*ours)(benchmark::State&),
                        const std::string& peerName, void (*peer)(benchmark::State&)) {
  benchmark::RegisterBenchmark((operation + kOursSuffix).c_str(), ours)
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime();
  if (peer != nullptr) {
    benchmark::RegisterBenchmark((operation + kPeerSuffix + peerName + "]").c_str(), peer)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
  }
}

void RegisterOperation(const std::string& operation, void (*ours)(benchmark::State&)) {
  RegisterComparison(operation, ours, std::string(), nullptr);
}

void CountPageBytes(benchmark::State& state, const Page& page) {
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(page.Bytes()));
}

}  // namespace bench

namespace bench {
namespace {

// The level forced by --level=NAME (taken out of the arguments) or by the
// environment; -1 where none is, and exits on a name it does not know.
int ForcedLevel(int* argc, char** argv) {
  const char* name = getenv(kLevelVariable);
  int kept = 1;
  for (int i = 1; i < *argc; ++i) {
    if (strncmp(argv[i], kLevelOption, strlen(kLevelOption)) == 0) {
      name = argv[i] + strlen(kLevelOption);
    } else {
      argv[kept++] = argv[i];
    }
  }
  *argc = kept;
  argv[kept] = nullptr;
  if (name == nullptr || *name == 0) return -1;
  const int level = LevelNamed(name);
  if (level < 0) {
    fprintf(stderr, "unknown level '%s': plain, avx2 or avx512\n", name);
    exit(2);
  }
  return level;
}

// The peer reads its restriction when it is loaded: a forced level it has not
// been told about starts the program again with the restriction set.
void RestrictPeer(int level, char** argv) {
  if (level < 0 || kPeerDisable[level] == nullptr || getenv(kPeerVariable) != nullptr) return;
  setenv(kPeerVariable, kPeerDisable[level], 1);
  setenv(kLevelVariable, kLevelNames[level], 1);
  execv("/proc/self/exe", argv);
  perror("restarting with the peer restricted");
  exit(2);
}

}  // namespace
}  // namespace bench

int main(int argc, char** argv) {
  const int forced = bench::ForcedLevel(&argc, argv);
  bench::RestrictPeer(forced, argv);
  bench::ForceOurLevel(bench::OurLevel(forced));
  bench::LevelColumn() =
      std::string(bench::kLevelNames[bench::OurLevel(forced)]) + "/" + bench::PeerLevelName();
#if IMAGEPROCESSING_BENCH_OPENCV
  cv::setNumThreads(1);
#endif
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  bench::TableReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
