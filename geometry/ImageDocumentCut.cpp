// SPDX-License-Identifier: MIT
// CImageDocumentCut: the output-to-scan mapping is fixed in Create; each
// output row's start is placed in double arithmetic once, and its pixels
// follow in 40.24 fixed point, position = start + column x step, so no error
// builds up along a row. Each row splits into the columns whose four scan
// neighbours all lie inside the scan, taken in a loop without checks (or by
// the hand-written builds of the processor's level, geometry/DocumentCut*),
// and the few at either end, whose neighbours outside the scan count as
// white.
#include "geometry/ImageDocumentCut.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <cstring>

#include "Include/Services/Win/ModuleLogger.h"
#include "frame/PixelHelpers.h"
#include "frame/StripProtocol.h"
#include "geometry/DocumentCutKernels.h"
#include "platform/Vectorize.h"

namespace {

constexpr int kFraction = kDocumentCutFraction;
constexpr double kOne = static_cast<double>(int64_t(1) << kFraction);
// Largest scan and output side, and farthest a corner may lie outside the
// scan: positions then stay far inside 64 bits.
constexpr double kMaxSide = 4194304.0;
// Three corners whose turn is below this share of the product of the
// sides' lengths lie on one line.
constexpr double kStraight = 1e-9;
constexpr int32_t kWhite = 255;
// Output columns cut down all rows of a call before the next ones.
constexpr int64_t kBand = 1024;
// Inside columns taken through one scratch run.
constexpr int64_t kRun = 128;

bool Refuse(const char* message) {
  ModuleLogger()->PrintLine("CImageDocumentCut::Create: %s", message);
  return false;
}

// floor(a / b) and ceil(a / b) for b > 0.
int64_t FloorDivide(int64_t a, int64_t b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }
int64_t CeilDivide(int64_t a, int64_t b) { return a >= 0 ? (a + b - 1) / b : -((-a) / b); }

// Narrows [*first, *end) to the columns u with lo <= start + u x step < hi.
void Narrow(int64_t start, int64_t step, int64_t lo, int64_t hi, int64_t* first, int64_t* end) {
  int64_t a = 0, b = 0;
  if (step > 0) {
    a = CeilDivide(lo - start, step);
    b = FloorDivide(hi - 1 - start, step) + 1;
  } else if (step < 0) {
    a = CeilDivide(start - hi + 1, -step);
    b = FloorDivide(start - lo, -step) + 1;
  } else if (lo <= start && start < hi) {
    a = *first;
    b = *end;
  }
  if (a > *first) *first = a;
  if (b < *end) *end = b;
  if (*end < *first) *end = *first;
}

struct RowMap {
  const uint8_t* image;
  size_t rowBytes;
  int64_t width;
  int64_t height;
  int64_t startX;  // fixed point
  int64_t startY;
  int64_t stepX;
  int64_t stepY;
};

// (p00 (256 - fx) + p01 fx) (256 - fy) + (p10 (256 - fx) + p11 fx) fy,
// rounded, in 1/65536: written with one product per weight.
inline uint32_t Blend(int32_t p00, int32_t p01, int32_t p10, int32_t p11, int32_t fx, int32_t fy) {
  const int32_t top = (p00 << 8) + (p01 - p00) * fx;
  const int32_t bottom = (p10 << 8) + (p11 - p10) * fx;
  return static_cast<uint32_t>((top << 8) + (bottom - top) * fy + 32768) >> 16;
}

// Columns [first, end) where any neighbour may lie outside the scan.
template <uint32_t kBytes>
void CutEdge(const RowMap& m, int64_t first, int64_t end, uint8_t* out) {
  for (int64_t u = first; u < end; ++u) {
    const int64_t px = m.startX + u * m.stepX, py = m.startY + u * m.stepY;
    const int64_t ix = px >> kFraction, iy = py >> kFraction;
    const int32_t fx = static_cast<int32_t>(px >> (kFraction - 8)) & 255;
    const int32_t fy = static_cast<int32_t>(py >> (kFraction - 8)) & 255;
    const uint8_t* p[4] = {nullptr, nullptr, nullptr, nullptr};
    for (int k = 0; k < 4; ++k) {
      const int64_t x = ix + (k & 1), y = iy + (k >> 1);
      if (x >= 0 && x < m.width && y >= 0 && y < m.height) {
        p[k] = m.image + static_cast<size_t>(y) * m.rowBytes + static_cast<size_t>(x) * kBytes;
      }
    }
    for (uint32_t c = 0; c < kBytes; ++c) {
      const int32_t v[4] = {p[0] ? p[0][c] : kWhite, p[1] ? p[1][c] : kWhite, p[2] ? p[2][c] : kWhite,
                            p[3] ? p[3][c] : kWhite};
      out[static_cast<size_t>(u) * kBytes + c] = static_cast<uint8_t>(Blend(v[0], v[1], v[2], v[3], fx, fy));
    }
  }
}

// A run of inside columns: each one's two neighbours in the upper scan row,
// side by side as they lie there, in a slot of kSlot bytes, those in the
// lower row likewise, and the weights.
template <uint32_t kBytes>
struct InsideRun {
  static constexpr size_t kSlot = kBytes == 1 ? 2 : 8;
  alignas(32) uint8_t upper[kRun * kSlot];
  alignas(32) uint8_t lower[kRun * kSlot];
  alignas(32) size_t offset[kRun];  // of the upper left neighbour in the scan
  alignas(32) uint8_t wx[kRun];
  alignas(32) uint8_t wy[kRun];
};

// Columns [first, end), at most kRun of them, all four neighbours inside
// the scan: positions and weights first, then the neighbours copied, two
// pixels of a scan row at once, then the blend, each a loop without
// branches.
template <uint32_t kBytes>
PLATFORM_KERNEL_INLINE void CutInside(const RowMap& m, int64_t first, int64_t end, uint8_t* out) {
  using Run = InsideRun<kBytes>;
  constexpr size_t kSlot = Run::kSlot;
  Run run;
  const int64_t count = end - first;
  const size_t stride = m.rowBytes;
  for (int64_t i = 0; i < count; ++i) {
    const int64_t u = first + i;
    const int64_t px = m.startX + u * m.stepX, py = m.startY + u * m.stepY;
    run.offset[i] =
        static_cast<size_t>(py >> kFraction) * stride + static_cast<size_t>(px >> kFraction) * kBytes;
    run.wx[i] = static_cast<uint8_t>(px >> (kFraction - 8));
    run.wy[i] = static_cast<uint8_t>(py >> (kFraction - 8));
  }
  // The scan row below the lower neighbours is the next output row's lower
  // row: asked for now, it arrives before that row needs it.
  const size_t last = static_cast<size_t>(m.height) * stride - 1;
  for (int64_t i = 0; i < count; ++i) {
    const uint8_t* p = m.image + run.offset[i];
    memcpy(run.upper + static_cast<size_t>(i) * kSlot, p, 2 * kBytes);
    memcpy(run.lower + static_cast<size_t>(i) * kSlot, p + stride, 2 * kBytes);
    PLATFORM_PREFETCH(m.image + std::min(run.offset[i] + 2 * stride, last));
  }
  uint8_t* o = out + static_cast<size_t>(first) * kBytes;
  PLATFORM_INDEPENDENT_ITERATIONS
  for (int64_t i = 0; i < count; ++i) {
    const uint8_t* a = run.upper + static_cast<size_t>(i) * kSlot;
    const uint8_t* b = run.lower + static_cast<size_t>(i) * kSlot;
    for (uint32_t c = 0; c < kBytes; ++c) {
      o[static_cast<size_t>(i) * kBytes + c] =
          static_cast<uint8_t>(Blend(a[c], a[c + kBytes], b[c], b[c + kBytes], run.wx[i], run.wy[i]));
    }
  }
}

// Inside columns [first, end) in the hand-written build of the processor's
// level, where it has one, the columns are enough for its vectors and its
// reads stay in the scan (DocumentCutKernels.h); false, with nothing
// written, elsewhere.
template <uint32_t kBytes>
bool CutInsideByHand(const RowMap& m, int64_t first, int64_t end, uint8_t* out) {
  if constexpr (PLATFORM_AVX2_KERNELS) {
    const ProcessorLevel level = PlatformProcessorLevel();
    const int64_t count = end - first;
    if (level < ProcessorLevel::kAvx2 || count < kDocumentCutAvx2Columns) return false;
    // The upper row's index is monotonic along the row.
    const int64_t lowest = std::max(m.startY + first * m.stepY, m.startY + (end - 1) * m.stepY) >> kFraction;
    if (lowest + 2 >= m.height) return false;
    const bool nearUpright = m.stepX > 0 && 3 * std::abs(m.stepY) < (int64_t(1) << kFraction) &&
                             lowest + 4 < m.height && m.rowBytes >= 16;
    const DocumentCutSpan span = {m.image, m.rowBytes, m.startX + first * m.stepX, m.startY + first * m.stepY,
                                  m.stepX, m.stepY};
    uint8_t* o = out + static_cast<size_t>(first) * kBytes;
    if constexpr (PLATFORM_AVX512_KERNELS) {
      if (level >= ProcessorLevel::kAvx512 && count >= kDocumentCutAvx512Columns) {
        if (kBytes == 3) {
          (nearUpright ? DocumentCutColourNearUprightAvx512 : DocumentCutColourAvx512)(span, count, o);
        } else {
          (nearUpright ? DocumentCutGrayNearUprightAvx512 : DocumentCutGrayAvx512)(span, count, o);
        }
        return true;
      }
    }
    if (kBytes == 3) {
      (nearUpright ? DocumentCutColourNearUprightAvx2 : DocumentCutColourAvx2)(span, count, o);
    } else {
      (nearUpright ? DocumentCutGrayNearUprightAvx2 : DocumentCutGrayAvx2)(span, count, o);
    }
    return true;
  }
  return false;
}

// Output columns [from, to) of one row.
template <uint32_t kBytes>
void CutRow(const RowMap& m, int64_t from, int64_t to, uint8_t* out) {
  // Inside: 0 <= ix <= width - 2 and 0 <= iy <= height - 2.
  int64_t first = from, end = to;
  Narrow(m.startX, m.stepX, 0, (m.width - 1) << kFraction, &first, &end);
  Narrow(m.startY, m.stepY, 0, (m.height - 1) << kFraction, &first, &end);
  if (end <= first) first = end = to;
  CutEdge<kBytes>(m, from, first, out);
  if (!CutInsideByHand<kBytes>(m, first, end, out)) {
    for (int64_t run = first; run < end; run += kRun) {
      PlatformRunKernel<&CutInside<kBytes>>(m, run, end - run < kRun ? end : run + kRun, out);
    }
  }
  CutEdge<kBytes>(m, end, to, out);
}

double Cross(double ax, double ay, double bx, double by) { return ax * by - ay * bx; }

}  // namespace

