// SPDX-License-Identifier: MIT
// Everything is drawn from fixed formulas and a fixed noise sequence, so the
// samples are the same on every machine.
#include "tools/scanproc/SampleScan.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "tools/scanproc/BitmapFont.h"

namespace scanproc {
namespace {

// M_PI is POSIX, not C++.
constexpr double kPi = 3.14159265358979323846;

// Paints a synthetic scan from back to front: the lid, the sheet, the tilted photo, then noise
// over the finished pixels. The drawing functions work in page pixels with y growing downwards and
// write through Canvas, which drops whatever falls outside the image, so a smaller image is a cut
// of the same page. One tone function feeds both pictures: the halftone passes it through three
// rotated dot screens, the photo uses it directly. Callers can read the same layout constants that
// place the pieces.
struct Rgb {
  double r, g, b;
};

const Rgb kPaper = {242, 238, 226};
const Rgb kInk = {28, 28, 34};

class Canvas {
 public:
  explicit Canvas(Image& image) : image_(image) {}

  void Put(long x, long y, const Rgb& c) {
    if (x < 0 || y < 0 || x >= static_cast<long>(image_.info.width) ||
        y >= static_cast<long>(image_.info.height)) {
      return;
    }
    uint8_t* p = image_.Row(static_cast<uint32_t>(y)) + 3 * x;
    p[0] = Clamp(c.r);
    p[1] = Clamp(c.g);
    p[2] = Clamp(c.b);
  }

  // One channel only, for the misregistration of a colour sensor.
  void PutChannel(long x, long y, int channel, double value) {
    if (x < 0 || y < 0 || x >= static_cast<long>(image_.info.width) ||
        y >= static_cast<long>(image_.info.height)) {
      return;
    }
    image_.Row(static_cast<uint32_t>(y))[3 * x + channel] = Clamp(value);
  }

  void FillRect(long left, long top, long right, long bottom, const Rgb& c) {
    for (long y = top; y < bottom; ++y) {
      for (long x = left; x < right; ++x) Put(x, y, c);
    }
  }

  // Text whose red channel lies one pixel right and blue one pixel left of
  // green, as the colour fringes of a scanner's sensor rows.
  void Text(long x, long y, int scale, const char* text) {
    for (const char* c = text; *c != '\0'; ++c, x += (kGlyphWidth + 1) * scale) {
      const uint8_t* rows = Glyph(*c);
      for (int gy = 0; gy < kGlyphHeight; ++gy) {
        for (int gx = 0; gx < kGlyphWidth; ++gx) {
          // Bit 4 of a glyph row is its leftmost column, hence the mask moves right as gx grows.
          if ((rows[gy] & (0x10 >> gx)) == 0) continue;
          for (int sy = 0; sy < scale; ++sy) {
            for (int sx = 0; sx < scale; ++sx) {
              const long px = x + gx * scale + sx;
              const long py = y + gy * scale + sy;
              // Each call leaves the other two channels alone, so the pixel left of a stroke loses
              // only its blue and the pixel right of it only its red.
              PutChannel(px + 1, py, 0, kInk.r);
              PutChannel(px, py, 1, kInk.g);
              PutChannel(px - 1, py, 2, kInk.b);
            }
          }
        }
      }
    }
  }

 private:
  // Adding 0.5 before the cast rounds to nearest: 43.56 becomes 44. The upper bound is applied
  // last, so 255.3 stays 255.
  static uint8_t Clamp(double v) { return static_cast<uint8_t>(std::min(255.0, std::max(0.0, v + 0.5))); }
  Image& image_;
};

// A fixed noise sequence, small as a scanner's.
class Noise {
 public:
  double Next() {
    // A 32-bit xorshift: a state other than zero never reaches zero, so the seed must not be zero
    // or the sequence would stand still.
    state_ ^= state_ << 13;
    state_ ^= state_ >> 17;
    state_ ^= state_ << 5;
    // The remainder 0..6 is shifted to whole steps from -3 to 3.
    return static_cast<double>(state_ % 7) - 3.0;
  }

