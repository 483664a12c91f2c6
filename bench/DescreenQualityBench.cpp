// SPDX-License-Identifier: MIT
// How well the descreen works, on a synthetic print: a continuous-tone
// picture screened with a clustered-dot pattern of 133 lines per inch (one
// screen angle per channel), with text and ruled lines printed over it and
// beside it, "scanned" at 300 and 600 dpi by averaging 4 x 4 samples per
// pixel. The same page without the screen is the original. Reported as
// counters, once per case:
//   screen_before, screen_after: RMS error against the original on the
//     picture and paper away from the text (how much of the screen is left);
//   text_before, text_after: RMS error on the text and ruled lines and
//     their one-pixel border, over the picture and beside it;
//   paper_text_after: the same for the text on plain paper only, where the
//     scan has no screen (its error before is 0): what the filter blurs.
// With OpenCV the 5 x 5 median and the bilateral filter (d = 9) are measured
// on the same page for comparison. The time is that of the descreen.
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "Include/ImageProcessing.h"
#include "bench/BenchSupport.h"

#if IMAGEPROCESSING_BENCH_OPENCV
#  include <opencv2/core.hpp>
#  include <opencv2/imgproc.hpp>
#endif

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kRuling = 133.0;  // screen lines per inch
constexpr int kSubsamples = 4;     // per pixel and direction
constexpr double kWidthInches = 4.0;
constexpr double kHeightInches = 3.0;
constexpr double kPaper = 245.0;
constexpr double kInk = 15.0;

// Capitals of 5 x 7 cells, bit 4 the leftmost column.
struct Glyph {
  char c;
  uint8_t rows[7];
};
const Glyph kGlyphs[] = {
    {'A', {0x0E, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11}}, {'C', {0x0E, 0x11, 0x10, 0x10, 0x10, 0x11, 0x0E}},
    {'D', {0x1E, 0x11, 0x11, 0x11, 0x11, 0x11, 0x1E}}, {'E', {0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x1F}},
    {'H', {0x11, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11}}, {'I', {0x0E, 0x04, 0x04, 0x04, 0x04, 0x04, 0x0E}},
    {'L', {0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x1F}}, {'N', {0x11, 0x19, 0x15, 0x13, 0x11, 0x11, 0x11}},
    {'O', {0x0E, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E}}, {'P', {0x1E, 0x11, 0x11, 0x1E, 0x10, 0x10, 0x10}},
    {'R', {0x1E, 0x11, 0x11, 0x1E, 0x14, 0x12, 0x11}}, {'S', {0x0F, 0x10, 0x10, 0x0E, 0x01, 0x01, 0x1E}},
    {'T', {0x1F, 0x04, 0x04, 0x04, 0x04, 0x04, 0x04}}, {'W', {0x11, 0x11, 0x11, 0x15, 0x15, 0x1B, 0x11}},
};

const uint8_t* GlyphRows(char c) {
  for (const Glyph& glyph : kGlyphs) {
    if (glyph.c == c) return glyph.rows;
  }
  return nullptr;
}

// The page in inches: ink of the text and ruled lines.
bool TextInk(double x, double y) {
  // Ruled lines of 0.5 and 1 point across the page, and one down it.
  if (std::fabs(y - 0.35) < 0.5 / 144 || std::fabs(y - 2.65) < 1.0 / 144 || std::fabs(x - 3.6) < 0.5 / 144) {
    return true;
  }
  // Lines of capitals about 11 points high with strokes of 1.6 points.
  static const char* const kLines[] = {"THE SCREEN IS GONE", "TEXT STAYS SHARP", "HALFTONE PRINT",
                                       "SCANNED AT THIS DPI"};
  const double cell = 0.0225;  // inches per font cell
  for (int line = 0; line < 4; ++line) {
    const double top = 0.55 + line * 0.5;
    const double left = line % 2 == 0 ? 0.2 : 1.7;  // beside the picture and over it
    const int row = static_cast<int>(std::floor((y - top) / cell));
    if (row < 0 || row >= 7) continue;
    const int column = static_cast<int>(std::floor((x - left) / cell));
    if (column < 0) continue;
    const int index = column / 6;
    const char* text = kLines[line];
    if (index >= static_cast<int>(strlen(text)) || column % 6 == 5) continue;
    const uint8_t* rows = GlyphRows(text[index]);
    if (rows != nullptr && ((rows[row] >> (4 - column % 6)) & 1) != 0) return true;
  }
  return false;
}

