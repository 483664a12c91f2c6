// SPDX-License-Identifier: MIT
// The strip driver of CImageDescreen: configuration by resolution, the line
// history with its three-line delay, the size queries, and the smoothing of
// one pixel as a member. The detection steps as members are in
// DescreenDetection.cpp; Apply's pixel loop, a line at a time, in
// DescreenLine.cpp.
#include "filters/ImageDescreen.h"

#include <cstring>
#include <initializer_list>

#include "Include/Services/Win/ModuleLogger.h"
#include "filters/DescreenDetection.h"
#include "filters/DescreenLine.h"
#include "frame/PixelHelpers.h"
#include "platform/Platform.h"

const unsigned char CImageDescreen::MONO_TH_600dpi[3] = {3, 4, 5};
const unsigned char CImageDescreen::MONO_TH_300dpi[3] = {0, 3, 5};
const unsigned char CImageDescreen::MONO_TH_150dpi[3] = {0, 0, 10};
const unsigned char CImageDescreen::COLOR_TH_600dpi[3] = {3, 4, 5};
const unsigned char CImageDescreen::COLOR_TH_300dpi[3] = {0, 3, 5};
const unsigned char CImageDescreen::COLOR_TH_150dpi[3] = {0, 0, 10};
const unsigned char CImageDescreen::T_MIN_MAX1;
const unsigned char CImageDescreen::CC_MASK[7] = {1, 2, 4, 8, 16, 32, 64};
const unsigned char CImageDescreen::CC_MASK_EN;
const unsigned char CImageDescreen::T_HIGH_CUTOFF;
const unsigned char CImageDescreen::T_LOW_CUTOFF;
const unsigned char CImageDescreen::SATURATION_TH1;
const unsigned char CImageDescreen::SATURATION_TH2;
const unsigned char CImageDescreen::SATURATION_TH3;
const unsigned char CImageDescreen::SATURATION_Y1;
const unsigned char CImageDescreen::SATURATION_Y2;
const unsigned char CImageDescreen::HISTORY_SIZE;

