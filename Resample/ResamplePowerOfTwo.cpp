// SPDX-License-Identifier: MIT
// Enlargement by f = 2^k: in both directions, horizontally only, or
// vertically only. Gray and colour samples between two source samples follow
// a linear ramp; 1-bit pixels are repeated. The vertical paths hold the last
// line of each strip so that the next strip can ramp toward it; fsLast
// flushes it. Every call logs its request and its result.
#include <cstring>

#include "Include/Services/Win/AssertionChecks.h"
#include "Include/Services/Win/ModuleLogger.h"
#include "Resample/ImageResample.h"
#include "Resample/ResampleSupport.h"

namespace {

uint32_t Log2(uint32_t f) {
  uint32_t k = 0;
  while ((f >> k) > 1) ++k;
  return k;
}

// Floor averages of the 8 bytes of two words, byte by byte.
inline uint64_t FloorAverage(uint64_t a, uint64_t b) {
  return (a & b) + (((a ^ b) >> 1) & 0x7F7F7F7F7F7F7F7Full);
}

// For f = 2 and 4, (a (f - j) + b j) / f is exactly a chain of floor
// averages: the middle is avg(a, b), the quarters avg(a, middle) and
// avg(middle, b). `kStep` is j / (f / 4) in quarters: 1, 2 or 3.
template <uint32_t kStep>
void AverageRamp(const uint8_t* __restrict a, const uint8_t* __restrict b, uint8_t* __restrict out,
                 size_t count) {
  size_t i = 0;
  for (; i + 8 <= count; i += 8) {
    uint64_t wa, wb;
    memcpy(&wa, a + i, 8);
    memcpy(&wb, b + i, 8);
    const uint64_t middle = FloorAverage(wa, wb);
    const uint64_t value = kStep == 2   ? middle
                           : kStep == 1 ? FloorAverage(wa, middle)
                                        : FloorAverage(middle, wb);
    memcpy(out + i, &value, 8);
  }
  for (; i < count; ++i) out[i] = static_cast<uint8_t>((a[i] * (4 - kStep) + b[i] * kStep) / 4);
}

// out[i] = (a[i] (f - j) + b[i] j) / f: line j of the f lines from a toward b.
// Up to f = 256 the sums fit 16 bits, which vectorises best.
void RampLine(const uint8_t* __restrict a, const uint8_t* __restrict b, uint8_t* __restrict out, size_t count,
              uint32_t f, uint32_t j) {
  if (j == 0) {
    memcpy(out, a, count);
  } else if (f == 2 || (f == 4 && j == 2)) {
    AverageRamp<2>(a, b, out, count);
  } else if (f == 4) {
    if (j == 1) {
      AverageRamp<1>(a, b, out, count);
    } else {
      AverageRamp<3>(a, b, out, count);
    }
  } else if (f <= 256) {
    const uint32_t shift = Log2(f);
    const uint16_t wa = static_cast<uint16_t>(f - j), wb = static_cast<uint16_t>(j);
    for (size_t i = 0; i < count; ++i) {
      out[i] = static_cast<uint8_t>(static_cast<uint16_t>(a[i] * wa + b[i] * wb) >> shift);
    }
  } else {
    const uint64_t wa = f - j;
    for (size_t i = 0; i < count; ++i) out[i] = static_cast<uint8_t>((a[i] * wa + b[i] * uint64_t{j}) / f);
  }
}

// Horizontal ramps of `count` gray pixels, each toward the pixel after it
// (s holds count + 1 pixels): kFactor output pixels per source pixel.
template <size_t kFactor>
void ExpandRunGray(const uint8_t* __restrict s, uint8_t* __restrict out, size_t count) {
  constexpr uint32_t kShift = kFactor == 2 ? 1 : kFactor == 4 ? 2 : 3;
  for (size_t x = 0; x < count; ++x) {
    const uint16_t a = s[x], b = s[x + 1];
    for (size_t j = 0; j < kFactor; ++j) {
      out[x * kFactor + j] = static_cast<uint8_t>(static_cast<uint16_t>(a * (kFactor - j) + b * j) >> kShift);
    }
  }
}

template <uint32_t kChannels>
void ExpandRunAny(const uint8_t* s, uint8_t* out, uint32_t count, uint32_t f) {
  for (uint32_t x = 0; x < count; ++x) {
    for (uint32_t c = 0; c < kChannels; ++c) {
      const uint64_t a = s[x * kChannels + c], b = s[(x + 1) * kChannels + c];
      uint8_t* to = out + static_cast<size_t>(x) * f * kChannels + c;
      for (uint64_t j = 0; j < f; ++j) to[j * kChannels] = static_cast<uint8_t>((a * (f - j) + b * j) / f);
    }
  }
}

// Colour ramps made channel-blind: every byte ramps toward the byte three on,
// the same channel of the next pixel. The ramps of each j are made in pieces
// on the stack, then each pixel moves into place as one four-byte word whose
// last byte the next pixel overwrites; the run's last pixel so writes one byte
// past the run, which ExpandLine then fills.
template <size_t kFactor>
void ExpandRunColour(const uint8_t* s, uint8_t* out, size_t count) {
  constexpr size_t kPiece = 256;
  uint8_t ramps[kFactor][kPiece * 3 + 1];
  for (size_t x0 = 0; x0 < count; x0 += kPiece) {
    const size_t n = count - x0 < kPiece ? count - x0 : kPiece;
    const uint8_t* from = s + 3 * x0;
    for (uint32_t j = 1; j < kFactor; ++j) {
      RampLine(from, from + 3, ramps[j], 3 * n, kFactor, j);
      ramps[j][3 * n] = 0;
    }
    uint8_t* to = out + 3 * x0 * kFactor;
    for (size_t x = 0; x < n; ++x) {
      for (size_t j = 0; j < kFactor; ++j, to += 3) {
        uint32_t pixel;
        memcpy(&pixel, j == 0 ? from + 3 * x : ramps[j] + 3 * x, sizeof pixel);
        memcpy(to, &pixel, sizeof pixel);
      }
    }
  }
}

// Horizontal ramps of `count` pixels of kChannels bytes toward the pixel
// after each; s holds count + 1 pixels.
template <uint32_t kChannels>
void ExpandRun(const uint8_t* s, uint8_t* out, uint32_t count, uint32_t f) {
  if (f == 1) {
    memcpy(out, s, static_cast<size_t>(count) * kChannels);
  } else if (f > 8) {
    ExpandRunAny<kChannels>(s, out, count, f);
  } else if constexpr (kChannels == 3) {
    if (f == 2) ExpandRunColour<2>(s, out, count);
    if (f == 4) ExpandRunColour<4>(s, out, count);
    if (f == 8) ExpandRunColour<8>(s, out, count);
  } else {
    if (f == 2) ExpandRunGray<2>(s, out, count);
    if (f == 4) ExpandRunGray<4>(s, out, count);
    if (f == 8) ExpandRunGray<8>(s, out, count);
  }
}

// A whole line of w >= 1 pixels: ramps, then the last pixel repeated f times.
template <uint32_t kChannels>
void ExpandLine(const uint8_t* s, uint8_t* out, uint32_t w, uint32_t f) {
  ExpandRun<kChannels>(s, out, w - 1, f);
  const uint8_t* last = s + static_cast<size_t>(w - 1) * kChannels;
  uint8_t* to = out + static_cast<size_t>(w - 1) * f * kChannels;
  for (uint32_t j = 0; j < f; ++j, to += kChannels) memcpy(to, last, kChannels);
}

// An 8-bit line ramped vertically between a and b (line j of f) on the source
// samples, then horizontally: the vertical samples are made in pieces on the
// stack, each with the sample after it.
void RampThenExpand(const uint8_t* a, const uint8_t* b, uint8_t* out, uint32_t w, uint32_t f, uint32_t j) {
  constexpr uint32_t kPiece = 1024;
  uint8_t samples[kPiece + 1];
  for (uint32_t x0 = 0; x0 < w; x0 += kPiece) {
    const bool last = w - x0 <= kPiece;
    const uint32_t count = last ? w - x0 : kPiece;
    RampLine(a + x0, b + x0, samples, last ? count : count + 1, f, j);
    uint8_t* to = out + static_cast<size_t>(x0) * f;
    if (last) {
      ExpandLine<1>(samples, to, count, f);
    } else {
      ExpandRun<1>(samples, to, count, f);
    }
  }
}

// Spreads the 8 bits of a byte over 8 f bits, each repeated f times (f = 2, 4).
inline uint32_t SpreadBits(uint32_t v, uint32_t f) {
  if (f == 2) {
    v = (v | (v << 4)) & 0x0F0Fu;
    v = (v | (v << 2)) & 0x3333u;
    v = (v | (v << 1)) & 0x5555u;
    return v | (v << 1);
  }
  v = (v | (v << 12)) & 0x000F000Fu;
  v = (v | (v << 6)) & 0x03030303u;
  v = (v | (v << 3)) & 0x11111111u;
  return v * 0xFu;
}

// The source pixel a line of w pixels ends at; a line without pixels ends
// where it starts.
inline unsigned long LastPixel(uint32_t w) { return w == 0 ? 0 : w - 1; }

// Every pixel of a 1-bit line repeated f times, the bits beyond the output's
// width cleared. Answers the source pixel the line ended at.
unsigned long RepeatBits(const uint8_t* s, uint8_t* out, uint32_t w, uint32_t f) {
  if (w == 0) return LastPixel(w);
  const uint32_t bytes = (w + 7) / 8;
  const uint32_t tailBits = w % 8;
  if (f >= 8) {
    const size_t run = f / 8;
    for (uint32_t x = 0; x < w; ++x) {
      memset(out + x * run, ((s[x / 8] >> (7 - x % 8)) & 1u) != 0 ? 0xFF : 0x00, run);
    }
    return LastPixel(w);
  }
  const uint64_t outBytes = (static_cast<uint64_t>(w) * f + 7) / 8;
  for (uint32_t i = 0; i < bytes; ++i) {
    uint32_t v = s[i];
    if (i + 1 == bytes && tailBits != 0) v &= 0xFF00u >> tailBits;
    uint8_t spread[4];
    if (f == 1) {
      spread[0] = static_cast<uint8_t>(v);
    } else {
      const uint32_t wide = SpreadBits(v, f);
      for (uint32_t b = 0; b < f; ++b) spread[b] = static_cast<uint8_t>(wide >> (8 * (f - 1 - b)));
    }
    const uint64_t first = static_cast<uint64_t>(i) * f;
    const uint64_t count = outBytes - first < f ? outBytes - first : f;
    memcpy(out + first, spread, static_cast<size_t>(count));
  }
  return LastPixel(w);
}

// What a line of the vertical paths is made from, by method and depth.
struct VerticalLines {
  int method;
  uint32_t bpp;
  uint32_t w;  // source pixels
  uint32_t f;
  uint32_t inRow;    // source line bytes
  uint32_t outRow;   // output line bytes
  bool expandFirst;  // 24-bit in both directions: lines enlarged before the vertical ramps