 private:
  uint32_t state_ = 2463534242u;
};

// The continuous-tone picture that is printed as a halftone: a sunset sky
// over hills, in 0..1 per channel.
Rgb PictureTone(double u, double v) {
  // The skyline lies between v = 0.49 and v = 0.75, and larger v is lower in the picture.
  const double hill = 0.62 + 0.08 * std::sin(u * 7.0) + 0.05 * std::sin(u * 17.0 + 1.0);
  if (v > hill) {
    const double depth = (v - hill) / (1.0 - hill + 1e-9);
    return {0.25 - 0.15 * depth, 0.55 - 0.25 * depth, 0.20};
  }
  // The glow peaks at (0.7, 0.35), where red reaches 0.55 + 0.14 + 0.4 = 1.09. Callers therefore
  // limit the tones to 1.
  const double sun = std::exp(-((u - 0.7) * (u - 0.7) + (v - 0.35) * (v - 0.35)) * 60.0);
  return {0.55 + 0.4 * v + 0.4 * sun, 0.45 + 0.3 * v + 0.35 * sun, 0.85 - 0.5 * v + 0.1 * sun};
}

// A round-dot screen of `period` pixels at `degrees`: where a dot for ink
// amount `ink` (0..1) covers the point (x, y).
class Screen {
 public:
  Screen(double period, double degrees)
      : cos_(std::cos(degrees * kPi / 180.0) * 2.0 * kPi / period),
        sin_(std::sin(degrees * kPi / 180.0) * 2.0 * kPi / period) {}

  bool Covers(double x, double y, double ink) const {
    const double u = x * cos_ + y * sin_;
    const double v = -x * sin_ + y * cos_;
    return 0.5 - 0.25 * (std::cos(u) + std::cos(v)) < ink;  // 0 at dot centres
  }