namespace {

constexpr uint32_t kDelay = 3;
constexpr unsigned char kWhite = 255;
constexpr unsigned char kNeutral = 128;
using descreen::kSaturationBright;
using descreen::kSaturationLimit;
using descreen::kSaturationLimitBright;

void Report(const char* message) { ModuleLogger()->PrintLine("%s", message); }

using descreen::Cell;

// The weighted means around the current pixel, cell (3, 3) of a window
// plane; the centre never counts. K7: weight 2 where both offsets are odd.
// K5: weight 2 where both are even. K3: all weights 1.
inline int Mean7(const int32_t* p) {
  int sum = 0;
  for (int r = 0; r < 7; ++r) {
    for (int c = 0; c < 7; ++c) sum += p[Cell(r, c)];
  }
  for (int r = 0; r < 7; r += 2) {
    for (int c = 0; c < 7; c += 2) sum += p[Cell(r, c)];
  }
  return (sum - p[Cell(3, 3)] + 32) >> 6;
}

inline int Mean5(const int32_t* p) {
  int sum = 0;
  for (int r = 1; r < 6; ++r) {
    for (int c = 1; c < 6; ++c) sum += p[Cell(r, c)];
  }
  for (int r = 1; r < 6; r += 2) {
    for (int c = 1; c < 6; c += 2) sum += p[Cell(r, c)];
  }
  return (sum - 2 * p[Cell(3, 3)] + 16) >> 5;
}

inline int Mean3(const int32_t* p) {
  int sum = 0;
  for (int r = 2; r < 5; ++r) {
    for (int c = 2; c < 5; ++c) sum += p[Cell(r, c)];
  }
  return (sum - p[Cell(3, 3)] + 4) >> 3;
}

// The kernel for an edge count under a threshold table: 7, 5, 3, or 0 for
// none.
inline int KernelFor(int count, const unsigned char* thresholds) {
  if (count < thresholds[0]) return 7;
  if (count < thresholds[1]) return 5;
  if (count < thresholds[2]) return 3;
  return 0;
}

inline int Smooth(int kernel, const int32_t* p) {
  switch (kernel) {
    case 7: return Mean7(p);
    case 5: return Mean5(p);
    case 3: return Mean3(p);
  }
  return p[Cell(3, 3)];
}

// What the smoothing of one pixel reads and updates.
struct EnhanceState {
  const int32_t* window;  // the three planes, one after the other
  const int32_t* flatHere;
  const unsigned char* mono;
  const unsigned char* colour;
  int32_t* lastCb;
  int32_t* lastCr;
};

// Flat surroundings and the last column keep the pixel; so do the first
// four columns and the first three image lines (the "line" is the line taken
// in, three below the pixel).
enum class Action { kKeep, kWhite, kSmooth };

inline Action ActionFor(const EnhanceState& state, int x, int line, int width) {
  if (*state.flatHere != 0 || x >= width - 1) return Action::kKeep;
  if (x <= -3 || line <= 1) return Action::kWhite;
  if (x <= 3 || line <= 5) return Action::kKeep;
  return Action::kSmooth;
}

inline void EnhanceGray(const EnhanceState& state, int count, int x, int line, unsigned char* out,
                        int width) {
  const int32_t* p = state.window;
  switch (ActionFor(state, x, line, width)) {
    case Action::kKeep: *out = static_cast<unsigned char>(p[Cell(3, 3)]); return;
    case Action::kWhite: *out = kWhite; return;
    case Action::kSmooth: *out = static_cast<unsigned char>(Smooth(KernelFor(count, state.mono), p)); return;
  }
}

inline void EnhanceColour(const EnhanceState& state, int count, int x, int line, unsigned char* out,
                          int width) {
  const int32_t* planeY = state.window;
  const int32_t* planeCb = planeY + descreen::kPlaneCells;
  const int32_t* planeCr = planeCb + descreen::kPlaneCells;
  int y = planeY[Cell(3, 3)];
  int cb = planeCb[Cell(3, 3)];
  int cr = planeCr[Cell(3, 3)];
  switch (ActionFor(state, x, line, width)) {
    case Action::kKeep: break;
    case Action::kWhite: y = kWhite; break;
    case Action::kSmooth: {
      const int saturation =
          (cb > kNeutral ? cb - kNeutral : kNeutral - cb) + (cr > kNeutral ? cr - kNeutral : kNeutral - cr);
      const int limit = y > kSaturationBright ? kSaturationLimitBright : kSaturationLimit;
      const int kernel = KernelFor(count, saturation > limit ? state.colour : state.mono);
      if (kernel != 0) {
        y = Smooth(kernel, planeY);
        cb = Smooth(kernel, planeCb);
        cr = Smooth(kernel, planeCr);
      }
      break;
    }
  }
  // The last column has no right-hand neighbours for its chroma; it takes
  // that of the column before.
  if (x == width - 1) {
    cb = *state.lastCb;
    cr = *state.lastCr;
  } else if (x == width - 2) {
    *state.lastCb = cb;
    *state.lastCr = cr;
  }
  descreen::ToRgb(y, cb, cr, out);
}

}  // namespace

CImageDescreen::CImageDescreen()
    : m_bFlatNext(0),
      m_bFlatHere(0),
      m_pMonoThreshold(MONO_TH_600dpi),
      m_pColorThreshold(COLOR_TH_600dpi),
      m_window(),
      m_nLastCb(kNeutral),
      m_nLastCr(kNeutral),
      m_pLinesY(nullptr),
      m_pFlagsLow(nullptr),
      m_pFlagsHigh(nullptr),
      m_pLinesCb(nullptr),
      m_pLinesCr(nullptr),
      m_recentLow(),
      m_recentHigh(),
      m_nDpi(0),
      m_nLinesWidth(0),
      m_nFlagsWidth(0),
      m_nLine(0),
      m_nAlignment(1),
      m_pScratch(nullptr),
      m_nScratchWidth(0) {
  ResetWindow();
}

