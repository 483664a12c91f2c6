// SPDX-License-Identifier: MIT
// Reduction to two thirds: every three pixels of a line become two and every
// three lines become two. Gray and colour samples are weighted 2:1 toward the
// outer sample of each triple, horizontally first; the rounding (split or
// joint) depends on the depth, the stage and whether the group was completed
// from carried lines. 1-bit images keep the first and third of each triple.
#include <cstring>

#include "Resample/ImageResample.h"
#include "Resample/ResampleSupport.h"

namespace {

enum class Rounding { Split, Joint };

// The output sample nearer the outer sample `a` of a triple whose middle is `b`.
template <Rounding kRounding>
inline uint32_t Weigh(uint32_t a, uint32_t b) {
  return kRounding == Rounding::Split ? 2 * a / 3 + b / 3 : (2 * a + b) / 3;
}

// One group of three lines of `groups` triples of kChannels-byte pixels into
// two lines; the horizontal step rounds by kH, the vertical by kV.
template <uint32_t kChannels, Rounding kH, Rounding kV>
void ReduceGroup(const uint8_t* line0, const uint8_t* line1, const uint8_t* line2, uint8_t* out0,
                 uint8_t* out1, uint32_t groups) {
  for (uint32_t j = 0; j < groups; ++j) {
    for (uint32_t c = 0; c < kChannels; ++c) {
      const size_t i = static_cast<size_t>(j) * 3 * kChannels + c;
      const size_t o = static_cast<size_t>(j) * 2 * kChannels + c;
      const uint32_t l0 = Weigh<kH>(line0[i], line0[i + kChannels]);
      const uint32_t r0 = Weigh<kH>(line0[i + 2 * kChannels], line0[i + kChannels]);
      const uint32_t l1 = Weigh<kH>(line1[i], line1[i + kChannels]);
      const uint32_t r1 = Weigh<kH>(line1[i + 2 * kChannels], line1[i + kChannels]);
      const uint32_t l2 = Weigh<kH>(line2[i], line2[i + kChannels]);
      const uint32_t r2 = Weigh<kH>(line2[i + 2 * kChannels], line2[i + kChannels]);
      out0[o] = static_cast<uint8_t>(Weigh<kV>(l0, l1));
      out0[o + kChannels] = static_cast<uint8_t>(Weigh<kV>(r0, r1));
      out1[o] = static_cast<uint8_t>(Weigh<kV>(l2, l1));
      out1[o + kChannels] = static_cast<uint8_t>(Weigh<kV>(r2, r1));
    }
  }
}

// Source bits kept from each of three bytes (24 pixels), packed to the top:
// the pixels whose position in their triple is 0 or 2.
struct KeptBits {
  uint8_t bits[3][256];
  KeptBits() {
    for (uint32_t part = 0; part < 3; ++part) {
      for (uint32_t value = 0; value < 256; ++value) {
        uint32_t kept = 0, count = 0;
        for (uint32_t b = 0; b < 8; ++b) {
          if ((part * 8 + b) % 3 == 1) continue;
          kept |= ((value >> (7 - b)) & 1u) << (7 - count);
          ++count;
        }
        bits[part][value] = static_cast<uint8_t>(kept);
      }
    }
  }
};
const KeptBits kKept;

// Destination pixels 2j and 2j + 1 are source pixels 3j and 3j + 2; the bits
// beyond `width` pixels of the destination's last byte are cleared.
void ReduceBits(const uint8_t* line, uint8_t* out, uint32_t width) {
  const uint32_t outWidth = 2 * (width / 3);
  const uint32_t chunks = outWidth / 16;  // 24 source pixels, 16 kept
  for (uint32_t k = 0; k < chunks; ++k) {
    const uint8_t* from = line + 3 * k;
    // 5, 6 and 5 bits from the three bytes.
    const uint32_t packed = (static_cast<uint32_t>(kKept.bits[0][from[0]]) << 8) |
                            (static_cast<uint32_t>(kKept.bits[1][from[1]]) << 3) |
                            (kKept.bits[2][from[2]] >> 3);
    out[2 * k] = static_cast<uint8_t>(packed >> 8);
    out[2 * k + 1] = static_cast<uint8_t>(packed);
  }
  const uint32_t done = chunks * 16;
  const uint32_t outBytes = (outWidth + 7) / 8;
  memset(out + done / 8, 0, outBytes - done / 8);
  for (uint32_t x = done; x < outWidth; ++x) {
    const uint32_t from = x / 2 * 3 + (x % 2) * 2;
    if ((line[from / 8] >> (7 - from % 8)) & 1u) out[x / 8] |= static_cast<uint8_t>(0x80u >> (x % 8));
  }
}

// Reduces one group of three lines into two.
void Reduce(uint32_t bpp, bool completedFromCarry, FilterStage stage, const uint8_t* const lines[3],
            uint8_t* out0, uint8_t* out1, uint32_t width) {
  const uint32_t groups = width / 3;
  if (bpp == 1) {
    ReduceBits(lines[0], out0, width);
    ReduceBits(lines[2], out1, width);
  } else if (bpp == 24) {
    ReduceGroup<3, Rounding::Joint, Rounding::Joint>(lines[0], lines[1], lines[2], out0, out1, groups);
  } else if (stage == fsFirst) {
    ReduceGroup<1, Rounding::Split, Rounding::Split>(lines[0], lines[1], lines[2], out0, out1, groups);
  } else if (completedFromCarry) {
    ReduceGroup<1, Rounding::Joint, Rounding::Joint>(lines[0], lines[1], lines[2], out0, out1, groups);
  } else {
    ReduceGroup<1, Rounding::Split, Rounding::Joint>(lines[0], lines[1], lines[2], out0, out1, groups);
  }
}

}  // namespace

