// SPDX-License-Identifier: MIT
// Histograms and colour reduction on the 300-dpi A4 page. The reduction is
// read against two peers: ImageMagick's Floyd-Steinberg remap to the same
// palette, run as a whole process on a PPM of the page (one thread; the
// process reads and writes its files, which ours does not), and a plain
// serpentine Floyd-Steinberg loop over the same 64K table written here, the
// practical limit of this work. The table build is timed on its own.
#include <cstdio>
#include <cstdlib>

#include <spawn.h>

#include <string>

#include <sys/wait.h>
#include <unistd.h>

#include <vector>

#include "Include/ImageProcessing.h"
#include "bench/BenchSupport.h"

#if IMAGEPROCESSING_BENCH_OPENCV
#  include <opencv2/core.hpp>
#  include <opencv2/imgproc.hpp>
#endif

// Histograms are counted strip by strip on both sides. Error diffusion is measured three ways with
// the palette from Halftone: the library in strips, a loop in this process over the whole page,
// and an external program. For the last, Files writes the inputs once, outside the timed loop, and
// RunMagick starts the program and waits for it in every iteration. The environment declared here
// is handed to that child process. Rates of the page benchmarks refer to source bytes, whatever
// the size of their output.
extern char** environ;

namespace {

using namespace bench;

std::vector<RGBQUAD> Halftone() {
  std::vector<RGBQUAD> palette(256);
  CImagePalette().GetPalette(palette.data());
  return palette;
}

// --- histograms -----------------------------------------------------------------

template <uint32_t Bpp>
void HistogramOurs(benchmark::State& state) {
  const Page& page = TestPage(Bpp);
  CImageHistogram histogram;
  for (auto _ : state) {
    histogram.Create(Bpp);
    ForEachStrip(page.height, kStripRows, [&](uint32_t y, uint32_t rows) {
      histogram.AddStatistics(const_cast<uint8_t*>(page.Row(y)),
                              static_cast<unsigned long>(rows) * page.rowBytes);
    });
    benchmark::DoNotOptimize(histogram.GetHistogram(0));
  }
  CountPageBytes(state, page);
}

#if IMAGEPROCESSING_BENCH_OPENCV
template <uint32_t Bpp>
void HistogramOpenCv(benchmark::State& state) {
  const Page& page = TestPage(Bpp);
  const int size = 256;
  float range[] = {0, 256};
  const float* ranges[] = {range};
  cv::Mat histograms[4];
  cv::Mat gray;
  for (auto _ : state) {
    for (cv::Mat& h : histograms) h = cv::Mat::zeros(256, 1, CV_32F);
    ForEachStrip(page.height, kStripRows, [&](uint32_t y, uint32_t rows) {
      cv::Mat strip(static_cast<int>(rows), static_cast<int>(page.width), Bpp == 8 ? CV_8UC1 : CV_8UC3,
                    const_cast<uint8_t*>(page.Row(y)), page.rowBytes);
      if (Bpp == 8) {
        const int channel = 0;
        cv::calcHist(&strip, 1, &channel, cv::Mat(), histograms[0], 1, &size, ranges, true, true);
        return;
      }
      // Brightness and the three channels, as ours counts them.
      cv::cvtColor(strip, gray, cv::COLOR_BGR2GRAY);
      const int zero = 0;
      cv::calcHist(&gray, 1, &zero, cv::Mat(), histograms[0], 1, &size, ranges, true, true);
      for (int channel = 0; channel < 3; ++channel) {
        cv::calcHist(&strip, 1, &channel, cv::Mat(), histograms[channel + 1], 1, &size, ranges, true, true);
      }
    });
    benchmark::DoNotOptimize(histograms[0].data);
  }
  CountPageBytes(state, page);
}
#endif

// --- the nearest-entry table ------------------------------------------------------

void TableBuild(benchmark::State& state) {
  std::vector<RGBQUAD> palette = Halftone();
  CColorMath math;
  for (auto _ : state) {
    // One lookup after each build gives DoNotOptimize a result to hold on to.
    math.SetPalette(palette.data());
    benchmark::DoNotOptimize(math.GetNearestColor(128, 128, 128));
  }
  // Counts table entries, not page bytes, so this rate cannot be compared with those of the page
  // benchmarks. One build in a millisecond would show as about 65.5 MB/s.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * 65536);
  state.SetLabel("bytes: table entries");
}

// --- error diffusion ----------------------------------------------------------------

template <bool kToRgb>
void ReduceOurs(benchmark::State& state) {
  const Page& page = TestPage(24);
  std::vector<RGBQUAD> palette = Halftone();
  // One byte per pixel for indexes, three for colours.
  std::vector<uint8_t> out(static_cast<size_t>(page.width) * page.height * (kToRgb ? 3 : 1));
  CImageConvertor convertor;
  // Done once before the loop, so its cost stays out of the rate.
  convertor.Create(palette.data(), page.width);
  const size_t outRow = static_cast<size_t>(page.width) * (kToRgb ? 3 : 1);
  for (auto _ : state) {
    ForEachStrip(page.height, kStripRows, [&](uint32_t y, uint32_t rows) {
      uint8_t* source = const_cast<uint8_t*>(page.Row(y));
      uint8_t* destination = out.data() + y * outRow;
      if (kToRgb) {
        convertor.Convert2RGB(rows, source, destination);
      } else {
        convertor.Convert(rows, source, destination);
      }
    });
    benchmark::DoNotOptimize(out.data());
  }
  CountPageBytes(state, page);
}

// A textbook serpentine Floyd-Steinberg over the same table: the error of
// the corrected value is spread 7, 3, 5, 1 sixteenths to the next pixel and
// the next row, which starts from zero.
void PlainFloydSteinberg(benchmark::State& state) {
  const Page& page = TestPage(24);
  std::vector<RGBQUAD> palette = Halftone();
  CColorMath math;
  math.SetPalette(palette.data());
  // The table read back through the class, one key at a time.
  std::vector<uint8_t> table(65536);
  for (uint32_t key = 0; key < 65536; ++key) {
    table[key] =
        math.GetNearestColorUI(static_cast<int>((key & 31) << 3), static_cast<int>(((key >> 5) & 63) << 2),
                               static_cast<int>((key >> 11) << 3));
  }
  const int width = static_cast<int>(page.width);
  std::vector<uint8_t> out(static_cast<size_t>(page.width) * page.height);
  std::vector<int> current(3 * (width + 2));
  std::vector<int> next(3 * (width + 2));
  for (auto _ : state) {
    std::fill(current.begin(), current.end(), 0);
    for (uint32_t y = 0; y < page.height; ++y) {
      std::fill(next.begin(), next.end(), 0);
      const uint8_t* in = page.Row(y);
      uint8_t* to = out.data() + static_cast<size_t>(y) * width;
      const int step = y % 2 == 0 ? 1 : -1;
      int* here = current.data() + 3;  // position 0
      int* below = next.data() + 3;
      for (int n = 0, x = step == 1 ? 0 : width - 1; n < width; ++n, x += step) {
        int v[3];
        for (int k = 0; k < 3; ++k) {
          const int value = in[3 * x + k] + here[3 * x + k];
          v[k] = value < 0 ? 0 : value > 255 ? 255 : value;
        }
        const uint8_t index = table[(v[0] >> 3) | ((v[1] >> 2) << 5) | ((v[2] >> 3) << 11)];
        const int level[3] = {palette[index].rgbRed, palette[index].rgbGreen, palette[index].rgbBlue};
        for (int k = 0; k < 3; ++k) {
          const int e = v[k] - level[k];
          here[3 * (x + step) + k] += (7 * e) >> 4;
          below[3 * (x - step) + k] += (3 * e) >> 4;
          below[3 * x + k] += (5 * e) >> 4;
          below[3 * (x + step) + k] += e >> 4;
        }
        to[x] = index;
      }
      current.swap(next);
    }
    benchmark::DoNotOptimize(out.data());
  }
  CountPageBytes(state, page);
}

// --- ImageMagick as a process -----------------------------------------------------------

bool WritePpm(const std::string& path, uint32_t width, uint32_t height, const uint8_t* pixels) {
  FILE* file = fopen(path.c_str(), "wb");
  if (file == nullptr) return false;
  // A P6 file is a short text header followed by raw three-byte pixels, so `pixels` must have no
  // padding between rows.
  fprintf(file, "P6\n%u %u\n255\n", width, height);
  const size_t bytes = static_cast<size_t>(width) * height * 3;
  const bool written = fwrite(pixels, 1, bytes, file) == bytes;
  // fclose comes first so that the file is closed even after a short write. Its result counts too,
  // because buffered data may fail to reach the disk only then.
  return fclose(file) == 0 && written;
}

// The page and the palette as PPM files in a folder of their own, made on
// first use and removed with everything in it when the program ends.
class MagickFiles {
 public:
  MagickFiles() {
    // mkdtemp replaces the X's in place, so this has to be a writable array. If it fails, `folder`
    // stays empty, `ready` stays false and the destructor has nothing to remove.
    char pattern[] = "/tmp/colour-bench-XXXXXX";
    if (mkdtemp(pattern) == nullptr) return;
    folder = pattern;
    page = folder + "/page.ppm";
    palette = folder + "/palette.ppm";
    output = folder + "/out.ppm";
    const Page& source = TestPage(24);
    std::vector<uint8_t> strip;
    for (const RGBQUAD& entry : Halftone()) {
      strip.push_back(entry.rgbRed);
      strip.push_back(entry.rgbGreen);
      strip.push_back(entry.rgbBlue);
    }
    ready = WritePpm(page, source.width, source.height, source.pixels.data()) &&
            WritePpm(palette, 256, 1, strip.data());
  }
  ~MagickFiles() {
    if (folder.empty()) return;
    // The files go first, because rmdir removes only an empty folder. The output may not exist if
    // the program never ran, so results are ignored.
    for (const std::string& path : {page, palette, output}) remove(path.c_str());
    rmdir(folder.c_str());
  }
  // A copy's destructor would delete files that the original still uses.
  MagickFiles(const MagickFiles&) = delete;
  MagickFiles& operator=(const MagickFiles&) = delete;

