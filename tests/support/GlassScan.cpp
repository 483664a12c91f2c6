// SPDX-License-Identifier: MIT
// The scene is drawn one row at a time in double precision, layer over layer:
// lid, bands, ruler, shadows, documents, specks, then the noise, and rounded
// once. Every layer is a function of the position in inches, so the scan
// holds the same scene at every resolution; each document is anti-aliased by
// its coverage of the pixel, measured from the signed distance to its sides.
#include "tests/support/GlassScan.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace testsupport {
namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kBorderMargin = 0.15;  // inches kept free between a document and the glass edge
constexpr double kApartGap = 0.4;       // inches between documents placed apart
constexpr double kCloseGapLow = 0.06;   // range of the gap of documents placed close
constexpr double kCloseGapHigh = 0.25;
constexpr double kShadowOffset = 0.03;  // the page's shadow, cast down and right
constexpr double kShadowSoftness = 0.08;
constexpr double kShadowDepth = 0.18;   // share of the lid's light it takes at most
constexpr double kBandSoftness = 0.03;  // inches over which a band's inner edge fades
constexpr double kReach = 0.2;          // inches round a document that its shadow may touch

struct Rgb {
  double r, g, b;
};

// A position-dependent hash for the noise and the contents: the same value
// for the same arguments, whatever order the pixels are drawn in.
uint32_t Hash(uint32_t a, uint32_t b, uint32_t c) {
  uint32_t h = a * 0x9E3779B1u ^ (b + 0x7F4A7C15u) * 0x85EBCA77u ^ (c + 0x165667B1u) * 0xC2B2AE3Du;
  h ^= h >> 15;
  h *= 0x2C1B3C6Du;
  h ^= h >> 12;
  h *= 0x297A2D39u;
  h ^= h >> 15;
  return h;
}

class Random {
 public:
  explicit Random(uint32_t seed) : state_(Hash(seed, 0x51u, 0x3Au) | 1u) {}
  uint32_t Next() {
    state_ ^= state_ << 13;
    state_ ^= state_ >> 17;
    state_ ^= state_ << 5;
    return state_;
  }
  double Uniform(double low, double high) { return low + (high - low) * (Next() >> 8) / 16777216.0; }
  uint32_t Below(uint32_t limit) { return Next() % limit; }

 private:
  uint32_t state_;
};

double Clamp01(double v) { return v < 0 ? 0 : v > 1 ? 1 : v; }

Rgb Mix(const Rgb& under, const Rgb& over, double cover) {
  return {under.r + (over.r - under.r) * cover, under.g + (over.g - under.g) * cover,
          under.b + (over.b - under.b) * cover};
}

// Corners of a document in inches, in the order of GlassDocumentTruth.
void Corners(const GlassDocument& d, GlassPoint out[4]) {
  const double a = d.degrees * kPi / 180;
  const double c = std::cos(a), s = std::sin(a);
  const double u[4] = {-d.width / 2, d.width / 2, d.width / 2, -d.width / 2};
  const double v[4] = {-d.height / 2, -d.height / 2, d.height / 2, d.height / 2};
  for (int i = 0; i < 4; ++i) out[i] = {d.centreX + u[i] * c - v[i] * s, d.centreY + u[i] * s + v[i] * c};
}

double PointSegment(const GlassPoint& p, const GlassPoint& a, const GlassPoint& b) {
  const double dx = b.x - a.x, dy = b.y - a.y;
  const double t = Clamp01(((p.x - a.x) * dx + (p.y - a.y) * dy) / (dx * dx + dy * dy));
  return std::hypot(p.x - a.x - t * dx, p.y - a.y - t * dy);
}

