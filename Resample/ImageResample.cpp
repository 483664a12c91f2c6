// SPDX-License-Identifier: MIT
// The resampler's request, its dispatch to the methods, the buffer of carried
// lines and the two ramp helpers. The methods live beside this file:
// ResampleTwoThirds.cpp, ResampleArbitrary.cpp, ResamplePowerOfTwo.cpp.
#include "Resample/ImageResample.h"

#include "Resample/ResampleSupport.h"

// Prepares a resampling request and routes each strip to the code that carries it out. Create
// copies the request and derives the factor, or the scales and column table, that its method
// needs; Apply then selects by method, and the two-thirds and arbitrary paths select again by bit
// depth before they reach TwoThirds or Custom. The power-of-two paths go straight to Exponent.
// Create must come before Apply, and the strips of one image must pass through the same object in
// order, because carried lines and line counters live in it.
CImageResample::CImageResample()
    : m_pInfo(nullptr),
      m_pCarry(nullptr),
      m_dwCarryWidth(0),
      m_dwCarryLines(0),
      m_dwFactor(1),
      m_dScaleX(1.0),
      m_dScaleY(1.0),
      m_dLinesOut(0.0),
      m_dLinesIn(0.0),
      m_dwCarryBytes(0),
      m_pColumns(nullptr) {}

// The object owns three blocks: the request copy, the carried lines and the column table. Copying
// is deleted in the class, so each has one owner.
CImageResample::~CImageResample() {
  resample::Free(m_pInfo);
  ReleaseCarry();
  FreeColumns();
}

int CImageResample::Create(tagRESAMPLEINFO* info) {
  if (info == nullptr) return 0;
  if (m_pInfo == nullptr) {
    m_pInfo = static_cast<tagRESAMPLEINFO*>(resample::Allocate(sizeof(tagRESAMPLEINFO)));
    // Without its copy the request is unknown, and every Apply refuses.
    if (m_pInfo == nullptr) return 1;
  }
  *m_pInfo = *info;
  FreeColumns();
  switch (info->nMethod) {
    case 1:
    case 3:
    case 4:
      // A factor of 2^32 or more has no 32-bit value; 0 makes those paths refuse.
      m_dwFactor = info->dwDstWidth < 32 ? 1u << info->dwDstWidth : 0u;
      break;
    case 2:
      m_dScaleX = static_cast<double>(info->dwDstWidth) / static_cast<double>(info->dwSrcWidth);
      m_dScaleY = static_cast<double>(info->dwDstHeight) / static_cast<double>(info->dwSrcHeight);
      BuildColumns();
      break;
    default: break;
  }
  return 1;
}

unsigned long CImageResample::Apply(unsigned long width, unsigned long lines, unsigned int bpp,
                                    unsigned char* source, FilterStage stage, unsigned char* destination,
                                    IMAGEtagSIZE* size) {
  if (m_pInfo == nullptr) return c_ulApplyFailed;
  switch (m_pInfo->nMethod) {
    case 0: return ApplyTwoThirds(width, lines, bpp, source, stage, destination, size);
    case 1: return ApplyExponent(width, lines, bpp, source, stage, destination, size);
    case 2: return ApplyCustom(width, lines, bpp, source, stage, destination, size);
    case 3: return ApplyExponentH(width, lines, bpp, source, stage, destination, size);
    case 4: return ApplyExponentV(width, lines, bpp, source, stage, destination, size);
  }
  return c_ulApplyFailed;
}

unsigned long CImageResample::ApplyTwoThirds(unsigned long width, unsigned long lines, unsigned int bpp,
                                             unsigned char* source, FilterStage stage,
                                             unsigned char* destination, IMAGEtagSIZE* size) {
  switch (bpp) {
    case 1: return ApplyTwoThirdsBW(width, lines, bpp, source, stage, destination, size);
    case 8: return ApplyTwoThirds256(width, lines, bpp, source, stage, destination, size);
    case 24: return ApplyTwoThirdsRGB(width, lines, bpp, source, stage, destination, size);
  }
  return c_ulApplyFailed;
}

unsigned long CImageResample::ApplyCustom(unsigned long width, unsigned long lines, unsigned int bpp,
                                          unsigned char* source, FilterStage stage,
                                          unsigned char* destination, IMAGEtagSIZE* size) {
  switch (bpp) {
    case 1: return ApplyCustomBW(width, lines, bpp, source, stage, destination, size);
    case 8: return ApplyCustom256(width, lines, bpp, source, stage, destination, size);
    case 24: return ApplyCustomRGB(width, lines, bpp, source, stage, destination, size);
  }
  return c_ulApplyFailed;
}

unsigned long CImageResample::ApplyTwoThirds256(unsigned long width, unsigned long lines, unsigned int bpp,
                                                unsigned char* source, FilterStage stage,
                                                unsigned char* destination, IMAGEtagSIZE* size) {
  // The depth is tested again because these methods are protected: a derived class can call them
  // without passing through the selection above.
  if (bpp != 8) return c_ulApplyFailed;
  return TwoThirds(width, lines, bpp, source, stage, destination, size);
}

unsigned long CImageResample::ApplyTwoThirdsRGB(unsigned long width, unsigned long lines, unsigned int bpp,
                                                unsigned char* source, FilterStage stage,
                                                unsigned char* destination, IMAGEtagSIZE* size) {
  if (bpp != 24) return c_ulApplyFailed;
  return TwoThirds(width, lines, bpp, source, stage, destination, size);
}

