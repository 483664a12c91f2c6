// SPDX-License-Identifier: MIT
// One line of CImageDescreen at a time. Every loop here runs over a block of
// pixels with the same operations for each, so that it becomes vector code;
// blocks whose pixels all keep their value (flat surroundings) skip the
// lattice tests and the kernels.
#include "filters/DescreenLine.h"

#include <cstring>

#include "platform/Vectorize.h"

namespace descreen {
namespace {

using u8 = unsigned char;

size_t RoundUp(size_t value, size_t multiple) { return (value + multiple - 1) / multiple * multiple; }

// Pixels a line is processed for (whole blocks), and the length of a padded
// row: a block reads up to window column 8 and, for the kernels, a further
// block width beyond its start.
size_t Extent(int width) { return RoundUp(static_cast<size_t>(width), kBlock); }
size_t PaddedLength(int width) { return Extent(width) + kBlock + kColumns; }

constexpr size_t kAlign = 32;

bool AnySet(const u8* values) {
  u8 any = 0;
  for (int i = 0; i < kBlock; ++i) any |= values[i];
  return any != 0;
}

// flat[i] = the eight samples of pixel x0 + i span at most the flatness
// threshold.
PLATFORM_KERNEL_INLINE void RingFlatBlock(const u8* const (&samples)[8], u8* flat) {
  // A local copy of the pointers: the bytes written cannot change them.
  const u8* s[8];
  for (int k = 0; k < 8; ++k) s[k] = samples[k];
  for (int i = 0; i < kBlock; ++i) {
    u8 low = s[0][i];
    u8 high = low;
    for (int k = 1; k < 8; ++k) {
      const u8 value = s[k][i];
      low = value < low ? value : low;
      high = value > high ? value : high;
    }
    flat[i] = static_cast<u8>(high - low) <= kFlatThreshold ? 1 : 0;
  }
}

inline void Order(u8& a, u8& b) {
  const u8 low = a < b ? a : b;
  b = a < b ? b : a;
  a = low;
}

// One lattice for a block of edge centres: clears low[i] (high[i]) where the
// grid's low (high) flag is 1. Samples s[0..8] in row order; the same rules as
// MedianOfNine and GridFlags, written with byte operations only.
PLATFORM_KERNEL_INLINE void LatticeBlock(const u8* const (&samples)[9], u8* low, u8* high) {
  const u8* s[9];
  for (int k = 0; k < 9; ++k) s[k] = samples[k];
  // The flags go to local arrays first: the compiler then need not prove
  // that writing them leaves the samples alone.
  u8 lowFlags[kBlock];
  u8 highFlags[kBlock];
  for (int i = 0; i < kBlock; ++i) {
    const u8 a0 = s[0][i], a1 = s[1][i], a2 = s[2][i], a3 = s[3][i], a4 = s[4][i];
    const u8 a5 = s[5][i], a6 = s[6][i], a7 = s[7][i], a8 = s[8][i];
    u8 p0 = a0, p1 = a1, p2 = a2, p3 = a3, p4 = a4, p5 = a5, p6 = a6, p7 = a7, p8 = a8;
    Order(p1, p2), Order(p4, p5), Order(p7, p8), Order(p0, p1), Order(p3, p4), Order(p6, p7);
    Order(p1, p2), Order(p4, p5), Order(p7, p8), Order(p0, p3), Order(p5, p8), Order(p4, p7);
    Order(p3, p6), Order(p1, p4), Order(p2, p5), Order(p4, p7), Order(p4, p2), Order(p6, p4);
    Order(p4, p2);
    const u8 fifth = p4;
    const u8 equal =
        static_cast<u8>((a0 == fifth) + (a1 == fifth) + (a2 == fifth) + (a3 == fifth) + (a4 == fifth) +
                        (a5 == fifth) + (a6 == fifth) + (a7 == fifth) + (a8 == fifth));
    // The rounded mean of the eight values around the centre, split into
    // eighths and remainders so that no sum leaves a byte.
    const u8 eighths = static_cast<u8>((a0 >> 3) + (a1 >> 3) + (a2 >> 3) + (a3 >> 3) + (a5 >> 3) + (a6 >> 3) +
                                       (a7 >> 3) + (a8 >> 3));
    const u8 rest = static_cast<u8>((a0 & 7) + (a1 & 7) + (a2 & 7) + (a3 & 7) + (a5 & 7) + (a6 & 7) +
                                    (a7 & 7) + (a8 & 7) + 4);
    const u8 mean = static_cast<u8>(eighths + (rest >> 3));
    const u8 unique = equal == 1 ? 1 : 0;
    const u8 m = unique != 0 ? fifth : mean;
    // Memberships as 0 or 1: l for the low set, h for the high set.
    const u8 l0 = a0 <= m, l1 = a1 <= m, l2 = a2 <= m, l3 = a3 <= m, l4 = a4 <= m;
    const u8 l5 = a5 <= m, l6 = a6 <= m, l7 = a7 <= m, l8 = a8 <= m;
    const u8 h0 = a0 >= m, h1 = a1 >= m, h2 = a2 >= m, h3 = a3 >= m, h4 = a4 >= m;
    const u8 h5 = a5 >= m, h6 = a6 >= m, h7 = a7 >= m, h8 = a8 >= m;
    // Runs around the ring s1 s2 s3 s6 s9 s8 s7 s4: the members whose
    // clockwise neighbour is not one.
    const u8 runsLow = static_cast<u8>((l0 & (l1 ^ 1)) + (l1 & (l2 ^ 1)) + (l2 & (l5 ^ 1)) + (l5 & (l8 ^ 1)) +
                                       (l8 & (l7 ^ 1)) + (l7 & (l6 ^ 1)) + (l6 & (l3 ^ 1)) + (l3 & (l0 ^ 1)));
    const u8 runsHigh =
        static_cast<u8>((h0 & (h1 ^ 1)) + (h1 & (h2 ^ 1)) + (h2 & (h5 ^ 1)) + (h5 & (h8 ^ 1)) +
                        (h8 & (h7 ^ 1)) + (h7 & (h6 ^ 1)) + (h6 & (h3 ^ 1)) + (h3 & (h0 ^ 1)));
    const u8 cornerLow =
        (l0 & ((l1 | l3) ^ 1)) | (l2 & ((l1 | l5) ^ 1)) | (l6 & ((l3 | l7) ^ 1)) | (l8 & ((l5 | l7) ^ 1));
    const u8 cornerHigh =
        (h0 & ((h1 | h3) ^ 1)) | (h2 & ((h1 | h5) ^ 1)) | (h6 & ((h3 | h7) ^ 1)) | (h8 & ((h5 | h7) ^ 1));
    const u8 crossHigh = (h1 & h3 & h5 & h7) | (h3 & h5 & ((h7 & h2) | (h8 & h1) | (h6 & h1) | (h7 & h0))) |
                         (h1 & h7 & ((h6 & h5) | (h3 & h8) | (h3 & h2) | (h0 & h5)));
    const u8 lowFlag = l4 != 0 ? cornerLow : (runsLow >= 2 ? 1 : 0);
    const u8 highFlag =
        h4 != 0 ? static_cast<u8>(cornerHigh | (unique & crossHigh)) : (runsHigh >= 2 ? 1 : 0);
    lowFlags[i] = lowFlag;
    highFlags[i] = highFlag;
  }
  for (int i = 0; i < kBlock; ++i) {
    low[i] = static_cast<u8>(low[i] & (lowFlags[i] ^ 1));
    high[i] = static_cast<u8>(high[i] & (highFlags[i] ^ 1));
  }
}

// Window cell `cell` of pixel x0 in a padded plane.
inline const u8* At(const PaddedPlane& plane, int cell, int x0) {
  return plane.rows[cell / kColumns] + cell % kColumns + x0;
}

template <int N>
void Pointers(const PaddedPlane& plane, const int (&cells)[N], int x0, const u8* (&out)[N]) {
  for (int k = 0; k < N; ++k) out[k] = At(plane, cells[k], x0);
}

// The weighted means of the kernels for a block, from column sums: K7 takes
// all seven rows with the even rows (odd offsets) twice at even columns, K5
// rows 1 to 5 with the odd rows twice at odd columns, K3 rows 2 to 4.
struct KernelBlock {
  u8 k7[kBlock];
  u8 k5[kBlock];
  u8 k3[kBlock];
};

PLATFORM_KERNEL_INLINE void Kernels(const PaddedPlane& plane, int x0, KernelBlock* out) {
  constexpr int kSpan = kBlock + 6;
  uint16_t all7[kSpan], twice7[kSpan], all5[kSpan], twice5[kSpan], all3[kSpan];
  const u8* r[kRows];
  for (int k = 0; k < kRows; ++k) r[k] = plane.rows[k] + x0;
  for (int i = 0; i < kSpan; ++i) {
    all3[i] = static_cast<uint16_t>(r[2][i] + r[3][i] + r[4][i]);
    all5[i] = static_cast<uint16_t>(all3[i] + r[1][i] + r[5][i]);
    twice5[i] = static_cast<uint16_t>(r[1][i] + r[3][i] + r[5][i]);
    all7[i] = static_cast<uint16_t>(all5[i] + r[0][i] + r[6][i]);
    twice7[i] = static_cast<uint16_t>(r[0][i] + r[2][i] + r[4][i] + r[6][i]);
  }
  for (int i = 0; i < kBlock; ++i) {
    const uint16_t centre = r[3][i + 3];
    const uint16_t sum7 = static_cast<uint16_t>(all7[i] + all7[i + 1] + all7[i + 2] + all7[i + 3] +
                                                all7[i + 4] + all7[i + 5] + all7[i + 6] + twice7[i] +
                                                twice7[i + 2] + twice7[i + 4] + twice7[i + 6] - centre + 32);
    const uint16_t sum5 =
        static_cast<uint16_t>(all5[i + 1] + all5[i + 2] + all5[i + 3] + all5[i + 4] + all5[i + 5] +
                              twice5[i + 1] + twice5[i + 3] + twice5[i + 5] - 2 * centre + 16);
    const uint16_t sum3 = static_cast<uint16_t>(all3[i + 2] + all3[i + 3] + all3[i + 4] - centre + 4);
    out->k7[i] = static_cast<u8>(sum7 >> 6);
    out->k5[i] = static_cast<u8>(sum5 >> 5);
    out->k3[i] = static_cast<u8>(sum3 >> 3);
  }
}

// The kernel for each pixel of a block: 7, 5, 3, or 0 to keep the pixel.
struct Thresholds {
  u8 t0, t1, t2;
  explicit Thresholds(const u8* t) : t0(t[0]), t1(t[1]), t2(t[2]) {}
};

// Written as a chain of selections (the first threshold that the count is
// under wins) so that it stays free of branches.
inline u8 KernelFor(u8 count, const Thresholds& t) {
  u8 kernel = count < t.t2 ? 3 : 0;
  kernel = count < t.t1 ? 5 : kernel;
  return count < t.t0 ? 7 : kernel;
}

inline u8 Pick(u8 kernel, u8 keep, const KernelBlock& k, int i) {
  u8 value = kernel == 3 ? k.k3[i] : keep;
  value = kernel == 5 ? k.k5[i] : value;
  return kernel == 7 ? k.k7[i] : value;
}

}  // namespace

size_t LineScratchBytes(int width) {
  const size_t extent = Extent(width);
  const size_t padded = RoundUp(PaddedLength(width), kAlign);
  const size_t flags = RoundUp(extent + 1, kAlign);
  const size_t sums = RoundUp(extent + 2, kAlign);
  return 3 * kRows * padded + extent + 2 * flags + extent + 2 * sums + 3 * extent + kAlign;
}

void BindLineScratch(unsigned char* block, int width, LineScratch* scratch) {
  const size_t extent = Extent(width);
  const size_t padded = RoundUp(PaddedLength(width), kAlign);
  const size_t flags = RoundUp(extent + 1, kAlign);
  const size_t sums = RoundUp(extent + 2, kAlign);
  u8* next = block + (kAlign - reinterpret_cast<uintptr_t>(block) % kAlign) % kAlign;
  for (PaddedPlane& plane : scratch->planes) {
    for (u8*& row : plane.rows) {
      row = next;
      next += padded;
    }
  }
  scratch->hereFlat = next;
  next += extent;
  scratch->edgeLow = next;
  next += flags;
  scratch->edgeHigh = next;
  next += flags;
  scratch->count = next;
  next += extent;
  scratch->sums = next;
  next += 2 * sums;
  for (u8*& plane : scratch->smoothed) {
    plane = next;
    next += extent;
  }
}

void PadPlane(const unsigned char* lines, int width, const PaddedPlane& plane) {
  const size_t w = static_cast<size_t>(width);
  const size_t length = PaddedLength(width);
  for (int r = 0; r < kRows; ++r) {
    const u8* line = lines + r * w;
    u8* row = plane.rows[r];
    memset(row, line[0], 3);
    memcpy(row + 3, line, w);
    memset(row + 3 + w, line[w - 1], length - 3 - w);
  }
}

PLATFORM_KERNEL_INLINE void DetectLineBuild(Resolution resolution, const LineScratch& scratch, int width,
                                            bool latticesEnabled) {
  const Samples& samples = resolution == Resolution::k600 ? kSamples600 : kSamples300;
  const PaddedPlane& plane = scratch.planes[0];
  for (int x0 = 0; x0 < width; x0 += kBlock) {
    const u8* ring[8];
    Pointers(plane, samples.hereRing, x0, ring);
    RingFlatBlock(ring, scratch.hereFlat + x0);
    u8 centreFlat[kBlock];
    Pointers(plane, samples.centreRing, x0, ring);
    RingFlatBlock(ring, centreFlat);
    // Column c of the edge line is the centre of pixel c - 1.
    u8* low = scratch.edgeLow + 1 + x0;
    u8* high = scratch.edgeHigh + 1 + x0;
    const u8 enabled = latticesEnabled ? 1 : 0;
    for (int i = 0; i < kBlock; ++i) low[i] = high[i] = static_cast<u8>((centreFlat[i] ^ 1) & enabled);
    if (!AnySet(low)) continue;
    for (int k = 0; k < samples.lattices; ++k) {
      const u8* grid[9];
      Pointers(plane, samples.lattice[k].cells, x0, grid);
      LatticeBlock(grid, low, high);
      if (!AnySet(low) && !AnySet(high)) break;
    }
  }
}

PLATFORM_KERNEL_INLINE void CountLineBuild(const unsigned char* __restrict olderLow,
                                           const unsigned char* __restrict newerLow,
                                           const unsigned char* __restrict olderHigh,
                                           const unsigned char* __restrict newerHigh,
                                           const LineScratch& scratch, int width) {
  // sums[c + 1] = flags of column c over the three lines; columns -1 and W
  // and beyond count 0.
  const size_t extent = Extent(width);
  const size_t stride = RoundUp(extent + 2, kAlign);
  u8* __restrict sumLow = scratch.sums;
  u8* __restrict sumHigh = scratch.sums + stride;
  const u8* __restrict edgeLow = scratch.edgeLow;
  const u8* __restrict edgeHigh = scratch.edgeHigh;
  u8* __restrict count = scratch.count;
  memset(sumLow, 0, 2 * stride);
  for (int c = 0; c < width; ++c) {
    sumLow[c + 1] = static_cast<u8>(olderLow[c] + newerLow[c] + edgeLow[c]);
    sumHigh[c + 1] = static_cast<u8>(olderHigh[c] + newerHigh[c] + edgeHigh[c]);
  }
  for (int x = 0; x < width; ++x) {
    const u8 low = static_cast<u8>(sumLow[x] + sumLow[x + 1] + sumLow[x + 2]);
    const u8 high = static_cast<u8>(sumHigh[x] + sumHigh[x + 1] + sumHigh[x + 2]);
    count[x] = low > high ? low : high;
  }
}

namespace {

// Flatness of pixels x0 .. x0 + kBlock - 1: from hereFlat of the pixel
// before (x0 >= 1), or one flag for the whole line below 300 dpi.
void FlatBlock(const SmoothLine& work, const LineScratch& scratch, int x0, u8* flat) {
  if (work.detection) {
    memcpy(flat, scratch.hereFlat + x0 - 1, kBlock);
  } else {
    memset(flat, work.flatHere != 0 ? 1 : 0, kBlock);
  }
}

// The kernel of every pixel of a gray block, 0 where it keeps its value.
PLATFORM_KERNEL_INLINE void GrayKernels(const SmoothLine& work, const LineScratch& scratch, int x0,
                                        u8* kernel) {
  u8 flat[kBlock];
  FlatBlock(work, scratch, x0, flat);
  const Thresholds mono(work.mono);
  const u8* count = scratch.count + x0;
  for (int i = 0; i < kBlock; ++i) kernel[i] = flat[i] != 0 ? 0 : KernelFor(count[i], mono);
}

// The same for colour: saturated pixels take the colour thresholds.
PLATFORM_KERNEL_INLINE void ColourKernels(const SmoothLine& work, const LineScratch& scratch, int x0,
                                          u8* kernel) {
  u8 flat[kBlock];
  FlatBlock(work, scratch, x0, flat);
  const Thresholds mono(work.mono);
  const Thresholds colour(work.colour);
  const u8* y = scratch.planes[0].rows[3] + 3 + x0;
  const u8* cb = scratch.planes[1].rows[3] + 3 + x0;
  const u8* cr = scratch.planes[2].rows[3] + 3 + x0;
  const u8* count = scratch.count + x0;
  for (int i = 0; i < kBlock; ++i) {
    const int saturation =
        (cb[i] > 128 ? cb[i] - 128 : 128 - cb[i]) + (cr[i] > 128 ? cr[i] - 128 : 128 - cr[i]);
    const int limit = y[i] > kSaturationBright ? kSaturationLimitBright : kSaturationLimit;
    const u8 chosen = saturation > limit ? KernelFor(count[i], colour) : KernelFor(count[i], mono);
    kernel[i] = flat[i] != 0 ? 0 : chosen;
  }
}

// Writes n pixels of one plane: the chosen kernel's mean, or the pixel.
PLATFORM_KERNEL_INLINE void SmoothBlock(const PaddedPlane& plane, int x0, int n, const u8* kernel, u8* out) {
  KernelBlock k;
  Kernels(plane, x0, &k);
  const u8* centre = plane.rows[3] + 3 + x0;
  u8 values[kBlock];
  for (int i = 0; i < kBlock; ++i) values[i] = Pick(kernel[i], centre[i], k, i);
  memcpy(out, values, n);
}

// Pixels 4 .. W - 2 of lines after the first three may be smoothed; the
// others keep their value. (Lines are only written from the fourth line
// taken in on, so the rule that would make a pixel white never applies.)
bool MaySmooth(const SmoothLine& work) { return work.line > 5 && work.width > 5; }

}  // namespace

PLATFORM_KERNEL_INLINE void SmoothGrayLineBuild(const SmoothLine& work, const LineScratch& scratch,
                                                unsigned char* out) {
  const PaddedPlane& plane = scratch.planes[0];
  memcpy(out, plane.rows[3] + 3, work.width);
  if (!MaySmooth(work)) return;
  for (int x0 = 4; x0 < work.width - 1; x0 += kBlock) {
    u8 kernel[kBlock];
    GrayKernels(work, scratch, x0, kernel);
    if (!AnySet(kernel)) continue;
    const int n = work.width - 1 - x0 < kBlock ? work.width - 1 - x0 : kBlock;
    SmoothBlock(plane, x0, n, kernel, out + x0);
  }
}

PLATFORM_KERNEL_INLINE void SmoothColourLineBuild(const SmoothLine& work, const LineScratch& scratch) {
  for (int p = 0; p < 3; ++p) memcpy(scratch.smoothed[p], scratch.planes[p].rows[3] + 3, work.width);
  if (!MaySmooth(work)) return;
  for (int x0 = 4; x0 < work.width - 1; x0 += kBlock) {
    u8 kernel[kBlock];
    ColourKernels(work, scratch, x0, kernel);
    if (!AnySet(kernel)) continue;
    const int n = work.width - 1 - x0 < kBlock ? work.width - 1 - x0 : kBlock;
    for (int p = 0; p < 3; ++p) SmoothBlock(scratch.planes[p], x0, n, kernel, scratch.smoothed[p] + x0);
  }
}

PLATFORM_KERNEL_INLINE void LineToYCbCrBuild(const unsigned char* __restrict rgb, int width,
                                             unsigned char* __restrict y, unsigned char* __restrict cb,
                                             unsigned char* __restrict cr) {
  for (int x = 0; x < width; ++x) {
    unsigned char ycc[3];
    ToYCbCr(rgb[3 * x], rgb[3 * x + 1], rgb[3 * x + 2], ycc);
    y[x] = ycc[0];
    cb[x] = ycc[1];
    cr[x] = ycc[2];
  }
}

PLATFORM_KERNEL_INLINE void LineToRgbBuild(const unsigned char* __restrict y,
                                           const unsigned char* __restrict cb,
                                           const unsigned char* __restrict cr, int width,
                                           unsigned char* __restrict rgb) {
  for (int x = 0; x < width; ++x) ToRgb(y[x], cb[x], cr[x], rgb + 3 * x);
}

// The exported line functions run the build of the processor's level.

void DetectLine(Resolution resolution, const LineScratch& scratch, int width, bool latticesEnabled) {
  PlatformRunKernel<&DetectLineBuild>(resolution, scratch, width, latticesEnabled);
}

void CountLine(const unsigned char* olderLow, const unsigned char* newerLow, const unsigned char* olderHigh,
               const unsigned char* newerHigh, const LineScratch& scratch, int width) {
  PlatformRunKernel<&CountLineBuild>(olderLow, newerLow, olderHigh, newerHigh, scratch, width);
}

void SmoothGrayLine(const SmoothLine& work, const LineScratch& scratch, unsigned char* out) {
  PlatformRunKernel<&SmoothGrayLineBuild>(work, scratch, out);
}

void SmoothColourLine(const SmoothLine& work, const LineScratch& scratch) {
  PlatformRunKernel<&SmoothColourLineBuild>(work, scratch);
}

void LineToYCbCr(const unsigned char* rgb, int width, unsigned char* y, unsigned char* cb,
                 unsigned char* cr) {
  PlatformRunKernel<&LineToYCbCrBuild>(rgb, width, y, cb, cr);
}

void LineToRgb(const unsigned char* y, const unsigned char* cb, const unsigned char* cr, int width,
               unsigned char* rgb) {
  PlatformRunKernel<&LineToRgbBuild>(y, cb, cr, width, rgb);
}

}  // namespace descreen