CImageDocumentCut::CImageDocumentCut()
    : m_dwBytesPerPixel(0),
      m_dwSourceWidth(0),
      m_dwSourceHeight(0),
      m_dwWidth(0),
      m_dwHeight(0),
      m_dDegrees(0.0),
      m_dOriginX(0.0),
      m_dOriginY(0.0),
      m_dAlongX(0.0),
      m_dAlongY(0.0),
      m_dDownX(0.0),
      m_dDownY(0.0) {}

CImageDocumentCut::CImageDocumentCut(const CImageDocumentCut& other) = default;

CImageDocumentCut& CImageDocumentCut::operator=(const CImageDocumentCut& other) = default;

CImageDocumentCut::~CImageDocumentCut() = default;

bool CImageDocumentCut::Create(unsigned char bytesPerPixel, unsigned long width, unsigned long height,
                               const double x[4], const double y[4]) {
  *this = CImageDocumentCut();
  if (bytesPerPixel != 1 && bytesPerPixel != 3) return Refuse("bytes per pixel must be 1 or 3");
  if (width == 0 || height == 0 || static_cast<double>(width) > kMaxSide ||
      static_cast<double>(height) > kMaxSide) {
    return Refuse("the scan is empty or too large");
  }
  if (x == nullptr || y == nullptr) return Refuse("the corners are missing");
  for (int k = 0; k < 4; ++k) {
    if (!std::isfinite(x[k]) || !std::isfinite(y[k]) || x[k] < -kMaxSide || y[k] < -kMaxSide ||
        x[k] > static_cast<double>(width) + kMaxSide || y[k] > static_cast<double>(height) + kMaxSide) {
      return Refuse("a corner lies too far outside the scan");
    }
  }
  // Sides round the outline: top, right, bottom, left.
  double sx[4], sy[4], length[4];
  for (int k = 0; k < 4; ++k) {
    sx[k] = x[(k + 1) % 4] - x[k];
    sy[k] = y[(k + 1) % 4] - y[k];
    length[k] = std::sqrt(sx[k] * sx[k] + sy[k] * sy[k]);
  }
  for (int k = 0; k < 4; ++k) {
    const int n = (k + 1) % 4;
    if (std::fabs(Cross(sx[k], sy[k], sx[n], sy[n])) <= kStraight * length[k] * length[n]) {
      return Refuse("the outline is degenerate: three corners lie on one line");
    }
  }
  const double outWidth = std::floor((length[0] + length[2]) / 2 + 0.5);
  const double outHeight = std::floor((length[1] + length[3]) / 2 + 0.5);
  if (outWidth < 1 || outHeight < 1) return Refuse("the outline is degenerate: no width or height");
  if (outWidth > kMaxSide || outHeight > kMaxSide) return Refuse("the outline is too large");
  uint32_t rowBytes = 0;
  if (!CheckedRowBytes(static_cast<uint64_t>(outWidth), 8u * bytesPerPixel, 1, &rowBytes)) {
    return Refuse("the outline is too large");
  }
  // The top side runs left to right, the bottom side right to left.
  const double dx = sx[0] - sx[2], dy = sy[0] - sy[2];
  const double angle = std::atan2(dy, dx);
  const double c = std::cos(angle), s = std::sin(angle);
  const double centreX = (x[0] + x[1] + x[2] + x[3]) / 4, centreY = (y[0] + y[1] + y[2] + y[3]) / 4;
  m_dwBytesPerPixel = bytesPerPixel;
  m_dwSourceWidth = static_cast<uint32_t>(width);
  m_dwSourceHeight = static_cast<uint32_t>(height);
  m_dwWidth = static_cast<uint32_t>(outWidth);
  m_dwHeight = static_cast<uint32_t>(outHeight);
  m_dDegrees = angle * (180.0 / 3.14159265358979323846);
  m_dAlongX = c;
  m_dAlongY = s;
  m_dDownX = -s;
  m_dDownY = c;
  // Scan pixel centres lie at k + 0.5, so a sample at position p reads
  // pixels round p - 0.5.
  m_dOriginX = centreX - outWidth / 2 * c + outHeight / 2 * s - 0.5;
  m_dOriginY = centreY - outWidth / 2 * s - outHeight / 2 * c - 0.5;
  return true;
}

