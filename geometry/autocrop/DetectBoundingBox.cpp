// SPDX-License-Identifier: MIT
// The stages of the automatic crop in the order they run. The gray
// conversion is fused with the reduction, so the only pass over the full
// image converts just the source rows the reduction reads; everything after
// it works on the 75-dpi working image. Every buffer is a work array released
// with its scope, so that each failure path releases everything.
#include "geometry/autocrop/DetectBoundingBox.h"

#include <cmath>
#include <cstring>

#include "geometry/autocrop/BorderBands.h"
#include "geometry/autocrop/DocumentOutline.h"
#include "geometry/autocrop/GrayReduction.h"
#include "geometry/autocrop/ObjectMap.h"
#include "geometry/autocrop/RegionJoining.h"

namespace autocrop {

namespace {

// Working gray levels below this are object pixels whatever their edges.
constexpr uint8_t kDarkLevel = 100;
// Small pieces: dropped below kDropArea, merged below kMergeArea when their
// corner lies within kMergeDistance (squared) of a partner's.
constexpr int32_t kDropArea = 70;
constexpr int32_t kMergeArea = 5000;
constexpr double kMergeDistance = 20.0;
// Separators are drawn between documents whose second one is above this
// area and whose outlines lie between 0 and kSeparatorGap apart.
constexpr int32_t kSeparatorArea = 1500;
constexpr double kSeparatorGap = 150.0;
// Plain regions above this area are accepted as documents.
constexpr int32_t kPlainArea = 900;
// Two documents whose corners lie closer (squared) are duplicates.
constexpr double kDuplicateDistance = 10.0;

bool Contains(const CropRegion& r, int32_t x, int32_t y) {
  return r.Left() <= x && x <= r.Right() && r.Top() <= y && y <= r.Bottom();
}

int64_t SquaredDistance(int64_t ax, int64_t ay, int64_t bx, int64_t by) {
  return (ax - bx) * (ax - bx) + (ay - by) * (ay - by);
}

// Smallest squared distance between the upright-box corners of a and b.
int64_t NearestCorners(const CropRegion& a, const CropRegion& b) {
  int64_t best = INT64_MAX;
  for (int ca = 0; ca < 4; ++ca) {
    for (int cb = 0; cb < 4; ++cb) {
      int64_t d = SquaredDistance(a.boxX[ca], a.boxY[ca], b.boxX[cb], b.boxY[cb]);
      if (d < best) best = d;
    }
  }
  return best;
}

// Relabels the piece's pixels that lie inside the united box without its
// last row and column. Every pixel of a label lies in its region's box (a
// merge unites the boxes), so only the piece's own box is searched.
void MergeInto(CropRegion& partner, CropRegion& piece, const WorkingImages& images) {
  UniteBoxes(partner, piece);
  partner.area = BoxArea(partner);
  piece.status = rsRemoved;
  const int32_t x0 = piece.Left() > partner.Left() ? piece.Left() : partner.Left();
  const int32_t x1 = piece.Right() < partner.Right() - 1 ? piece.Right() : partner.Right() - 1;
  const int32_t y0 = piece.Top() > partner.Top() ? piece.Top() : partner.Top();
  const int32_t y1 = piece.Bottom() < partner.Bottom() - 1 ? piece.Bottom() : partner.Bottom() - 1;
  for (int32_t y = y0; y <= y1; ++y) {
    uint32_t* row = images.labels + static_cast<size_t>(y) * images.width;
    for (int32_t x = x0; x <= x1; ++x) {
      if (row[x] == piece.label) {
        row[x] = partner.label;
        ++partner.pixels;
      }
    }
  }
  partner.cx = (partner.Left() + partner.Right()) / 2;
  partner.cy = (partner.Top() + partner.Bottom()) / 2;
}

int MeasureUntilSettled(CropRegion* regions, size_t index, size_t count, const WorkingImages& images) {
  int answer;
  do {
    answer = MeasureOutline(regions, index, count, images);
    if (answer < 0) return -1;
  } while (answer == rsRefit);
  return 1;
}

// Region records of the live components, in pool order (step 8).
bool RegionsFromPool(const ComponentPool& pool, int32_t W, int32_t H, WorkArray<CropRegion>* regions,
                     size_t* count) {
  size_t live = 0;
  for (int32_t k = 0; k < pool.nUsed; ++k) live += pool.pRecords[k].count > 0;
  if (!regions->Allocate(live)) return false;
  size_t n = 0;
  for (int32_t k = 0; k < pool.nUsed; ++k) {
    const ComponentRecord& c = pool.pRecords[k];
    if (c.count <= 0) continue;
    CropRegion& r = (*regions)[n++];
    const int32_t left = c.x0 > 0 ? c.x0 : 0;
    const int32_t right = c.x1 < W - 1 ? c.x1 : W - 1;
    const int32_t top = c.y0 > 0 ? c.y0 : 0;
    const int32_t bottom = c.y1 < H - 1 ? c.y1 : H - 1;
    r.boxX[0] = r.boxX[2] = left;
    r.boxX[1] = r.boxX[3] = right;
    r.boxY[0] = r.boxY[1] = top;
    r.boxY[2] = r.boxY[3] = bottom;
    r.slope = r.angle = 0.0;
    r.pixels = c.count;
    r.cx = (left + right) / 2;
    r.cy = (top + bottom) / 2;
    r.area = (bottom - top) * (right - left);
    r.status = rsPlain;
    r.label = c.id;
  }
  *count = n;
  return true;
}

// Steps 1 to 7: the labelled working image. Answers 1, 0 when nothing usable
// was found (the whole image), -1 on failure.
int LabelWorkingImage(const uint8_t* image, uint32_t width, uint32_t height, uint32_t bpp, double scale,
                      AutoCropDetection* detection, WorkArray<uint32_t>* labels,
                      WorkArray<CropRegion>* regions, size_t* count) {
  const int32_t W = detection->W, H = detection->H;
  const size_t pixels = static_cast<size_t>(W) * H;
  WorkArray<uint8_t> gray, map;
  if (!gray.Allocate(pixels, false) || !map.Allocate(pixels, false)) return -1;
  if (scale == 1.0) {
    ConvertToGray(image, width, height, bpp, gray.Data());
  } else if (!ConvertAndReduce(image, width, height, bpp, gray.Data(), W, H)) {
    return -1;
  }
  DetectEdges(gray.Data(), map.Data(), W, H);
  // Every byte stored, so that the loop is vectorised.
  uint8_t* mapBytes = map.Data();
  const uint8_t* grayBytes = gray.Data();
  for (size_t i = 0; i < pixels; ++i) mapBytes[i] = grayBytes[i] < kDarkLevel ? 0 : mapBytes[i];
  EraseBorderBands(map.Data(), W, H, detection->bands);
  // The gray image is done with; it serves as the closing's scratch.
  CloseObjectMap(map.Data(), W, H, gray.Data());
  gray.Release();

  ComponentPool pool;
  if (!labels->Allocate(pixels) || !InitPool(&pool, kInitialPoolCapacity)) return -1;
  const bool labelled = LabelComponents(map.Data(), W, H, labels->Data(), &pool);
  map.Release();
  int answer = -1;
  if (labelled) {
    const int64_t filled = static_cast<int64_t>(W - 2) * (H - 2);
    bool live = false, fills = false;
    for (int32_t k = 0; k < pool.nUsed; ++k) {
      const int32_t n = pool.pRecords[k].count;
      live = live || n > 0;
      fills = fills || n > filled;
    }
    if (!live || fills) {
      answer = 0;
    } else {
      answer = RegionsFromPool(pool, W, H, regions, count) ? 1 : -1;
    }
  }
  FreePool(&pool);
  return answer;
}

int MeasureAll(CropRegion* regions, size_t count, const WorkingImages& images) {
  for (size_t i = 0; i < count; ++i) {
    if (regions[i].status == rsRemoved) continue;
    if (MeasureUntilSettled(regions, i, count, images) < 0) return -1;
  }
  return 1;
}

int DrawSeparators(CropRegion* regions, size_t count, const WorkingImages& images) {
  for (size_t i = 0; i < count; ++i) {
    for (size_t j = i + 1; j < count; ++j) {
      const CropRegion& a = regions[i];
      const CropRegion& b = regions[j];
      if (a.status != rsDocument || b.status != rsDocument) continue;
      if (!a.AllSidesFound() || !b.AllSidesFound() || b.area <= kSeparatorArea) continue;
      const double gap = OutlineGap(regions, i, j);
      if (gap > 0.0 && gap < kSeparatorGap && MarkSeparator(regions, i, j, images) < 0) return -1;
    }
  }
  return 1;
}

int JoinLines(CropRegion* regions, size_t count, const WorkingImages& images, uint32_t joinGap) {
  for (size_t i = 0; i < count; ++i) {
    if (regions[i].status != rsLine) continue;
    int answer;
    do {
      answer = JoinLine(regions, i, count, images, joinGap);
      if (answer < 0) return -1;
    } while (regions[i].status == rsLine && answer == 1);
  }
  return 1;
}

// Steps 8 to 16 on the labelled image; 1, or -1 on failure.
int SettleRegions(CropRegion* regions, size_t count, const WorkingImages& images,
                  const AutoCropParams& params, double scale) {
  OrderByArea(regions, count);
  MergeSmallPieces(regions, count, images);
  if (MeasureAll(regions, count, images) < 0) return -1;
  if (DrawSeparators(regions, count, images) < 0) return -1;
  if (JoinLines(regions, count, images, params.dwJoinGap) < 0) return -1;
  const int32_t minimum = static_cast<int32_t>(TruncateTowardZero(params.dwResolution / scale));
  const size_t rows = ApplyMinimumSize(regions, count, images.width, images.height, minimum);
  if (rows != 0) {
    WorkArray<JoinCandidate> table;
    if (rows > SIZE_MAX / (count != 0 ? count : 1) || !table.Allocate(rows * count)) return -1;
    if (JoinSmallPieces(regions, table.Data(), count, rows, images, params.dwJoinGap) < 0) return -1;
  }
  return AcceptPlainRegions(regions, count, images);
}

}  // namespace

void ReleaseDetection(AutoCropDetection* detection) {
  ReleaseWork(detection->documents);
  *detection = AutoCropDetection{};
}

bool WorkingSize(uint32_t width, uint32_t height, const AutoCropParams& params, int32_t* W, int32_t* H,
                 double* scale) {
  *scale = static_cast<double>(params.dwResolution) / params.dwWorkResolution;
  const int64_t w = RoundHalfTowardZero(width / *scale);
  const int64_t h = RoundHalfTowardZero(height / *scale);
  if (w > kMaxWorkingSide || h > kMaxWorkingSide || w < 0 || h < 0) return false;
  if (w * h > kMaxWorkingPixels) return false;
  *W = static_cast<int32_t>(w);
  *H = static_cast<int32_t>(h);
  return true;
}

void BorderCounts(const uint8_t* map, int32_t W, int32_t H, uint32_t counts[4]) {
  const int32_t depthX = W < static_cast<int32_t>(kBorderDepth) ? W : static_cast<int32_t>(kBorderDepth);
  const int32_t depthY = H < static_cast<int32_t>(kBorderDepth) ? H : static_cast<int32_t>(kBorderDepth);
  for (int s = 0; s < 4; ++s) counts[s] = 0;
  for (int32_t y = 0; y < H; ++y) {
    const uint8_t* row = map + static_cast<size_t>(y) * W;
    bool left = false, right = false;
    for (int32_t x = 0; x < depthX; ++x) {
      left = left || row[x] == 0;
      right = right || row[W - 1 - x] == 0;
    }
    counts[kLeftBand] += left;
    counts[kRightBand] += right;
  }
  for (int32_t x = 0; x < W; ++x) {
    bool top = false, bottom = false;
    for (int32_t y = 0; y < depthY; ++y) {
      top = top || map[static_cast<size_t>(y) * W + x] == 0;
      bottom = bottom || map[static_cast<size_t>(H - 1 - y) * W + x] == 0;
    }
    counts[kTopBand] += top;
    counts[kBottomBand] += bottom;
  }
}

void EraseBorderBands(uint8_t* map, int32_t W, int32_t H, BorderBand bands[4]) {
  uint32_t counts[4];
  BorderCounts(map, W, H, counts);
  const uint32_t t = static_cast<uint32_t>((W < H ? W : H) / 4);
  typedef int32_t (*Finder)(const uint8_t*, uint32_t, uint32_t, uint32_t, int32_t*);
  const Finder finders[4] = {FindLeftBand, FindRightBand, FindTopBand, FindBottomBand};
  for (int side = 0; side < 4; ++side) {
    bands[side] = BorderBand{0, 0};
    if (counts[side] <= t) continue;
    int32_t clear = 0;
    const int32_t b = finders[side](map, W, H, kBorderDepth, &clear);
    bands[side] = BorderBand{b, clear};
    if (b <= 0) continue;
    const int32_t across = side == kLeftBand || side == kRightBand ? W : H;
    const int32_t lines = b < across ? b : across;
    for (int32_t k = 0; k < lines; ++k) {
      if (side == kTopBand || side == kBottomBand) {
        const int32_t y = side == kTopBand ? k : H - 1 - k;
        memset(map + static_cast<size_t>(y) * W, 255, W);
      } else {
        const int32_t x = side == kLeftBand ? k : W - 1 - k;
        for (int32_t y = 0; y < H; ++y) map[static_cast<size_t>(y) * W + x] = 255;
      }
    }
  }
}

void OrderByArea(CropRegion* regions, size_t count) {
  // Insertion: stable, and the record count stays small (one per component
  // of 80 pixels or more).
  for (size_t i = 1; i < count; ++i) {
    CropRegion moving = regions[i];
    size_t j = i;
    while (j > 0 && regions[j - 1].area < moving.area) {
      regions[j] = regions[j - 1];
      --j;
    }
    regions[j] = moving;
  }
}

void MergeSmallPieces(CropRegion* regions, size_t count, const WorkingImages& images) {
  const double start = static_cast<double>(images.width > images.height ? images.width : images.height);
  for (size_t c = count; c-- > 1;) {
    CropRegion& piece = regions[c];
    if (piece.area >= kMergeArea) break;
    if (piece.area < kDropArea) {
      piece.status = rsRemoved;
      continue;
    }
    double nearest = start * start;
    size_t partner = count;
    for (size_t k = 0; k < count && partner == count; ++k) {
      if (k == c || regions[k].status == rsRemoved) continue;
      const CropRegion& other = regions[k];
      if (Contains(other, piece.cx, piece.cy)) {
        partner = k;
        break;
      }
      int inside = 0;
      for (int corner = 0; corner < 4; ++corner) {
        inside += Contains(piece, other.boxX[corner], other.boxY[corner]);
      }
      if (inside >= 2) {
        partner = k;
        break;
      }
      const double d = static_cast<double>(NearestCorners(piece, other));
      if (d < nearest) nearest = d;
      if (nearest < kMergeDistance) partner = k;
    }
    if (partner != count) MergeInto(regions[partner], piece, images);
  }
}

size_t ApplyMinimumSize(CropRegion* regions, size_t count, int32_t W, int32_t H, int32_t minimum) {
  const int64_t side = W > H ? W : H;
  const double start = static_cast<double>(side * side);
  size_t n = 0;
  for (size_t i = 0; i < count; ++i) {
    CropRegion& r = regions[i];
    if (r.status == rsRemoved) continue;
    if (!r.AnySideFound()) {
      r.angle = kNoAngle;
      if (r.Bottom() - r.Top() < minimum || r.Right() - r.Left() < minimum) {
        r.status = rsSmall;
        ++n;
      }
    } else if (r.QuadY(kBottomLeft) - r.QuadY(kTopLeft) < minimum ||
               r.QuadX(kTopRight) - r.QuadX(kTopLeft) < minimum) {
      r.status = rsSmall;
      ++n;
    }
    if (r.status != rsDocument) continue;
    double nearest = start;
    size_t closest = count;
    for (size_t k = 0; k < count; ++k) {
      const CropRegion& other = regions[k];
      if (k == i || other.status == rsRemoved || other.status == rsSmall) continue;
      const double d = static_cast<double>(NearestCorners(r, other));
      if (d < nearest) {
        nearest = d;
        closest = k;
      }
    }
    if (closest != count && nearest < kDuplicateDistance) {
      ++n;
      CropRegion& other = regions[closest];
      (other.area < r.area ? other : r).status = rsSmall;
    }
  }
  return n;
}

int AcceptPlainRegions(CropRegion* regions, size_t count, const WorkingImages& images) {
  ZeroWork(images.scratch, static_cast<size_t>(images.width) * images.height * sizeof(uint32_t));
  for (size_t i = 0; i < count; ++i) {
    CropRegion& r = regions[i];
    if (r.status != rsPlain || r.area <= kPlainArea) continue;
    QuadFromBox(r);
    r.slope = r.angle = 0.0;
    for (;;) {
      const int absorbed = AbsorbInside(regions, i, count, images);
      if (absorbed < 0) return -1;
      if (absorbed == 0) break;
      if (MeasureUntilSettled(regions, i, count, images) < 0) return -1;
      CentreAfterRefit(r);
    }
    r.status = rsDocument;
  }
  return 1;
}

int DetectDocuments(const uint8_t* image, uint32_t width, uint32_t height, uint32_t bpp,
                    const AutoCropParams& params, AutoCropDetection* detection) {
  *detection = AutoCropDetection{};
  if (bpp != 8 && bpp != 24) return -1;
  if (!WorkingSize(width, height, params, &detection->W, &detection->H, &detection->scale)) return -1;
  detection->marginPixels = MarginPixels(params.dMargin);
  detection->wholeImage = true;
  if (detection->W == 0 || detection->H == 0) return 1;

  WorkArray<uint32_t> labels;
  WorkArray<CropRegion> regions;
  size_t count = 0;
  const int labelled =
      LabelWorkingImage(image, width, height, bpp, detection->scale, detection, &labels, &regions, &count);
  if (labelled < 0) return -1;
  if (labelled == 0) return 1;

  const size_t pixels = static_cast<size_t>(detection->W) * detection->H;
  WorkArray<uint32_t> scratch, separators;
  if (!scratch.Allocate(pixels) || !separators.Allocate(pixels)) return -1;
  const WorkingImages images = {detection->W, detection->H, labels.Data(), scratch.Data(), separators.Data()};
  if (SettleRegions(regions.Data(), count, images, params, detection->scale) < 0) return -1;

  size_t accepted = 0;
  for (size_t i = 0; i < count; ++i) accepted += regions[i].status == rsDocument;
  WorkArray<CropRegion> documents;
  if (!documents.Allocate(accepted)) return -1;
  size_t n = 0;
  for (size_t i = 0; i < count; ++i) {
    if (regions[i].status == rsDocument) documents[n++] = regions[i];
  }
  detection->documentCount = static_cast<uint32_t>(accepted);
  detection->documents = documents.Detach();
  detection->wholeImage = accepted == 0;
  return 1;
}

double MarginPixels(double margin) {
  // An infinite margin acts as a huge one (the rounding guards turn infinity
  // into 0, which would make the box empty); one that is no number as none.
  const double kLargestMargin = 1e15;
  const double bounded = std::isnan(margin)         ? 0.0
                         : margin > kLargestMargin  ? kLargestMargin
                         : margin < -kLargestMargin ? -kLargestMargin
                                                    : margin;
  return 75.0 * bounded / 25.4;
}

void BoxFromDetection(const AutoCropDetection& detection, uint32_t width, uint32_t height,
                      AutoCropAnswer* answer) {
  *answer = AutoCropAnswer{0, width, 0, height};
  if (detection.wholeImage) return;
  WorkingBox box = {detection.W, 0, detection.H, 0};
  for (uint32_t i = 0; i < detection.documentCount; ++i) {
    const CropRegion& r = detection.documents[i];
    const int64_t x[4] = {r.QuadX(kTopLeft), r.QuadX(kTopRight), r.QuadX(kBottomLeft), r.QuadX(kBottomRight)};
    const int64_t y[4] = {r.QuadY(kTopLeft), r.QuadY(kTopRight), r.QuadY(kBottomLeft), r.QuadY(kBottomRight)};
    IncludeQuad(x, y, &box);
  }
  BoxFromUnion(box, detection, width, height, answer);
}

void IncludeQuad(const int64_t x[4], const int64_t y[4], WorkingBox* box) {
  auto lower = [](int64_t a, int64_t b) { return a < b ? a : b; };
  auto upper = [](int64_t a, int64_t b) { return a > b ? a : b; };
  box->left = lower(box->left, lower(x[kTopLeft], x[kBottomLeft]));
  box->right = upper(box->right, upper(x[kTopRight], x[kBottomRight]));
  box->top = lower(box->top, lower(y[kTopLeft], y[kTopRight]));
  box->bottom = upper(box->bottom, upper(y[kBottomLeft], y[kBottomRight]));
}

void BoxFromUnion(const WorkingBox& box, const AutoCropDetection& detection, uint32_t width, uint32_t height,
                  AutoCropAnswer* answer) {
  *answer = AutoCropAnswer{0, width, 0, height};
  if (detection.wholeImage) return;
  const int64_t W = detection.W, H = detection.H;
  int64_t left = box.left, right = box.right, top = box.top, bottom = box.bottom;
  const BorderBand* bands = detection.bands;
  if (bands[kLeftBand].width > 0 && left - bands[kLeftBand].width - 1 <= 0) {
    left = bands[kLeftBand].clear;
  }
  if (bands[kRightBand].width > 0 && right + bands[kRightBand].width + 1 >= W - 1) {
    right = W - bands[kRightBand].clear - 1;
  }
  if (bands[kTopBand].width > 0 && top - bands[kTopBand].width - 1 <= 0) {
    top = bands[kTopBand].clear;
  }
  if (bands[kBottomBand].width > 0 && bottom + bands[kBottomBand].width + 1 >= H - 1) {
    bottom = H - bands[kBottomBand].clear - 1;
  }
  if (right < left || bottom < top) return;
  const double scale = detection.scale, m = detection.marginPixels;
  // Each edge stays within 0 .. the image's side: a negative margin may give
  // an empty or inverted box, but never an edge outside the image.
  auto clamp = [](int64_t value, int64_t limit) -> uint32_t {
    return static_cast<uint32_t>(value < 0 ? 0 : value > limit ? limit : value);
  };
  answer->left = clamp(RoundHalfTowardZero(static_cast<double>(left) * scale - m), width);
  answer->top = clamp(RoundHalfTowardZero(static_cast<double>(top) * scale - m), height);
  answer->right = clamp(RoundHalfTowardZero(static_cast<double>(right) * scale + m), width);
  answer->bottom = clamp(RoundHalfTowardZero(static_cast<double>(bottom) * scale + m), height);
}

int DetectBoundingBox(const uint8_t* image, uint32_t width, uint32_t height, uint32_t bpp,
                      const AutoCropParams& params, AutoCropAnswer* answer) {
  AutoCropDetection detection;
  const int result = DetectDocuments(image, width, height, bpp, params, &detection);
  if (result > 0) BoxFromDetection(detection, width, height, answer);
  ReleaseDetection(&detection);
  return result > 0 ? 1 : -1;
}

}  // namespace autocrop