CImageDescreen::~CImageDescreen() {
  for (unsigned char* block : {m_pLinesY, m_pFlagsLow, m_pFlagsHigh, m_pLinesCb, m_pLinesCr, m_pScratch}) {
    if (block != nullptr) HeapFree(GetProcessHeap(), 0, block);
  }
}

void CImageDescreen::Create(unsigned int dpi, unsigned int alignment) {
  m_nAlignment = alignment;
  if (dpi >= 600) {
    m_pMonoThreshold = MONO_TH_600dpi;
    m_pColorThreshold = COLOR_TH_600dpi;
  } else if (dpi >= 300) {
    m_pMonoThreshold = MONO_TH_300dpi;
    m_pColorThreshold = COLOR_TH_300dpi;
  } else {
    m_pMonoThreshold = MONO_TH_150dpi;
    m_pColorThreshold = COLOR_TH_150dpi;
  }
  m_nDpi = dpi;
  ResetWindow();
  // Below 300 dpi the detection never touches the flatness flags, so a flag
  // left by an earlier image at a higher resolution would keep every pixel
  // of the new one unchanged.
  m_bFlatNext = 0;
  m_bFlatHere = 0;
}

unsigned int CImageDescreen::GetBufferSize() const { return kDelay; }

unsigned long CImageDescreen::Apply(unsigned long width, unsigned long height, unsigned int bpp,
                                    unsigned char const* src, FilterStage stage, unsigned char* dst) {
  if (bpp != 8 && bpp != 24) {
    Report("CImageDescreen::Apply: use descreen with 24 and 8 bpp image only!");
    return c_ulApplyFailed;
  }
  uint32_t unused = 0;
  // An alignment that is no power of two gives no row layout at all.
  const bool layout = CheckedRowBytes(1, bpp, m_nAlignment, &unused);
  if (((src == nullptr || height == 0) && stage != fsLast) || width == 0 || !layout) {
    Report("CImageDescreen::Apply: bad source!");
    return c_ulApplyFailed;
  }

  resizeMatrix(&m_pLinesY, m_nLinesWidth, HISTORY_SIZE, width, HISTORY_SIZE, kWhite);
  resizeMatrix(&m_pLinesCb, m_nLinesWidth, HISTORY_SIZE, width, HISTORY_SIZE, kNeutral);
  resizeMatrix(&m_pLinesCr, m_nLinesWidth, HISTORY_SIZE, width, HISTORY_SIZE, kNeutral);
  m_nLinesWidth = static_cast<uint32_t>(width);
  resizeMatrix(&m_pFlagsLow, m_nFlagsWidth, 2, width + 1, 2, 0);
  resizeMatrix(&m_pFlagsHigh, m_nFlagsWidth, 2, width + 1, 2, 0);
  m_nFlagsWidth = static_cast<uint32_t>(width + 1);
  SizeScratch();
  if (m_pLinesY == nullptr || m_pLinesCb == nullptr || m_pLinesCr == nullptr || m_pFlagsLow == nullptr ||
      m_pFlagsHigh == nullptr || m_pScratch == nullptr) {
    Report("CImageDescreen::Apply: not enough memory");
    return c_ulApplyFailed;
  }

  // The history holds 7 x W bytes, so the width, the row bytes and a pixel
  // index fit 32 bits from here on.
  uint32_t stride = 0;
  CheckedRowBytes(width, bpp, m_nAlignment, &stride);
  const size_t pixelBytes = static_cast<size_t>(width) * (bpp / 8);
  const size_t pad = stride - pixelBytes;

  // A null source at fsLast counts as a strip of no lines, whatever line
  // count comes with it; only a size query counts the lines announced.
  const bool nullLast = stage == fsLast && src == nullptr && dst != nullptr;
  const unsigned long lines = nullLast ? 0 : height;  // lines taken in from the source
  uint64_t written = 0;                               // lines this call writes
  switch (stage) {
    case fsFirst:
      m_nLine = 0;
      ResetWindow();
      written = height > kDelay ? height - kDelay : 0;
      break;
    case fsMiddle:
      written = m_nLine >= kDelay ? height : height <= kDelay - m_nLine ? 0 : m_nLine + height - kDelay;
      break;
    case fsLast:
      written =
          m_nLine < kDelay ? static_cast<uint64_t>(lines) + m_nLine : static_cast<uint64_t>(lines) + kDelay;
      break;
    default: return 0;
  }
  uint32_t bytes = 0;
  if (!CheckedBufferBytes(stride, written, &bytes) || bytes == c_ulApplyFailed) {
    Report("CImageDescreen::Apply: bad source!");
    return c_ulApplyFailed;
  }
  if (dst == nullptr) return bytes;

  if (nullLast) Report("CImageDescreenRemoval::Apply: source is NULL, nSourceHeight --> 0");
  unsigned char* cursor = dst;
  for (unsigned long i = 0; i < lines; ++i) cursor = TakeLine(src + i * stride, bpp, cursor, pad);
  if (stage == fsLast) {
    // The flush repeats the last line of this strip, or is white.
    unsigned char const* last = lines > 0 ? src + (lines - 1) * stride : nullptr;
    for (uint32_t i = 0; i < kDelay; ++i) cursor = TakeLine(last, bpp, cursor, pad);
  }
  // The window as the per-pixel walk leaves it: at the last pixel of a line.
  const int w = static_cast<int>(width);
  descreen::LoadWindow(&m_window[0][0][0], m_pLinesY, w - 1, w);
  if (bpp == 24) {
    descreen::LoadWindow(&m_window[1][0][0], m_pLinesCb, w - 1, w);
    descreen::LoadWindow(&m_window[2][0][0], m_pLinesCr, w - 1, w);
  }
  return static_cast<unsigned long>(cursor - dst);
}

