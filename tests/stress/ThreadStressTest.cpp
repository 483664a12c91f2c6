// SPDX-License-Identifier: MIT
// Objects are independent, so a caller may use several on different threads
// at once, all logging. Eight threads each run their own objects of every
// class over random images in strips, with the log on (debug output and
// "Log.txt", every decoration). Each thread's output must equal the same work
// done on one thread, and every log line must arrive whole, none lost. Built
// with ThreadSanitizer (IMAGEPROCESSING_SANITIZE_THREAD) this is also the
// check that no two threads race on shared state.
//
// The program has its own main(): the logger is created once per process, so
// its settings (every output, every flag) are written before anything logs.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <fstream>

#include <gtest/gtest.h>

#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "Include/ImageProcessing.h"
#include "Include/Services/Win/ModuleLogger.h"
#include "colour/ErrorNoise.h"
#include "platform/PlatformTestHooks.h"
#include "tests/support/TempFolder.h"
#include "tests/support/TestHost.h"
#include "tests/support/TestImages.h"

namespace {

using testsupport::RandomImage;
using testsupport::TempFolder;
using testsupport::TestImage;
using testsupport::TestRandom;

const int kThreads = 8;

std::mutex g_outputMutex;
std::string g_debugOutput;

void CaptureDebugOutput(const char* text, void*) {
  std::lock_guard<std::mutex> lock(g_outputMutex);
  g_debugOutput += text;
}

std::string TakeDebugOutput() {
  std::lock_guard<std::mutex> lock(g_outputMutex);
  std::string taken;
  taken.swap(g_debugOutput);
  return taken;
}

// The logger's folder: in a temporary home on POSIX; on Windows the
// system's per-user folder 28, which the test program has to itself (it
// runs alone, RUN_SERIAL) and gives back with the test host's settings.
std::string g_logFolder;

std::string LogPath(const char* name) { return g_logFolder + PLATFORM_PATH_SEPARATOR + name; }
void WriteLogFile(const char* name, const std::string& contents) {
  std::ofstream(LogPath(name), std::ios::binary | std::ios::trunc) << contents;
}
std::string ReadLogFile(const char* name) {
  std::ifstream in(LogPath(name), std::ios::binary);
  std::stringstream contents;
  contents << in.rdbuf();
  return contents.str();
}

typedef std::vector<uint8_t> Bytes;

void Append(Bytes* out, const uint8_t* data, unsigned long bytes) {
  ASSERT_NE(bytes, c_ulApplyFailed);
  out->insert(out->end(), data, data + bytes);
}

// Strip heights for an image of `rows` rows, from the job's own sequence.
std::vector<uint32_t> Strips(TestRandom& random, uint32_t rows) {
  std::vector<uint32_t> strips;
  for (uint32_t done = 0; done < rows;) {
    const uint32_t height = std::min(rows - done, 4 + random.Below(20));
    strips.push_back(height);
    done += height;
  }
  return strips;
}

// Runs a streaming class over `image` as the strip protocol says, sizing each
// destination by the class's size query.
template <typename ApplyFunction>
void Stream(TestImage& image, TestRandom& random, uint32_t lag, ApplyFunction apply, Bytes* out) {
  uint32_t row = 0;
  const std::vector<uint32_t> strips = Strips(random, image.height);
  Bytes destination((image.height + lag + 2) * static_cast<size_t>(image.rowBytes) + 64);
  for (size_t i = 0; i < strips.size(); ++i) {
    const FilterStage stage = i == 0 ? fsFirst : fsMiddle;
    Append(out, destination.data(), apply(strips[i], image.Row(row), stage, destination.data()));
    row += strips[i];
  }
  Append(out, destination.data(), apply(0, nullptr, fsLast, destination.data()));
}

// Everything one thread does: every class on images of its own seed.
Bytes Work(uint32_t seed) {
  Bytes out;
  TestRandom random(seed);
  const uint32_t width = 40 + random.Below(60);
  const uint32_t height = 30 + random.Below(40);
  TestImage colour = RandomImage(width, height, 24, 4, seed);
  TestImage gray = RandomImage(width, height, 8, 4, seed + 1);
  TestImage packed = RandomImage(width, height, 24, 1, seed + 2);
  TestImage bits = RandomImage(width, height, 1, 1, seed + 3);

  for (TestImage* image : {&colour, &gray}) {
    CImageFilter filter;
    filter.Create(static_cast<SystemFilter>(random.Below(50)), 4);
    Stream(
        *image, random, 8,
        [&](uint32_t rows, uint8_t* src, FilterStage stage, uint8_t* dst) {
          return filter.Apply(width, rows, image->bpp, src, stage, dst);
        },
        &out);

    CImageDescreen descreen;
    descreen.Create(150 + 150 * random.Below(4), 4);
    Stream(
        *image, random, 3,
        [&](uint32_t rows, uint8_t* src, FilterStage stage, uint8_t* dst) {
          return descreen.Apply(width, rows, image->bpp, src, stage, dst);
        },
        &out);

    CImageBkgRemoval background;
    background.Create(static_cast<int>(random.Below(100)), 150, 4);
    Stream(
        *image, random, 0,
        [&](uint32_t rows, uint8_t* src, FilterStage, uint8_t* dst) {
          return rows == 0 ? 0ul : background.Apply(width, rows, image->bpp, src, dst);
        },
        &out);
    const int level = background.CalcAutoBackgroundLevel(8, width, height, image->bpp, image->Row(0));
    out.push_back(static_cast<uint8_t>(level));
  }

  CImageFringeRemoval fringe;
  fringe.Create(150 + 150 * random.Below(4), 4);
  Stream(
      colour, random, 4,
      [&](uint32_t rows, uint8_t* src, FilterStage stage, uint8_t* dst) {
        return fringe.Apply(width, rows, 24, src, stage, dst);
      },
      &out);

  tagECFILTERINFO correction{};
  for (int k = 0; k < 4; ++k) {
    correction.nBrightness[k] = static_cast<int>(random.Below(21)) - 10;
    correction.nContrast[k] = static_cast<int>(random.Below(21)) - 10;
    correction.dGamma[k] = 0.8 + random.Below(5) * 0.1;
    correction.nShadow[k] = static_cast<int>(random.Below(50));
    correction.nHighlight[k] = static_cast<int>(random.Below(50));
  }
  tagECIMAGEINFO layout{3, width, height, packed.rowBytes};
  CExpcorrFilter expcorr;
  expcorr.Create(&correction, &layout, 0, 0);
  Stream(
      packed, random, 0,
      [&](uint32_t rows, uint8_t* src, FilterStage stage, uint8_t* dst) {
        const unsigned long lines = rows == 0 ? 0 : expcorr.Apply(rows, src, stage, dst);
        return lines == c_ulApplyFailed ? lines : lines * packed.rowBytes;
      },
      &out);

  int brightness[3] = {10, -5, 0}, contrast[3] = {5, 0, -5}, gamma[3] = {100, 120, 90};
  int highlight[3] = {255, 240, 250}, shadow[3] = {0, 10, 20};
  CImageAdjustment adjustment;
  adjustment.Create(3, brightness, contrast, gamma, 0, highlight, shadow, 0, 0);
  Stream(
      packed, random, 0,
      [&](uint32_t rows, uint8_t* src, FilterStage, uint8_t* dst) {
        return rows == 0 ? 0ul : adjustment.Apply(width, rows, 24, src, dst);
      },
      &out);

  for (int32_t method = 0; method < 5; ++method) {
    for (TestImage* image : {&packed, &bits}) {
      tagRESAMPLEINFO request{method, width, height, method == 2 ? width / 2 + 3 : 1u, height / 2 + 5};
      CImageResample resample;
      resample.Create(&request);
      Bytes destination;
      uint32_t row = 0;
      const std::vector<uint32_t> strips = Strips(random, image->height);
      for (size_t i = 0; i <= strips.size(); ++i) {
        const bool last = i == strips.size();
        const uint32_t rows = last ? 0 : strips[i];
        uint8_t* src = last ? nullptr : image->Row(row);
        const FilterStage stage = last ? fsLast : i == 0 ? fsFirst : fsMiddle;
        const unsigned long bytes = resample.Apply(width, rows, image->bpp, src, stage, nullptr, nullptr);
        if (bytes == c_ulApplyFailed) break;
        destination.assign(bytes + 1, 0);
        Append(&out, destination.data(),
               resample.Apply(width, rows, image->bpp, src, stage, destination.data(), nullptr));
        row += rows;
      }
    }
  }

  for (TestImage* image : {&packed, &bits}) {
    Bytes turned(image->pixels.size() + 8 * height);
    for (auto transform : {CImageTransform::Rotate90, CImageTransform::Rotate180, CImageTransform::Rotate270,
                           CImageTransform::VerticalFlip, CImageTransform::HorizontalFlip}) {
      Append(&out, turned.data(), transform(width, height, image->bpp, image->Row(0), turned.data()));
    }
  }

  // The convertor seeds its error rows from the C library's one generator,
  // which threads share (see main), so it runs with noise of its own here.
  RGBQUAD palette[256];
  CImagePalette().GetPalette(palette);
  CImageConvertor convertor;
  convertor.Create(palette, width);
  Bytes indexes(static_cast<size_t>(width) * height);
  Append(&out, indexes.data(), convertor.Convert(height, packed.Row(0), indexes.data()));
  CImageHistogram histogram;
  histogram.Create(24);
  histogram.AddStatistics(packed.Row(0), packed.pixels.size());
  for (int channel = 0; channel < 4; ++channel) {
    unsigned char level = 0;
    out.push_back(static_cast<uint8_t>(histogram.GetMaxCount(channel, &level)));
    out.push_back(level);
  }

  CDefineExpcorrParams estimate;
  estimate.Create(&layout, 0, 0);
  estimate.AddData(height, packed.Row(0), fsFirst);
  tagECFILTERINFO proposal{};
  estimate.GetFilterInfo(&proposal);
  Append(&out, reinterpret_cast<const uint8_t*>(&proposal), sizeof proposal);

  CImageColor cast;
  cast.Create(static_cast<ImageFormat>(3), width, height, 1);
  cast.AddData(height, packed.Row(0), fsFirst);
  tagColorInfo offsets{};
  cast.GetBestColor(&offsets, nullptr);
  cast.SetColorValue(offsets);
  Bytes balanced(packed.pixels.size());
  Append(&out, balanced.data(), cast.Apply(height, packed.Row(0), balanced.data()));
  return out;
}

// The log lines of a text, each with its decoration checked and removed.
std::map<std::string, int> Messages(const std::string& text, int* malformed) {
  std::map<std::string, int> messages;
  size_t begin = 0;
  const std::string module = " ImageProcessing {";
  while (begin < text.size()) {
    const size_t end = text.find("\r\n", begin);
    if (end == std::string::npos) {
      ++*malformed;
      break;
    }
    const std::string line = text.substr(begin, end - begin);
    begin = end + 2;
    // [yyyy/mm/dd hh:mm:ss.mmm] ImageProcessing {TID}: message
    const size_t thread = line.find(module);
    const size_t colon = line.find("}: ", thread);
    if (line.size() < 26 || line[0] != '[' || line[24] != ']' || thread != 25 || colon == std::string::npos) {
      ++*malformed;
      continue;
    }
    ++messages[line.substr(colon + 3)];
  }
  return messages;
}

TEST(ThreadStress, EightThreadsGiveWhatOneThreadGivesAndLoseNoLogLine) {
  std::vector<Bytes> expected(kThreads);
  TakeDebugOutput();
  WriteLogFile("Log.txt", "");
  for (int t = 0; t < kThreads; ++t) expected[t] = Work(1000u + 17u * t);
  const std::string sequentialOutput = TakeDebugOutput();
  const std::string sequentialFile = ReadLogFile("Log.txt");

  std::vector<Bytes> results(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t, &results] { results[t] = Work(1000u + 17u * t); });
  }
  for (std::thread& thread : threads) thread.join();
  const std::string concurrentOutput = TakeDebugOutput();
  const std::string concurrentFile = ReadLogFile("Log.txt").substr(sequentialFile.size());

  for (int t = 0; t < kThreads; ++t) {
    EXPECT_FALSE(expected[t].empty());
    EXPECT_TRUE(results[t] == expected[t]) << "thread " << t;
  }
  int malformed = 0;
  const std::map<std::string, int> sequential = Messages(sequentialOutput, &malformed);
  EXPECT_FALSE(sequential.empty());
  EXPECT_EQ(Messages(concurrentOutput, &malformed), sequential);
  EXPECT_EQ(Messages(sequentialFile, &malformed), sequential);
  // Append access writes each line at the end at once; Wine's does not when
  // threads share the handle, so their lines can overwrite each other there.
  if (!testsupport::RunsUnderWine()) {
    EXPECT_EQ(Messages(concurrentFile, &malformed), sequential);
  }
  EXPECT_EQ(malformed, 0);
}

}  // namespace

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  TempFolder home;
#if defined(_WIN32)
  char folder[MAX_PATH] = {};
  SHGetFolderPathA(nullptr, CSIDL_LOCAL_APPDATA | CSIDL_FLAG_CREATE, nullptr, 0, folder);
  g_logFolder = std::string(folder) + "\\Kestrune";
  CreateDirectoryA(g_logFolder.c_str(), nullptr);
#else
  setenv("HOME", home.Path().c_str(), 1);
  setenv("XDG_DATA_HOME", (home.Path() + "/data").c_str(), 1);
  home.MakeFolders("data/Kestrune");
  g_logFolder = home.File("data/Kestrune");
#endif
  WriteLogFile(
      "Debug.ini",
      "[Modules]\r\nImageProcessing=3\r\n[Format]\r\nShowTime=1\r\nShowModule=1\r\nShowThread=1\r\n");
  PlatformSetDebugOutputSink(CaptureDebugOutput, nullptr);
  ModuleLogger();  // created before any thread, as the library requires
  // The colour reduction draws its noise from the C library's generator,
  // seeded with the time; threads drawing from it at once share one
  // sequence, so no thread could repeat its own output. A fixed generator
  // keeps every thread's work reproducible.
  SetErrorNoiseGeneratorForTesting([] { return 16383; });
  TakeDebugOutput();
  const int result = RUN_ALL_TESTS();
#if defined(_WIN32)
  WriteLogFile("Log.txt", "");
  testsupport::PrepareLoggerSettings(home);
#endif
  return result;
}