  // Output line j of the f lines from anchor a toward anchor b. Anchors are
  // source lines, or enlarged lines when expandFirst.
  void Emit(const uint8_t* a, const uint8_t* b, uint32_t j, uint8_t* out) const {
    if (expandFirst || (method == 4 && bpp != 1)) {
      RampLine(a, b, out, outRow, f, j);
    } else if (bpp == 1) {
      // Every line between anchors copies the anchor before it.
      RepeatBits(a, out, w, method == 4 ? 1 : f);
    } else {
      RampThenExpand(a, b, out, w, f, j);
    }
  }

  // The anchor made from source line s: the line itself, or enlarged into `to`.
  const uint8_t* Anchor(const uint8_t* s, uint8_t* to) const {
    if (!expandFirst) return s;
    ExpandLine<3>(s, to, w, f);
    return to;
  }
};

}  // namespace

unsigned long CImageResample::Exponent(int method, unsigned long width, unsigned long lines, unsigned int bpp,
                                       const unsigned char* source, FilterStage stage,
                                       unsigned char* destination, IMAGEtagSIZE* size) {
  AbstractLogger* log = ModuleLogger();
  const char* member = method == 1 ? "ApplyExponent" : method == 3 ? "ApplyExponentH" : "ApplyExponentV";
  log->PrintLine("-------------------- _CImageResample::%s -----------------", member);
  log->PrintLine(" sourceWidth:%d\n", static_cast<int>(width));
  log->PrintLine(" sourceHeight:%d\n", static_cast<int>(lines));
  log->PrintLine(" sourceBitsPixel:%d\n", static_cast<int>(bpp));
  log->PrintLine(" stage:%s\n", FilterStageName(stage));
  if (bpp != 1 && bpp != 8 && bpp != 24) return c_ulApplyFailed;
  if (!resample::IsStage(stage)) return c_ulApplyFailed;
  const bool vertical = method != 3;
  if (!vertical && lines == 0) return c_ulApplyFailed;
  const uint32_t f = m_dwFactor;
  // No factor of 2^32 or more, no source without pixels (the 1-bit
  // horizontal path refuses that through its check of the last pixel), no
  // size beyond 32 bits.
  if (f == 0) return c_ulApplyFailed;
  if (width == 0 && (vertical || bpp != 1)) return c_ulApplyFailed;
  uint32_t inRow = 0, outRow = 0;
  const uint64_t outWidth = method == 4 ? uint64_t{width} : uint64_t{f} * width;
  if (!resample::LineBytes(width, bpp, &inRow) || !resample::LineBytes(outWidth, bpp, &outRow)) {
    return c_ulApplyFailed;
  }
  uint64_t outLines = lines;
  if (vertical) {
    if (stage == fsFirst && lines < 2) {
      // A new image too short to hold a line: nothing of an earlier image
      // may open the next strip.
      if (destination != nullptr) ReleaseCarry();
      return 0;
    }
    if ((stage == fsMiddle && lines == 0) || (stage == fsLast && bpp != 1 && lines != 0)) return 0;
    // Line counts beyond 32 bits are refused like every size beyond 32 bits;
    // multiplied by the factor they could wrap to a small count.
    if (stage != fsLast && lines > 0xFFFFFFFFul) return c_ulApplyFailed;
    outLines = stage == fsFirst ? uint64_t{f} * (lines - 1) : stage == fsMiddle ? uint64_t{f} * lines : f;
  }
  uint32_t bytes = 0;
  if (!resample::BlockBytes(outWidth, outLines, bpp, &outRow, &bytes)) return c_ulApplyFailed;
  const uint32_t w = static_cast<uint32_t>(width), W = static_cast<uint32_t>(outWidth);
  const uint32_t lineCount = static_cast<uint32_t>(outLines);
  const VerticalLines shape = {method, bpp, w, f, inRow, outRow, method == 1 && bpp == 24};
  const uint32_t heldWidth = method == 1 ? W : w;
  const uint32_t heldBytes = shape.expandFirst ? outRow : inRow;
  // The held line must be there, stored for this width: a width change
  // within an image is refused.
  if (vertical && stage != fsFirst &&
      (m_pCarry == nullptr || m_dwCarryWidth != heldWidth || m_dwCarryBytes < heldBytes)) {
    return c_ulApplyFailed;
  }
  // A size query answers what the call would: the check of the pixel loop.
  if (!vertical && bpp == 1 && destination == nullptr &&
      !CheckPrerequisite(LastPixel(w) == width - 1, "( x == sourceWidth-1 )", ASSERTION_SITE)) {
    return c_ulApplyFailed;
  }
  const bool readsSource = !(vertical && stage == fsLast);
  if (destination != nullptr) {
    if (readsSource && source == nullptr && inRow != 0) return c_ulApplyFailed;
    if (vertical && stage == fsFirst && !EnsureCarry(heldWidth, heldBytes)) return c_ulApplyFailed;
    unsigned char* out = destination;
    const auto line = [&](uint64_t i) { return source + i * inRow; };
    const auto outLine = [&](uint64_t i) { return destination + i * outRow; };
    if (!vertical) {
      for (uint64_t y = 0; y < lines; ++y, out += outRow) {
        if (bpp == 8) {
          ExpandLine<1>(line(y), out, w, f);
        } else if (bpp == 24) {
          ExpandLine<3>(line(y), out, w, f);
        } else if (!CheckPrerequisite(RepeatBits(line(y), out, w, f) == width - 1, "( x == sourceWidth-1 )",
                                      ASSERTION_SITE)) {
          return c_ulApplyFailed;
        }
      }
    } else if (stage == fsLast) {
      for (uint32_t j = 0; j < f; ++j) shape.Emit(m_pCarry, m_pCarry, 0, outLine(j));
      if (bpp != 1) ReleaseCarry();
    } else {
      // Anchors in order: the held line (fsMiddle), then the strip's lines;
      // the strip's last line becomes the new held line.
      const bool middle = stage == fsMiddle;
      const uint64_t segments = middle ? lines : lines - 1;
      const uint8_t* from = middle ? m_pCarry : shape.Anchor(line(0), outLine(0));
      if (middle && shape.expandFirst) {
        memcpy(outLine(0), m_pCarry, outRow);
        from = outLine(0);
      }
      for (uint64_t i = 0; i < segments; ++i) {
        const uint64_t next = middle ? i : i + 1;  // strip line of the segment's end
        const bool held = next == lines - 1;
        const uint8_t* to =
            shape.expandFirst ? shape.Anchor(line(next), held ? m_pCarry : outLine(f * (i + 1))) : line(next);
        for (uint32_t j = shape.expandFirst ? 1 : 0; j < f; ++j) shape.Emit(from, to, j, outLine(f * i + j));
        from = to;
      }
      if (!shape.expandFirst) memcpy(m_pCarry, line(lines - 1), inRow);
    }
  }
  resample::FillSize(size, W, lineCount);
  log->PrintLine(" Result: %d * %d (%d bytes)\n", static_cast<int>(W), static_cast<int>(lineCount),
                 static_cast<int>(bytes));
  return bytes;
}
