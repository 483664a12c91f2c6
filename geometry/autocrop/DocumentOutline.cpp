// SPDX-License-Identifier: MIT
// Side finders, skew fit and absorption. Only the boundary pixels the side
// finders reach are projected: they are gathered once from the mark image
// and mapped again for every candidate skew.
#include "geometry/autocrop/DocumentOutline.h"

#include <cmath>
#include <cstring>

#include "platform/Vectorize.h"

namespace autocrop {

namespace {

// Sample lines are this far apart when steps are counted; a side within
// kBorderReach of the image's edge is always taken as straight.
constexpr int32_t kStep = 8;
constexpr int32_t kBorderReach = 15;
constexpr int32_t kSharpenBins = 10;

int32_t Min(int32_t a, int32_t b) { return a < b ? a : b; }
int32_t Max(int32_t a, int32_t b) { return a > b ? a : b; }

bool Solve(const Point p[3], const Point q[3], AffineMap* map) {
  double dx1 = p[1].x - p[0].x, dy1 = p[1].y - p[0].y;
  double dx2 = p[2].x - p[0].x, dy2 = p[2].y - p[0].y;
  double det = dx1 * dy2 - dx2 * dy1;
  if (det == 0.0) {
    *map = AffineMap{1.0, 0.0, 0.0, 0.0, 1.0, 0.0};
    return false;
  }
  double du1 = q[1].x - q[0].x, du2 = q[2].x - q[0].x;
  double dv1 = q[1].y - q[0].y, dv2 = q[2].y - q[0].y;
  map->a = (du1 * dy2 - du2 * dy1) / det;
  map->b = (dx1 * du2 - dx2 * du1) / det;
  map->c = q[0].x - map->a * p[0].x - map->b * p[0].y;
  map->d = (dv1 * dy2 - dv2 * dy1) / det;
  map->e = (dx1 * dv2 - dx2 * dv1) / det;
  map->f = q[0].y - map->d * p[0].x - map->e * p[0].y;
  return true;
}

// The pixels marked 1 in the region's box, clipped to the image.
bool GatherMarks(const CropRegion& region, int32_t W, int32_t H, const uint32_t* scratch,
                 WorkArray<Point>* marks, size_t* count) {
  int32_t x0 = Max(region.Left(), 0), x1 = Min(region.Right(), W - 1);
  int32_t y0 = Max(region.Top(), 0), y1 = Min(region.Bottom(), H - 1);
  size_t n = 0;
  for (int32_t y = y0; y <= y1; ++y) {
    const uint32_t* row = scratch + static_cast<size_t>(y) * W;
    for (int32_t x = x0; x <= x1; ++x) n += row[x] == 1;
  }
  if (!marks->Allocate(n, false)) return false;
  size_t i = 0;
  for (int32_t y = y0; y <= y1; ++y) {
    const uint32_t* row = scratch + static_cast<size_t>(y) * W;
    for (int32_t x = x0; x <= x1; ++x) {
      if (row[x] == 1) (*marks)[i++] = Point{x, y};
    }
  }
  *count = n;
  return true;
}

struct Window {
  int32_t uLo, uHi, vLo, vHi;
};

struct Candidate {
  int32_t uMin, uMax, vMin, vMax;
  int64_t score[4];  // top, bottom, left, right
  Point corner[4];   // top-left, top-right, bottom-left, bottom-right
  int64_t Cost() const {
    return static_cast<int64_t>(uMax - uMin) + (vMax - vMin) - score[0] - score[1] - score[2] - score[3];
  }
};

// The point map F of candidate t and its inverse G. F sends (left, top),
// (left + L1, top) and (left, top + L2) to (left, top), the box's right side
// at height top + t W' and its bottom at left - t H': a turn by the candidate
// skew, whose inverse turn is the one an edge of that skew sees. So F applied
// to the image's pixels gives their place in the deskewed frame (the tilted
// case of the tests), and G maps the frame's corners back into the image.
// The points are never collinear for a box of non-zero extent and |t| <= 1.
void SkewMaps(const CropRegion& region, double t, AffineMap* toFrame, AffineMap* toImage) {
  const int32_t left = region.Left(), top = region.Top();
  const int32_t w = region.Right() - left, h = region.Bottom() - top;
  const Point to[3] = {
      {left, top}, {region.Right(), RoundToInt(top + t * w)}, {RoundToInt(left - t * h), region.Bottom()}};
  const int32_t l1 = static_cast<int32_t>(TruncateTowardZero(PointDistance(to[0], to[1]) + 0.5));
  const int32_t l2 = static_cast<int32_t>(TruncateTowardZero(PointDistance(to[0], to[2]) + 0.5));
  const Point from[3] = {{left, top}, {left + l1, top}, {left, top + l2}};
  SolveAffine(from, to, toFrame, toImage);
}

// Sharpens one side's extreme in its histogram: the ten bins from the
// extreme inward that lie in the window and on the image side of `limit`
// give the peak; the score is the peak with its neighbours, and the extreme
// moves inward to the first bin holding a tenth of the peak. Bins outside the
// window count 0; with no such bin the score is 0 and the extreme stays.
int64_t Sharpen(const uint32_t* histogram, int32_t lo, int32_t hi, int32_t* extreme, int32_t inward,
                int32_t limit) {
  auto bin = [&](int32_t value) -> uint32_t {
    return value >= lo && value <= hi ? histogram[value - lo] : 0;
  };
  bool any = false;
  int32_t peak = 0;
  uint32_t peakCount = 0;
  for (int32_t i = 0; i < kSharpenBins; ++i) {
    int32_t value = *extreme + i * inward;
    if (value < lo || value > hi) continue;
    if (inward > 0 ? value >= limit : value <= limit) continue;
    if (!any || histogram[value - lo] > peakCount) {
      peak = value;
      peakCount = histogram[value - lo];
      any = true;
    }
  }
  if (!any) return 0;
  int64_t score = static_cast<int64_t>(bin(peak - 1)) + peakCount + bin(peak + 1);
  const double tenth = peakCount / 10.0;
  while (bin(*extreme) < tenth) *extreme += inward;
  return score;
}

// Every mark mapped as MapPoint maps it, in one loop free of the
// histograms' scattered increments, so that it is vectorised; the caller
// makes sure every mapped value stays below 2^31 in magnitude.
PLATFORM_KERNEL_INLINE void ProjectMarks(const AffineMap& map, const Point* marks, size_t count, int32_t* u,
                                         int32_t* v) {
  const double a = map.a, b = map.b, c = map.c, d = map.d, e = map.e, f = map.f;
  PLATFORM_INDEPENDENT_ITERATIONS
  for (size_t i = 0; i < count; ++i) {
    const double x = marks[i].x, y = marks[i].y;
    u[i] = RoundWithin32Bits(a * x + b * y + c);
    v[i] = RoundWithin32Bits(d * x + e * y + f);
  }
}

// Whether the map sends every pixel of a W x H image to coordinates below
// 2^30 in magnitude. An affine map takes its extremes over a box at the
// box's corners, and the rounding of a pixel's sums stays far below the
// margin to 2^31, so the fast rounding then holds for every mark.
bool StaysSmall(const AffineMap& map, int32_t W, int32_t H) {
  const double kBound = 1073741824.0;
  const double xs[2] = {0.0, static_cast<double>(W - 1)}, ys[2] = {0.0, static_cast<double>(H - 1)};
  for (double x : xs) {
    for (double y : ys) {
      const double u = map.a * x + map.b * y + map.c;
      const double v = map.d * x + map.e * y + map.f;
      if (!(std::fabs(u) <= kBound && std::fabs(v) <= kBound)) return false;
    }
  }
  return true;
}

// Lowers *low to the value of the first filled bin and raises *high to the
// value of the last, where they pass them.
void Extremes(const uint32_t* histogram, size_t bins, int32_t first, int32_t* low, int32_t* high) {
  size_t lowest = 0;
  while (lowest < bins && histogram[lowest] == 0) ++lowest;
  if (lowest == bins) return;
  size_t highest = bins - 1;
  while (histogram[highest] == 0) --highest;
  *low = Min(*low, first + static_cast<int32_t>(lowest));
  *high = Max(*high, first + static_cast<int32_t>(highest));
}

// Projects the marks for one skew and measures the outline there;
// `projected` holds 2 x markCount values.
void ProjectCandidate(const AffineMap& toFrame, const AffineMap& toImage, const Point* marks,
                      size_t markCount, const Window& window, const uint8_t found[4], int32_t W, int32_t H,
                      int32_t* projected, uint32_t* uHistogram, uint32_t* vHistogram, Candidate* out) {
  const size_t uBins = static_cast<size_t>(window.uHi - window.uLo) + 1;
  const size_t vBins = static_cast<size_t>(window.vHi - window.vLo) + 1;
  memset(uHistogram, 0, uBins * sizeof(uint32_t));
  memset(vHistogram, 0, vBins * sizeof(uint32_t));
  out->uMin = W;
  out->uMax = 0;
  out->vMin = H;
  out->vMax = 0;
  if (StaysSmall(toFrame, W, H)) {
    PlatformRunKernel<&ProjectMarks>(toFrame, marks, markCount, projected, projected + markCount);
  } else {
    for (size_t i = 0; i < markCount; ++i) {
      const Point p = MapPoint(toFrame, marks[i]);
      projected[i] = p.x;
      projected[markCount + i] = p.y;
    }
  }
  // The extremes inside the window are the outermost filled bins, limited
  // by the starting values.
  const int32_t* u = projected;
  const int32_t* v = projected + markCount;
  for (size_t i = 0; i < markCount; ++i) {
    const uint32_t bin = static_cast<uint32_t>(u[i]) - static_cast<uint32_t>(window.uLo);
    if (bin < uBins) ++uHistogram[bin];
  }
  for (size_t i = 0; i < markCount; ++i) {
    const uint32_t bin = static_cast<uint32_t>(v[i]) - static_cast<uint32_t>(window.vLo);
    if (bin < vBins) ++vHistogram[bin];
  }
  Extremes(uHistogram, uBins, window.uLo, &out->uMin, &out->uMax);
  Extremes(vHistogram, vBins, window.vLo, &out->vMin, &out->vMax);
  for (int s = 0; s < 4; ++s) out->score[s] = 0;
  if (found[kTopSide]) {
    out->score[0] = Sharpen(vHistogram, window.vLo, window.vHi, &out->vMin, 1, H);
  }
  if (found[kBottomSide]) {
    out->score[1] = Sharpen(vHistogram, window.vLo, window.vHi, &out->vMax, -1, 0);
  }
  if (found[kLeftSide]) {
    out->score[2] = Sharpen(uHistogram, window.uLo, window.uHi, &out->uMin, 1, W);
  }
  if (found[kRightSide]) {
    out->score[3] = Sharpen(uHistogram, window.uLo, window.uHi, &out->uMax, -1, 0);
  }
  out->corner[kTopLeft] = MapPoint(toImage, Point{out->uMin, out->vMin});
  out->corner[kTopRight] = MapPoint(toImage, Point{out->uMax, out->vMin});
  out->corner[kBottomLeft] = MapPoint(toImage, Point{out->uMin, out->vMax});
  out->corner[kBottomRight] = MapPoint(toImage, Point{out->uMax, out->vMax});
}

void QuadFromCandidate(CropRegion& region, const Candidate& chosen) {
  for (int corner = 0; corner < 4; ++corner) {
    region.quad[2 * corner] = chosen.corner[corner].x;
    region.quad[2 * corner + 1] = chosen.corner[corner].y;
  }
}

bool HasZeroExtent(const CropRegion& region) {
  return region.Right() <= region.Left() || region.Bottom() <= region.Top();
}

// The inside test of an outline: per column the top and bottom line's y, per
// row the left and right line's x.
struct OutlineTables {
  WorkArray<int32_t> top, bottom, left, right;
  int32_t W, H;

