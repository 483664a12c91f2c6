// SPDX-License-Identifier: MIT
// The fringe removal on A4 colour pages at 300 and 600 dpi in strips of 64
// rows, against an edge-preserving smoothing of the same window (bilateral,
// d = 9) and the smallest median, and on a synthetic scan of fringed text
// against the same bilateral smoothing of that page,
// where it also reports how much colour it leaves at the text edges and how
// much of the colour areas it changed.
#include <cmath>
#include <cstring>
#include <vector>

#include "Include/ImageProcessing.h"
#include "bench/BenchSupport.h"

#if IMAGEPROCESSING_BENCH_OPENCV
#  include <opencv2/imgproc.hpp>
#endif

namespace {

using namespace bench;

constexpr uint32_t kWidth600 = 4960;
constexpr uint32_t kHeight600 = 7016;

template <unsigned Dpi>
const Page& ColourPage() {
  return Dpi >= 600 ? TestPage(24, kWidth600, kHeight600) : TestPage(24);
}

// Feeds the page to the filter as a driver does and returns the bytes written.
size_t Defringe(CImageFringeRemoval& filter, const Page& page, uint8_t* out) {
  size_t written = 0;
  ForEachStrip(page.height, kStripRows, [&](uint32_t y, uint32_t rows) {
    written += filter.Apply(page.width, rows, 24, page.Row(y), y == 0 ? fsFirst : fsMiddle, out + written);
  });
  written += filter.Apply(page.width, 0, 24, nullptr, fsLast, out + written);
  return written;
}

template <unsigned Dpi>
void FringeRemoval(benchmark::State& state) {
  const Page& page = ColourPage<Dpi>();
  std::vector<uint8_t> out(page.Bytes());
  CImageFringeRemoval filter;
  filter.Create(Dpi, 1);
  for (auto _ : state) {
    if (Defringe(filter, page, out.data()) != page.Bytes()) state.SkipWithError("short output");
    benchmark::DoNotOptimize(out.data());
  }
  CountPageBytes(state, page);
}

// ------------------------------------------------------------ fringed text

struct Yiq {
  double y, chroma;
};

Yiq Measure(const uint8_t* p) {
  const double r = p[0], g = p[1], b = p[2];
  return {0.299 * r + 0.587 * g + 0.114 * b,
          std::fabs(0.596 * r - 0.274 * g - 0.322 * b) + std::fabs(0.211 * r - 0.523 * g + 0.312 * b)};
}

// A scan of a page of text and colour at `dpi`: the text dark and neutral,
// its red channel lying `shift` pixels right and its blue channel `shift`
// rows lower than green, as the sensor rows of a colour scanner that do not
// quite meet; below the text, away from it, a saturated hue ramp, a pale
// highlight, a dark blue and a smooth picture. `ideal` is the same scan with
// the channels in register, `area` marks the pixels of the colour areas.
struct FringedPage {
  Page scan;
  Page ideal;
  std::vector<uint8_t> colourArea;
};

const FringedPage& FringedTextPage(unsigned dpi) {
  static FringedPage pages[2];
  FringedPage& made = pages[dpi >= 600 ? 1 : 0];
  if (!made.scan.pixels.empty()) return made;
  const uint32_t scale = dpi >= 600 ? 2 : 1;
  const uint32_t width = kPageWidth * scale, height = kPageHeight * scale;
  const long shift = static_cast<long>(scale);
  std::vector<uint8_t> ink(static_cast<size_t>(width) * height, 0);
  uint32_t state = 2463534242u;
  auto next = [&state](uint32_t limit) {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return state % limit;
  };
  auto fill = [&](uint32_t left, uint32_t top, uint32_t w, uint32_t h) {
    for (uint32_t y = top; y < top + h; ++y) memset(&ink[static_cast<size_t>(y) * width + left], 1, w);
  };
  // Lines of words of glyphs made of stems and bars, 3 pixels thick at 300 dpi.
  const uint32_t margin = 150 * scale, glyphW = 16 * scale, glyphH = 24 * scale, stroke = 3 * scale;
  const uint32_t textBottom = height / 2;
  for (uint32_t top = margin; top + glyphH < textBottom; top += 40 * scale) {
    uint32_t x = margin;
    while (x + 8 * (glyphW + stroke) < width - margin) {
      const uint32_t glyphs = 2 + next(7);
      for (uint32_t g = 0; g < glyphs; ++g, x += glyphW + stroke) {
        const uint32_t shape = 1 + next(63);
        if (shape & 1) fill(x, top, stroke, glyphH);
        if (shape & 2) fill(x + glyphW - stroke, top, stroke, glyphH);
        if (shape & 4) fill(x + glyphW / 2 - stroke / 2, top, stroke, glyphH);
        if (shape & 8) fill(x, top, glyphW, stroke);
        if (shape & 16) fill(x, top + glyphH / 2 - stroke / 2, glyphW, stroke);
        if (shape & 32) fill(x, top + glyphH - stroke, glyphW, stroke);
      }
      x += 12 * scale;
    }
  }
  auto inked = [&](long x, long y) {
    return x >= 0 && y >= 0 && x < static_cast<long>(width) && y < static_cast<long>(height) &&
           ink[static_cast<size_t>(y) * width + static_cast<size_t>(x)] != 0;
  };
  for (Page* page : {&made.scan, &made.ideal}) {
    page->width = width;
    page->height = height;
    page->bpp = 24;
    page->rowBytes = 3 * width;
    page->pixels.assign(static_cast<size_t>(page->rowBytes) * height, 0);
  }
  made.colourArea.assign(static_cast<size_t>(width) * height, 0);
  const double paper[3] = {238, 236, 228}, dark[3] = {30, 28, 34};
  const uint32_t areaTop = textBottom + 100 * scale, bandH = 300 * scale;
  for (uint32_t y = 0; y < height; ++y) {
    for (uint32_t x = 0; x < width; ++x) {
      const long lx = x, ly = y;
      double scanned[3], registered[3];
      const bool channelInk[3] = {inked(lx - shift, ly), inked(lx, ly), inked(lx, ly - shift)};
      for (int c = 0; c < 3; ++c) {
        scanned[c] = channelInk[c] ? dark[c] : paper[c];
        registered[c] = inked(lx, ly) ? dark[c] : paper[c];
      }
      const bool inArea = y >= areaTop && y < areaTop + 4 * bandH && x >= margin && x < width - margin;
      if (inArea) {
        const uint32_t band = (y - areaTop) / bandH;
        const double u = static_cast<double>(x - margin) / (width - 2 * margin);
        const double v = static_cast<double>((y - areaTop) % bandH) / bandH;
        double c[3];
        if (band == 0) {  // saturated hues
          const double h = 6 * u, f = h - std::floor(h);
          const int sector = static_cast<int>(h) % 6;
          const double up = 255 * f, down = 255 * (1 - f);
          const double hues[6][3] = {{255, up, 0},   {down, 255, 0}, {0, 255, up},
                                     {0, down, 255}, {up, 0, 255},   {255, 0, down}};
          memcpy(c, hues[sector], sizeof c);
        } else if (band == 1) {  // a pale highlight, then a dark blue
          const double pale[3] = {250, 240, 160}, navy[3] = {30, 40, 110};
          memcpy(c, u < 0.5 ? pale : navy, sizeof c);
        } else {  // a smooth picture: sky, sun and hills
          const double w = band == 2 ? v / 2 : 0.5 + v / 2;
          const double hill = 0.62 + 0.08 * std::sin(u * 7.0);
          const double sun = std::exp(-((u - 0.7) * (u - 0.7) + (w - 0.35) * (w - 0.35)) * 60.0);
          if (w > hill) {
            c[0] = 255 * (0.25 - 0.15 * (w - hill));
            c[1] = 255 * (0.55 - 0.25 * (w - hill));
            c[2] = 255 * 0.20;
          } else {
            c[0] = 255 * std::fmin(1.0, 0.55 + 0.4 * w + 0.4 * sun);
            c[1] = 255 * std::fmin(1.0, 0.45 + 0.3 * w + 0.35 * sun);
            c[2] = 255 * std::fmin(1.0, 0.85 - 0.5 * w + 0.1 * sun);
          }
        }
        memcpy(scanned, c, sizeof c);
        memcpy(registered, c, sizeof c);
        made.colourArea[static_cast<size_t>(y) * width + x] = 1;
      }
      uint8_t* s = made.scan.Row(y) + 3 * x;
      uint8_t* i = made.ideal.Row(y) + 3 * x;
      for (int c = 0; c < 3; ++c) {
        const double noise = static_cast<double>(next(5)) - 2.0;  // a scanner's, the same in both
        s[c] = static_cast<uint8_t>(std::fmin(255.0, std::fmax(0.0, scanned[c] + noise)));
        i[c] = static_cast<uint8_t>(std::fmin(255.0, std::fmax(0.0, registered[c] + noise)));
      }
    }
  }
  return made;
}

template <unsigned Dpi>
void FringedText(benchmark::State& state) {
  const FringedPage& page = FringedTextPage(Dpi);
  std::vector<uint8_t> out(page.scan.Bytes());
  CImageFringeRemoval filter;
  filter.Create(Dpi, 1);
  for (auto _ : state) {
    if (Defringe(filter, page.scan, out.data()) != page.scan.Bytes()) state.SkipWithError("short output");
    benchmark::DoNotOptimize(out.data());
  }
  CountPageBytes(state, page.scan);

  // The fringes: pixels that the misregistration made coloured (chroma of
  // 10 or more where the registered scan has less).
  double fringes = 0, chromaBefore = 0, chromaAfter = 0, stillColoured = 0, brightnessShift = 0;
  double areaPixels = 0, areaChanged = 0;
  const size_t pixels = static_cast<size_t>(page.scan.width) * page.scan.height;
  for (size_t p = 0; p < pixels; ++p) {
    const uint8_t* scanned = page.scan.pixels.data() + 3 * p;
    const uint8_t* filtered = out.data() + 3 * p;
    if (page.colourArea[p] != 0) {
      areaPixels += 1;
      areaChanged += memcmp(scanned, filtered, 3) != 0 ? 1 : 0;
      continue;
    }
    const Yiq before = Measure(scanned), ideal = Measure(page.ideal.pixels.data() + 3 * p);
    if (before.chroma < 10.0 || ideal.chroma >= 10.0) continue;
    const Yiq after = Measure(filtered);
    fringes += 1;
    chromaBefore += before.chroma;
    chromaAfter += after.chroma;
    stillColoured += after.chroma >= 10.0 ? 1 : 0;
    brightnessShift += std::fabs(after.y - before.y);
  }
  state.counters["fringe_px"] = fringes;
  state.counters["chroma_before"] = chromaBefore / fringes;
  state.counters["chroma_after"] = chromaAfter / fringes;
  state.counters["still_coloured_%"] = 100.0 * stillColoured / fringes;
  state.counters["dY"] = brightnessShift / fringes;
  state.counters["colour_px"] = areaPixels;
  state.counters["colour_changed_px"] = areaChanged;
}

// ------------------------------------------------------------------- peers

#if IMAGEPROCESSING_BENCH_OPENCV
// Kind 0: bilateral, 1: median, on the A4 page; 2: bilateral on the fringed
// text page.
template <unsigned Dpi, int Kind>
void Peer(benchmark::State& state) {
  const Page& page = Kind == 2 ? FringedTextPage(Dpi).scan : ColourPage<Dpi>();
  std::vector<uint8_t> out(page.Bytes());
  for (auto _ : state) {
    ForEachStrip(page.height, kStripRows, [&](uint32_t y, uint32_t rows) {
      const cv::Mat source(static_cast<int>(rows), static_cast<int>(page.width), CV_8UC3,
                           const_cast<uint8_t*>(page.Row(y)), page.rowBytes);
      cv::Mat target(static_cast<int>(rows), static_cast<int>(page.width), CV_8UC3,
                     out.data() + static_cast<size_t>(y) * page.rowBytes, page.rowBytes);
      if (Kind != 1) {
        cv::bilateralFilter(source, target, 9, 75.0, 75.0);
      } else {
        cv::medianBlur(source, target, 3);
      }
    });
    benchmark::DoNotOptimize(out.data());
  }
  CountPageBytes(state, page);
}
#endif

const bool registered = [] {
  RegisterComparison("fringe removal, colour 300 dpi", FringeRemoval<300>, "bilateralFilter d=9",
                     BENCH_PEER(Peer<300, 0>));
  RegisterComparison("fringe removal, colour 600 dpi", FringeRemoval<600>, "bilateralFilter d=9",
                     BENCH_PEER(Peer<600, 0>));
  RegisterComparison("fringe removal, colour 300 dpi, vs median", FringeRemoval<300>, "medianBlur 3",
                     BENCH_PEER(Peer<300, 1>));
  RegisterComparison("fringe removal, colour 600 dpi, vs median", FringeRemoval<600>, "medianBlur 3",
                     BENCH_PEER(Peer<600, 1>));
  RegisterComparison("fringe removal, fringed text 300 dpi", FringedText<300>, "bilateralFilter d=9",
                     BENCH_PEER(Peer<300, 2>));
  RegisterComparison("fringe removal, fringed text 600 dpi", FringedText<600>, "bilateralFilter d=9",
                     BENCH_PEER(Peer<600, 2>));
  return true;
}();

}  // namespace
