// SPDX-License-Identifier: MIT
// The contrast table of the background removal, its application to gray and
// colour lines, and the estimate of a strength from the blocks of a page.
#include "tone/ImageBkgRemoval.h"

#include <cstddef>

#include "Include/Services/Win/ModuleLogger.h"
#include "frame/PixelHelpers.h"
#include "frame/StripProtocol.h"
#include "platform/Platform.h"

const uint8_t CImageBkgRemoval::DEFAULT_MIDTONE_VALUE;
const uint8_t CImageBkgRemoval::DEFAULT_HIGHLIGTH_THRESHOLD;
const uint8_t CImageBkgRemoval::DEFAULT_MIN_MONOABS_LEVEL;
const uint32_t CImageBkgRemoval::DEFAULT_BACKGROUND_STD_THRESHOLD;
const int32_t CImageBkgRemoval::DEFAULT_BACKGROUND_OFFSET;
const int32_t CImageBkgRemoval::BAD_BACKGROUND_STRENGTH_VALUE;
const uint32_t CImageBkgRemoval::BACKGROUND_LEVEL_STD_THRESHOLD1;
const uint32_t CImageBkgRemoval::BACKGROUND_LEVEL_STD_THRESHOLD2;
const uint32_t CImageBkgRemoval::HIGHLIGHT_PIXEL_THRESHOLD;
const uint32_t CImageBkgRemoval::DEFAULT_BLOCK_SIZE;