  bool Build(const CropRegion& region, int32_t width, int32_t height) {
    W = width;
    H = height;
    if (!top.Allocate(W, false) || !bottom.Allocate(W, false) || !left.Allocate(H, false) ||
        !right.Allocate(H, false)) {
      return false;
    }
    const double s = region.slope;
    const double tlX = region.QuadX(kTopLeft), tlY = region.QuadY(kTopLeft);
    const double trX = region.QuadX(kTopRight), trY = region.QuadY(kTopRight);
    const double blX = region.QuadX(kBottomLeft), blY = region.QuadY(kBottomLeft);
    for (int32_t x = 0; x < W; ++x) {
      top[x] = RoundToInt(tlY + s * (x - tlX));
      bottom[x] = RoundToInt(blY + s * (x - blX));
    }
    for (int32_t y = 0; y < H; ++y) {
      left[y] = RoundToInt(tlX - s * (y - tlY));
      right[y] = RoundToInt(trX - s * (y - trY));
    }
    return true;
  }
  bool Inside(int32_t x, int32_t y) const {
    if (x < 0 || y < 0 || x >= W || y >= H) return false;
    return left[y] <= x && x <= right[y] && top[x] <= y && y <= bottom[x];
  }
};

bool AnyPixelInside(const CropRegion& region, const OutlineTables& outline, const uint32_t* labels,
                    int32_t W) {
  for (int32_t y = region.Top(); y < region.Bottom(); ++y) {
    const uint32_t* row = labels + static_cast<size_t>(y) * W;
    for (int32_t x = region.Left(); x < region.Right(); ++x) {
      if (row[x] == region.label && outline.Inside(x, y)) return true;
    }
  }
  return false;
}

bool AnyEdgePointInside(const CropRegion& region, const OutlineTables& outline) {
  for (int32_t x = region.Left(); x < region.Right(); ++x) {
    if (outline.Inside(x, region.Top()) || outline.Inside(x, region.Bottom())) return true;
  }
  for (int32_t y = region.Top(); y < region.Bottom(); ++y) {
    if (outline.Inside(region.Left(), y) || outline.Inside(region.Right(), y)) return true;
  }
  return false;
}

void Absorb(CropRegion& into, CropRegion& taken, uint32_t* labels, int32_t W) {
  taken.status = rsRemoved;
  for (int32_t y = taken.Top(); y < taken.Bottom(); ++y) {
    uint32_t* row = labels + static_cast<size_t>(y) * W;
    for (int32_t x = taken.Left(); x < taken.Right(); ++x) {
      if (row[x] == taken.label) row[x] = into.label;
    }
  }
  if (taken.Left() < into.Left()) {
    into.boxX[0] = taken.boxX[0];
    into.boxX[2] = taken.boxX[2];
  }
  if (taken.Right() > into.Right()) {
    into.boxX[1] = taken.boxX[1];
    into.boxX[3] = taken.boxX[3];
  }
  if (taken.Top() < into.Top()) {
    into.boxY[0] = taken.boxY[0];
    into.boxY[1] = taken.boxY[1];
  }
  if (taken.Bottom() > into.Bottom()) {
    into.boxY[2] = taken.boxY[2];
    into.boxY[3] = taken.boxY[3];
  }
}

}  // namespace

bool SolveAffine(const Point p[3], const Point q[3], AffineMap* forward, AffineMap* inverse) {
  return Solve(p, q, forward) && Solve(q, p, inverse);
}

Point MapPoint(const AffineMap& map, Point point) {
  return Point{RoundToInt(map.a * point.x + map.b * point.y + map.c),
               RoundToInt(map.d * point.x + map.e * point.y + map.f)};
}

double PointDistance(Point p, Point q) {
  double dx = static_cast<double>(p.x) - q.x;
  double dy = static_cast<double>(p.y) - q.y;
  return std::sqrt(dx * dx + dy * dy);
}

bool FindSide(uint32_t side, SideFit* fit, const CropRegion& region, const uint32_t* labels, int32_t W,
              int32_t H, uint32_t* scratch) {
  const int32_t left = region.Left(), right = region.Right();
  const int32_t top = region.Top(), bottom = region.Bottom();
  const int32_t columns = right - left + 1, rows = bottom - top + 1;
  const bool horizontal = side == kTopSide || side == kBottomSide;
  // Sample lines run across the side; each is searched from the side inward.
  const int32_t first = horizontal ? left + kStep : top + kStep;
  const int32_t last = horizontal ? right - kStep : bottom - kStep;
  const int32_t span = horizontal ? rows : columns;
  const int32_t lines = last >= first ? last - first + 1 : 0;
  WorkArray<int32_t> value;
  WorkArray<uint32_t> histogram;
  if (!value.Allocate(lines) || !histogram.Allocate(2 * static_cast<size_t>(span))) return false;
  for (int32_t i = 0; i < lines; ++i) {
    const int32_t line = first + i;
    for (int32_t j = 0; j < span; ++j) {
      int32_t x, y;
      switch (side) {
        case kTopSide:
          x = line;
          y = top + j;
          break;
        case kBottomSide:
          x = line;
          y = bottom - j;
          break;
        case kLeftSide:
          x = left + j;
          y = line;
          break;
        default:
          x = right - j;
          y = line;
          break;
      }
      const size_t at = static_cast<size_t>(y) * W + x;
      if (labels[at] == region.label) {
        value[i] = horizontal ? y : x;
        scratch[at] = 1;
        break;
      }
    }
  }
  for (int32_t i = 0; i + kStep < lines; ++i) {
    if (value[i] != 0 && value[i + kStep] != 0) ++histogram[value[i] - value[i + kStep] + span];
  }
  int32_t fullest = 0;
  for (int32_t b = 1; b < 2 * span; ++b) {
    if (histogram[b] > histogram[fullest]) fullest = b;
  }
  auto bin = [&](int32_t b) -> uint32_t { return b >= 0 && b < 2 * span ? histogram[b] : 0; };
  const uint32_t support = Max(static_cast<int32_t>(bin(fullest) + bin(fullest + 1)),
                               static_cast<int32_t>(bin(fullest - 1) + bin(fullest)));
  const uint32_t half = static_cast<uint32_t>(horizontal ? columns : rows) / 2;
  bool nearBorder;
  switch (side) {
    case kTopSide: nearBorder = top < kBorderReach; break;
    case kBottomSide: nearBorder = bottom > H - kBorderReach; break;
    case kLeftSide: nearBorder = left < kBorderReach; break;
    default: nearBorder = right > W - kBorderReach; break;
  }
  fit->side = side;
  fit->rise = fullest - span;
  fit->found = support > half || nearBorder ? 1 : 0;
  fit->label = region.label;
  return true;
}

int FitSkew(CropRegion& region, int32_t W, int32_t H, double hi, double lo, const uint32_t* scratch,
            uint8_t leftFound, uint8_t rightFound, uint8_t topFound, uint8_t bottomFound) {
  const int32_t left = region.Left(), right = region.Right();
  const int32_t top = region.Top(), bottom = region.Bottom();
  const int32_t w = right - left, h = bottom - top;
  const int32_t y1 = RoundToInt(top + lo * w), y2 = RoundToInt(top + hi * w);
  const int32_t a = Min(y1, y2), b = Max(y1, y2);
  const int32_t candidates = a == b ? 1 : b - a;
  Window window;
  window.uLo = Min(Min(RoundToInt(left - hi * h), RoundToInt(left - lo * h)), left);
  window.uHi = Max(right, RoundToInt(right - (lo < hi ? lo : hi) * h));
  window.vLo = Min(a, top);
  window.vHi = Max(RoundToInt(bottom + hi * w), bottom);
  const uint8_t found[4] = {topFound, bottomFound, leftFound, rightFound};

  WorkArray<Point> marks;
  size_t markCount = 0;
  WorkArray<int32_t> projected;
  WorkArray<uint32_t> uHistogram, vHistogram;
  WorkArray<Candidate> fits;
  if (!GatherMarks(region, W, H, scratch, &marks, &markCount) || !projected.Allocate(2 * markCount, false) ||
      !uHistogram.Allocate(static_cast<size_t>(window.uHi - window.uLo) + 1, false) ||
      !vHistogram.Allocate(static_cast<size_t>(window.vHi - window.vLo) + 1, false) ||
      !fits.Allocate(candidates, false)) {
    return -1;
  }
  const int64_t start = static_cast<int64_t>(window.uHi - window.uLo) + (window.vHi - window.vLo);
  int64_t best = start;
  int32_t chosen = 0;
  double chosenT = static_cast<double>(a - top) / w;
  for (int32_t k = 0; k < candidates; ++k) {
    const double t = static_cast<double>(a + k - top) / w;
    AffineMap toFrame, toImage;
    SkewMaps(region, t, &toFrame, &toImage);
    ProjectCandidate(toFrame, toImage, marks.Data(), markCount, window, found, W, H, projected.Data(),
                     uHistogram.Data(), vHistogram.Data(), &fits[k]);
    const int64_t cost = fits[k].Cost();
    if (cost <= best) {
      best = cost;
      chosen = k;
      chosenT = t;
    }
  }
  QuadFromCandidate(region, fits[chosen]);
  region.slope = -chosenT;
  region.angle = std::atan(region.slope);
  region.status = rsDocument;
  return 1;
}

int FitAtSkew(CropRegion& region, int32_t W, int32_t H, const uint32_t* scratch, const uint8_t sideFound[4]) {
  if (HasZeroExtent(region)) {
    QuadFromBox(region);
    return 1;
  }
  AffineMap toFrame, toImage;
  SkewMaps(region, -region.slope, &toFrame, &toImage);
  // The window holds the image of the whole box: the extremes of an affine
  // map lie at the box's corners, and rounding moves them by at most one.
  Window window = {INT32_MAX, INT32_MIN, INT32_MAX, INT32_MIN};
  for (int corner = 0; corner < 4; ++corner) {
    Point p = MapPoint(toFrame, Point{region.boxX[corner], region.boxY[corner]});
    window.uLo = Min(window.uLo, p.x - 1);
    window.uHi = Max(window.uHi, p.x + 1);
    window.vLo = Min(window.vLo, p.y - 1);
    window.vHi = Max(window.vHi, p.y + 1);
  }
  WorkArray<Point> marks;
  size_t markCount = 0;
  WorkArray<int32_t> projected;
  WorkArray<uint32_t> uHistogram, vHistogram;
  if (!GatherMarks(region, W, H, scratch, &marks, &markCount) || !projected.Allocate(2 * markCount, false) ||
      !uHistogram.Allocate(static_cast<size_t>(window.uHi - window.uLo) + 1, false) ||
      !vHistogram.Allocate(static_cast<size_t>(window.vHi - window.vLo) + 1, false)) {
    return -1;
  }
  Candidate fit;
  ProjectCandidate(toFrame, toImage, marks.Data(), markCount, window, sideFound, W, H, projected.Data(),
                   uHistogram.Data(), vHistogram.Data(), &fit);
  QuadFromCandidate(region, fit);
  region.status = rsDocument;
  return 1;
}

void ApplyLineRule(CropRegion& region) {
  int32_t width, height;
  if (region.angle == kNoAngle) {
    width = region.Right() - region.Left();
    height = region.Bottom() - region.Top();
  } else {
    width = region.QuadX(kTopRight) - region.QuadX(kTopLeft);
    height = region.QuadY(kBottomLeft) - region.QuadY(kTopLeft);
  }
  if ((width > 100 && height < 10) || (width < 10 && height > 100)) region.status = rsLine;
}

int MeasureOutline(CropRegion* regions, size_t index, size_t count, const WorkingImages& images) {
  CropRegion& region = regions[index];
  const int32_t W = images.width, H = images.height;
  // The side finders mark inside the region's box and the fit reads only
  // there, so only the box is cleared, not the whole image.
  const int32_t x0 = Max(region.Left(), 0), x1 = Min(region.Right(), W - 1);
  for (int32_t y = Max(region.Top(), 0); y <= Min(region.Bottom(), H - 1) && x0 <= x1; ++y) {
    ZeroWork(images.scratch + static_cast<size_t>(y) * W + x0,
             static_cast<size_t>(x1 - x0 + 1) * sizeof(uint32_t));
  }
  SideFit fits[4];
  for (uint32_t side = 0; side < 4; ++side) {
    if (!FindSide(side, &fits[side], region, images.labels, W, H, images.scratch)) return -1;
    region.sideFound[side] = fits[side].found;
  }
  // A box of zero height or width has no outline to fit (the skew would
  // divide by its width): it stays plain.
  if (HasZeroExtent(region)) memset(region.sideFound, 0, sizeof region.sideFound);
  if (!region.AnySideFound()) {
    QuadFromBox(region);
    region.slope = region.angle = 0.0;
    region.status = rsPlain;
    return 1;
  }
  double lo = W, hi = -H;
  for (uint32_t side = 0; side < 4; ++side) {
    if (!region.sideFound[side]) continue;
    const int32_t rise = side == kTopSide || side == kBottomSide ? fits[side].rise : -fits[side].rise;
    lo = std::fmin(lo, (rise - 1) * 0.125);
    hi = std::fmax(hi, (rise + 1) * 0.125);
  }
  hi = std::fmin(hi, 1.0);
  lo = std::fmax(lo, -1.0);
  if (FitSkew(region, W, H, hi, lo, images.scratch, region.sideFound[kLeftSide], region.sideFound[kRightSide],
              region.sideFound[kTopSide], region.sideFound[kBottomSide]) < 0) {
    return -1;
  }
  const int absorbed = AbsorbInside(regions, index, count, images);
  if (absorbed < 0) return -1;
  if (absorbed > 0) {
    region.status = rsRefit;
  } else {
    ApplyLineRule(region);
  }
  return region.status;
}

int AbsorbInside(CropRegion* regions, size_t index, size_t count, const WorkingImages& images) {
  CropRegion& region = regions[index];
  OutlineTables outline;
  if (!outline.Build(region, images.width, images.height)) return -1;
  int absorbed = 0;
  for (size_t j = 0; j < count; ++j) {
    CropRegion& other = regions[j];
    if (j == index || other.status == rsRemoved) continue;
    bool take = outline.Inside(other.cx, other.cy);
    if (!take) {
      int corners = 0;
      for (int corner = 0; corner < 4; ++corner) {
        corners += outline.Inside(other.boxX[corner], other.boxY[corner]);
      }
      if (corners == 4) {
        other.status = rsRemoved;
        continue;
      }
      if (corners >= 2) {
        take = true;
      } else if (corners == 1 || AnyEdgePointInside(other, outline)) {
        take = AnyPixelInside(other, outline, images.labels, images.width);
      }
    }
    if (take) {
      Absorb(region, other, images.labels, images.width);
      absorbed = 1;
    }
  }
  return absorbed;
}

}  // namespace autocrop
