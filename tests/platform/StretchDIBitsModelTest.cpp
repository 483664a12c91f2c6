// SPDX-License-Identifier: MIT
// StretchDIBits against a plain model of the stretch rules, pixel by pixel:
// random source and destination rectangles (clipped, enlarged, reduced),
// sources and targets of 1, 8 and 24 bits, bottom-up and top-down, every
// stretch mode, and several draws into one target so that its kept column
// map is both reused and replaced. The model works from the rules alone:
// a destination pixel i of d covers the source interval [i s / d, (i + 1) s / d);
// halftone weighs every source pixel by its overlap with that area and
// rounds the mean; the other modes take the pixels from floor(i s / d) up to
// floor((i + 1) s / d) (at least one) and keep the first (colour on colour),
// the Boolean AND (black on white) or OR (white on black) of each channel's
// values. Targets with a colour table take the nearest entry.
#include <algorithm>
#include <cstdint>

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "platform/Platform.h"
#include "tests/support/TempFolder.h"

namespace {

struct Colour {
  int blue;
  int green;
  int red;
};

// A DIB in memory: header, colour table and its bits in one exact-size
// buffer, so that a read past the last row is a heap overflow.
struct Dib {
  BITMAPINFOHEADER header;
  RGBQUAD colours[256];
  std::vector<BYTE> bits;