// The work arrays of TakeLine follow the width of the history; without a
// history there are none.
void CImageDescreen::SizeScratch() {
  if (m_pScratch != nullptr && m_nScratchWidth == m_nLinesWidth) return;
  if (m_pScratch != nullptr) HeapFree(GetProcessHeap(), 0, m_pScratch);
  m_pScratch = nullptr;
  m_nScratchWidth = 0;
  if (m_pLinesY == nullptr) return;
  uint32_t bytes = 0;
  if (!CheckedBufferBytes(descreen::LineScratchBytes(static_cast<int>(m_nLinesWidth)), 1, &bytes)) return;
  // Zeroed once: the last vector block of a line reads lanes past the width
  // that no line writes, and throws their results away.
  m_pScratch = static_cast<unsigned char*>(HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, bytes));
  if (m_pScratch != nullptr) m_nScratchWidth = m_nLinesWidth;
}

void CImageDescreen::ResetWindow() {
  for (int r = 0; r < HISTORY_SIZE; ++r) {
    for (int c = 0; c < 9; ++c) {
      m_window[0][r][c] = kWhite;
      m_window[1][r][c] = kNeutral;
      m_window[2][r][c] = kNeutral;
    }
  }
  m_recentLow[0] = m_recentLow[1] = 0;
  m_recentHigh[0] = m_recentHigh[1] = 0;
}

