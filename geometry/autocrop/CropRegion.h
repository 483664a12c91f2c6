// SPDX-License-Identifier: MIT
// The region record every stage of the automatic crop shares, the region
// states, the one rounding rule of the crop (round half toward zero) and the
// heap-backed work arrays of its stages.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>

#include "platform/Vectorize.h"

namespace autocrop {

enum RegionStatus : int32_t {
  rsRemoved = -1,  // absorbed into another region, or dropped
  rsPlain = 0,     // no straight side: taken by its upright box
  rsDocument = 1,  // a document whose outline is known
  rsLine = 2,      // a long, thin region
  rsSmall = 3,     // below the minimum document size, or the weaker of two near-duplicates
  rsRefit = 10,    // transient: the region grew and must be measured again
};

// The angle of a region whose skew was never measured.
constexpr double kNoAngle = -10.0;

// Corner order of boxX/boxY and of the quad's pairs.
enum Corner { kTopLeft = 0, kTopRight = 1, kBottomLeft = 2, kBottomRight = 3 };
// Order of the sideFound flags.
enum Side { kTopSide = 0, kBottomSide = 1, kLeftSide = 2, kRightSide = 3 };

struct CropRegion {
  int32_t boxX[4];  // x of the upright box's corners; [0] is left, [1] right
  int32_t boxY[4];  // y of the same corners; [0] is top, [2] bottom
  double slope;     // change of y per column along the top side
  double angle;     // arctangent of slope; kNoAngle when never measured
  int32_t pixels;
  int32_t cx;
  int32_t cy;
  int32_t area;     // (bottom - top) x (right - left) of the upright box
  int32_t status;   // a RegionStatus
  int32_t quad[8];  // x, y of top-left, top-right, bottom-left, bottom-right
  uint32_t label;
  uint8_t sideFound[4];  // top, bottom, left, right

  int32_t Left() const { return boxX[0]; }
  int32_t Right() const { return boxX[1]; }
  int32_t Top() const { return boxY[0]; }
  int32_t Bottom() const { return boxY[2]; }
  int32_t QuadX(int corner) const { return quad[2 * corner]; }
  int32_t QuadY(int corner) const { return quad[2 * corner + 1]; }
  bool AnySideFound() const { return (sideFound[0] | sideFound[1] | sideFound[2] | sideFound[3]) != 0; }
  bool AllSidesFound() const { return (sideFound[0] & sideFound[1] & sideFound[2] & sideFound[3]) != 0; }
};

// The rounding helpers are defined here so that the per-pixel and per-mark
// loops inline them.
constexpr double kRoundingLimit = 4611686018427387904.0;  // 2^62
// The integer part of x under the guards of RoundHalfTowardZero.
inline int64_t TruncateTowardZero(double x) {
  if (!std::isfinite(x)) return 0;
  if (x >= kRoundingLimit) return static_cast<int64_t>(kRoundingLimit);
  if (x <= -kRoundingLimit) return -static_cast<int64_t>(kRoundingLimit);
  return static_cast<int64_t>(x);
}
// x rounded half toward zero: 2.5 gives 2, 2.6 gives 3, -2.6 gives -3. A
// value that is not finite gives 0 and values beyond +-2^62 are limited
// there, so that no conversion is ever undefined.
inline int64_t RoundHalfTowardZero(double x) {
  int64_t t = TruncateTowardZero(x);
  if (!std::isfinite(x) || std::fabs(x) >= kRoundingLimit) return t;
  double rest = x - static_cast<double>(t);
  if (std::fabs(rest) <= 0.5) return t;
  return x > 0.0 ? t + 1 : t - 1;
}
// RoundHalfTowardZero of a value below 2^31 in magnitude, where its guards
// cannot apply and the sign decides the step. Always inlined, so that the
// loops of every processor level that call it can be vectorised.
PLATFORM_KERNEL_INLINE int32_t RoundWithin32Bits(double x) {
  const int32_t t = static_cast<int32_t>(x);
  const double rest = x - static_cast<double>(t);
  // Added as comparisons rather than branched on: the step is unpredictable.
  return t + static_cast<int32_t>(rest > 0.5) - static_cast<int32_t>(rest < -0.5);
}
// RoundHalfTowardZero for working-image coordinates, limited to 32 bits.
inline int32_t RoundToInt(double x) {
  if (std::fabs(x) < 2147483647.0) return RoundWithin32Bits(x);
  int64_t r = RoundHalfTowardZero(x);
  if (r > INT32_MAX) return INT32_MAX;
  if (r < INT32_MIN) return INT32_MIN;
  return static_cast<int32_t>(r);
}

// The quad becomes the upright box's corners.
void QuadFromBox(CropRegion& region);
// `into`'s box becomes the corner-wise extremes of both boxes.
void UniteBoxes(CropRegion& into, const CropRegion& other);
// (bottom - top) x (right - left) of the upright box.
int32_t BoxArea(const CropRegion& region);
// The centre of the upright box or of the quad, both rounded up at a half.
void CentreFromBox(CropRegion& region);
void CentreFromQuad(CropRegion& region);
// CentreFromBox of the box's left/right and top/bottom when the angle was
// never measured, CentreFromQuad otherwise.
void CentreAfterRefit(CropRegion& region);

// A zeroed or uninitialised array from the process heap, released with its
// scope. Allocate answers false when the heap refused or the byte count does
// not fit.
void* AllocateWork(size_t count, size_t elementBytes, bool zeroed);
void ReleaseWork(void* memory);

template <typename T>
class WorkArray {
 public:
  WorkArray() = default;
  ~WorkArray() { Release(); }
  WorkArray(const WorkArray&) = delete;
  WorkArray& operator=(const WorkArray&) = delete;

  bool Allocate(size_t count, bool zeroed = true) {
    Release();
    data_ = static_cast<T*>(AllocateWork(count, sizeof(T), zeroed));
    count_ = data_ != nullptr ? count : 0;
    return data_ != nullptr;
  }
  void Release() {
    ReleaseWork(data_);
    data_ = nullptr;
    count_ = 0;
  }
  // Hands the block to the caller, who releases it with ReleaseWork.
  T* Detach() {
    T* block = data_;
    data_ = nullptr;
    count_ = 0;
    return block;
  }
  void Clear();
  T* Data() const { return data_; }
  size_t Count() const { return count_; }
  T& operator[](size_t i) const { return data_[i]; }

 private:
  T* data_ = nullptr;
  size_t count_ = 0;
};

void ZeroWork(void* memory, size_t bytes);

template <typename T>
void WorkArray<T>::Clear() {
  ZeroWork(data_, count_ * sizeof(T));
}

// The working images of one detection, all W x H, rows without padding.
struct WorkingImages {
  int32_t width;
  int32_t height;
  uint32_t* labels;      // label of the region owning each pixel, 0 = none
  uint32_t* scratch;     // boundary marks of the region being measured
  uint32_t* separators;  // 1 on separator lines between documents
};

}  // namespace autocrop