 private:
  double cos_, sin_;
};

// The picture printed with a screen of `period` pixels and scanned: each
// pixel sees the share of its area that each ink's dots cover (3 x 3
// points), as the scanner's optics average what falls on a sensor cell.
void DrawHalftone(Canvas& canvas, long left, long top, long width, long height, double period) {
  // Subtractive inks with their usual screen angles: cyan, magenta, yellow.
  const Screen screens[3] = {Screen(period, 15), Screen(period, 75), Screen(period, 0)};
  const double absorbed[3] = {0.82, 0.78, 0.85};  // of red, green and blue by a full dot
  for (long y = 0; y < height; ++y) {
    for (long x = 0; x < width; ++x) {
      const Rgb tone = PictureTone(static_cast<double>(x) / width, static_cast<double>(y) / height);
      const double ink[3] = {1.0 - std::min(1.0, tone.r), 1.0 - std::min(1.0, tone.g),
                             1.0 - std::min(1.0, tone.b)};
      double covered[3] = {0, 0, 0};
      for (int sy = 0; sy < 3; ++sy) {
        for (int sx = 0; sx < 3; ++sx) {
          for (int k = 0; k < 3; ++k)
            covered[k] += screens[k].Covers(x + (sx + 0.5) / 3, y + (sy + 0.5) / 3, ink[k]);
        }
      }
      const Rgb c = {kPaper.r * (1.0 - absorbed[0] * covered[0] / 9),
                     kPaper.g * (1.0 - absorbed[1] * covered[1] / 9),
                     kPaper.b * (1.0 - absorbed[2] * covered[2] / 9)};
      canvas.Put(left + x, top + y, c);
    }
  }
}

// Lines of fringed text from `top`; answers the row below the last.
long DrawLines(Canvas& canvas, long left, long top, int scale, const std::vector<const char*>& lines) {
  for (const char* line : lines) {
    canvas.Text(left, top, scale, line);
    top += (kGlyphHeight + 5) * scale;
  }
  return top;
}

// A gray ramp over the light half of the levels and a bar of light colours.
void DrawLightRamps(Canvas& canvas, long left, long top, long width) {
  const Rgb colours[] = {{246, 226, 110}, {250, 240, 40},  {242, 200, 190},
                         {190, 216, 238}, {196, 230, 184}, {222, 204, 238}};
  const long patch = width / 6;
  for (long x = 0; x < width; ++x) {
    const double level = 128.0 + 127.0 * x / (width - 1);
    for (long dy = 0; dy < 70; ++dy) {
      canvas.Put(left + x, top + dy, {level, level, level});
      canvas.Put(left + x, top + 90 + dy, colours[std::min(5L, x / patch)]);
    }
  }
}

// A light photograph, in the colours of a bright summer day, lying at
// `degrees` with a white border.
void DrawPhoto(Canvas& canvas, double centreX, double centreY, double width, double height, double degrees) {
  const double a = degrees * kPi / 180.0;
  const double cosA = std::cos(a), sinA = std::sin(a);
  const double halfW = width / 2, halfH = height / 2;
  const double reach = std::hypot(halfW, halfH) + 2;
  for (long y = static_cast<long>(centreY - reach); y < static_cast<long>(centreY + reach); ++y) {
    for (long x = static_cast<long>(centreX - reach); x < static_cast<long>(centreX + reach); ++x) {
      const double dx = x - centreX, dy = y - centreY;
      const double u = dx * cosA + dy * sinA;  // in the photo's own axes
      const double v = -dx * sinA + dy * cosA;
      if (std::fabs(u) > halfW || std::fabs(v) > halfH) continue;
      const double border = 24;
      if (std::fabs(u) > halfW - border || std::fabs(v) > halfH - border) {
        canvas.Put(x, y, {250, 250, 248});
        continue;
      }
      const Rgb t = PictureTone((u + halfW) / width, (v + halfH) / height);
      // Washed with light, its brightest tones just below the paper's.
      canvas.Put(x, y,
                 {255 * (0.36 + 0.5 * std::min(1.0, t.r)), 255 * (0.36 + 0.5 * std::min(1.0, t.g)),
                  255 * (0.36 + 0.5 * std::min(1.0, t.b))});
    }
  }
}

void AddNoise(Image& image) {
  Noise noise;
  for (uint32_t y = 0; y < image.info.height; ++y) {
    uint8_t* row = image.Row(y);
    for (uint32_t i = 0; i < 3 * image.info.width; ++i) {
      const double v = row[i] + noise.Next();
      row[i] = static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v);
    }
  }
}

Image Blank(uint32_t width, uint32_t height, double dpi) {
  Image image;
  ImageInfo info;
  info.width = width;
  info.height = height;
  info.bpp = 24;
  info.dpi = dpi;
  image.Allocate(info);
  return image;
}

// A document lying on the glass, turned by `degrees` about its centre: each
// pixel near its edge takes the share of its 4 x 4 points inside, so the
// edges are smooth as a scanner's optics make them. `content` gives the
// colour at (u, v), 0..1 across and down the upright document.
template <typename Content>
void DrawTurned(Image& image, double centreX, double centreY, double width, double height, double degrees,
                Content content) {
  const double a = degrees * kPi / 180.0;
  const double cosA = std::cos(a), sinA = std::sin(a);
  const double halfW = width / 2, halfH = height / 2;
  const double reach = std::hypot(halfW, halfH) + 2;
  const long top = std::max(0L, static_cast<long>(centreY - reach));
  const long bottom = std::min(static_cast<long>(image.info.height), static_cast<long>(centreY + reach));
  const long left = std::max(0L, static_cast<long>(centreX - reach));
  const long right = std::min(static_cast<long>(image.info.width), static_cast<long>(centreX + reach));
  for (long y = top; y < bottom; ++y) {
    uint8_t* row = image.Row(static_cast<uint32_t>(y));
    for (long x = left; x < right; ++x) {
      int inside = 0;
      for (int s = 0; s < 16; ++s) {
        const double dx = x + (s % 4 + 0.5) / 4 - centreX, dy = y + (s / 4 + 0.5) / 4 - centreY;
        inside += std::fabs(dx * cosA + dy * sinA) <= halfW && std::fabs(-dx * sinA + dy * cosA) <= halfH;
      }
      if (inside == 0) continue;
      const double dx = x + 0.5 - centreX, dy = y + 0.5 - centreY;
      const Rgb c = content(std::min(1.0, std::max(0.0, (dx * cosA + dy * sinA + halfW) / width)),
                            std::min(1.0, std::max(0.0, (-dx * sinA + dy * cosA + halfH) / height)));
      const double share = inside / 16.0;
      const double colour[3] = {c.r, c.g, c.b};
      for (int k = 0; k < 3; ++k)
        row[3 * x + k] = static_cast<uint8_t>(row[3 * x + k] * (1 - share) + colour[k] * share + 0.5);
    }
  }
}

}  // namespace

const SampleRegion* SampleScan::Region(const std::string& name) const {
  for (const SampleRegion& region : regions) {
    if (name == region.name) return &region;
  }
  return nullptr;
}

