// SPDX-License-Identifier: MIT
// Outline and skew of one region of the automatic crop: four side finders
// decide from the steps between samples 8 pixels apart which sides are
// straight and how steep; the skew fit tries every candidate skew in the
// range they give, projects the boundary pixels onto the tilted axes and
// keeps the tightest, sharpest outline; the absorption step takes in the
// regions lying inside the outline. Everything is in working pixels.
#pragma once

#include <cstddef>
#include <cstdint>

#include "geometry/autocrop/CropRegion.h"

namespace autocrop {

struct Point {
  int32_t x;
  int32_t y;
};

// x' = a x + b y + c, y' = d x + e y + f.
struct AffineMap {
  double a, b, c, d, e, f;
};

// The map sending each p[k] to q[k] and its inverse, each solved by
// eliminating the first point; false, with identity maps, when the points are
// collinear.
bool SolveAffine(const Point p[3], const Point q[3], AffineMap* forward, AffineMap* inverse);
// The map applied to an integer point, each result rounded half toward zero.
Point MapPoint(const AffineMap& map, Point point);
double PointDistance(Point p, Point q);

struct SideFit {
  uint32_t side;  // a Side
  int32_t rise;   // the most frequent step between samples 8 apart
  uint8_t found;  // the side is a straight edge
  uint32_t label;
};

// Finds one side of the region (Side order), marking in `scratch` the first
// labelled pixel of every sample line; false when memory ran out.
bool FindSide(uint32_t side, SideFit* fit, const CropRegion& region, const uint32_t* labels, int32_t W,
              int32_t H, uint32_t* scratch);

// The fit of the region's outline at the candidate skews between `lo` and
// `hi`, from the pixels marked 1 in `scratch`: writes quad, slope, angle and
// status rsDocument and answers 1, or -1 when memory ran out. The found flags
// come in the order left, right, top, bottom. The box must have non-zero
// width and height (MeasureOutline keeps other boxes plain).
int FitSkew(CropRegion& region, int32_t W, int32_t H, double hi, double lo, const uint32_t* scratch,
            uint8_t leftFound, uint8_t rightFound, uint8_t topFound, uint8_t bottomFound);

// The outline fit at the region's own skew (t = -slope), the single
// candidate: replaces quad and sets status rsDocument, slope and angle kept.
// Answers 1, or -1 when memory ran out.
int FitAtSkew(CropRegion& region, int32_t W, int32_t H, const uint32_t* scratch, const uint8_t sideFound[4]);

// Measures region `index`: answers its new status (rsDocument, rsLine or
// rsRefit) when a side was found, 1 when it is plain, -1 when memory ran out.
int MeasureOutline(CropRegion* regions, size_t index, size_t count, const WorkingImages& images);

// Lets region `index` absorb the regions inside its outline: 1 when it took
// at least one, 0 when none, -1 when memory ran out.
int AbsorbInside(CropRegion* regions, size_t index, size_t count, const WorkingImages& images);

// rsLine for an outline more than 100 long and less than 10 across (either
// way round), the status unchanged otherwise.
void ApplyLineRule(CropRegion& region);

}  // namespace autocrop
