// SPDX-License-Identifier: MIT
// Everything is drawn from fixed formulas and a fixed noise sequence, so the
// sample is the same on every machine.
#include "tools/scanproc/SampleScan.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "tools/scanproc/BitmapFont.h"

namespace scanproc {
namespace {

// Paints a synthetic scan from back to front: the lid, the sheet, the tilted photo, then noise
// over the finished pixels. The drawing functions work in page pixels with y growing downwards and
// write through Canvas, which drops whatever falls outside the image, so a smaller image is a cut
// of the same page. One tone function feeds both pictures: the halftone passes it through three
// rotated dot screens, the photo uses it directly. Callers can read the same layout constants that
// place the pieces.
struct Rgb {
  double r, g, b;
};

// The sheet is 1748 x 2480 pixels, A5 at 300 dpi, and ends at row 2550. The photo's highest corner
// lies about 388 rows above its centre at 3020, near row 2632, so the two do not overlap.
const SampleLayout kLayout = {90, 70, 90 + 1748, 70 + 2480, 1360.0, 3020.0, 1080.0, 720.0, 3.0};

const Rgb kLid = {226, 227, 222};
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

// Coverage of a round-dot screen of `period` pixels at `degrees` for ink
// amount `ink` (0..1): true where the dot covers the pixel.
bool ScreenDot(double x, double y, double period, double degrees, double ink) {
  const double a = degrees * M_PI / 180.0;
  const double u = (x * std::cos(a) + y * std::sin(a)) * 2.0 * M_PI / period;
  const double v = (-x * std::sin(a) + y * std::cos(a)) * 2.0 * M_PI / period;
  // The value runs from 0 to 1, so the dots grow with the ink: ink 0 covers nothing and ink 1 all
  // but the exact far points between dots.
  const double spot = 0.5 - 0.25 * (std::cos(u) + std::cos(v));  // 0 at dot centres
  return spot < ink;
}

void DrawHalftone(Canvas& canvas, long left, long top, long width, long height) {
  const double period = 300.0 / 85.0;  // an 85-line screen, as newsprint
  const Rgb paper = kPaper;
  for (long y = 0; y < height; ++y) {
    for (long x = 0; x < width; ++x) {
      const Rgb tone = PictureTone(static_cast<double>(x) / width, static_cast<double>(y) / height);
      // Subtractive inks with their usual screen angles.
      const bool cyan = ScreenDot(x, y, period, 15, 1.0 - std::min(1.0, tone.r));
      const bool magenta = ScreenDot(x, y, period, 75, 1.0 - std::min(1.0, tone.g));
      const bool yellow = ScreenDot(x, y, period, 0, 1.0 - std::min(1.0, tone.b));
      Rgb c = paper;
      // Each ink darkens just the channel it absorbs, so overlapping dots combine without regard
      // to order: cyan takes the paper's red from 242 to about 44.
      if (cyan) c.r *= 0.18;
      if (magenta) c.g *= 0.22;
      if (yellow) c.b *= 0.15;
      canvas.Put(left + x, top + y, c);
    }
  }
}

void DrawSheet(Canvas& canvas) {
  const SampleLayout& l = kLayout;
  const long left = l.sheetLeft + 120;
  // y is a cursor that each block moves on by its own height plus a gap. The last caption starts
  // at row 2234, well above the sheet's end at 2550, which leaves room for another block.
  long y = l.sheetTop + 140;
  canvas.Text(left, y, 9, "SCANNER TEST SHEET");
  y += 120;
  canvas.FillRect(left, y, l.sheetRight - 120, y + 3, kInk);
  y += 50;
  const char* lines[] = {
      "THIS PAGE WAS SCANNED AT 300 DPI IN COLOUR.",
      "THE PAPER IS SLIGHTLY YELLOW AND SHOULD TURN WHITE",
      "WHEN THE BACKGROUND IS REMOVED. THE TEXT CARRIES RED",
      "AND BLUE FRINGES, AS THE SENSOR ROWS OF A COLOUR",
      "SCANNER DO NOT QUITE MEET. THE PICTURE BELOW IS A",
      "HALFTONE PRINTED WITH AN 85-LINE SCREEN (C 15, M 75,",
      "Y 0 DEGREES). DESCREENING SMOOTHS ITS DOTS AWAY.",
      "0123456789 - (A/B) 50% OFF! WHAT? 'QUOTED', END.",
  };
  for (const char* line : lines) {
    canvas.Text(left, y, 4, line);
    y += 48;
  }
  y += 30;
  // A gray ramp and a hue ramp.
  const long rampWidth = l.sheetRight - 120 - left;
  for (long x = 0; x < rampWidth; ++x) {
    // Dividing by rampWidth - 1 makes the last column exactly 255, whereas the hue divides by
    // rampWidth so that it stays below 6.
    const double level = 255.0 * x / (rampWidth - 1);
    const double hue = 6.0 * x / rampWidth;
    const double f = hue - std::floor(hue);
    const int sector = static_cast<int>(hue) % 6;
    const double up = 255 * f;
    const double down = 255 * (1 - f);
    // Within each sector one channel rises or falls while the other two stand still. Neighbouring
    // sectors meet at the same colour.
    const Rgb colours[6] = {{255, up, 0}, {down, 255, 0}, {0, 255, up},
                            {0, down, 255}, {up, 0, 255}, {255, 0, down}};
    for (long dy = 0; dy < 90; ++dy) {
      canvas.Put(left + x, y + dy, {level, level, level});
      canvas.Put(left + x, y + 110 + dy, colours[sector]);
    }
  }
  y += 240;
  DrawHalftone(canvas, left, y, rampWidth, 900);
  y += 940;
  for (int rule = 0; rule < 6; ++rule) {
    canvas.FillRect(left, y + rule * 40, l.sheetRight - 120, y + rule * 40 + 1 + rule % 2, kInk);
  }
  canvas.Text(left, y + 260, 4, "RULED LINES OF ONE AND TWO PIXELS");
}

void DrawPhoto(Canvas& canvas, long width, long height) {
  const SampleLayout& l = kLayout;
  const double a = l.photoDegrees * M_PI / 180.0;
  const double cosA = std::cos(a);
  const double sinA = std::sin(a);
  const double halfW = l.photoWidth / 2;
  const double halfH = l.photoHeight / 2;
  // Half the diagonal, about 649 pixels, plus a margin bounds the photo at any angle, so only that
  // square is scanned.
  const double reach = std::hypot(halfW, halfH) + 2;
  const long x0 = std::max(0L, static_cast<long>(l.photoCentreX - reach));
  const long x1 = std::min(width, static_cast<long>(l.photoCentreX + reach));
  const long y0 = std::max(0L, static_cast<long>(l.photoCentreY - reach));
  const long y1 = std::min(height, static_cast<long>(l.photoCentreY + reach));
  for (long y = y0; y < y1; ++y) {
    for (long x = x0; x < x1; ++x) {
      const double dx = x - l.photoCentreX;
      const double dy = y - l.photoCentreY;
      // Turning each page pixel back into the photo's axes, rather than photo pixels onto the
      // page, leaves no holes. A positive angle tilts the photo clockwise.
      const double u = dx * cosA + dy * sinA;  // in the photo's own axes
      const double v = -dx * sinA + dy * cosA;
      if (std::fabs(u) > halfW || std::fabs(v) > halfH) continue;
      const double border = 30;
      if (std::fabs(u) > halfW - border || std::fabs(v) > halfH - border) {
        canvas.Put(x, y, {250, 250, 248});
        continue;
      }
      const Rgb t = PictureTone((u + halfW) / l.photoWidth, (v + halfH) / l.photoHeight);
      canvas.Put(x, y, {255 * std::min(1.0, t.r), 255 * std::min(1.0, t.g), 255 * std::min(1.0, t.b)});
    }
  }
}

}  // namespace

const SampleLayout& SampleScanLayout() { return kLayout; }

Image MakeSampleScan(uint32_t width, uint32_t height) {
  Image image;
  ImageInfo info;
  info.width = width;
  info.height = height;
  info.bpp = 24;
  info.dpi = kSampleDpi;
  image.Allocate(info);
  // The canvas keeps a reference and reads the image's size on each write, so it comes after the
  // allocation.
  Canvas canvas(image);
  canvas.FillRect(0, 0, width, height, kLid);
  canvas.FillRect(kLayout.sheetLeft, kLayout.sheetTop, kLayout.sheetRight, kLayout.sheetBottom, kPaper);
  DrawSheet(canvas);
  DrawPhoto(canvas, width, height);
  // Sensor noise over everything.
  Noise noise;
  for (uint32_t y = 0; y < height; ++y) {
    uint8_t* row = image.Row(y);
    for (uint32_t i = 0; i < 3 * width; ++i) {
      // The noise advances byte by byte, so the three channels differ. The sum is limited because
      // it can leave 0..255.
      const double v = row[i] + noise.Next();
      row[i] = static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v);
    }
  }
  return image;
}

}  // namespace scanproc