namespace {

constexpr int kLowestStrength = -100;
constexpr int kHighestStrength = 100;
// Variance given to a block without a single light pixel.
constexpr uint32_t kEmptyBlockVariance = 10000;

int BackgroundLevel(int midTone, int strength) {
  const int level = 255 - ((255 - midTone) * strength + 50) / 100;
  return level < 0 ? 0 : level > 255 ? 255 : level;
}

// The contrast table as arithmetic, so that the pixel loops vectorise
// instead of looking up one byte at a time. With e = max(x - A, 0) and
// 255 - A = whole * (B - A) + rest, the entry of a level x below B is
// A + floor(e * (255 - A) / (B - A)) = x + e * (whole - 1) + floor(e * rest / (B - A)),
// and the last term is (e * fraction) >> 16 for fraction = floor(rest * 65536 / (B - A)) + 1:
// the product overshoots e * rest / (B - A) by at most e / 65536 < 1 / 255, less
// than the distance of that quotient to the next integer. From B up the entry is 255.
// The tests compare the result with the table for every mid-tone and strength.
struct Stretch {
  uint16_t midTone;
  uint16_t background;
  uint16_t wholeLessOne;
  uint16_t fraction;
};

Stretch MakeStretch(int midTone, int background) {
  Stretch stretch = {static_cast<uint16_t>(midTone), static_cast<uint16_t>(background), 0, 0};
  const int denom = background - midTone;
  if (denom > 0) {
    const int num = 255 - midTone;
    stretch.wholeLessOne = static_cast<uint16_t>(num / denom - 1);
    stretch.fraction = static_cast<uint16_t>((static_cast<uint32_t>(num % denom) << 16) / denom + 1);
  }
  return stretch;
}

// How far the table lifts a level below the background level.
PLATFORM_KERNEL_INLINE uint16_t Lift(uint16_t level, const Stretch& s) {
  const uint16_t e = level > s.midTone ? static_cast<uint16_t>(level - s.midTone) : 0;
  return static_cast<uint16_t>(e * s.wholeLessOne + ((static_cast<uint32_t>(e) * s.fraction) >> 16));
}

PLATFORM_KERNEL_INLINE
void RemoveGray(const uint8_t* src, uint8_t* dst, size_t pixels, Stretch s) {
  for (size_t i = 0; i < pixels; ++i) {
    const uint16_t level = src[i];
    dst[i] = level >= s.background ? 255 : static_cast<uint8_t>(level + Lift(level, s));
  }
}

// Every component moves by what the table does to the pixel's luminance; a
// luminance the table makes white or black makes the pixel so. The table
// never lowers a level, so the move is never negative.
PLATFORM_KERNEL_INLINE
void RemoveColour(const uint8_t* src, uint8_t* dst, size_t pixels, Stretch s) {
  for (size_t i = 0; i < pixels; ++i) {
    const uint16_t r = src[3 * i];
    const uint16_t g = src[3 * i + 1];
    const uint16_t b = src[3 * i + 2];
    const uint16_t y = static_cast<uint16_t>((77 * r + 150 * g + 29 * b + 128) >> 8);
    const uint16_t lift = Lift(y, s);
    const bool white = y >= s.background;
    const bool black = !white && y == 0;
    uint16_t rr = static_cast<uint16_t>(r + lift);
    uint16_t gg = static_cast<uint16_t>(g + lift);
    uint16_t bb = static_cast<uint16_t>(b + lift);
    rr = rr > 255 ? 255 : rr;
    gg = gg > 255 ? 255 : gg;
    bb = bb > 255 ? 255 : bb;
    rr = white ? 255 : rr;
    gg = white ? 255 : gg;
    bb = white ? 255 : bb;
    dst[3 * i] = black ? 0 : static_cast<uint8_t>(rr);
    dst[3 * i + 1] = black ? 0 : static_cast<uint8_t>(gg);
    dst[3 * i + 2] = black ? 0 : static_cast<uint8_t>(bb);
  }
}

// The sums of one block, wider than 32 bits: a block of more than 256 x 256
// light pixels would overflow a 32-bit sum of squares.
struct BlockSums {
  uint64_t count;
  uint64_t sum;
  uint64_t squares;
};

constexpr uint32_t kLightLevel = CImageBkgRemoval::DEFAULT_HIGHLIGTH_THRESHOLD;

// Adds the light pixels of one line to the sums of the `blocks` blocks of
// `edge` pixels it crosses. A block edge never exceeds 65535 pixels (the
// image fits 32 bits), so the 32-bit sums of one edge cannot overflow.
template <uint32_t PixelBytes>
PLATFORM_KERNEL_INLINE void GatherLine(const uint8_t* line, uint32_t blocks, uint32_t edge, BlockSums* sums) {
  for (uint32_t block = 0; block < blocks; ++block) {
    const uint8_t* src = line + static_cast<size_t>(block) * edge * PixelBytes;
    uint32_t count = 0, sum = 0, squares = 0;
    for (size_t i = 0; i < edge; ++i) {
      const uint32_t y = PixelBytes == 1
                             ? src[i]
                             : (77u * src[3 * i] + 150u * src[3 * i + 1] + 29u * src[3 * i + 2] + 128u) >> 8;
      const uint32_t light = y >= kLightLevel ? 1u : 0u;
      count += light;
      sum += light * y;
      squares += light * y * y;
    }
    sums[block].count += count;
    sums[block].sum += sum;
    sums[block].squares += squares;
  }
}

PLATFORM_KERNEL_INLINE
void GatherGrayLine(const uint8_t* line, uint32_t blocks, uint32_t edge, BlockSums* sums) {
  GatherLine<1>(line, blocks, edge, sums);
}

PLATFORM_KERNEL_INLINE
void GatherColourLine(const uint8_t* line, uint32_t blocks, uint32_t edge, BlockSums* sums) {
  GatherLine<3>(line, blocks, edge, sums);
}

uint64_t CeilingDivide(uint64_t value, uint64_t divisor) { return (value + divisor - 1) / divisor; }

// The line length and the bytes of `height` lines, or false when the alignment
// is not a power of two up to 256 or the lines do not fit 32 bits.
bool LineLayout(unsigned long width, unsigned long height, unsigned int bits, uint32_t alignment,
                uint32_t* lineBytes, uint32_t* totalBytes) {
  return CheckedRowBytes(width, bits, alignment, lineBytes) &&
         CheckedBufferBytes(*lineBytes, height, totalBytes);
}

}  // namespace