unsigned long CImageResample::ApplyTwoThirdsBW(unsigned long width, unsigned long lines, unsigned int bpp,
                                               unsigned char* source, FilterStage stage,
                                               unsigned char* destination, IMAGEtagSIZE* size) {
  if (bpp != 1) return c_ulApplyFailed;
  return TwoThirds(width, lines, bpp, source, stage, destination, size);
}

unsigned long CImageResample::ApplyCustom256(unsigned long width, unsigned long lines, unsigned int bpp,
                                             unsigned char* source, FilterStage stage,
                                             unsigned char* destination, IMAGEtagSIZE* size) {
  if (bpp != 8) return c_ulApplyFailed;
  return Custom(width, lines, bpp, source, stage, destination, size);
}

unsigned long CImageResample::ApplyCustomRGB(unsigned long width, unsigned long lines, unsigned int bpp,
                                             unsigned char* source, FilterStage stage,
                                             unsigned char* destination, IMAGEtagSIZE* size) {
  if (bpp != 24) return c_ulApplyFailed;
  return Custom(width, lines, bpp, source, stage, destination, size);
}

unsigned long CImageResample::ApplyCustomBW(unsigned long width, unsigned long lines, unsigned int bpp,
                                            unsigned char* source, FilterStage stage,
                                            unsigned char* destination, IMAGEtagSIZE* size) {
  if (bpp != 1) return c_ulApplyFailed;
  return Custom(width, lines, bpp, source, stage, destination, size);
}

unsigned long CImageResample::ApplyExponent(unsigned long width, unsigned long lines, unsigned int bpp,
                                            unsigned char* source, FilterStage stage,
                                            unsigned char* destination, IMAGEtagSIZE* size) {
  // The first argument repeats the request's method number and tells the shared code which
  // directions to enlarge: 1 both, 3 horizontal, 4 vertical. Unlike the other paths, the depth is
  // passed on without a test here.
  return Exponent(1, width, lines, bpp, source, stage, destination, size);
}

unsigned long CImageResample::ApplyExponentH(unsigned long width, unsigned long lines, unsigned int bpp,
                                             unsigned char* source, FilterStage stage,
                                             unsigned char* destination, IMAGEtagSIZE* size) {
  return Exponent(3, width, lines, bpp, source, stage, destination, size);
}

unsigned long CImageResample::ApplyExponentV(unsigned long width, unsigned long lines, unsigned int bpp,
                                             unsigned char* source, FilterStage stage,
                                             unsigned char* destination, IMAGEtagSIZE* size) {
  return Exponent(4, width, lines, bpp, source, stage, destination, size);
}

// Keeps the buffer when it was stored for this width and is large enough;
// otherwise replaces it. On failure nothing is held.
bool CImageResample::EnsureCarry(uint32_t width, uint32_t bytes) {
  // A kept buffer retains its contents and line count, which is what carries lines from strip to
  // strip. With 300 bytes stored for width 100, a request for 200 bytes at width 100 keeps it, but
  // one at width 90 replaces it, since the old lines have another length.
  if (m_pCarry != nullptr && m_dwCarryWidth == width && m_dwCarryBytes >= bytes) return true;
  ReleaseCarry();
  m_pCarry = static_cast<unsigned char*>(resample::Allocate(bytes));
  if (m_pCarry == nullptr) return false;
  // Width and size are recorded only once the block exists; after a failure they keep the zeros
  // set by ReleaseCarry.
  m_dwCarryWidth = width;
  m_dwCarryBytes = bytes;
  return true;
}

// Width, size and line count are cleared together with the pointer, so no later step can take
// lines as held when their buffer is gone.
void CImageResample::ReleaseCarry() {
  resample::Free(m_pCarry);
  m_pCarry = nullptr;
  m_dwCarryWidth = 0;
  m_dwCarryBytes = 0;
  m_dwCarryLines = 0;
}

void CImageResample::CopyPixels8bpp(unsigned char* destination, unsigned char a, unsigned char b) {
  // The factor can reach 2^31, and multiplied by a sample of up to 255 it would overflow 32 bits,
  // so the sums use 64. A factor of 0 skips the loop and with it the division.
  const uint64_t f = m_dwFactor;
  // With f = 4, a = 100 and b = 200 the bytes are 100, 125, 150 and 175. The value b itself is not
  // written; the ramp stops one step short of it.
  for (uint64_t i = 0; i < f; ++i) destination[i] = static_cast<unsigned char>(((f - i) * a + i * b) / f);
}

void CImageResample::CreatePixels8bpp(unsigned char* line0, unsigned char* line1, unsigned long distance) {
  const uint64_t f = m_dwFactor;
  if (f < 2) return;
  for (uint64_t v = 1; v < f; ++v) {
    unsigned char* line = line0 + v * distance;
    for (uint64_t x = 0; x < f; ++x) {
      // The two shares are cut to whole numbers separately, so the sum can be one below a joint
      // division: with f = 4, v = 1, 101 above and 50 below, 75 + 12 gives 87, where (303 + 50) /
      // 4 gives 88. Without a lower line, 100 fades to 75, 50 and 25. The sum never exceeds 255.
      const uint64_t toward = line1 != nullptr ? line1[x] * v / f : 0;
      line[x] = static_cast<unsigned char>(line0[x] * (f - v) / f + toward);
    }
  }
}