  Dib(int width, int height, WORD depth, DWORD used) : header(), colours() {
    header.biSize = sizeof(BITMAPINFOHEADER);
    header.biWidth = width;
    header.biHeight = height;
    header.biPlanes = 1;
    header.biBitCount = depth;
    header.biCompression = BI_RGB;
    header.biClrUsed = used;
    bits.resize(static_cast<size_t>(Stride()) * Rows());
  }
  const BITMAPINFO* Info() const { return reinterpret_cast<const BITMAPINFO*>(&header); }
  int Stride() const { return ((header.biWidth * header.biBitCount + 31) >> 5) << 2; }
  int Rows() const { return header.biHeight < 0 ? -header.biHeight : header.biHeight; }
  int Entries() const {
    if (header.biBitCount > 8) return 0;
    const int all = 1 << header.biBitCount;
    return header.biClrUsed == 0 || static_cast<int>(header.biClrUsed) > all
               ? all
               : static_cast<int>(header.biClrUsed);
  }
  // Offset of row y counted from the top of the picture.
  size_t RowOffset(int y) const {
    return static_cast<size_t>(header.biHeight < 0 ? y : Rows() - 1 - y) * static_cast<size_t>(Stride());
  }
  int Index(const BYTE* row, int x) const {
    return header.biBitCount == 8 ? row[x] : (row[x >> 3] >> (7 - (x & 7))) & 1;
  }
  // The colour of pixel (x, y from the top) of `pixels` laid out as this DIB.
  Colour At(const std::vector<BYTE>& pixels, int x, int y) const {
    const BYTE* row = pixels.data() + RowOffset(y);
    if (header.biBitCount == 24) return Colour{row[3 * x], row[3 * x + 1], row[3 * x + 2]};
    const int index = Index(row, x);
    // An index past the table has no colour: black.
    if (index >= Entries()) return Colour{0, 0, 0};
    return Colour{colours[index].rgbBlue, colours[index].rgbGreen, colours[index].rgbRed};
  }
  // Writes `colour` as pixel (x, y from the top) of `pixels`.
  void Store(std::vector<BYTE>& pixels, int x, int y, const Colour& colour) const {
    BYTE* row = pixels.data() + RowOffset(y);
    if (header.biBitCount == 24) {
      row[3 * x] = static_cast<BYTE>(colour.blue);
      row[3 * x + 1] = static_cast<BYTE>(colour.green);
      row[3 * x + 2] = static_cast<BYTE>(colour.red);
      return;
    }
    int best = 0;
    long bestDistance = -1;
    for (int i = 0; i < Entries(); ++i) {
      const long blue = colour.blue - colours[i].rgbBlue;
      const long green = colour.green - colours[i].rgbGreen;
      const long red = colour.red - colours[i].rgbRed;
      const long distance = blue * blue + green * green + red * red;
      if (bestDistance < 0 || distance < bestDistance) {
        bestDistance = distance;
        best = i;
      }
    }
    if (header.biBitCount == 8) {
      row[x] = static_cast<BYTE>(best);
    } else if (best != 0) {
      row[x >> 3] = static_cast<BYTE>(row[x >> 3] | (0x80 >> (x & 7)));
    } else {
      row[x >> 3] = static_cast<BYTE>(row[x >> 3] & ~(0x80 >> (x & 7)));
    }
  }
};

struct Draw {
  int mode;
  int destX, destY, destWidth, destHeight;
  int sourceX, sourceY, sourceWidth, sourceHeight;
};

int64_t Overlap(int64_t begin, int64_t end, int64_t otherBegin, int64_t otherEnd) {
  return std::max<int64_t>(0, std::min(end, otherEnd) - std::max(begin, otherBegin));
}

// Source pixels first .. last - 1 that a dropping or folding mode reads for
// destination pixel i of d out of s.
void Folded(int64_t i, int64_t d, int64_t s, int64_t* first, int64_t* last) {
  *first = i * s / d;
  *last = std::max(*first + 1, (i + 1) * s / d);
}

// What the draw leaves in `target`'s pixels `pixels`.
void Model(const Dib& source, const Dib& target, const Draw& draw, std::vector<BYTE>& pixels) {
  // The top row of the source rectangle, counted from the top of the source.
  const int top =
      source.header.biHeight < 0 ? draw.sourceY : source.Rows() - (draw.sourceY + draw.sourceHeight);
  const int64_t sw = draw.sourceWidth, sh = draw.sourceHeight, dw = draw.destWidth, dh = draw.destHeight;
  for (int64_t j = 0; j < dh; ++j) {
    const int64_t y = draw.destY + j;
    if (y < 0 || y >= target.Rows()) continue;
    for (int64_t i = 0; i < dw; ++i) {
      const int64_t x = draw.destX + i;
      if (x < 0 || x >= target.header.biWidth) continue;
      Colour result = {0, 0, 0};
      if (draw.mode == HALFTONE) {
        uint64_t sums[3] = {0, 0, 0};
        for (int64_t v = 0; v < sh; ++v) {
          const int64_t rowWeight = Overlap(j * sh, (j + 1) * sh, v * dh, (v + 1) * dh);
          for (int64_t u = 0; u < sw && rowWeight > 0; ++u) {
            const int64_t weight = rowWeight * Overlap(i * sw, (i + 1) * sw, u * dw, (u + 1) * dw);
            const Colour c =
                source.At(source.bits, static_cast<int>(draw.sourceX + u), static_cast<int>(top + v));
            sums[0] += static_cast<uint64_t>(weight * c.blue);
            sums[1] += static_cast<uint64_t>(weight * c.green);
            sums[2] += static_cast<uint64_t>(weight * c.red);
          }
        }
        const uint64_t total = static_cast<uint64_t>(sw * sh);
        result = Colour{static_cast<int>((sums[0] + total / 2) / total),
                        static_cast<int>((sums[1] + total / 2) / total),
                        static_cast<int>((sums[2] + total / 2) / total)};
      } else {
        int64_t u0, u1, v0, v1;
        Folded(i, dw, sw, &u0, &u1);
        Folded(j, dh, sh, &v0, &v1);
        if (draw.mode == COLORONCOLOR) {
          u1 = u0 + 1;
          v1 = v0 + 1;
        }
        bool first = true;
        for (int64_t v = v0; v < v1; ++v) {
          for (int64_t u = u0; u < u1; ++u) {
            const Colour c =
                source.At(source.bits, static_cast<int>(draw.sourceX + u), static_cast<int>(top + v));
            if (first) {
              result = c;
              first = false;
            } else if (draw.mode == BLACKONWHITE) {
              result = Colour{result.blue & c.blue, result.green & c.green, result.red & c.red};
            } else {
              result = Colour{result.blue | c.blue, result.green | c.green, result.red | c.red};
            }
          }
        }
      }
      target.Store(pixels, static_cast<int>(x), static_cast<int>(y), result);
    }
  }
}

class Random {
 public:
  explicit Random(uint32_t seed) : engine_(seed) {}
  int Between(int low, int high) { return std::uniform_int_distribution<int>(low, high)(engine_); }
  bool OneIn(int n) { return Between(1, n) == 1; }
  WORD Depth() {
    static const WORD kDepths[] = {1, 8, 24};
    return kDepths[Between(0, 2)];
  }
  void Fill(std::vector<BYTE>& bytes) {
    for (BYTE& b : bytes) b = static_cast<BYTE>(Between(0, 255));
  }
  void Table(Dib& dib) {
    for (RGBQUAD& entry : dib.colours) {
      entry = RGBQUAD{static_cast<BYTE>(Between(0, 255)), static_cast<BYTE>(Between(0, 255)),
                      static_cast<BYTE>(Between(0, 255)), 0};
    }
  }
  // Runs of equal bytes now and then, so that folding and nearest entries
  // meet ties and repeats.
  void Picture(std::vector<BYTE>& bytes) {
    Fill(bytes);
    for (size_t k = 1; k < bytes.size(); ++k) {
      if (OneIn(4)) bytes[k] = bytes[k - 1];
    }
  }