CImageBkgRemoval::CImageBkgRemoval()
    : m_midTone(DEFAULT_MIDTONE_VALUE),
      m_nBkgStrength(0),
      m_bTableValid(false),
      m_contrastTable(),
      m_alignment(1) {}

bool CImageBkgRemoval::Create(int nBkgStrength, unsigned char midTone, unsigned int alignment) {
  m_alignment = alignment;
  setBackgroundStrength(nBkgStrength);
  setMidToneValue(midTone);
  if (!buildContrastTable()) {
    ModuleLogger()->PrintLine("CImageBkgRemoval::Create: parameter nBkgStrength = %i, no bkg will be removed",
                              m_nBkgStrength);
    return false;
  }
  ModuleLogger()->PrintLine(
      "CImageBkgRemoval::Create: %s bkg will be removed with strength = %i, midtone = %i",
      m_nBkgStrength < 0 ? "dark" : "light", m_nBkgStrength < 0 ? -m_nBkgStrength : m_nBkgStrength,
      static_cast<int>(m_midTone));
  return true;
}

bool CImageBkgRemoval::setBackgroundStrength(int nBkgStrength) {
  if (nBkgStrength == m_nBkgStrength) return true;
  const bool inRange = nBkgStrength >= kLowestStrength && nBkgStrength <= kHighestStrength;
  m_nBkgStrength = nBkgStrength < kLowestStrength    ? kLowestStrength
                   : nBkgStrength > kHighestStrength ? kHighestStrength
                                                     : nBkgStrength;
  m_bTableValid = false;
  if (!inRange) {
    ModuleLogger()->PrintLine(
        "CImageBkgRemoval::setBackgroundStrength: nBkgStrength = %i is out of range [-100; 100]",
        nBkgStrength);
  }
  return inRange;
}

int CImageBkgRemoval::getBackgroundStrength() const { return m_nBkgStrength; }

bool CImageBkgRemoval::setMidToneValue(unsigned char midTone) {
  if (midTone != m_midTone) {
    m_midTone = midTone;
    m_bTableValid = false;
  }
  return true;
}

unsigned int CImageBkgRemoval::getMidToneValue() const { return m_midTone; }

void CImageBkgRemoval::resetToDefault() {
  m_nBkgStrength = 0;
  m_midTone = DEFAULT_MIDTONE_VALUE;
  m_bTableValid = false;
}

const unsigned char* CImageBkgRemoval::contrastTable() {
  return buildContrastTable() ? m_contrastTable : nullptr;
}

bool CImageBkgRemoval::buildContrastTable() {
  if (m_bTableValid) return true;
  if (m_nBkgStrength == 0) return false;
  const int a = m_midTone;
  const int num = 255 - a;
  const int b = BackgroundLevel(a, m_nBkgStrength);
  const int denom = b - a;
  ModuleLogger()->PrintLine(
      "CImageBkgRemoval::buildContrastTable: A=%i, B=%i, inc1=%i, inc2=%i, num=%i, denom=%i, level=%i", a, b,
      1, 0, num, denom, b);
  if (denom != 0) {
    // The levels up to A rise by one; from A to B they rise by num / denom,
    // carrying the remainder, so that B lands exactly on 255.
    int value = 0;
    int remainder = 0;
    for (int i = 0; i < 256; ++i) {
      m_contrastTable[i] = static_cast<uint8_t>(value >= 255 ? 255 : value);
      if (i < a) {
        ++value;
      } else if (i < b) {
        value += (remainder + num) / denom;
        remainder = (remainder + num) % denom;
      }
    }
  } else {
    for (int i = 0; i < 256; ++i) m_contrastTable[i] = static_cast<uint8_t>(i < a ? i : 255);
  }
  m_bTableValid = true;
  return true;
}