// Whether the convex quadrilaterals are separated along one of their sides.
bool Separated(const GlassPoint a[4], const GlassPoint b[4]) {
  for (const GlassPoint* poly : {a, b}) {
    for (int i = 0; i < 4; ++i) {
      const double nx = poly[(i + 1) % 4].y - poly[i].y, ny = poly[i].x - poly[(i + 1) % 4].x;
      double minA = 1e300, maxA = -1e300, minB = 1e300, maxB = -1e300;
      for (int k = 0; k < 4; ++k) {
        const double pa = a[k].x * nx + a[k].y * ny, pb = b[k].x * nx + b[k].y * ny;
        minA = std::min(minA, pa), maxA = std::max(maxA, pa);
        minB = std::min(minB, pb), maxB = std::max(maxB, pb);
      }
      if (maxA < minB || maxB < minA) return true;
    }
  }
  return false;
}

bool InsideGlass(const GlassScene& scene, const GlassDocument& d) {
  GlassPoint c[4];
  Corners(d, c);
  for (const GlassPoint& p : c) {
    if (p.x < kBorderMargin || p.y < kBorderMargin || p.x > scene.widthInches - kBorderMargin ||
        p.y > scene.heightInches - kBorderMargin) {
      return false;
    }
  }
  return true;
}

GlassDocument DrawDocument(Random& random, GlassDocumentKind kind, uint32_t count) {
  GlassDocument d;
  d.kind = kind;
  double longSide = 0, shortSide = 0;
  switch (kind) {
    case GlassDocumentKind::TextPage:
      // A whole sheet when it lies alone, a smaller one beside others.
      shortSide = count == 1 ? random.Uniform(5.5, 7.0) : random.Uniform(4.0, 5.2);
      longSide = shortSide * random.Uniform(1.3, 1.42);
      break;
    case GlassDocumentKind::Photograph:
      longSide = random.Uniform(4.5, 6.0);
      shortSide = longSide * random.Uniform(0.66, 0.75);
      break;
    case GlassDocumentKind::BusinessCard:
      longSide = 3.5;
      shortSide = 2.0;
      break;
  }
  const bool upright = kind == GlassDocumentKind::TextPage || random.Below(3) == 0;
  d.width = upright ? shortSide : longSide;
  d.height = upright ? longSide : shortSide;
  d.degrees = random.Uniform(-15, 15);
  return d;
}

bool Fits(const GlassScene& scene, const GlassDocument& d, double gap) {
  if (!InsideGlass(scene, d)) return false;
  for (const GlassDocument& other : scene.documents) {
    if (DocumentGap(d, other) < gap) return false;
  }
  return true;
}

// Places `d` apart from the others, or close to one of them: moved out from
// that one's centre along a random direction until the gap is as drawn.
bool Place(GlassScene& scene, GlassDocument d, Random& random) {
  for (int attempt = 0; attempt < 400; ++attempt) {
    if (!scene.close || scene.documents.empty()) {
      d.centreX = random.Uniform(0, scene.widthInches);
      d.centreY = random.Uniform(0, scene.heightInches);
      if (!Fits(scene, d, scene.documents.empty() ? 0 : kApartGap)) continue;
    } else {
      const GlassDocument& near =
          scene.documents[random.Below(static_cast<uint32_t>(scene.documents.size()))];
      const double gap = random.Uniform(kCloseGapLow, kCloseGapHigh);
      const double a = random.Uniform(0, 2 * kPi);
      double inner = 0, outer = 20;
      for (int step = 0; step < 50; ++step) {
        const double middle = (inner + outer) / 2;
        d.centreX = near.centreX + middle * std::cos(a);
        d.centreY = near.centreY + middle * std::sin(a);
        (DocumentGap(d, near) < gap ? inner : outer) = middle;
      }
      d.centreX = near.centreX + outer * std::cos(a);
      d.centreY = near.centreY + outer * std::sin(a);
      if (!Fits(scene, d, kCloseGapLow)) continue;
    }
    scene.documents.push_back(d);
    return true;
  }
  return false;
}

// --- Drawing ---------------------------------------------------------------

struct Layout {
  const GlassScene* scene;
  double dpi;
  double pixel;  // inches per pixel
  Rgb lid;
  double gradientX, gradientY;
  Rgb paper, cardColour, logo;
  int rulerSide;
  double rulerOffset, rulerStart, rulerEnd;
  struct Speck {
    double x, y, radius, value;
  };
  std::vector<Speck> specks;
};