// Ink coverage of the continuous-tone picture, 0 (paper) to 1, in the right
// part of the page; channel c shifts the pattern for colour.
double Tone(double x, double y, int c) {
  if (x < 1.5 || x > 3.8 || y < 0.2 || y > 2.8) return 0;
  const double u = (x - 1.5) / 2.3;
  const double v = (y - 0.2) / 2.6;
  const double wave =
      0.5 + 0.35 * std::sin(2 * kPi * (u * 1.3 + 0.2 * c)) * std::cos(2 * kPi * (v * 0.9 - 0.15 * c));
  const double blob = 0.3 * std::exp(-((u - 0.6) * (u - 0.6) + (v - 0.4) * (v - 0.4)) / 0.02);
  const double t = 0.15 + 0.7 * (0.7 * wave + 0.3 * u) + blob;
  return t < 0.02 ? 0.02 : t > 0.95 ? 0.95 : t;
}

// The clustered-dot screen at `angle` degrees: ink where the tone exceeds
// the spot function, which is 0 at the cell centres and 1 at their corners.
bool Screened(double x, double y, double tone, double angle) {
  const double a = angle * kPi / 180;
  const double u = (x * std::cos(a) + y * std::sin(a)) * kRuling;
  const double v = (-x * std::sin(a) + y * std::cos(a)) * kRuling;
  const double spot = (2 - std::cos(2 * kPi * u) - std::cos(2 * kPi * v)) / 4;
  return spot < tone;
}

struct Scene {
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t bpp = 0;
  std::vector<uint8_t> original;
  std::vector<uint8_t> screened;
  std::vector<uint8_t> textEdge;   // per pixel: on the text or one pixel from it
  std::vector<uint8_t> paperText;  // the same where the page around has no picture
  std::vector<uint8_t> away;       // per pixel: picture or paper at least 4 pixels from text and border
};

Scene MakeScene(unsigned dpi, uint32_t bpp) {
  Scene scene;
  scene.width = static_cast<uint32_t>(kWidthInches * dpi);
  scene.height = static_cast<uint32_t>(kHeightInches * dpi);
  scene.bpp = bpp;
  const int channels = bpp == 24 ? 3 : 1;
  const double angles[3] = {15, 75, 0};
  const size_t pixels = static_cast<size_t>(scene.width) * scene.height;
  scene.original.resize(pixels * channels);
  scene.screened.resize(pixels * channels);
  std::vector<uint8_t> text(pixels, 0);
  const double samples = kSubsamples * kSubsamples;
  for (uint32_t py = 0; py < scene.height; ++py) {
    for (uint32_t px = 0; px < scene.width; ++px) {
      double contone[3] = {0, 0, 0};
      double screen[3] = {0, 0, 0};
      int inked = 0;
      for (int sy = 0; sy < kSubsamples; ++sy) {
        for (int sx = 0; sx < kSubsamples; ++sx) {
          const double x = (px + (sx + 0.5) / kSubsamples) / dpi;
          const double y = (py + (sy + 0.5) / kSubsamples) / dpi;
          const bool ink = TextInk(x, y);
          inked += ink ? 1 : 0;
          for (int c = 0; c < channels; ++c) {
            const double tone = Tone(x, y, channels == 3 ? c : 0);
            contone[c] += ink ? 1.0 : tone;
            screen[c] += ink || Screened(x, y, tone, channels == 3 ? angles[c] : 45) ? 1.0 : 0.0;
          }
        }
      }
      const size_t i = static_cast<size_t>(py) * scene.width + px;
      text[i] = inked > 0 ? 1 : 0;
      for (int c = 0; c < channels; ++c) {
        scene.original[i * channels + c] =
            static_cast<uint8_t>(kPaper - (kPaper - kInk) * contone[c] / samples + 0.5);
        scene.screened[i * channels + c] =
            static_cast<uint8_t>(kPaper - (kPaper - kInk) * screen[c] / samples + 0.5);
      }
    }
  }
  // Distances to the text by growing its mask one pixel at a time.
  std::vector<uint8_t> near = text;
  scene.textEdge.assign(pixels, 0);
  for (int step = 1; step <= 4; ++step) {
    std::vector<uint8_t> grown = near;
    for (uint32_t y = 1; y + 1 < scene.height; ++y) {
      for (uint32_t x = 1; x + 1 < scene.width; ++x) {
        const size_t i = static_cast<size_t>(y) * scene.width + x;
        grown[i] = near[i] | near[i - 1] | near[i + 1] | near[i - scene.width] | near[i + scene.width];
      }
    }
    near = grown;
    if (step == 1) scene.textEdge = near;
  }
  scene.paperText.assign(pixels, 0);
  for (uint32_t y = 0; y < scene.height; ++y) {
    for (uint32_t x = 0; x < scene.width; ++x) {
      const size_t i = static_cast<size_t>(y) * scene.width + x;
      // The picture starts at 1.5 inches; its screen reaches 4 pixels out.
      scene.paperText[i] = scene.textEdge[i] != 0 && x + 4 < 1.5 * dpi ? 1 : 0;
    }
  }
  scene.away.assign(pixels, 0);
  const uint32_t border = 8;
  for (uint32_t y = border; y + border < scene.height; ++y) {
    for (uint32_t x = border; x + border < scene.width; ++x) {
      const size_t i = static_cast<size_t>(y) * scene.width + x;
      scene.away[i] = near[i] == 0 ? 1 : 0;
    }
  }
  return scene;
}