SampleScan MakeTextPage() {
  SampleScan sample;
  sample.name = "text";
  sample.image = Blank(1600, 1500, 300);
  Canvas canvas(sample.image);
  canvas.FillRect(0, 0, 1600, 1500, kPaper);
  canvas.Text(100, 90, 8, "LETTER ON TINTED PAPER");
  canvas.FillRect(100, 170, 1500, 173, kInk);
  const long below = DrawLines(canvas, 100, 210, 3,
                               {"THE PAPER IS SLIGHTLY YELLOW; BACKGROUND REMOVAL TURNS IT WHITE.",
                                "THE TEXT CARRIES RED AND BLUE FRINGES: THE SENSOR ROWS OF A",
                                "COLOUR SCANNER DO NOT QUITE MEET. FRINGE REMOVAL MAKES IT GRAY.",
                                "SHARPENING THEN GIVES THE STROKES CLEAN EDGES FOR READING AND OCR.",
                                "THE LIGHT GRAYS, THE PALE COLOURS AND THE PHOTO BELOW SHOULD KEEP",
                                "THEIR TONES: A STRONGER REMOVAL WOULD WHITEN THEM WITH THE PAPER.",
                                "0123456789 - (A/B) 50% OFF! WHAT? 'QUOTED', END."});
  sample.regions.push_back({"text", 100, 210, 520, static_cast<uint32_t>(below)});
  DrawLightRamps(canvas, 100, below + 40, 1400);
  DrawPhoto(canvas, 800, 1150, 900, 520, 2.0);
  // The light tones: pale patches, the paper between, the photo's sun.
  sample.regions.push_back(
      {"light", 800, static_cast<uint32_t>(below + 20), 1220, static_cast<uint32_t>(below + 680)});
  AddNoise(sample.image);
  return sample;
}

SampleScan MakeHalftonePage() {
  SampleScan sample;
  sample.name = "halftone";
  sample.image = Blank(1000, 950, 200);
  Canvas canvas(sample.image);
  canvas.FillRect(0, 0, 1000, 950, kPaper);
  canvas.Text(70, 40, 5, "PRINTED PICTURE");
  for (int rule = 0; rule < 3; ++rule)
    canvas.FillRect(70, 100 + rule * 12, 930, 101 + rule * 12 + rule % 2, kInk);
  DrawHalftone(canvas, 70, 150, 860, 560, 200.0 / 65.0);
  for (int rule = 0; rule < 6; ++rule)
    canvas.FillRect(70, 740 + rule * 24, 930, 741 + rule * 24 + rule % 2, kInk);
  canvas.Text(70, 900, 2, "A 65-LINE SCREEN (C 15, M 75, Y 0 DEGREES), RULES OF ONE AND TWO PIXELS");
  sample.regions.push_back({"dots", 420, 560, 740, 820});
  sample.regions.push_back({"paper", 560, 20, 880, 300});
  AddNoise(sample.image);
  return sample;
}

SampleScan MakeGlassScan() {
  SampleScan sample;
  sample.name = "glass";
  sample.image = Blank(1240, 1754, 150);  // the glass of an A4 flatbed
  // The lid: bright, a little warmer and darker towards the bottom.
  for (uint32_t y = 0; y < sample.image.info.height; ++y) {
    uint8_t* row = sample.image.Row(y);
    const double shade = 6.0 * y / sample.image.info.height;
    for (uint32_t x = 0; x < sample.image.info.width; ++x) {
      row[3 * x] = static_cast<uint8_t>(246 - shade);
      row[3 * x + 1] = static_cast<uint8_t>(245 - shade);
      row[3 * x + 2] = static_cast<uint8_t>(241 - shade);
    }
  }
  // A letter turned by 4 degrees: cream paper, a little darker than the lid,
  // with lines of dark text.
  DrawTurned(sample.image, 470, 560, 700, 900, 4.0, [](double u, double v) {
    const bool text = u > 0.1 && u < 0.9 && v > 0.1 && v < 0.85 && std::fmod(v * 60, 2.0) < 0.8 &&
                      std::fmod(u * 37 + std::floor(v * 30) * 0.37, 1.0) < 0.8;
    return text ? Rgb{40, 40, 48} : Rgb{226, 220, 202};
  });
  // A photograph turned by -7 degrees: a sky over dark hills.
  DrawTurned(sample.image, 800, 1390, 620, 430, -7.0, [](double u, double v) {
    const Rgb t = PictureTone(u, v);
    return Rgb{200 * std::min(1.0, t.r), 200 * std::min(1.0, t.g), 200 * std::min(1.0, t.b)};
  });
  AddNoise(sample.image);
  return sample;
}

}  // namespace scanproc