Layout MakeLayout(const GlassScene& scene, double dpi) {
  Layout layout;
  layout.scene = &scene;
  layout.dpi = dpi;
  layout.pixel = 1.0 / dpi;
  Random random(scene.seed ^ 0xA5A5A5u);
  const double base = random.Uniform(228, 240);
  layout.lid = {base + 2, base, base - 4};
  layout.gradientX = random.Uniform(-8, 8);
  layout.gradientY = random.Uniform(-8, 8);
  const double paper = random.Uniform(244, 250);
  layout.paper = {paper, paper - 1, paper - 5};
  layout.cardColour = random.Below(2) == 0 ? Rgb{232, 226, 208} : Rgb{214, 226, 238};
  layout.logo = random.Below(2) == 0 ? Rgb{35, 60, 140} : Rgb{150, 30, 35};
  layout.rulerSide = static_cast<int>(random.Below(4));
  layout.rulerOffset = random.Uniform(0.05, 0.3);
  const double along = layout.rulerSide % 2 == 0 ? scene.heightInches : scene.widthInches;
  layout.rulerStart = random.Uniform(0.05, 0.3) * along;
  layout.rulerEnd = layout.rulerStart + random.Uniform(0.6, 0.65) * along;
  for (uint32_t i = 0; i < scene.specks; ++i) {
    layout.specks.push_back({random.Uniform(0, scene.widthInches), random.Uniform(0, scene.heightInches),
                             random.Uniform(0.004, 0.015), random.Uniform(50, 130)});
  }
  return layout;
}

// Lines of words: cells of one letter, with spaces and ragged line ends from
// the hash. (a, b): inches from the top-left corner of the text block.
bool TextInk(double a, double b, double width, double height, uint32_t salt, double pitch, double letter) {
  if (a < 0 || b < 0 || a >= width || b >= height) return false;
  const double lineHeight = pitch * 0.45;
  const uint32_t line = static_cast<uint32_t>(b / pitch);
  if (b - line * pitch >= lineHeight) return false;
  const uint32_t cell = static_cast<uint32_t>(a / letter);
  if (a - cell * letter >= letter * 0.75) return false;
  const uint32_t cells = static_cast<uint32_t>(width / letter);
  const uint32_t end = cells - Hash(salt, line, 1) % (cells / 3 + 1);
  return cell < end && Hash(salt, line, cell + 7) % 6 != 0;
}

Rgb DocumentColour(const Layout& layout, const GlassDocument& d, uint32_t index, double a, double b) {
  const uint32_t salt = layout.scene->seed * 31u + index;
  const Rgb ink = {25, 25, 30};
  switch (d.kind) {
    case GlassDocumentKind::TextPage: {
      const double mx = 0.6, my = 0.7;
      if (TextInk(a - mx, b - my, d.width - 2 * mx, 0.12, salt, 0.3, 0.11)) return ink;  // heading
      if (TextInk(a - mx, b - my - 0.4, d.width - 2 * mx, d.height - 2 * my - 0.4, salt + 1, 0.19, 0.055)) {
        return ink;
      }
      return layout.paper;
    }
    case GlassDocumentKind::Photograph: {
      const double u = a / d.width, v = b / d.height;
      const double phase = (salt % 17) / 17.0;
      const double wave = std::sin(2 * kPi * (1.3 * u + phase)) * std::cos(2 * kPi * (0.8 * v - phase));
      const double blob = std::exp(-((u - 0.35) * (u - 0.35) + (v - 0.6) * (v - 0.6)) / 0.03);
      const double grain =
          static_cast<double>(Hash(salt, static_cast<uint32_t>(a * 40), static_cast<uint32_t>(b * 40)) % 13) -
          6;
      const double level = 60 + 28 * wave + 70 * blob + grain;
      return {level + 12 * std::sin(2 * kPi * v), level - 4, level - 14 * std::cos(2 * kPi * u)};
    }
    case GlassDocumentKind::BusinessCard: {
      const bool portrait = d.height > d.width;
      const double x = portrait ? b : a, y = portrait ? d.width - a : b;  // in the card's reading frame
      if (x >= 0.2 && x < 0.65 && y >= 0.2 && y < 0.65) return layout.logo;
      if (x >= 0.85 && x < 2.6 && y >= 0.3 && y < 0.4) return ink;
      if (TextInk(x - 0.85, y - 1.0, 2.2, 0.6, salt, 0.17, 0.04)) return ink;
      return layout.cardColour;
    }
  }
  return layout.paper;
}

