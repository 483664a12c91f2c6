// SPDX-License-Identifier: MIT
// Separators, line joining and small pieces. A separator is a one-pixel line
// in its own image; the pixel gap refuses any pair whose centre line crosses
// one, so that later joins never bridge two documents. Joins are final: the
// absorbed region becomes rsRemoved and its pixels carry the keeper's label.
#include "geometry/autocrop/RegionJoining.h"

#include <cmath>
#include <cstdlib>

#include "geometry/autocrop/DocumentOutline.h"

namespace autocrop {

namespace {

struct Real {
  double x, y;
};

int64_t SquaredDistance(int64_t ax, int64_t ay, int64_t bx, int64_t by) {
  return (ax - bx) * (ax - bx) + (ay - by) * (ay - by);
}

bool StrictlyBetween(double value, double a, double b) {
  return (a < value && value < b) || (b < value && value < a);
}

bool Between(double value, double a, double b) {
  return (a <= value && value <= b) || (b <= value && value <= a);
}

Point QuadCorner(const CropRegion& r, int corner) { return Point{r.QuadX(corner), r.QuadY(corner)}; }

// Squared distance from p to the nearest side of r's outline that p lies
// beside, or `current` when it is nearer or p lies beside none.
double NearestSide(Point p, const CropRegion& r, double current) {
  const Point tl = QuadCorner(r, kTopLeft), tr = QuadCorner(r, kTopRight);
  const Point bl = QuadCorner(r, kBottomLeft), br = QuadCorner(r, kBottomRight);
  double m = current;
  auto take = [&m](double candidate) {
    if (candidate < m) m = candidate;
  };
  if (r.angle == kNoAngle) {
    if (StrictlyBetween(p.y, tl.y, bl.y)) take(static_cast<double>(SquaredDistance(p.x, 0, tl.x, 0)));
    if (StrictlyBetween(p.y, tr.y, br.y)) take(static_cast<double>(SquaredDistance(p.x, 0, tr.x, 0)));
    if (StrictlyBetween(p.x, tl.x, tr.x)) take(static_cast<double>(SquaredDistance(0, p.y, 0, tl.y)));
    if (StrictlyBetween(p.x, bl.x, br.x)) take(static_cast<double>(SquaredDistance(0, p.y, 0, bl.y)));
    return m;
  }
  const double s = r.slope;
  const double norm = 1.0 + s * s;
  auto horizontal = [&](Point through) {
    double d = (p.y - through.y) - s * (p.x - through.x);
    return d * d / norm;
  };
  auto vertical = [&](Point through) {
    double d = (p.x - through.x) + s * (p.y - through.y);
    return d * d / norm;
  };
  if (StrictlyBetween(p.x, tl.x, tr.x)) take(horizontal(tl));
  if (StrictlyBetween(p.x, bl.x, br.x)) take(horizontal(bl));
  if (StrictlyBetween(p.y, tl.y, bl.y)) take(vertical(tl));
  if (StrictlyBetween(p.y, tr.y, br.y)) take(vertical(tr));
  return m;
}

// A pixel of the separator image, 0 outside the image.
uint32_t SeparatorAt(const WorkingImages& images, int64_t x, int64_t y) {
  if (x < 0 || y < 0 || x >= images.width || y >= images.height) return 0;
  return images.separators[static_cast<size_t>(y) * images.width + x];
}

// One side of an outline, as a line with its end points. Left and right
// sides are x = anchor.x - s (y - anchor.y), top and bottom y = anchor.y +
// s (x - anchor.x).
struct SideLine {
  int side;  // a Side
  double s;
  Point anchor;
  Point end[2];  // top then bottom end (left, right), left then right end (top, bottom)
  bool Vertical() const { return side == kLeftSide || side == kRightSide; }
  double At(double t) const {  // x at row t, or y at column t
    return Vertical() ? anchor.x - s * (t - anchor.y) : anchor.y + s * (t - anchor.x);
  }
};

// The four sides of r, from its outline, or from its upright box when its
// skew was never measured; in the order left, right, bottom, top.
void SidesOf(const CropRegion& r, bool uprightWhenUnmeasured, SideLine sides[4]) {
  Point tl = QuadCorner(r, kTopLeft), tr = QuadCorner(r, kTopRight);
  Point bl = QuadCorner(r, kBottomLeft), br = QuadCorner(r, kBottomRight);
  double s = r.slope;
  if (uprightWhenUnmeasured && r.angle == kNoAngle) {
    tl = Point{r.boxX[kTopLeft], r.boxY[kTopLeft]};
    tr = Point{r.boxX[kTopRight], r.boxY[kTopRight]};
    bl = Point{r.boxX[kBottomLeft], r.boxY[kBottomLeft]};
    br = Point{r.boxX[kBottomRight], r.boxY[kBottomRight]};
    s = 0.0;
  }
  sides[0] = SideLine{kLeftSide, s, tl, {tl, bl}};
  sides[1] = SideLine{kRightSide, s, tr, {tr, br}};
  sides[2] = SideLine{kBottomSide, s, bl, {bl, br}};
  sides[3] = SideLine{kTopSide, s, tl, {tl, tr}};
}

// The side of `sides` the line from `from` to `to` crosses nearest to `from`
// between its end points (inclusive); -1 when it crosses none.
int FacingSide(const SideLine sides[4], Real from, Real to) {
  const Real d = {to.x - from.x, to.y - from.y};
  int facing = -1;
  double best = 0.0;
  for (int k = 0; k < 4; ++k) {
    const SideLine& line = sides[k];
    double g, slopeTerm;
    if (line.Vertical()) {
      g = from.x - line.anchor.x + line.s * (from.y - line.anchor.y);
      slopeTerm = d.x + line.s * d.y;
    } else {
      g = from.y - line.anchor.y - line.s * (from.x - line.anchor.x);
      slopeTerm = d.y - line.s * d.x;
    }
    if (slopeTerm == 0.0) continue;
    const double lambda = -g / slopeTerm;
    const Real at = {from.x + lambda * d.x, from.y + lambda * d.y};
    const bool onSide = line.Vertical() ? Between(at.y, line.end[0].y, line.end[1].y)
                                        : Between(at.x, line.end[0].x, line.end[1].x);
    if (!onSide) continue;
    const double distance = std::hypot(at.x - from.x, at.y - from.y);
    const bool nearer = line.side == kTopSide ? distance < best : distance <= best;
    if (facing == -1 || nearer) {
      facing = k;
      best = distance;
    }
  }
  return facing;
}

// A connector between two side ends, evaluated per row (across top and
// bottom sides) or per column (across left and right sides); one whose ends
// share that coordinate is the segment between them.
struct Connector {
  Point a, b;
  bool perRow;
  void At(int32_t t, double* lo, double* hi) const {
    const double ta = perRow ? a.y : a.x, tb = perRow ? b.y : b.x;
    const double va = perRow ? a.x : a.y, vb = perRow ? b.x : b.y;
    if (ta == tb) {
      *lo = va < vb ? va : vb;
      *hi = va < vb ? vb : va;
      return;
    }
    *lo = *hi = static_cast<double>(RoundToInt(va + (t - ta) * (vb - va) / (tb - ta)));
  }
};

bool BetweenConnectors(const Connector& first, const Connector& second, int32_t t, int32_t value) {
  double lo1, hi1, lo2, hi2;
  first.At(t, &lo1, &hi1);
  second.At(t, &lo2, &hi2);
  const double lo = lo1 < lo2 ? lo1 : lo2;
  const double hi = hi1 > hi2 ? hi1 : hi2;
  return lo <= value && value <= hi;
}

void Relabel(uint32_t* labels, int32_t W, const CropRegion& box, uint32_t from, uint32_t to) {
  for (int32_t y = box.Top(); y < box.Bottom(); ++y) {
    uint32_t* row = labels + static_cast<size_t>(y) * W;
    for (int32_t x = box.Left(); x < box.Right(); ++x) {
      if (row[x] == from) row[x] = to;
    }
  }
}

double AngleDifference(double a, double b) {
  const double direct = std::fabs(a - b);
  const double turned = std::fabs(a + kHalfPi - b);
  return direct < turned ? direct : turned;
}

int RefitWhileRefit(CropRegion* regions, size_t index, size_t count, const WorkingImages& images) {
  int answer;
  do {
    answer = MeasureOutline(regions, index, count, images);
    if (answer < 0) return -1;
  } while (answer == rsRefit);
  return 1;
}

int32_t IntegerLength(Point a, Point b) {
  return static_cast<int32_t>(TruncateTowardZero(PointDistance(a, b)));
}

}  // namespace

double OutlineGap(const CropRegion* regions, size_t i, size_t j) {
  const CropRegion& a = regions[i];
  const CropRegion& b = regions[j];
  int64_t m = INT64_MAX;
  Point p = {0, 0}, q = {0, 0};
  for (int ci = 0; ci < 4; ++ci) {
    for (int cj = 0; cj < 4; ++cj) {
      int64_t d = SquaredDistance(a.QuadX(ci), a.QuadY(ci), b.QuadX(cj), b.QuadY(cj));
      if (d < m) {
        m = d;
        p = QuadCorner(a, ci);
        q = QuadCorner(b, cj);
      }
    }
  }
  double nearest = static_cast<double>(m);
  nearest = NearestSide(p, b, nearest);
  nearest = NearestSide(q, a, nearest);
  return std::sqrt(nearest);
}

double PixelGap(const CropRegion* regions, size_t i, size_t j, const WorkingImages& images) {
  const CropRegion& a = regions[i];
  const CropRegion& b = regions[j];
  if (a.cx == b.cx) {
    const int32_t below = b.Top() - a.Bottom();
    const int32_t above = std::abs(b.Bottom() - a.Top());
    return below < above ? below : above;
  }
  const int64_t dx = static_cast<int64_t>(b.cx) - a.cx, dy = static_cast<int64_t>(b.cy) - a.cy;
  if (std::llabs(dy) <= std::llabs(dx)) {
    const int32_t from = a.cx < b.cx ? a.cx : b.cx, to = a.cx < b.cx ? b.cx : a.cx;
    for (int32_t x = from; x < to; ++x) {
      const int64_t y = RoundHalfTowardZero(a.cy + static_cast<double>(x - a.cx) * static_cast<double>(dy) /
                                                       static_cast<double>(dx));
      for (int64_t k = y - 2; k <= y + 1; ++k) {
        if (SeparatorAt(images, x, k) != 0) return -1.0;
      }
    }
  } else {
    const int32_t from = a.cy < b.cy ? a.cy : b.cy, to = a.cy < b.cy ? b.cy : a.cy;
    for (int32_t y = from; y <= to; ++y) {
      const int64_t x = RoundHalfTowardZero(a.cx + static_cast<double>(y - a.cy) * static_cast<double>(dx) /
                                                       static_cast<double>(dy));
      for (int64_t k = x - 2; k <= x + 1; ++k) {
        if (SeparatorAt(images, k, y) != 0) return -1.0;
      }
    }
  }
  int64_t px = a.cx, py = a.cy, qx = b.cx, qy = b.cy;
  int64_t m = SquaredDistance(px, py, qx, qy);
  const int32_t x0 = a.Left() < b.Left() ? a.Left() : b.Left();
  const int32_t x1 = a.Right() > b.Right() ? a.Right() : b.Right();
  const int32_t y0 = a.Top() < b.Top() ? a.Top() : b.Top();
  const int32_t y1 = a.Bottom() > b.Bottom() ? a.Bottom() : b.Bottom();
  for (int32_t y = y0; y < y1; ++y) {
    const uint32_t* row = images.labels + static_cast<size_t>(y) * images.width;
    for (int32_t x = x0; x < x1; ++x) {
      if (row[x] == a.label) {
        const int64_t d = SquaredDistance(x, y, qx, qy);
        if (d < m) {
          px = x;
          py = y;
          m = d;
        }
      } else if (row[x] == b.label) {
        const int64_t d = SquaredDistance(x, y, px, py);
        if (d < m) {
          qx = x;
          qy = y;
          m = d;
        }
      }
    }
  }
  return std::sqrt(static_cast<double>(m));
}

int MarkSeparator(const CropRegion* regions, size_t i, size_t j, const WorkingImages& images) {
  const CropRegion& a = regions[i];
  const CropRegion& b = regions[j];
  if (b.angle == kNoAngle) return 1;
  SideLine sidesA[4], sidesB[4];
  SidesOf(a, true, sidesA);
  SidesOf(b, false, sidesB);
  const Real ca = {static_cast<double>(a.cx), static_cast<double>(a.cy)};
  const Real cb = {static_cast<double>(b.cx), static_cast<double>(b.cy)};
  const int facingB = FacingSide(sidesB, ca, cb);
  const int facingA = FacingSide(sidesA, cb, ca);
  if (facingA < 0 || facingB < 0) return 1;
  const SideLine& sa = sidesA[facingA];
  const SideLine& sb = sidesB[facingB];
  if (!a.sideFound[sa.side] || !b.sideFound[sb.side]) return 1;
  const bool faces =
      (sb.side == kLeftSide && sa.side == kRightSide) || (sb.side == kRightSide && sa.side == kLeftSide) ||
      (sb.side == kBottomSide && sa.side == kTopSide) || (sb.side == kTopSide && sa.side == kBottomSide);
  if (!faces) return 1;

  // Facing left and right sides are evaluated per row, their connectors per
  // column; facing top and bottom sides the other way round.
  const bool rows = sa.Vertical();
  const Connector first = {sa.end[0], sb.end[0], !rows};
  const Connector second = {sa.end[1], sb.end[1], !rows};
  const Point corners[4] = {sa.end[0], sa.end[1], sb.end[0], sb.end[1]};
  int32_t x0 = INT32_MAX, x1 = INT32_MIN, y0 = INT32_MAX, y1 = INT32_MIN;
  for (const Point& c : corners) {
    x0 = c.x < x0 ? c.x : x0;
    x1 = c.x > x1 ? c.x : x1;
    y0 = c.y < y0 ? c.y : y0;
    y1 = c.y > y1 ? c.y : y1;
  }
  x0 = x0 < 0 ? 0 : x0;
  y0 = y0 < 0 ? 0 : y0;
  x1 = x1 > images.width - 1 ? images.width - 1 : x1;
  y1 = y1 > images.height - 1 ? images.height - 1 : y1;
  if (x1 < x0 || y1 < y0) return 1;

  // The two facing sides along every row (or column) of the gap's box.
  const int32_t lines = rows ? y1 - y0 + 1 : x1 - x0 + 1;
  WorkArray<int32_t> sideA, sideB;
  if (!sideA.Allocate(lines, false) || !sideB.Allocate(lines, false)) return -1;
  for (int32_t k = 0; k < lines; ++k) {
    const int32_t t = (rows ? y0 : x0) + k;
    sideA[k] = RoundToInt(sa.At(t));
    sideB[k] = RoundToInt(sb.At(t));
  }
  int32_t others = 0;
  for (int32_t y = y0; y <= y1; ++y) {
    const uint32_t* row = images.labels + static_cast<size_t>(y) * images.width;
    for (int32_t x = x0; x <= x1; ++x) {
      const int32_t k = rows ? y - y0 : x - x0;
      const int32_t along = rows ? x : y;
      const int32_t across = rows ? y : x;
      if (!Between(along, sideA[k], sideB[k])) continue;
      if (!BetweenConnectors(first, second, along, across)) continue;
      const uint32_t label = row[x];
      if (label != 0 && label != a.label && label != b.label) ++others;
    }
  }
  if (others >= 10) return 1;
  for (int32_t k = 0; k < lines; ++k) {
    const int32_t t = (rows ? y0 : x0) + k;
    const int32_t middle = sideA[k] + (sideB[k] - sideA[k]) / 2;
    if (!BetweenConnectors(first, second, middle, t)) continue;
    const int32_t x = rows ? middle : t;
    const int32_t y = rows ? t : middle;
    if (x < 0 || y < 0 || x >= images.width || y >= images.height) continue;
    images.separators[static_cast<size_t>(y) * images.width + x] = 1;
  }
  return 1;
}

void MarkBoundary(const CropRegion& region, const WorkingImages& images) {
  const int32_t W = images.width, H = images.height;
  ZeroWork(images.scratch, static_cast<size_t>(W) * H * sizeof(uint32_t));
  const int32_t x0 = region.Left() < 0 ? 0 : region.Left();
  const int32_t x1 = region.Right() > W - 1 ? W - 1 : region.Right();
  const int32_t y0 = region.Top() < 0 ? 0 : region.Top();
  const int32_t y1 = region.Bottom() > H - 1 ? H - 1 : region.Bottom();
  auto own = [&](int32_t x, int32_t y) {
    return images.labels[static_cast<size_t>(y) * W + x] == region.label;
  };
  auto mark = [&](int32_t x, int32_t y) { images.scratch[static_cast<size_t>(y) * W + x] = 1; };
  for (int32_t x = x0; x <= x1; ++x) {
    for (int32_t y = y0; y <= y1; ++y) {
      if (own(x, y)) {
        mark(x, y);
        break;
      }
    }
    for (int32_t y = y1; y >= y0; --y) {
      if (own(x, y)) {
        mark(x, y);
        break;
      }
    }
  }
  for (int32_t y = y0; y <= y1; ++y) {
    for (int32_t x = x0; x <= x1; ++x) {
      if (own(x, y)) {
        mark(x, y);
        break;
      }
    }
    for (int32_t x = x1; x >= x0; --x) {
      if (own(x, y)) {
        mark(x, y);
        break;
      }
    }
  }
}

int JoinLine(CropRegion* regions, size_t i, size_t count, const WorkingImages& images, uint32_t joinGap) {
  const double g = joinGap;
  WorkArray<JoinCandidate> table;
  if (!table.Allocate(count)) return -1;
  ZeroWork(images.scratch, static_cast<size_t>(images.width) * images.height * sizeof(uint32_t));
  CropRegion& line = regions[i];
  const double a = line.angle;
  const int32_t across = IntegerLength(QuadCorner(line, kTopLeft), QuadCorner(line, kTopRight));
  const int32_t down = IntegerLength(QuadCorner(line, kTopLeft), QuadCorner(line, kBottomLeft));
  const bool topLonger = across >= down;
  const int32_t L = topLonger ? across : down;
  for (size_t j = 0; j < count; ++j) {
    if (j == i || regions[j].status < rsDocument) continue;
    JoinCandidate& entry = table[j];
    entry.first = static_cast<uint32_t>(i);
    entry.second = static_cast<uint32_t>(j);
    entry.angleDiff = AngleDifference(a, regions[j].angle);
    entry.gap = PixelGap(regions, i, j, images);
    entry.flag = entry.gap >= 0.0 ? 1 : 0;
  }
  for (;;) {
    size_t best = count;
    for (size_t j = 0; j < count; ++j) {
      if (table[j].flag != 0 && table[j].angleDiff < 4.0 &&
          (best == count || table[j].angleDiff < table[best].angleDiff)) {
        best = j;
      }
    }
    if (best == count) {
      line.status = rsPlain;
      return 0;
    }
    const JoinCandidate& entry = table[best];
    CropRegion& other = regions[best];
    bool join = entry.gap < g;
    if (!join && entry.gap < 1.5 * g && entry.angleDiff < 0.02) {
      const int32_t length = topLonger
                                 ? IntegerLength(QuadCorner(other, kTopLeft), QuadCorner(other, kTopRight))
                                 : IntegerLength(QuadCorner(other, kTopLeft), QuadCorner(other, kBottomLeft));
      join = std::abs(length - L) < L / 3 || (line.status == rsLine && other.status == rsLine);
    }
    if (!join) {
      table[best].flag = 0;
      continue;
    }
    const size_t keeperIndex = line.pixels > other.pixels ? i : best;
    CropRegion& keeper = regions[keeperIndex];
    CropRegion& taken = keeperIndex == i ? other : line;
    UniteBoxes(keeper, taken);
    taken.status = rsRemoved;
    Relabel(images.labels, images.width, keeper, taken.label, keeper.label);
    keeper.cx = (keeper.Left() + keeper.Right()) / 2;
    keeper.cy = (keeper.Top() + keeper.Bottom()) / 2;
    keeper.area = BoxArea(keeper);
    if (entry.angleDiff > 0.02) {
      if (RefitWhileRefit(regions, keeperIndex, count, images) < 0) return -1;
      CentreAfterRefit(keeper);
      return 1;
    }
    MarkBoundary(keeper, images);
    if (FitAtSkew(keeper, images.width, images.height, images.scratch, keeper.sideFound) < 0) {
      return -1;
    }
    for (;;) {
      const int absorbed = AbsorbInside(regions, keeperIndex, count, images);
      if (absorbed < 0) return -1;
      if (absorbed == 0) return 1;
      MarkBoundary(keeper, images);
      if (FitAtSkew(keeper, images.width, images.height, images.scratch, keeper.sideFound) < 0) {
        return -1;
      }
      CentreAfterRefit(keeper);
      ApplyLineRule(keeper);
    }
  }
}

int JoinSmallPieces(CropRegion* regions, JoinCandidate* table, size_t count, size_t rows,
                    const WorkingImages& images, uint32_t joinGap) {
  const double g = joinGap;
  const double D = images.width > images.height ? images.width : images.height;
  for (;;) {
    for (size_t k = 0; k < rows * count; ++k) table[k] = JoinCandidate{};
    double smallestAngle = 4.0;
    double smallestGap = D;
    const JoinCandidate* best = nullptr;
    size_t row = 0;
    bool done = false;
    for (size_t i = 0; i < count && !done && row < rows; ++i) {
      if (regions[i].status != rsSmall) continue;
      JoinCandidate* entries = table + row * count;
      ++row;
      for (size_t j = 0; j < count; ++j) {
        if (j == i || regions[j].status == rsRemoved) continue;
        JoinCandidate& entry = entries[j];
        entry.flag = 1;
        entry.first = static_cast<uint32_t>(i);
        entry.second = static_cast<uint32_t>(j);
        entry.angleDiff =
            regions[i].angle == kNoAngle ? kNoAngle : AngleDifference(regions[i].angle, regions[j].angle);
        if (entry.angleDiff < smallestAngle) smallestAngle = entry.angleDiff;
        entry.gap = OutlineGap(regions, i, j);
        if (entry.gap < smallestGap) {
          smallestGap = entry.gap;
          best = &entry;
          if (entry.gap < g) {
            done = true;
            break;
          }
        }
      }
    }
    if (best == nullptr || (smallestAngle >= 4.0 && smallestGap >= D)) break;
    const bool join =
        (best->gap < 1.5 * g && best->angleDiff < 0.02 && best->angleDiff != kNoAngle) || best->gap < g;
    if (!join) break;
    CropRegion& first = regions[best->first];
    CropRegion& second = regions[best->second];
    const bool secondKeeps = second.area >= first.area;
    const size_t keeperIndex = secondKeeps ? best->second : best->first;
    CropRegion& keeper = secondKeeps ? second : first;
    CropRegion& taken = secondKeeps ? first : second;
    // An absorbed region without area is not comparable to anything.
    const bool comparable = taken.area > 0 && keeper.area / taken.area < 3;
    const int32_t statusBefore = keeper.status;
    UniteBoxes(keeper, taken);
    taken.status = rsRemoved;
    Relabel(images.labels, images.width, taken, taken.label, keeper.label);
    if (keeper.angle != kNoAngle &&
        static_cast<int64_t>(keeper.area) > 10 * static_cast<int64_t>(taken.area)) {
      MarkBoundary(keeper, images);
      if (FitAtSkew(keeper, images.width, images.height, images.scratch, keeper.sideFound) < 0) {
        return -1;
      }
      for (;;) {
        const int absorbed = AbsorbInside(regions, keeperIndex, count, images);
        if (absorbed < 0) return -1;
        if (absorbed == 0) break;
        MarkBoundary(keeper, images);
        if (FitAtSkew(keeper, images.width, images.height, images.scratch, keeper.sideFound) < 0) {
          return -1;
        }
      }
    } else {
      keeper.area = BoxArea(keeper);
      if (RefitWhileRefit(regions, keeperIndex, count, images) < 0) return -1;
    }
    keeper.status = comparable && keeper.area < 900 ? rsSmall : statusBefore;
    if (keeper.angle == kNoAngle) {
      keeper.cx = static_cast<int32_t>(TruncateTowardZero(
          (static_cast<double>(keeper.boxX[0]) + keeper.boxX[1] + keeper.boxX[2] + keeper.boxX[3]) * 0.25 +
          0.5));
      keeper.cy = static_cast<int32_t>(TruncateTowardZero(
          (static_cast<double>(keeper.boxY[0]) + keeper.boxY[1] + keeper.boxY[2] + keeper.boxY[3]) * 0.25 +
          0.5));
    } else {
      CentreFromQuad(keeper);
    }
  }
  for (size_t i = 0; i < count; ++i) {
    if (regions[i].status == rsSmall && regions[i].area > 900) regions[i].status = rsDocument;
  }
  return 1;
}

}  // namespace autocrop