unsigned long CImageResample::TwoThirds(unsigned long width, unsigned long lines, unsigned int bpp,
                                        const unsigned char* source, FilterStage stage,
                                        unsigned char* destination, IMAGEtagSIZE* size) {
  if (!resample::IsStage(stage)) return c_ulApplyFailed;
  if (stage == fsLast || lines == 0) return 0;
  uint32_t sourceRow = 0, carryBytes = 0;
  if (!resample::BlockBytes(width, 3, bpp, &sourceRow, &carryBytes)) return c_ulApplyFailed;
  const uint32_t w = static_cast<uint32_t>(width);
  const uint32_t outWidth = 2 * (w / 3);
  uint32_t carried = 0;    // lines of the carried group taken from m_pCarry
  uint64_t fromStrip = 0;  // lines of the strip that complete the carried group
  if (stage == fsMiddle) {
    carried = m_dwCarryLines;
    fromStrip = 3 - carried;
    // A carry of another width, or none at all, cannot be continued.
    const bool carryFits =
        w == m_dwCarryWidth && (carryBytes == 0 || (m_pCarry != nullptr && m_dwCarryBytes >= carryBytes));
    if (lines < fromStrip || !carryFits) return 0;
  }
  const uint64_t groups = stage == fsFirst ? lines / 3 : 1 + (lines - fromStrip) / 3;
  const uint64_t rest = stage == fsFirst ? lines % 3 : (lines - fromStrip) % 3;
  uint32_t outRow = 0, bytes = 0;
  if (!resample::BlockBytes(outWidth, 2 * groups, bpp, &outRow, &bytes)) return c_ulApplyFailed;
  if (destination == nullptr) {
    resample::FillSize(size, outWidth, static_cast<uint32_t>(2 * groups));
    return bytes;
  }
  if (source == nullptr && sourceRow != 0) return c_ulApplyFailed;
  if (stage == fsFirst) {
    if (!EnsureCarry(w, carryBytes)) return c_ulApplyFailed;
    m_dwCarryLines = 0;
  }
  const unsigned char* line = source;
  unsigned char* out = destination;
  for (uint64_t g = 0; g < groups; ++g) {
    const unsigned char* group[3];
    const bool completedFromCarry = stage == fsMiddle && g == 0;
    for (uint32_t i = 0; i < 3; ++i) {
      if (completedFromCarry && i < carried) {
        group[i] = m_pCarry + static_cast<size_t>(i) * sourceRow;
      } else {
        group[i] = line;
        line += sourceRow;
      }
    }
    Reduce(bpp, completedFromCarry, stage, group, out, out + outRow, w);
    out += 2 * static_cast<size_t>(outRow);
  }
  if (sourceRow != 0) memcpy(m_pCarry, line, static_cast<size_t>(rest) * sourceRow);
  m_dwCarryLines = static_cast<uint32_t>(rest);
  resample::FillSize(size, outWidth, static_cast<uint32_t>(2 * groups));
  return bytes;
}
