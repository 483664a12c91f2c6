// SPDX-License-Identifier: MIT
// The clean-up steps of the automatic crop after every region has an
// outline: separators drawn between neighbouring documents whose gap is
// empty, the joining of long thin regions to the best-aligned region near
// them, and the merging of small pieces into the nearest region. Also the two
// distances between regions these steps use and the boundary marking used
// before a fit at a known skew.
#pragma once

#include <cstddef>
#include <cstdint>

#include "geometry/autocrop/CropRegion.h"

namespace autocrop {

// One entry of the candidate tables of the line and small-piece steps.
struct JoinCandidate {
  uint32_t flag;    // 1 = still a candidate
  uint32_t first;   // index of the line or small region
  uint32_t second;  // index of the candidate region
  double angleDiff;
  double gap;
};

// pi / 2 as the angle differences use it.
constexpr double kHalfPi = 1.5707963267948966;

// Distance between the outlines (quads) of regions i and j, 0 or more.
double OutlineGap(const CropRegion* regions, size_t i, size_t j);

// Distance between the nearest pixels of regions i and j, or -1.0 when a
// separator pixel lies on the line between their centres.
double PixelGap(const CropRegion* regions, size_t i, size_t j, const WorkingImages& images);

// Draws a separator halfway between the facing sides of documents i and j
// when their gap holds fewer than 10 pixels of other regions. 1, or -1 when
// memory ran out.
int MarkSeparator(const CropRegion* regions, size_t i, size_t j, const WorkingImages& images);

// Joins line region i to its best-aligned neighbour: 1 after a join, 0 when
// no neighbour qualified and the line became plain, -1 when memory ran out.
int JoinLine(CropRegion* regions, size_t i, size_t count, const WorkingImages& images, uint32_t joinGap);

// Merges the small regions into their nearest regions; `table` holds `rows`
// x `count` entries. 1, or -1 when memory ran out.
int JoinSmallPieces(CropRegion* regions, JoinCandidate* table, size_t count, size_t rows,
                    const WorkingImages& images, uint32_t joinGap);

// Clears the scratch image and marks 1 at the region's first pixel from each
// side in every column and row of its upright box.
void MarkBoundary(const CropRegion& region, const WorkingImages& images);

}  // namespace autocrop