// Signed distance (inches, positive inside) of a local point to a rectangle
// of half sizes hw x hh centred at (cu, cv).
double Inside(double u, double v, double cu, double cv, double hw, double hh) {
  return std::min(hw - std::fabs(u - cu), hh - std::fabs(v - cv));
}

void DrawRow(const Layout& layout, uint32_t width, uint32_t y, std::vector<Rgb>& row) {
  const GlassScene& scene = *layout.scene;
  const double py = (y + 0.5) * layout.pixel;
  for (uint32_t x = 0; x < width; ++x) {
    const double px = (x + 0.5) * layout.pixel;
    const double shift = layout.gradientX * (px / scene.widthInches - 0.5) +
                         layout.gradientY * (py / scene.heightInches - 0.5);
    Rgb c = {layout.lid.r + shift, layout.lid.g + shift, layout.lid.b + shift};
    // Bands: darkest at the glass edge, lighter inward, soft inner edge.
    const double depth[4] = {px, py, scene.widthInches - px, scene.heightInches - py};
    for (int side = 0; side < 4; ++side) {
      const double bw = scene.bands[side];
      if (bw <= 0 || depth[side] > bw + kBandSoftness) continue;
      const double level = 28 + 30 * Clamp01(depth[side] / bw);
      c = Mix(c, {level, level, level + 3}, Clamp01((bw - depth[side]) / kBandSoftness + 0.5));
    }
    if (scene.ruler) {
      // A line along the border with a tick every quarter inch, longer each inch.
      const double across = depth[layout.rulerSide];
      const double along = layout.rulerSide % 2 == 0 ? py : px;
      if (along >= layout.rulerStart && along < layout.rulerEnd) {
        const double d = across - layout.rulerOffset;
        const double quarter = std::fmod(along - layout.rulerStart, 0.25);
        const bool inch = std::fmod(along - layout.rulerStart, 1.0) < 0.01;
        const bool line = std::fabs(d) < 0.01;
        const bool tick = d > 0 && d < (inch ? 0.1 : 0.05) && quarter < 0.012;
        if (line || tick) c = Mix(c, {70, 70, 75}, 0.9);
      }
    }
    row[x] = c;
  }
  for (uint32_t index = 0; index < scene.documents.size(); ++index) {
    const GlassDocument& d = scene.documents[index];
    const double reach = std::hypot(d.width, d.height) / 2 + kReach;
    if (std::fabs(py - d.centreY) > reach) continue;
    const double angle = d.degrees * kPi / 180;
    const double cs = std::cos(angle), sn = std::sin(angle);
    const long from = std::max(0L, static_cast<long>((d.centreX - reach) * layout.dpi));
    const long to =
        std::min(static_cast<long>(width), static_cast<long>((d.centreX + reach) * layout.dpi) + 1);
    for (long x = from; x < to; ++x) {
      const double dx = (x + 0.5) * layout.pixel - d.centreX, dy = py - d.centreY;
      const double u = dx * cs + dy * sn, v = -dx * sn + dy * cs;
      const double inside = Inside(u, v, 0, 0, d.width / 2, d.height / 2);
      if (inside < -kReach) continue;
      Rgb& c = row[x];
      if (d.kind == GlassDocumentKind::TextPage) {
        const double shadow = Inside(u, v, kShadowOffset, kShadowOffset, d.width / 2, d.height / 2);
        const double dark = 1 - kShadowDepth * Clamp01(shadow / kShadowSoftness + 0.5);
        c = {c.r * dark, c.g * dark, c.b * dark};
      }
      const double cover = Clamp01(inside / layout.pixel + 0.5);
      if (cover > 0) c = Mix(c, DocumentColour(layout, d, index, u + d.width / 2, v + d.height / 2), cover);
    }
  }
  for (const Layout::Speck& speck : layout.specks) {
    if (std::fabs(py - speck.y) > speck.radius + layout.pixel) continue;
    const long from = std::max(0L, static_cast<long>((speck.x - speck.radius) * layout.dpi) - 1);
    const long to =
        std::min(static_cast<long>(width), static_cast<long>((speck.x + speck.radius) * layout.dpi) + 2);
    for (long x = from; x < to; ++x) {
      const double distance = std::hypot((x + 0.5) * layout.pixel - speck.x, py - speck.y);
      const double cover = Clamp01((speck.radius - distance) / layout.pixel + 0.5);
      row[x] = Mix(row[x], {speck.value, speck.value, speck.value}, cover);
    }
  }
}