 private:
  std::mt19937 engine_;
};

// A destination rectangle over `extent`: inside, partly outside or beyond.
void DestinationSpan(Random& random, int extent, int* start, int* length) {
  *length = random.Between(1, 2 * extent + 3);
  *start = random.Between(-*length, extent + 1);
}

std::vector<BYTE> Pixels(const void* bits, const Dib& target) {
  const BYTE* begin = static_cast<const BYTE*>(bits);
  return std::vector<BYTE>(begin, begin + target.bits.size());
}

}  // namespace

TEST(StretchDIBits, MatchesThePixelModelForRandomRectanglesDepthsAndModes) {
  TESTSUPPORT_REQUIRE_STAND_IN(
      "the model is the stand-in's reading of the stretch modes; Wine answers other line counts for top-down "
      "targets and averages halftone otherwise, which is still to be checked against Windows");
  Random random(20261225);
  const int kModes[] = {BLACKONWHITE, WHITEONBLACK, COLORONCOLOR, HALFTONE};
  for (int trial = 0; trial < 400; ++trial) {
    const WORD targetDepth = random.Depth();
    Dib target(random.Between(1, 37), random.Between(1, 12) * (random.OneIn(3) ? -1 : 1), targetDepth,
               targetDepth == 24 ? 0 : static_cast<DWORD>(random.Between(0, 24)));
    random.Table(target);
    HDC dc = CreateCompatibleDC(nullptr);
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(nullptr, target.Info(), DIB_RGB_COLORS, &bits, nullptr, 0);
    ASSERT_NE(bitmap, nullptr);
    HGDIOBJ previous = SelectObject(dc, bitmap);
    std::vector<BYTE> expected(target.bits.size());
    random.Fill(expected);
    std::copy(expected.begin(), expected.end(), static_cast<BYTE*>(bits));
    Draw last = {};
    for (int step = 0; step < 5; ++step) {
      const WORD sourceDepth = random.Depth();
      Dib source(
          random.Between(1, 45), random.Between(1, 30) * (random.OneIn(3) ? -1 : 1), sourceDepth,
          sourceDepth == 24 ? 0 : static_cast<DWORD>(random.Between(0, 3) == 0 ? random.Between(1, 256) : 0));
      random.Table(source);
      random.Picture(source.bits);
      Draw draw;
      draw.mode = kModes[random.Between(0, 3)];
      draw.sourceWidth = random.Between(1, source.header.biWidth);
      draw.sourceHeight = random.Between(1, source.Rows());
      DestinationSpan(random, target.header.biWidth, &draw.destX, &draw.destWidth);
      DestinationSpan(random, target.Rows(), &draw.destY, &draw.destHeight);
      // Half the draws keep the widths of the last one, as strips do, most
      // of them also its place, the others clipped differently.
      if (step > 0 && random.OneIn(2) && last.sourceWidth <= source.header.biWidth) {
        draw.destWidth = last.destWidth;
        draw.sourceWidth = last.sourceWidth;
        draw.destX =
            random.OneIn(3) ? random.Between(-draw.destWidth, target.header.biWidth + 1) : last.destX;
      }
      draw.sourceX = random.Between(0, source.header.biWidth - draw.sourceWidth);
      draw.sourceY = random.Between(0, source.Rows() - draw.sourceHeight);
      last = draw;
      EXPECT_NE(SetStretchBltMode(dc, draw.mode), 0);
      EXPECT_EQ(StretchDIBits(dc, draw.destX, draw.destY, draw.destWidth, draw.destHeight, draw.sourceX,
                              draw.sourceY, draw.sourceWidth, draw.sourceHeight, source.bits.data(),
                              source.Info(), DIB_RGB_COLORS, SRCCOPY),
                draw.sourceHeight);
      Model(source, target, draw, expected);
      ASSERT_EQ(Pixels(bits, target), expected)
          << "trial " << trial << " step " << step << ": mode " << draw.mode << ", " << sourceDepth
          << " onto " << targetDepth << " bits, source " << source.header.biWidth << " x "
          << source.header.biHeight << " rect (" << draw.sourceX << ", " << draw.sourceY << ", "
          << draw.sourceWidth << ", " << draw.sourceHeight << "), target " << target.header.biWidth << " x "
          << target.header.biHeight << " rect (" << draw.destX << ", " << draw.destY << ", " << draw.destWidth
          << ", " << draw.destHeight << ")";
    }
    SelectObject(dc, previous);
    EXPECT_TRUE(DeleteObject(bitmap));
    EXPECT_TRUE(DeleteDC(dc));
  }
}