unsigned long CImageBkgRemoval::Apply(unsigned long width, unsigned long height, unsigned int bitsPerPixel,
                                      unsigned char* src, unsigned char* dst) {
  uint32_t lineBytes = 0;
  uint32_t totalBytes = 0;
  if (src == nullptr || (bitsPerPixel != 8 && bitsPerPixel != 24) || width == 0 || height == 0 ||
      !LineLayout(width, height, bitsPerPixel, m_alignment, &lineBytes, &totalBytes)) {
    ModuleLogger()->PrintLine("CImageBkgRemoval::Apply: Invalid input parameters!");
    return c_ulApplyFailed;
  }
  if (dst == nullptr) return totalBytes;
  if (!buildContrastTable()) {
    ModuleLogger()->PrintLine("CImageBkgRemoval::Apply: bkg has not been removed, because bkg strength is 0");
    return 0;
  }
  const uint64_t pixelBytes = static_cast<uint64_t>(width) * height * bitsPerPixel / 8;
  ModuleLogger()->PrintLine(
      "CImageBkgRemoval::Apply: \n  src size:    %u\n  src width:   %u\n  src height:  %u\n  src bpp:     "
      "%u\n",
      static_cast<unsigned>(pixelBytes), static_cast<unsigned>(width), static_cast<unsigned>(height),
      bitsPerPixel);
  const Stretch stretch = MakeStretch(m_midTone, BackgroundLevel(m_midTone, m_nBkgStrength));
  const uint32_t pixels = static_cast<uint32_t>(width);
  for (uint32_t y = 0; y < height; ++y) {
    const size_t offset = static_cast<size_t>(y) * lineBytes;
    if (bitsPerPixel == 8) {
      PlatformRunKernel<&RemoveGray>(src + offset, dst + offset, pixels, stretch);
    } else {
      PlatformRunKernel<&RemoveColour>(src + offset, dst + offset, pixels, stretch);
    }
  }
  return totalBytes;
}

bool CImageBkgRemoval::checkParameters(const SAutoBkgRemovalParams& params, unsigned long width,
                                       unsigned long height, unsigned int bitsPerPixel, unsigned char* src) {
  if (src == nullptr || width == 0 || height == 0) {
    ModuleLogger()->PrintLine(
        "CImageBkgRemoval::checkParameters: src is empty, bits = %u, width = %u, height = %u", bitsPerPixel,
        static_cast<unsigned>(width), static_cast<unsigned>(height));
    return false;
  }
  if (bitsPerPixel != 8 && bitsPerPixel != 24) {
    ModuleLogger()->PrintLine(
        "CImageBkgRemoval::checkParameters: bits per pixel (= %u) must be BPP_256 (= %u) or BPP_RGB (= %u)",
        bitsPerPixel, 8u, 24u);
    return false;
  }
  if (!params.checkparams()) {
    ModuleLogger()->PrintLine("CImageBkgRemoval::checkParameters: parameters is wrong!");
    return false;
  }
  if (params.blockSize > (width < height ? width : height)) {
    ModuleLogger()->PrintLine(
        "CImageBkgRemoval::checkParameters: block size (= %u) is greater than size of image (= %u x %u)!",
        params.blockSize, static_cast<unsigned>(width), static_cast<unsigned>(height));
    return false;
  }
  uint32_t lineBytes = 0;
  uint32_t totalBytes = 0;
  if (!LineLayout(width, height, bitsPerPixel, m_alignment, &lineBytes, &totalBytes)) {
    ModuleLogger()->PrintLine(
        "CImageBkgRemoval::checkParameters: no valid line length for width = %lu, height = %lu, bits = %u, "
        "alignment = %u",
        width, height, bitsPerPixel, m_alignment);
    return false;
  }
  return true;
}