uint8_t Byte(double v) { return static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : std::floor(v + 0.5)); }

const char* KindName(GlassDocumentKind kind) {
  switch (kind) {
    case GlassDocumentKind::TextPage: return "page";
    case GlassDocumentKind::Photograph: return "photo";
    case GlassDocumentKind::BusinessCard: return "card";
  }
  return "?";
}

}  // namespace

GlassScene RandomGlassScene(uint32_t seed) {
  GlassScene scene;
  scene.seed = seed;
  Random random(seed);
  const uint32_t count = 1 + random.Below(4);
  scene.close = count > 1 && random.Below(2) == 0;
  bool page = false;
  for (uint32_t i = 0; i < count; ++i) {
    // At most one page: two would not fit the glass beside other documents.
    GlassDocumentKind kind = static_cast<GlassDocumentKind>(random.Below(3));
    if (kind == GlassDocumentKind::TextPage && page) kind = GlassDocumentKind::Photograph;
    // The largest first, so that the smaller ones find room round it.
    if (i == 0 && count > 2 && kind == GlassDocumentKind::BusinessCard) kind = GlassDocumentKind::Photograph;
    if (!Place(scene, DrawDocument(random, kind, count), random) &&
        !Place(scene, DrawDocument(random, GlassDocumentKind::BusinessCard, count), random)) {
      continue;
    }
    page = page || kind == GlassDocumentKind::TextPage;
  }
  if (random.Below(4) == 0) {
    bool any = false;
    for (double& band : scene.bands) {
      if (random.Below(2) == 0) band = random.Uniform(0.08, 0.35), any = true;
    }
    if (!any) scene.bands[random.Below(4)] = random.Uniform(0.08, 0.35);
  }
  if (random.Below(2) == 0) scene.specks = 5 + random.Below(36);
  scene.ruler = random.Below(4) == 0;
  return scene;
}

GlassDocumentTruth DocumentTruth(const GlassDocument& document, double dpi) {
  GlassDocumentTruth truth;
  truth.kind = document.kind;
  truth.degrees = document.degrees;
  Corners(document, truth.corners);
  for (GlassPoint& p : truth.corners) p = {p.x * dpi, p.y * dpi};
  return truth;
}