unsigned long CImageDocumentCut::getWidth() const { return m_dwWidth; }
unsigned long CImageDocumentCut::getHeight() const { return m_dwHeight; }
unsigned long CImageDocumentCut::getRowBytes() const {
  return static_cast<unsigned long>(m_dwWidth) * m_dwBytesPerPixel;
}
double CImageDocumentCut::getDegrees() const { return m_dDegrees; }

unsigned long CImageDocumentCut::Apply(unsigned char const* image, unsigned long firstRow, unsigned long rows,
                                       unsigned char* destination) const {
  uint32_t bytes = 0;
  if (m_dwBytesPerPixel == 0 || image == nullptr || destination == nullptr || firstRow > m_dwHeight ||
      rows > m_dwHeight - firstRow || !CheckedBufferBytes(getRowBytes(), rows, &bytes)) {
    ModuleLogger()->PrintLine("CImageDocumentCut::Apply: invalid input parameters");
    return c_ulApplyFailed;
  }
  RowMap m;
  m.image = image;
  m.rowBytes = static_cast<size_t>(m_dwSourceWidth) * m_dwBytesPerPixel;
  m.width = m_dwSourceWidth;
  m.height = m_dwSourceHeight;
  m.stepX = std::llround(m_dAlongX * kOne);
  m.stepY = std::llround(m_dAlongY * kOne);
  const size_t outRowBytes = getRowBytes();
  // A band of kBand output columns down every row reads a band of the scan,
  // row after row, whose rows the next output row reads again while they
  // are in cache; whole output rows of a very wide document would cross many
  // scan rows each and miss it. Bands as wide as 1024 columns read each scan
  // row in runs long enough for the processor's own fetching ahead, which
  // narrower ones (128) left waiting on memory.
  for (int64_t from = 0; from < m_dwWidth; from += kBand) {
    const int64_t to = from + kBand < m_dwWidth ? from + kBand : m_dwWidth;
    for (unsigned long r = 0; r < rows; ++r) {
      const double v = static_cast<double>(firstRow + r) + 0.5;
      m.startX = std::llround((m_dOriginX + 0.5 * m_dAlongX + v * m_dDownX) * kOne);
      m.startY = std::llround((m_dOriginY + 0.5 * m_dAlongY + v * m_dDownY) * kOne);
      uint8_t* out = destination + r * outRowBytes;
      if (m_dwBytesPerPixel == 3) {
        CutRow<3>(m, from, to, out);
      } else {
        CutRow<1>(m, from, to, out);
      }
    }
  }
  return bytes;
}
