// SPDX-License-Identifier: MIT
// Rounding, box and centre helpers of the region records, and the work
// memory of the crop's stages, taken from the process heap so that every
// stage can report running out of it.
#include "geometry/autocrop/CropRegion.h"

#include <cmath>
#include <cstring>

#include "platform/Platform.h"

namespace autocrop {

namespace {
constexpr double kLimit = 4611686018427387904.0;  // 2^62
}

int64_t TruncateTowardZero(double x) {
  if (!std::isfinite(x)) return 0;
  if (x >= kLimit) return static_cast<int64_t>(kLimit);
  if (x <= -kLimit) return -static_cast<int64_t>(kLimit);
  return static_cast<int64_t>(x);
}

int64_t RoundHalfTowardZero(double x) {
  int64_t t = TruncateTowardZero(x);
  if (!std::isfinite(x) || std::fabs(x) >= kLimit) return t;
  double rest = x - static_cast<double>(t);
  if (std::fabs(rest) <= 0.5) return t;
  return x > 0.0 ? t + 1 : t - 1;
}

int32_t RoundToInt(double x) {
  int64_t r = RoundHalfTowardZero(x);
  if (r > INT32_MAX) return INT32_MAX;
  if (r < INT32_MIN) return INT32_MIN;
  return static_cast<int32_t>(r);
}

void QuadFromBox(CropRegion& region) {
  for (int corner = 0; corner < 4; ++corner) {
    region.quad[2 * corner] = region.boxX[corner];
    region.quad[2 * corner + 1] = region.boxY[corner];
  }
}

void UniteBoxes(CropRegion& into, const CropRegion& other) {
  auto lower = [](int32_t a, int32_t b) { return a < b ? a : b; };
  auto upper = [](int32_t a, int32_t b) { return a > b ? a : b; };
  into.boxX[kTopLeft] = lower(into.boxX[kTopLeft], other.boxX[kTopLeft]);
  into.boxY[kTopLeft] = lower(into.boxY[kTopLeft], other.boxY[kTopLeft]);
  into.boxX[kTopRight] = upper(into.boxX[kTopRight], other.boxX[kTopRight]);
  into.boxY[kTopRight] = lower(into.boxY[kTopRight], other.boxY[kTopRight]);
  into.boxX[kBottomLeft] = lower(into.boxX[kBottomLeft], other.boxX[kBottomLeft]);
  into.boxY[kBottomLeft] = upper(into.boxY[kBottomLeft], other.boxY[kBottomLeft]);
  into.boxX[kBottomRight] = upper(into.boxX[kBottomRight], other.boxX[kBottomRight]);
  into.boxY[kBottomRight] = upper(into.boxY[kBottomRight], other.boxY[kBottomRight]);
}

int32_t BoxArea(const CropRegion& region) {
  return (region.Bottom() - region.Top()) * (region.Right() - region.Left());
}

void CentreFromBox(CropRegion& region) {
  region.cx = static_cast<int32_t>(TruncateTowardZero((region.Left() + region.Right()) * 0.5 + 0.5));
  region.cy = static_cast<int32_t>(TruncateTowardZero((region.Top() + region.Bottom()) * 0.5 + 0.5));
}

void CentreFromQuad(CropRegion& region) {
  double sx = 0.0;
  double sy = 0.0;
  for (int corner = 0; corner < 4; ++corner) {
    sx += region.QuadX(corner);
    sy += region.QuadY(corner);
  }
  region.cx = static_cast<int32_t>(TruncateTowardZero(sx * 0.25 + 0.5));
  region.cy = static_cast<int32_t>(TruncateTowardZero(sy * 0.25 + 0.5));
}

void CentreAfterRefit(CropRegion& region) {
  if (region.angle == kNoAngle) {
    CentreFromBox(region);
  } else {
    CentreFromQuad(region);
  }
}

void* AllocateWork(size_t count, size_t elementBytes, bool zeroed) {
  if (elementBytes != 0 && count > SIZE_MAX / elementBytes) return nullptr;
  size_t bytes = count * elementBytes;
  return HeapAlloc(GetProcessHeap(), zeroed ? HEAP_ZERO_MEMORY : 0, bytes != 0 ? bytes : 1);
}

void ReleaseWork(void* memory) {
  if (memory != nullptr) HeapFree(GetProcessHeap(), 0, memory);
}

void ZeroWork(void* memory, size_t bytes) {
  if (memory != nullptr && bytes != 0) memset(memory, 0, bytes);
}

}  // namespace autocrop
