// SPDX-License-Identifier: MIT
// Each side is sampled along the image axis closest to it (a near-horizontal
// side by columns, a near-vertical one by rows), so a profile is whole
// pixels of one column or row and needs no interpolation; a few hundred
// short profiles per document keep the work far below the detection's pass
// over the image. The gray value is the detection's: the highlight table on
// each byte, the three of a colour pixel averaged.
#include "geometry/autocrop/OutlineRefinement.h"

#include <algorithm>
#include <cmath>

#include "geometry/autocrop/GrayReduction.h"

namespace autocrop {
namespace {

constexpr double kPi = 3.14159265358979323846;
// How far across the detected side the edge is searched, either way, in
// working pixels: the detection's sides lie within a few working pixels, a
// page's bottom and right sides further out, on its shadow.
constexpr double kSearchWorking = 8.0;
// Profiles stay this far (working pixels) beyond the search from the
// detected corners, so that no profile meets the neighbouring side.
constexpr double kCornerWorking = 2.0;
// At high resolutions the search is limited in pixels, which bounds the
// profile buffers.
constexpr int kMaxRadius = 64;
constexpr int kMaxTaps = 2 * kMaxRadius + 7;
constexpr int kMaxSamples = 160;
// Smallest accepted gradient: the smoothed difference (3 x the step) of a
// sharp step of 20 gray levels. Below it a profile holds no edge (a dark
// document on a dark band, the lid beyond a document's border).
constexpr int kMinimumGradient = 3 * 20;
// Inliers lie within this many robust deviations of the line, and never
// closer than kInlierFloor pixels need be.
constexpr double kInlierDeviations = 3.0;
constexpr double kInlierFloor = 0.5;
constexpr int kFitRounds = 6;
// A side is found when at least this share of its profiles (and
// kMinimumInliers) fit its line within kRmsLimit pixels.
constexpr int kMinimumInliers = 10;
constexpr double kMinimumShare = 1.0 / 3.0;
constexpr double kRmsLimit = 1.0;

struct Line {
  double nx, ny, c;  // nx x + ny y = c, (nx, ny) a unit vector
};

Line LineThrough(double ax, double ay, double bx, double by) {
  const double length = std::hypot(bx - ax, by - ay);
  const double nx = -(by - ay) / length, ny = (bx - ax) / length;
  return {nx, ny, nx * ax + ny * ay};
}

class GrayReader {
 public:
  GrayReader(const uint8_t* image, uint32_t width, uint32_t height, uint32_t bytesPerPixel)
      : image_(image), width_(width), height_(height), bytesPerPixel_(bytesPerPixel) {
    BuildHighlightTable(table_);
  }
  // The pixel at (along, across) of a side sampled by columns, or at
  // (across, along) of one sampled by rows (`byRows`).
  int At(bool byRows, int64_t along, int64_t across) const {
    const int64_t x = byRows ? across : along, y = byRows ? along : across;
    const uint8_t* pixel =
        image_ + (static_cast<size_t>(y) * width_ + static_cast<size_t>(x)) * bytesPerPixel_;
    return bytesPerPixel_ == 1 ? table_[pixel[0]] : GrayOfColour(pixel, table_);
  }
  int64_t AlongLimit(bool byRows) const { return byRows ? height_ : width_; }
  int64_t AcrossLimit(bool byRows) const { return byRows ? width_ : height_; }

