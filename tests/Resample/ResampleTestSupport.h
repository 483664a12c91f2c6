// SPDX-License-Identifier: MIT
// What the resampler's tests share: a request builder, a driver that feeds an
// image strip by strip (asking for each call's size first and checking that
// the call writes exactly that), pixel access, and the log lines of the
// power-of-two paths.
#pragma once

#include <cstdint>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Resample/ImageResample.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TestImages.h"

namespace resampletest {

using testsupport::TestImage;

inline tagRESAMPLEINFO Request(int32_t method, uint32_t srcWidth, uint32_t srcHeight, uint32_t dstWidth,
                               uint32_t dstHeight) {
  tagRESAMPLEINFO info;
  info.nMethod = method;
  info.dwSrcWidth = srcWidth;
  info.dwSrcHeight = srcHeight;
  info.dwDstWidth = dstWidth;
  info.dwDstHeight = dstHeight;
  return info;
}

// A method 1, 3 or 4 request for the factor 2^k.
inline tagRESAMPLEINFO PowerRequest(int32_t method, uint32_t k) { return Request(method, 0, 0, k, 0); }

inline uint32_t PackedRowBytes(uint64_t width, uint32_t bpp) {
  return static_cast<uint32_t>((width * bpp + 7) / 8);
}

// Packed rows; at 1 bit pixels are 0 or 1.
struct Picture {
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t bpp = 8;
  std::vector<uint8_t> bytes;