  std::string folder;
  std::string page;
  std::string palette;
  std::string output;
  bool ready = false;
};

const MagickFiles& Files() {
  static const MagickFiles files;
  return files;
}

int RunMagick(const MagickFiles& files) {
  std::vector<std::string> arguments = {"convert", "-limit",         "thread", "1",           files.page,
                                        "-dither", "FloydSteinberg", "-remap", files.palette, files.output};
  std::vector<char*> argv;
  for (std::string& argument : arguments) argv.push_back(&argument[0]);
  argv.push_back(nullptr);
  pid_t child = 0;
  if (posix_spawnp(&child, "convert", nullptr, nullptr, argv.data(), environ) != 0) return -1;
  int status = 0;
  if (waitpid(child, &status, 0) != child) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void ImageMagickRemap(benchmark::State& state) {
  const MagickFiles& files = Files();
  if (!files.ready) {
    state.SkipWithError("cannot write the page for ImageMagick");
    return;
  }
  for (auto _ : state) {
    // The measured time includes starting the process, reading both files and writing the result.
    if (RunMagick(files) != 0) {
      state.SkipWithError("ImageMagick's convert did not run");
      return;
    }
  }
  CountPageBytes(state, TestPage(24));
}

const bool registered = [] {
  RegisterComparison("histogram, gray", HistogramOurs<8>, "cv::calcHist", BENCH_PEER(HistogramOpenCv<8>));
  RegisterComparison("histogram, colour (4 channels)", HistogramOurs<24>, "cvtColor + 4 cv::calcHist",
                     BENCH_PEER(HistogramOpenCv<24>));
  RegisterOperation("colour table build (SetPalette)", TableBuild);
  RegisterComparison("reduce to halftone indexes", ReduceOurs<false>, "ImageMagick FS remap",
                     ImageMagickRemap);
  RegisterComparison("reduce to halftone colours", ReduceOurs<true>, "ImageMagick FS remap",
                     ImageMagickRemap);
  RegisterComparison("reduce to indexes vs plain loop", ReduceOurs<false>, "plain serpentine FS",
                     PlainFloydSteinberg);
  return true;
}();

}  // namespace