 private:
  const uint8_t* image_;
  uint32_t width_;
  uint32_t height_;
  uint32_t bytesPerPixel_;
  uint8_t table_[256];
};

// The edge across one column (or row) `along`, searched `radius` pixels
// either way of `centre`: the position of the strongest gradient of the
// profile smoothed by 1 2 1, refined by a parabola through its neighbours.
// False when the profile leaves the image or holds no gradient strong enough.
bool EdgeAcross(const GrayReader& reader, bool byRows, int64_t along, double centre, int radius, double* edge,
                bool* rising) {
  if (along < 0 || along >= reader.AlongLimit(byRows) || !std::isfinite(centre)) return false;
  const int taps = 2 * radius + 7;
  const double firstRow = std::floor(centre) - radius - 3;
  if (firstRow < 0 || firstRow + taps > static_cast<double>(reader.AcrossLimit(byRows))) return false;
  const int64_t first = static_cast<int64_t>(firstRow);
  int p[kMaxTaps], q[kMaxTaps], d[kMaxTaps];
  for (int j = 0; j < taps; ++j) p[j] = reader.At(byRows, along, first + j);
  for (int j = 1; j + 1 < taps; ++j) q[j] = p[j - 1] + 2 * p[j] + p[j + 1];
  for (int j = 2; j + 2 < taps; ++j) d[j] = q[j + 1] - q[j - 1];
  int best = 3;
  for (int j = 4; j + 3 < taps; ++j) {
    if (std::abs(d[j]) > std::abs(d[best])) best = j;
  }
  const int peak = std::abs(d[best]);
  if (peak < kMinimumGradient) return false;
  const double before = std::abs(d[best - 1]), after = std::abs(d[best + 1]);
  const double bend = before - 2.0 * peak + after;
  double offset = bend < 0 ? 0.5 * (before - after) / bend : 0.0;
  offset = std::max(-0.5, std::min(0.5, offset));
  *edge = static_cast<double>(first + best) + offset + 0.5;
  *rising = d[best] > 0;
  return true;
}

// A side found again: its line, its direction in degrees (as the skew of a
// top side) and the weight of that direction.
struct SideFit {
  bool found;
  Line line;
  double degrees;
  double weight;
};

// across = c0 + c1 (along - mean) through the chosen points.
struct Fit {
  double c0, c1, mean;
  double At(double along) const { return c0 + c1 * (along - mean); }
};

bool FitLine(const double* along, const double* across, const bool* chosen, int count, Fit* fit) {
  double n = 0, sa = 0;
  for (int i = 0; i < count; ++i) {
    if (chosen[i]) n += 1, sa += along[i];
  }
  if (n < 2) return false;
  const double mean = sa / n;
  double saa = 0, sab = 0, sb = 0;
  for (int i = 0; i < count; ++i) {
    if (!chosen[i]) continue;
    const double a = along[i] - mean;
    saa += a * a;
    sab += a * across[i];
    sb += across[i];
  }
  if (saa <= 0) return false;
  *fit = {sb / n, sab / saa, mean};
  return true;
}

// Least squares, then again on the points within kInlierDeviations robust
// deviations (1.4826 x the median absolute residual) until the set settles.
bool RobustFit(const double* along, const double* across, bool* chosen, int count, Fit* fit, int* inliers,
               double* rms) {
  for (int round = 0; round < kFitRounds; ++round) {
    if (!FitLine(along, across, chosen, count, fit)) return false;
    double residuals[kMaxSamples];
    int n = 0;
    for (int i = 0; i < count; ++i) {
      if (chosen[i]) residuals[n++] = std::fabs(across[i] - fit->At(along[i]));
    }
    std::nth_element(residuals, residuals + n / 2, residuals + n);
    const double limit = std::max(kInlierFloor, kInlierDeviations * 1.4826 * residuals[n / 2]);
    bool changed = false;
    for (int i = 0; i < count; ++i) {
      const bool keep = std::fabs(across[i] - fit->At(along[i])) <= limit;
      changed = changed || keep != chosen[i];
      chosen[i] = keep;
    }
    if (!changed) break;
  }
  if (!FitLine(along, across, chosen, count, fit)) return false;
  double squares = 0;
  *inliers = 0;
  for (int i = 0; i < count; ++i) {
    if (!chosen[i]) continue;
    const double r = across[i] - fit->At(along[i]);
    squares += r * r;
    ++*inliers;
  }
  *rms = std::sqrt(squares / *inliers);
  return true;
}

// Side `side` of the detected outline, from corner side to corner side + 1.
SideFit FitSide(const GrayReader& reader, const tagDOCUMENT_OUTLINE& detected, int side, double scale,
                int radius) {
  SideFit none = {false, {0, 0, 0}, 0, 0};
  const int next = (side + 1) % 4;
  const double ax = detected.x[side], ay = detected.y[side];
  const double bx = detected.x[next], by = detected.y[next];
  const double length = std::hypot(bx - ax, by - ay);
  const bool byRows = std::fabs(by - ay) > std::fabs(bx - ax);
  const double a0 = byRows ? ay : ax, a1 = byRows ? by : bx;  // along the axis
  const double b0 = byRows ? ax : ay, b1 = byRows ? bx : by;  // across it
  const double slope = (b1 - b0) / (a1 - a0);
  const double margin = (radius + kCornerWorking * scale) * std::fabs(a1 - a0) / length;
  const double low = std::min(a0, a1) + margin, high = std::max(a0, a1) - margin;
  if (!(high - low >= kMinimumInliers)) return none;
  const int planned = static_cast<int>(std::min<double>(kMaxSamples, std::floor(high - low) + 1));
  double along[kMaxSamples], across[kMaxSamples];
  bool rising[kMaxSamples], chosen[kMaxSamples];
  int count = 0, risingCount = 0;
  for (int i = 0; i < planned; ++i) {
    const double position = low + (high - low) * i / (planned - 1);
    const int64_t pixel = static_cast<int64_t>(std::floor(position));
    const double centre = static_cast<double>(pixel) + 0.5;
    if (!EdgeAcross(reader, byRows, pixel, b0 + (centre - a0) * slope, radius, &across[count],
                    &rising[count]))
      continue;
    along[count] = centre;
    risingCount += rising[count] ? 1 : 0;
    ++count;
  }
  // The edge keeps one sense along a side: the document is darker or
  // lighter than the lid beside it; gradients of the other sense are content.
  const bool sense = 2 * risingCount >= count;
  int kept = 0;
  for (int i = 0; i < count; ++i) {
    if (rising[i] != sense) continue;
    along[kept] = along[i];
    across[kept] = across[i];
    chosen[kept++] = true;
  }
  count = kept;
  Fit fit;
  int inliers = 0;
  double rms = 0;
  if (count == 0 || !RobustFit(along, across, chosen, count, &fit, &inliers, &rms)) return none;
  if (inliers < kMinimumInliers || inliers < kMinimumShare * planned || rms > kRmsLimit) return none;
  // Far from the detection at either end: another edge, not this side's.
  if (std::fabs(fit.At(a0) - b0) > radius || std::fabs(fit.At(a1) - b1) > radius) return none;
  // across = c0 - c1 mean + c1 along, as a line in x and y.
  const double c = fit.c0 - fit.c1 * fit.mean;
  const double norm = std::hypot(1.0, fit.c1);
  SideFit result;
  result.found = true;
  result.line = byRows ? Line{1 / norm, -fit.c1 / norm, c / norm} : Line{-fit.c1 / norm, 1 / norm, c / norm};
  // The fitted direction, oriented as the detected side runs.
  const double direction = a1 >= a0 ? 1.0 : -1.0;
  const double dx = direction * (byRows ? fit.c1 : 1.0), dy = direction * (byRows ? 1.0 : fit.c1);
  double degrees = std::atan2(dy, dx) * 180 / kPi - 90.0 * side;
  degrees -= 360.0 * std::floor((degrees - detected.degrees + 180.0) / 360.0);
  result.degrees = degrees;
  double first = high, last = low;
  for (int i = 0; i < count; ++i) {
    if (chosen[i]) first = std::min(first, along[i]), last = std::max(last, along[i]);
  }
  // The direction's variance falls with the count and the square of the span.
  result.weight = inliers * (last - first) * (last - first);
  return result;
}

bool Intersect(const Line& a, const Line& b, double* x, double* y) {
  const double det = a.nx * b.ny - a.ny * b.nx;
  // Sides less than about 6 degrees apart meet nowhere useful.
  if (std::fabs(det) < 0.1) return false;
  *x = (a.c * b.ny - a.ny * b.c) / det;
  *y = (a.nx * b.c - a.c * b.nx) / det;
  return std::isfinite(*x) && std::isfinite(*y);
}

}  // namespace

uint32_t RefineOutline(const uint8_t* image, uint32_t width, uint32_t height, uint32_t bytesPerPixel,
                       double scale, const tagDOCUMENT_OUTLINE& detected, tagDOCUMENT_OUTLINE* refined) {
  *refined = detected;
  for (int k = 0; k < 4; ++k) {
    const int next = (k + 1) % 4;
    if (!(std::hypot(detected.x[next] - detected.x[k], detected.y[next] - detected.y[k]) > 0)) return 0;
  }
  const GrayReader reader(image, width, height, bytesPerPixel);
  const int radius =
      std::max(4, static_cast<int>(std::min<double>(kMaxRadius, std::ceil(kSearchWorking * scale))));
  SideFit sides[4];
  Line lines[4];
  uint32_t found = 0;
  double weights = 0, weighted = 0;
  for (int side = 0; side < 4; ++side) {
    sides[side] = FitSide(reader, detected, side, scale, radius);
    const int next = (side + 1) % 4;
    lines[side] = sides[side].found
                      ? sides[side].line
                      : LineThrough(detected.x[side], detected.y[side], detected.x[next], detected.y[next]);
    if (!sides[side].found) continue;
    found |= 1u << side;
    weights += sides[side].weight;
    weighted += sides[side].weight * sides[side].degrees;
  }
  if (found == 0 || !(weights > 0)) return 0;
  tagDOCUMENT_OUTLINE result;
  // Corner k lies on the side before it and the side from it.
  const double reach = 2.0 * radius;
  for (int k = 0; k < 4; ++k) {
    if (!Intersect(lines[(k + 3) % 4], lines[k], &result.x[k], &result.y[k])) return 0;
    if (std::hypot(result.x[k] - detected.x[k], result.y[k] - detected.y[k]) > reach) return 0;
  }
  result.degrees = weighted / weights;
  *refined = result;
  return found;
}

}  // namespace autocrop