  Picture() = default;
  Picture(uint32_t w, uint32_t h, uint32_t depth, uint8_t fill = 0)
      : width(w), height(h), bpp(depth), bytes(static_cast<size_t>(PackedRowBytes(w, depth)) * h, fill) {}
  uint32_t RowBytes() const { return PackedRowBytes(width, bpp); }
  uint8_t* Row(uint32_t y) { return bytes.data() + static_cast<size_t>(y) * RowBytes(); }
  const uint8_t* Row(uint32_t y) const { return bytes.data() + static_cast<size_t>(y) * RowBytes(); }
  // Sample c (channel) of pixel x in line y; at 1 bit the pixel's bit.
  uint32_t At(uint32_t x, uint32_t y, uint32_t c = 0) const {
    const uint8_t* row = Row(y);
    if (bpp == 1) return (row[x / 8] >> (7 - x % 8)) & 1u;
    return row[x * (bpp / 8) + c];
  }
  void Set(uint32_t x, uint32_t y, uint32_t c, uint32_t value) {
    uint8_t* row = Row(y);
    if (bpp == 1) {
      const uint8_t mask = static_cast<uint8_t>(0x80u >> (x % 8));
      row[x / 8] = static_cast<uint8_t>(value != 0 ? row[x / 8] | mask : row[x / 8] & ~mask);
    } else {
      row[x * (bpp / 8) + c] = static_cast<uint8_t>(value);
    }
  }
  uint32_t Channels() const { return bpp == 24 ? 3 : 1; }
};

inline Picture RandomPicture(uint32_t width, uint32_t height, uint32_t bpp, uint32_t seed) {
  const TestImage image = testsupport::RandomImage(width, height, bpp, 1, seed);
  Picture picture(width, height, bpp);
  picture.bytes = image.pixels;
  return picture;
}

// Clears the bits beyond the width in the last byte of every 1-bit row.
inline void ClearPadding(Picture* picture) {
  if (picture->bpp != 1 || picture->width % 8 == 0) return;
  for (uint32_t y = 0; y < picture->height; ++y) {
    picture->Row(y)[picture->RowBytes() - 1] &= static_cast<uint8_t>(0xFF00u >> (picture->width % 8));
  }
}

// The lines the power-of-two paths log for one call.
inline std::vector<std::string> HeaderLines(const char* member, unsigned long width, unsigned long lines,
                                            unsigned int bpp, int stage) {
  const char* names[] = {"fsFirst", "fsMiddle", "fsLast"};
  return {std::string("-------------------- _CImageResample::") + member + " -----------------",
          " sourceWidth:" + std::to_string(static_cast<int>(width)) + "\n",
          " sourceHeight:" + std::to_string(static_cast<int>(lines)) + "\n",
          " sourceBitsPixel:" + std::to_string(bpp) + "\n",
          std::string(" stage:") + (stage >= 0 && stage <= 2 ? names[stage] : "BadCast") + "\n"};
}

inline std::string ResultLine(uint32_t width, uint32_t lines, uint32_t bytes) {
  return " Result: " + std::to_string(width) + " * " + std::to_string(lines) + " (" + std::to_string(bytes) +
         " bytes)\n";
}

// The member a method's calls log under, or null for the silent methods.
inline const char* LoggedMember(int32_t method) {
  return method == 1   ? "ApplyExponent"
         : method == 3 ? "ApplyExponentH"
         : method == 4 ? "ApplyExponentV"
                       : nullptr;
}

struct Streamed {
  std::vector<uint8_t> bytes;          // the lines of every call, one after another
  std::vector<uint32_t> linesPerCall;  // lines written by each call
  uint32_t width = 0;                  // width reported by the last call that wrote lines
  uint64_t lines = 0;
};

constexpr uint8_t kGuard = 0xA7;

// One call, preceded by a size query that must answer what the call writes.
// For a logging method, checks the lines of both. Answers the call's result;
// on success appends what it wrote to `out`.
inline unsigned long Call(CImageResample& resampler, int32_t method, const Picture& image, uint32_t firstLine,
                          uint32_t lines, FilterStage stage, Streamed* out, const std::string& what) {
  std::vector<uint8_t> source(
      image.bytes.begin() + static_cast<ptrdiff_t>(firstLine) * image.RowBytes(),
      image.bytes.begin() + static_cast<ptrdiff_t>(firstLine + lines) * image.RowBytes());
  IMAGEtagSIZE asked = {0xDEAD, 0xBEEF};
  const unsigned long query =
      resampler.Apply(image.width, lines, image.bpp, source.data(), stage, nullptr, &asked);
  const char* member = LoggedMember(method);
  std::vector<std::string> expectedLog;
  if (member != nullptr) expectedLog = HeaderLines(member, image.width, lines, image.bpp, stage);
  if (member != nullptr && query != 0 && query != 0xFFFFFFFFul) {
    expectedLog.push_back(ResultLine(asked.width, asked.height, static_cast<uint32_t>(query)));
  }
  EXPECT_EQ(testsupport::TakeLogLines(), expectedLog) << what << ": query";
  const size_t room = query == 0xFFFFFFFFul ? 0 : query;
  std::vector<uint8_t> destination(room + 16, kGuard);
  IMAGEtagSIZE written = {0xDEAD, 0xBEEF};
  const unsigned long result =
      resampler.Apply(image.width, lines, image.bpp, source.data(), stage, destination.data(), &written);
  EXPECT_EQ(testsupport::TakeLogLines(), expectedLog) << what << ": call";
  EXPECT_EQ(result, query) << what;
  if (result != 0xFFFFFFFFul && result != 0 && query == result) {
    EXPECT_EQ(written.width, asked.width) << what;
    EXPECT_EQ(written.height, asked.height) << what;
    if (written.height != 0) {
      EXPECT_EQ(static_cast<uint64_t>(PackedRowBytes(written.width, image.bpp)) * written.height, result)
          << what;
    }
  }
  for (size_t i = room; i < destination.size(); ++i) {
    EXPECT_EQ(destination[i], kGuard) << what << ": byte " << i;
  }
  if (out != nullptr && result != 0xFFFFFFFFul && result == query) {
    out->bytes.insert(out->bytes.end(), destination.begin(),
                      destination.begin() + static_cast<ptrdiff_t>(result));
    // Lines of no width are lines all the same; an early 0 leaves the record.
    const bool filled = written.width != 0xDEAD || written.height != 0xBEEF;
    const uint32_t linesWritten = filled ? written.height : 0;
    out->linesPerCall.push_back(linesWritten);
    out->lines += linesWritten;
    if (linesWritten != 0) out->width = written.width;
  }
  return result;
}

// Feeds the whole image in strips of the given heights (fsFirst, then
// fsMiddle), then, if `last`, one fsLast without lines.
inline Streamed Stream(CImageResample& resampler, int32_t method, const Picture& image,
                       const std::vector<uint32_t>& strips, bool last, const std::string& what) {
  Streamed out;
  uint32_t line = 0;
  for (size_t i = 0; i < strips.size(); ++i) {
    Call(resampler, method, image, line, strips[i], i == 0 ? fsFirst : fsMiddle, &out,
         what + ", strip " + std::to_string(i));
    line += strips[i];
  }
  if (last) Call(resampler, method, image, line, 0, fsLast, &out, what + ", fsLast");
  return out;
}

// Random strip heights of 1..limit covering `total` lines; the first strip
// has at least `firstAtLeast` lines.
inline std::vector<uint32_t> RandomStrips(uint32_t total, uint32_t limit, uint32_t firstAtLeast,
                                          uint32_t seed) {
  testsupport::TestRandom random(seed);
  std::vector<uint32_t> strips;
  uint32_t done = 0;
  while (done < total) {
    uint32_t rows = 1 + random.Below(limit);
    if (strips.empty() && rows < firstAtLeast) rows = firstAtLeast;
    if (rows > total - done) rows = total - done;
    strips.push_back(rows);
    done += rows;
  }
  return strips;
}

inline std::string Describe(const std::vector<uint32_t>& strips) {
  std::string text;
  for (uint32_t rows : strips) text += (text.empty() ? "" : "+") + std::to_string(rows);
  return text;
}

}  // namespace resampletest