GlassScan RenderGlassScan(const GlassScene& scene, double dpi, bool colour) {
  GlassScan scan;
  scan.width = static_cast<uint32_t>(std::lround(scene.widthInches * dpi));
  scan.height = static_cast<uint32_t>(std::lround(scene.heightInches * dpi));
  scan.bytesPerPixel = 3;
  scan.dpi = dpi;
  scan.pixels.resize(static_cast<size_t>(scan.width) * scan.height * 3);
  const Layout layout = MakeLayout(scene, dpi);
  std::vector<Rgb> row(scan.width);
  for (uint32_t y = 0; y < scan.height; ++y) {
    DrawRow(layout, scan.width, y, row);
    uint8_t* out = scan.pixels.data() + static_cast<size_t>(y) * scan.width * 3;
    for (uint32_t x = 0; x < scan.width; ++x) {
      const double noise = static_cast<double>(Hash(scene.seed, x, y) % 7) - 3;
      out[3 * x] = Byte(row[x].r + noise);
      out[3 * x + 1] = Byte(row[x].g + noise);
      out[3 * x + 2] = Byte(row[x].b + noise);
    }
  }
  bool first = true;
  for (const GlassDocument& d : scene.documents) {
    scan.documents.push_back(DocumentTruth(d, dpi));
    for (const GlassPoint& p : scan.documents.back().corners) {
      if (first) scan.box = {p.x, p.y, p.x, p.y}, first = false;
      scan.box.left = std::min(scan.box.left, p.x);
      scan.box.top = std::min(scan.box.top, p.y);
      scan.box.right = std::max(scan.box.right, p.x);
      scan.box.bottom = std::max(scan.box.bottom, p.y);
    }
  }
  return colour ? scan : GrayGlassScan(scan);
}

GlassScan GrayGlassScan(const GlassScan& colour) {
  GlassScan gray = colour;
  gray.bytesPerPixel = 1;
  const size_t pixels = static_cast<size_t>(colour.width) * colour.height;
  gray.pixels.resize(pixels);
  for (size_t i = 0; i < pixels; ++i) {
    const uint8_t* p = colour.pixels.data() + 3 * i;
    gray.pixels[i] = static_cast<uint8_t>((77u * p[0] + 150u * p[1] + 29u * p[2] + 128u) >> 8);
  }
  gray.pixels.shrink_to_fit();
  return gray;
}

double BoxOverlap(const GlassBox& a, const GlassBox& b) {
  const double w = std::min(a.right, b.right) - std::max(a.left, b.left);
  const double h = std::min(a.bottom, b.bottom) - std::max(a.top, b.top);
  const double areaA = (a.right - a.left) * (a.bottom - a.top);
  const double areaB = (b.right - b.left) * (b.bottom - b.top);
  if (a.right <= a.left || a.bottom <= a.top || b.right <= b.left || b.bottom <= b.top) return 0;
  const double common = w > 0 && h > 0 ? w * h : 0;
  return common / (areaA + areaB - common);
}

double DocumentGap(const GlassDocument& a, const GlassDocument& b) {
  GlassPoint pa[4], pb[4];
  Corners(a, pa);
  Corners(b, pb);
  if (!Separated(pa, pb)) return 0;
  double gap = 1e300;
  for (int i = 0; i < 4; ++i) {
    for (int k = 0; k < 4; ++k) {
      gap = std::min(gap, PointSegment(pa[i], pb[k], pb[(k + 1) % 4]));
      gap = std::min(gap, PointSegment(pb[i], pa[k], pa[(k + 1) % 4]));
    }
  }
  return gap;
}

std::string DescribeGlassScene(const GlassScene& scene) {
  std::string text =
      std::to_string(scene.documents.size()) + (scene.documents.size() == 1 ? " doc (" : " docs (");
  for (size_t i = 0; i < scene.documents.size(); ++i) {
    char degrees[32];
    snprintf(degrees, sizeof degrees, " %+.1f", scene.documents[i].degrees);
    text += (i > 0 ? ", " : "") + std::string(KindName(scene.documents[i].kind)) + degrees;
  }
  text += ")";
  if (scene.documents.size() > 1) text += scene.close ? ", close" : ", apart";
  static const char* const kSides[4] = {"L", "T", "R", "B"};
  std::string bands;
  for (int side = 0; side < 4; ++side) {
    if (scene.bands[side] > 0) bands += std::string(bands.empty() ? "" : " ") + kSides[side];
  }
  if (!bands.empty()) text += ", bands " + bands;
  if (scene.specks > 0) text += ", " + std::to_string(scene.specks) + " specks";
  if (scene.ruler) text += ", ruler";
  return text;
}

}  // namespace testsupport