// One line taken in: the history moves on, the detection runs for the line
// below the current one, and from the fourth line on the current line is
// smoothed and written. The same steps as windowGeneration,
// realEdgeDetection and imageEnhancement* pixel by pixel, for the whole line
// at once.
unsigned char* CImageDescreen::TakeLine(unsigned char const* line, unsigned int bpp, unsigned char* cursor,
                                        size_t pad) {
  const int width = static_cast<int>(m_nLinesWidth);
  const size_t w = m_nLinesWidth;
  const bool colour = bpp == 24;
  imageShift(line, m_pLinesY, m_pLinesCb, m_pLinesCr, HISTORY_SIZE - 1, width, bpp,
             static_cast<int>(m_nLine));
  m_bFlatNext = 0;

  descreen::LineScratch scratch;
  descreen::BindLineScratch(m_pScratch, width, &scratch);
  descreen::PadPlane(m_pLinesY, width, scratch.planes[0]);
  if (colour) {
    descreen::PadPlane(m_pLinesCb, width, scratch.planes[1]);
    descreen::PadPlane(m_pLinesCr, width, scratch.planes[2]);
  }
  const descreen::Resolution resolution = descreen::ResolutionOf(m_nDpi);
  const bool detection = resolution != descreen::Resolution::kNone;
  if (detection) {
    const descreen::Samples& samples =
        resolution == descreen::Resolution::k600 ? descreen::kSamples600 : descreen::kSamples300;
    bool enabled = true;
    for (int k = 0; k < samples.lattices; ++k)
      enabled = enabled && CC_MASK[samples.lattice[k].maskEntry] != 0;
    descreen::DetectLine(resolution, scratch, width, enabled);
  } else {
    memset(scratch.edgeLow, 0, w + 1);
    memset(scratch.edgeHigh, 0, w + 1);
  }
  // Column 0 is never an edge centre: it keeps the flag that the recent pair
  // carried in from the column right of the previous line, which is 0.
  scratch.edgeLow[0] = m_recentLow[1];
  scratch.edgeHigh[0] = m_recentHigh[1];

  unsigned char* olderLow = m_pFlagsLow;
  unsigned char* newerLow = m_pFlagsLow + w + 1;
  unsigned char* olderHigh = m_pFlagsHigh;
  unsigned char* newerHigh = m_pFlagsHigh + w + 1;
  if (m_nLine >= kDelay) {
    descreen::CountLine(olderLow, newerLow, olderHigh, newerHigh, scratch, width);
    const descreen::SmoothLine work = {width,       static_cast<int>(m_nLine), detection,
                                       m_bFlatHere, m_pMonoThreshold,          m_pColorThreshold};
    if (colour) {
      descreen::SmoothColourLine(work, scratch);
      // The last column has no right-hand neighbours for its chroma; it
      // takes that of the column before.
      if (width >= 2) {
        m_nLastCb = scratch.smoothed[1][w - 2];
        m_nLastCr = scratch.smoothed[2][w - 2];
      }
      scratch.smoothed[1][w - 1] = static_cast<unsigned char>(m_nLastCb);
      scratch.smoothed[2][w - 1] = static_cast<unsigned char>(m_nLastCr);
      descreen::LineToRgb(scratch.smoothed[0], scratch.smoothed[1], scratch.smoothed[2], width, cursor);
      cursor += 3 * w;
    } else {
      descreen::SmoothGrayLine(work, scratch, cursor);
      cursor += w;
    }
    cursor += pad;
  }

  // The stores move on a line and the recent pairs end on the last column
  // and the column right of the image.
  memcpy(olderLow, newerLow, w);
  memcpy(newerLow, scratch.edgeLow, w);
  memcpy(olderHigh, newerHigh, w);
  memcpy(newerHigh, scratch.edgeHigh, w);
  m_recentLow[0] = scratch.edgeLow[w - 1];
  m_recentHigh[0] = scratch.edgeHigh[w - 1];
  m_recentLow[1] = 0;
  m_recentHigh[1] = 0;
  if (detection) {
    m_bFlatHere = width >= 2 ? scratch.hereFlat[w - 2] : 0;
    m_bFlatNext = scratch.hereFlat[w - 1];
  }
  ++m_nLine;
  return cursor;
}

void CImageDescreen::imageShift(unsigned char const* pLine, unsigned char* pLinesY, unsigned char* pLinesCb,
                                unsigned char* pLinesCr, int, int width, unsigned int bpp, int) {
  const size_t w = static_cast<size_t>(width);
  const size_t kept = (HISTORY_SIZE - 1) * w;
  const bool colour = bpp == 24;
  memmove(pLinesY, pLinesY + w, kept);
  if (colour) {
    memmove(pLinesCb, pLinesCb + w, kept);
    memmove(pLinesCr, pLinesCr + w, kept);
  }
  unsigned char* y = pLinesY + kept;
  unsigned char* cb = pLinesCb + kept;
  unsigned char* cr = pLinesCr + kept;
  if (pLine == nullptr) {
    memset(y, kWhite, w);
    if (colour) {
      memset(cb, kNeutral, w);
      memset(cr, kNeutral, w);
    }
  } else if (!colour) {
    memcpy(y, pLine, w);
  } else {
    descreen::LineToYCbCr(pLine, width, y, cb, cr);
  }
}