double RmsError(const Scene& scene, const std::vector<uint8_t>& image, const std::vector<uint8_t>& mask) {
  const int channels = scene.bpp == 24 ? 3 : 1;
  double sum = 0;
  size_t count = 0;
  for (size_t i = 0; i < mask.size(); ++i) {
    if (mask[i] == 0) continue;
    for (int c = 0; c < channels; ++c) {
      const double d = static_cast<double>(image[i * channels + c]) - scene.original[i * channels + c];
      sum += d * d;
      ++count;
    }
  }
  return count == 0 ? 0 : std::sqrt(sum / static_cast<double>(count));
}

// The screened page through the descreen in strips of 64 rows.
bool Descreen(const Scene& scene, unsigned dpi, std::vector<uint8_t>* out) {
  const size_t row = static_cast<size_t>(scene.width) * scene.bpp / 8;
  out->assign(scene.screened.size(), 0);
  CImageDescreen filter;
  filter.Create(dpi, 1);
  size_t written = 0;
  bool failed = false;
  bench::ForEachStrip(scene.height, bench::kStripRows, [&](uint32_t y, uint32_t rows) {
    const unsigned long bytes = filter.Apply(scene.width, rows, scene.bpp, scene.screened.data() + y * row,
                                             y == 0 ? fsFirst : fsMiddle, out->data() + written);
    failed = failed || bytes == c_ulApplyFailed;
    written += failed ? 0 : bytes;
  });
  const unsigned long bytes =
      filter.Apply(scene.width, 0, scene.bpp, scene.screened.data(), fsLast, out->data() + written);
  return !failed && bytes != c_ulApplyFailed && written + bytes == out->size();
}

void Report(benchmark::State& state, const std::string& prefix, const Scene& scene,
            const std::vector<uint8_t>& image) {
  state.counters[prefix + "screen"] = RmsError(scene, image, scene.away);
  state.counters[prefix + "text"] = RmsError(scene, image, scene.textEdge);
  state.counters[prefix + "paper_text"] = RmsError(scene, image, scene.paperText);
}

template <unsigned Dpi, uint32_t Bpp>
void Quality(benchmark::State& state) {
  static const Scene scene = MakeScene(Dpi, Bpp);
  std::vector<uint8_t> out;
  for (auto _ : state) {
    if (!Descreen(scene, Dpi, &out)) {
      state.SkipWithError("descreen failed");
      return;
    }
  }
  state.counters["screen_before"] = RmsError(scene, scene.screened, scene.away);
  state.counters["text_before"] = RmsError(scene, scene.screened, scene.textEdge);
  state.counters["paper_text_before"] = RmsError(scene, scene.screened, scene.paperText);
  Report(state, "after_", scene, out);
#if IMAGEPROCESSING_BENCH_OPENCV
  const cv::Mat source(static_cast<int>(scene.height), static_cast<int>(scene.width),
                       Bpp == 24 ? CV_8UC3 : CV_8UC1, const_cast<uint8_t*>(scene.screened.data()));
  cv::Mat median;
  cv::medianBlur(source, median, 5);
  Report(state, "median5_", scene, std::vector<uint8_t>(median.data, median.data + scene.screened.size()));
  cv::Mat bilateral;
  cv::bilateralFilter(source, bilateral, 9, 40.0, 4.0);
  Report(state, "bilateral9_", scene,
         std::vector<uint8_t>(bilateral.data, bilateral.data + scene.screened.size()));
#endif
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(scene.screened.size()));
}

const bool registered = [] {
  bench::RegisterOperation("descreen quality, 133 lpi print at 300 dpi, gray", Quality<300, 8>);
  bench::RegisterOperation("descreen quality, 133 lpi print at 600 dpi, gray", Quality<600, 8>);
  bench::RegisterOperation("descreen quality, 133 lpi print at 300 dpi, colour", Quality<300, 24>);
  bench::RegisterOperation("descreen quality, 133 lpi print at 600 dpi, colour", Quality<600, 24>);
  return true;
}();

}  // namespace