int CImageBkgRemoval::CalcAutoBackgroundLevel(const SAutoBkgRemovalParams& params, unsigned long width,
                                              unsigned long height, unsigned int bitsPerPixel,
                                              unsigned char* src) {
  if (!checkParameters(params, width, height, bitsPerPixel, src)) {
    ModuleLogger()->PrintLine("CImageBkgRemoval::CalcAutoBackgroundLevel: wrong parameters!");
    return BAD_BACKGROUND_STRENGTH_VALUE;
  }
  // At mid-tone 255 every strength gives the identity table, and the strength
  // formula would divide by zero: there is nothing to remove.
  if (m_midTone == 255) return 0;
  uint32_t lineBytes = 0;
  uint32_t totalBytes = 0;
  LineLayout(width, height, bitsPerPixel, m_alignment, &lineBytes, &totalBytes);
  const uint32_t edge = params.blockSize;
  const uint32_t across = static_cast<uint32_t>(width / edge);
  const uint32_t down = static_cast<uint32_t>(height / edge);

  // One block row at a time: its blocks are summed line by line, then
  // summarised, so only the blocks of one row are held.
  uint32_t statisticsBytes = 0;
  BlockSums* sums = CheckedBufferBytes(sizeof(BlockSums), across, &statisticsBytes)
                        ? static_cast<BlockSums*>(HeapAlloc(GetProcessHeap(), 0, statisticsBytes))
                        : nullptr;
  if (sums == nullptr) {
    ModuleLogger()->PrintLine(
        "CImageBkgRemoval::CalcAutoBackgroundLevel: out of memory for the statistics of %u blocks", across);
    return BAD_BACKGROUND_STRENGTH_VALUE;
  }
  uint64_t background = 0;
  uint64_t meanSum = 0;
  uint64_t lowestMean = 255;
  for (uint32_t row = 0; row < down; ++row) {
    for (uint32_t block = 0; block < across; ++block) sums[block] = BlockSums{0, 0, 0};
    for (uint32_t line = row * edge; line < (row + 1) * edge; ++line) {
      const uint8_t* pixels = src + static_cast<size_t>(line) * lineBytes;
      if (bitsPerPixel == 8) {
        PlatformRunKernel<&GatherGrayLine>(pixels, across, edge, sums);
      } else {
        PlatformRunKernel<&GatherColourLine>(pixels, across, edge, sums);
      }
    }
    for (uint32_t block = 0; block < across; ++block) {
      const BlockSums& s = sums[block];
      uint64_t mean = 0;
      uint64_t variance = kEmptyBlockVariance;
      if (s.count > 0) {
        mean = CeilingDivide(s.sum, s.count);
        const uint64_t meanOfSquares = CeilingDivide(s.squares, s.count);
        variance = meanOfSquares > mean * mean ? meanOfSquares - mean * mean : 0;
      }
      if (s.count >= HIGHLIGHT_PIXEL_THRESHOLD && variance <= BACKGROUND_LEVEL_STD_THRESHOLD2) {
        ++background;
        meanSum += mean;
        if (mean < lowestMean) lowestMean = mean;
      }
    }
  }
  HeapFree(GetProcessHeap(), 0, sums);

  // The share goes through single precision, the product does not: 76 of
  // 100 blocks give 75.
  const uint64_t blocks = static_cast<uint64_t>(across) * down;
  const float share = static_cast<float>(static_cast<double>(background) / static_cast<double>(blocks));
  const int percent = static_cast<int>(100.0 * static_cast<double>(share));
  int level;
  if (percent > 75) {
    level = static_cast<int>(lowestMean);
  } else if (percent > 40) {
    level = static_cast<int>(meanSum / background) - percent / 8;
  } else if (percent > 15) {
    level = 255 - percent;
  } else {
    level = 255 - percent / 2;
  }
  if (level < DEFAULT_MIN_MONOABS_LEVEL) level = DEFAULT_MIN_MONOABS_LEVEL;

  const double strength = 100.0 * (255 - level) / (255 - m_midTone) + 0.5;
  const double limited = strength < kLowestStrength    ? kLowestStrength
                         : strength > kHighestStrength ? kHighestStrength
                                                       : strength;
  return static_cast<int>(limited);
}

int CImageBkgRemoval::CalcAutoBackgroundLevel(unsigned int blockSize, unsigned long width,
                                              unsigned long height, unsigned int bitsPerPixel,
                                              unsigned char* src) {
  SAutoBkgRemovalParams params;
  params.blockSize = blockSize;
  return CalcAutoBackgroundLevel(params, width, height, bitsPerPixel, src);
}