void CImageDescreen::imageEnhancementMono(int count, int x, int line, unsigned char* pOut, int width) {
  const EnhanceState state = {&m_window[0][0][0], &m_bFlatHere, m_pMonoThreshold,
                              m_pColorThreshold,  &m_nLastCb,   &m_nLastCr};
  EnhanceGray(state, count, x, line, pOut, width);
}

void CImageDescreen::imageEnhancementColor(int count, int x, int line, unsigned char* pOut, int width) {
  static_assert(SATURATION_Y1 == kSaturationBright && SATURATION_TH1 == kSaturationLimitBright &&
                    SATURATION_TH2 == kSaturationLimit,
                "one saturation rule");
  const EnhanceState state = {&m_window[0][0][0], &m_bFlatHere, m_pMonoThreshold,
                              m_pColorThreshold,  &m_nLastCb,   &m_nLastCr};
  EnhanceColour(state, count, x, line, pOut, width);
}

void CImageDescreen::rgbToYCbCr(unsigned char red, unsigned char green, unsigned char blue,
                                unsigned char* pYCbCr) {
  descreen::ToYCbCr(red, green, blue, pYCbCr);
}

void CImageDescreen::yCbCrToRgb(unsigned char y, unsigned char cb, unsigned char cr, unsigned char* pRgb) {
  descreen::ToRgb(y, cb, cr, pRgb);
}

void CImageDescreen::resizeMatrix(unsigned char** ppMatrix, unsigned long oldWidth, unsigned long oldHeight,
                                  unsigned long newWidth, unsigned long newHeight, unsigned char fill) {
  if (ppMatrix == nullptr) {
    Report("resizeMatrix: can't allocate matrix because ppMatrix is NULL");
    return;
  }
  uint32_t newBytes = 0;
  if (!CheckedBufferBytes(newWidth, newHeight, &newBytes)) {
    if (*ppMatrix != nullptr) HeapFree(GetProcessHeap(), 0, *ppMatrix);
    *ppMatrix = nullptr;
    return;
  }
  unsigned char* old = *ppMatrix;
  if (old == nullptr) {
    // Made afresh, the matrix is all fill whatever size it had before.
    unsigned char* fresh = static_cast<unsigned char*>(HeapAlloc(GetProcessHeap(), 0, newBytes));
    if (fresh != nullptr) memset(fresh, fill, newBytes);
    *ppMatrix = fresh;
    return;
  }
  const size_t sharedWidth = oldWidth < newWidth ? oldWidth : newWidth;
  const size_t sharedHeight = oldHeight < newHeight ? oldHeight : newHeight;
  if (static_cast<uint64_t>(newWidth) * newHeight > static_cast<uint64_t>(oldWidth) * oldHeight) {
    unsigned char* fresh = static_cast<unsigned char*>(HeapAlloc(GetProcessHeap(), 0, newBytes));
    if (fresh != nullptr) {
      memset(fresh, fill, newBytes);
      for (size_t r = 0; r < sharedHeight; ++r) memcpy(fresh + r * newWidth, old + r * oldWidth, sharedWidth);
    }
    HeapFree(GetProcessHeap(), 0, old);
    *ppMatrix = fresh;
    return;
  }
  // In place: rows move toward the start when they shrink and toward the end
  // when they grow, so that no row is overwritten before it has moved.
  const auto moveRow = [&](size_t r) {
    memmove(old + r * newWidth, old + r * oldWidth, sharedWidth);
    memset(old + r * newWidth + sharedWidth, fill, newWidth - sharedWidth);
  };
  if (newWidth <= oldWidth) {
    for (size_t r = 0; r < sharedHeight; ++r) moveRow(r);
  } else {
    for (size_t r = sharedHeight; r-- > 0;) moveRow(r);
  }
  memset(old + sharedHeight * newWidth, fill, (newHeight - sharedHeight) * newWidth);
}
