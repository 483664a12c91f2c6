// SPDX-License-Identifier: MIT
// The whole-image transforms against the worked 2 x 3 image, a pixel-by-pixel
// computation of each mapping written out in the test, and the identities
// that chains of turns and flips must give.
#include <cstdint>

#include <gtest/gtest.h>

#include <vector>

#include "geometry/ImageTransform.h"
#include "tests/support/ProcessorLevels.h"
#include "tests/support/TestImages.h"

namespace {

using testsupport::RandomBytes;

using testsupport::RandomImage;
using testsupport::TestImage;

// Runs the five image transforms through one table of function pointers and compares their results
// with known bytes, with a slow mapping done one pixel at a time, and with each other. Expected
// walks the destination and fetches each pixel from the source with GetPixel and SetPixel, on top
// of a copy of the old destination. Apply wraps a call so that results can be fed into further
// transforms. Random images come from fixed seeds, so a failure can be repeated.
typedef unsigned long (*TransformFunction)(unsigned long, unsigned long, unsigned int, unsigned char*,
                                           unsigned char*);

struct Transform {
  const char* name;
  TransformFunction function;
  bool quarter;  // the destination is height wide and width high
};

// The order matters: the worked example picks entries by index, and the expected[5] arrays of the
// refusal test are read with the same index.
const Transform kTransforms[] = {
    {"Rotate90", CImageTransform::Rotate90, true},
    {"Rotate180", CImageTransform::Rotate180, false},
    {"Rotate270", CImageTransform::Rotate270, true},
    {"VerticalFlip", CImageTransform::VerticalFlip, false},
    {"HorizontalFlip", CImageTransform::HorizontalFlip, false},
};

// Rounds up to whole bytes with no further alignment: 9 one-bit pixels take (9 + 7) / 8 = 2 bytes,
// 5 pixels of 24 bits take 15.
uint32_t PackedRowBytes(uint32_t width, uint32_t bpp) { return (width * bpp + 7) / 8; }

uint32_t GetPixel(const uint8_t* image, uint32_t rowBytes, uint32_t bpp, uint32_t x, uint32_t y) {
  const uint8_t* row = image + static_cast<size_t>(y) * rowBytes;
  // The leftmost pixel is the highest bit of its byte. Pixel 9 is in byte 1, shifted down by 7 - 1
  // = 6.
  if (bpp == 1) return (row[x / 8] >> (7 - x % 8)) & 1u;
  if (bpp == 8) return row[x];
  // The byte order within the number does not matter as long as SetPixel splits it the same way.
  return row[3 * x] | (row[3 * x + 1] << 8) | (row[3 * x + 2] << 16);
}

void SetPixel(uint8_t* image, uint32_t rowBytes, uint32_t bpp, uint32_t x, uint32_t y, uint32_t value) {
  uint8_t* row = image + static_cast<size_t>(y) * rowBytes;
  if (bpp == 1) {
    const uint8_t mask = static_cast<uint8_t>(0x80u >> (x % 8));
    // Changes one bit and keeps its seven neighbours, which lets Expected preserve the unused bits
    // at the end of a row.
    row[x / 8] = static_cast<uint8_t>(value != 0 ? row[x / 8] | mask : row[x / 8] & ~mask);
  } else if (bpp == 8) {
    row[x] = static_cast<uint8_t>(value);
  } else {
    row[3 * x] = static_cast<uint8_t>(value);
    row[3 * x + 1] = static_cast<uint8_t>(value >> 8);
    row[3 * x + 2] = static_cast<uint8_t>(value >> 16);
  }
}

// The mapping of each transform, written out pixel by pixel into a copy of
// `before`, so that bits no pixel covers keep their value.
std::vector<uint8_t> Expected(const Transform& transform, const TestImage& source,
                              const std::vector<uint8_t>& before) {
  const uint32_t w = source.width, h = source.height, bpp = source.bpp;
  // Quarter turns swap the sides, so the row length must be worked out from the destination width.
  const uint32_t dw = transform.quarter ? h : w, dh = transform.quarter ? w : h;
  const uint32_t dRow = PackedRowBytes(dw, bpp);
  std::vector<uint8_t> result(before);
  for (uint32_t r = 0; r < dh; ++r) {
    for (uint32_t c = 0; c < dw; ++c) {
      uint32_t x = 0, y = 0;
      if (transform.function == CImageTransform::Rotate90) {
        // Destination row r is source column w - 1 - r read downwards. In the 2 x 3 image 1 2 / 3
        // 4 / 5 6, row 0 takes column 1 and becomes 2 4 6.
        y = c, x = w - 1 - r;
      } else if (transform.function == CImageTransform::Rotate180) {
        y = h - 1 - r, x = w - 1 - c;
      } else if (transform.function == CImageTransform::Rotate270) {
        // Destination row r is source column r read upwards, so row 0 of the same image becomes 5
        // 3 1.
        y = h - 1 - c, x = r;
      } else if (transform.function == CImageTransform::VerticalFlip) {
        // VerticalFlip mirrors each row left to right and leaves the rows in place: 1 2 becomes 2
        // 1.
        y = r, x = w - 1 - c;
      } else {
        // HorizontalFlip reverses the order of the rows and leaves each row as it is, so 5 6 comes
        // first.
        y = h - 1 - r, x = c;
      }
      SetPixel(result.data(), dRow, bpp, c, r, GetPixel(source.pixels.data(), source.rowBytes, bpp, x, y));
    }
  }
  return result;
}

TEST(ImageTransform, WorkedTwoByThreeImage) {
  struct Case {
    const Transform& transform;
    std::vector<uint8_t> expected;
  };
  const Case cases[] = {
      {kTransforms[0], {2, 4, 6, 1, 3, 5}}, {kTransforms[2], {5, 3, 1, 6, 4, 2}},
      {kTransforms[1], {6, 5, 4, 3, 2, 1}}, {kTransforms[3], {2, 1, 4, 3, 6, 5}},
      {kTransforms[4], {5, 6, 3, 4, 1, 2}},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> source = {1, 2, 3, 4, 5, 6};
    // Two bytes more than the image needs; they must still be 0xEE afterwards, which shows that
    // nothing was written past the end.
    std::vector<uint8_t> destination(8, 0xEE);
    EXPECT_EQ(c.transform.function(2, 3, 8, source.data(), destination.data()), 6u) << c.transform.name;
    std::vector<uint8_t> expected = c.expected;
    expected.push_back(0xEE);
    expected.push_back(0xEE);
    EXPECT_EQ(destination, expected) << c.transform.name;
    EXPECT_EQ(source, (std::vector<uint8_t>{1, 2, 3, 4, 5, 6})) << c.transform.name;
  }
}

TEST(ImageTransform, ResultsAndRefusals) {
  struct Case {
    const char* what;
    unsigned long width, height;
    unsigned int bpp;
    bool withDestination;
    unsigned long expected[5];  // Rotate90, Rotate180, Rotate270, VerticalFlip, HorizontalFlip
  };
  const unsigned long kFail = 0xFFFFFFFFul;
  // Sizes depend on the destination's rows. At 1 bit, 9 x 17 turned is 17 wide, so 3 bytes x 9
  // rows = 27, while unturned it is 2 x 17 = 34. Totals must fit in 32 bits: 65536 x 21845 x 3 is
  // 4294901760 and passes, one more row exceeds the limit and fails.
  const Case cases[] = {
      {"1-bit 3 x 3", 3, 3, 1, true, {3, 3, 3, 3, 3}},
      {"1-bit 10 x 1", 10, 1, 1, true, {10, 2, 10, 2, 2}},
      {"1-bit 9 x 17", 9, 17, 1, true, {27, 34, 27, 34, 34}},
      {"24-bit size query", 10, 5, 24, false, {150, 150, 150, 150, 150}},
      {"8-bit size query", 10, 5, 8, false, {50, 50, 50, 50, 50}},
      {"16 bits", 4, 4, 16, true, {kFail, kFail, kFail, kFail, kFail}},
      {"32 bits", 4, 4, 32, true, {kFail, kFail, kFail, kFail, kFail}},
      {"0 bits", 4, 4, 0, false, {kFail, kFail, kFail, kFail, kFail}},
      {"no rows", 7, 0, 24, true, {0, 0, 0, 0, 0}},
      {"no columns", 0, 7, 1, true, {0, 0, 0, 0, 0}},
      {"8-bit 65536 x 65536", 65536, 65536, 8, false, {kFail, kFail, kFail, kFail, kFail}},
      {"24-bit 65536 x 21846", 65536, 21846, 24, false, {kFail, kFail, kFail, kFail, kFail}},
      {"24-bit 65536 x 21845",
       65536,
       21845,
       24,
       false,
       {4294901760ul, 4294901760ul, 4294901760ul, 4294901760ul, 4294901760ul}},
      {"1-bit, 2^32 - 1 x 9", 0xFFFFFFFFul, 9, 1, false, {kFail, kFail, kFail, kFail, kFail}},
  };
  for (const Case& c : cases) {
    for (int t = 0; t < 5; ++t) {
      // 64 bytes are enough because the largest image actually written here takes 34; the huge
      // sizes are queries without a destination.
      std::vector<uint8_t> source(64, 0x5A), destination(64, 0xC3);
      const unsigned long result = kTransforms[t].function(c.width, c.height, c.bpp, source.data(),
                                                           c.withDestination ? destination.data() : nullptr);
      EXPECT_EQ(result, c.expected[t]) << c.what << ", " << kTransforms[t].name;
      // Refusals, empty images and size queries must leave the destination untouched.
      if (result == kFail || result == 0 || !c.withDestination) {
        EXPECT_EQ(destination, std::vector<uint8_t>(64, 0xC3)) << c.what << ", " << kTransforms[t].name;
      }
    }
  }
}

TEST(ImageTransform, NullSourceIsRefusedWhenThereIsSomethingToRead) {
  std::vector<uint8_t> destination(16, 0);
  for (const Transform& t : kTransforms) {
    EXPECT_EQ(t.function(2, 2, 8, nullptr, destination.data()), 0xFFFFFFFFul) << t.name;
    // Without a destination only the size is asked for, so the null source does not matter.
    EXPECT_EQ(t.function(2, 2, 8, nullptr, nullptr), 4ul) << t.name;
    // An empty image has nothing to read, so the result is 0 instead of a refusal.
    EXPECT_EQ(t.function(0, 2, 8, nullptr, destination.data()), 0ul) << t.name;
  }
}

TEST(ImageTransform, OneBitQuarterTurnKeepsTheUnusedLowBits) {
  // Ten pixels 1,0,1,1,0,0,1,0,1,1 in one row become ten rows of one pixel.
  std::vector<uint8_t> source = {0xB2, 0xC0};
  // Mixed values, so that a transform which clears or sets whole bytes is noticed. Each
  // destination row has one pixel, in the top bit, and seven unused bits.
  std::vector<uint8_t> destination = {0x00, 0x7F, 0x55, 0x2A, 0x01, 0xFE, 0x33, 0x4C, 0x80, 0x7F};
  const std::vector<uint8_t> before = destination;
  ASSERT_EQ(CImageTransform::Rotate90(10, 1, 1, source.data(), destination.data()), 10u);
  const int expectedTop[10] = {1, 1, 0, 1, 0, 0, 1, 1, 0, 1};  // source pixels 9 down to 0
  for (int r = 0; r < 10; ++r) {
    EXPECT_EQ(destination[r] >> 7, expectedTop[r]) << r;
    EXPECT_EQ(destination[r] & 0x7F, before[r] & 0x7F) << r;
  }
}

// Every transform, every depth, sizes round the 8-bit groups and the tiles,
// against the pixel-by-pixel mapping; the destination starts with noise.
TEST(ImageTransform, EveryPixelGoesWhereItsMappingSays) {
  // Beside the small cases, sizes with whole 32 x 16 blocks of the 8-bit
  // turns and with every kind of remainder beside and below them.
  const uint32_t sizes[][2] = {{1, 1},   {2, 3},   {7, 3},    {8, 8},    {9, 1},   {1, 9},    {13, 17},
                               {16, 16}, {17, 15}, {65, 70},  {129, 3},  {3, 131}, {200, 77}, {32, 16},
                               {16, 32}, {64, 64}, {97, 130}, {160, 33}, {31, 47}, {130, 129}};
  testsupport::AtEveryProcessorLevel([&] {
    uint32_t seed = 1;
    for (uint32_t bpp : {1u, 8u, 24u}) {
      for (const auto& size : sizes) {
        const TestImage source = RandomImage(size[0], size[1], bpp, 1, ++seed);
        for (const Transform& t : kTransforms) {
          const uint32_t dw = t.quarter ? size[1] : size[0], dh = t.quarter ? size[0] : size[1];
          const size_t bytes = static_cast<size_t>(PackedRowBytes(dw, bpp)) * dh;
          std::vector<uint8_t> destination = RandomBytes(bytes, ++seed);
          const std::vector<uint8_t> expected = Expected(t, source, destination);
          TestImage copy = source;
          EXPECT_EQ(t.function(size[0], size[1], bpp, copy.pixels.data(), destination.data()), bytes)
              << t.name << " " << size[0] << " x " << size[1] << " at " << bpp;
          EXPECT_EQ(destination, expected) << t.name << " " << size[0] << " x " << size[1] << " at " << bpp;
          EXPECT_EQ(copy.pixels, source.pixels) << t.name;
        }
      }
    }
  });
}

// Applies `function` to `image` (packed, width x height), answering the result
// and swapping the size for quarter turns. Unused 1-bit bits start cleared.
TestImage Apply(TransformFunction function, bool quarter, const TestImage& image) {
  TestImage result;
  result.bpp = image.bpp;
  // The flag must fit the function: a wrong one would give the result the wrong sides and, with
  // them, the wrong row length.
  result.width = quarter ? image.height : image.width;
  result.height = quarter ? image.width : image.height;
  result.rowBytes = PackedRowBytes(result.width, result.bpp);
  result.pixels.assign(static_cast<size_t>(result.rowBytes) * result.height, 0);
  TestImage copy = image;
  function(image.width, image.height, image.bpp, copy.pixels.data(), result.pixels.data());
  return result;
}

TEST(ImageTransform, ChainsThatGiveTheSourceBack) {
  const uint32_t sizes[][2] = {{1, 1}, {5, 3}, {12, 9}, {67, 130}, {131, 64}};
  uint32_t seed = 100;
  for (uint32_t bpp : {1u, 8u, 24u}) {
    for (const auto& size : sizes) {
      TestImage source = RandomImage(size[0], size[1], bpp, 1, ++seed);
      if (bpp == 1 && size[0] % 8 != 0) {
        // Apply starts from zeroed results, so noise in the source's unused bits could not come
        // back and would spoil the comparison. For width 5, 0xFF00 >> 5 is 0x07F8, whose low byte
        // 0xF8 keeps the top five bits.
        for (uint32_t y = 0; y < size[1]; ++y) source.Row(y)[source.rowBytes - 1] &= 0xFF00u >> (size[0] % 8);
      }
      const auto r90 = [](const TestImage& i) { return Apply(CImageTransform::Rotate90, true, i); };
      const auto r180 = [](const TestImage& i) { return Apply(CImageTransform::Rotate180, false, i); };
      const auto r270 = [](const TestImage& i) { return Apply(CImageTransform::Rotate270, true, i); };
      const auto vflip = [](const TestImage& i) { return Apply(CImageTransform::VerticalFlip, false, i); };
      const auto hflip = [](const TestImage& i) { return Apply(CImageTransform::HorizontalFlip, false, i); };
      const std::string what =
          std::to_string(size[0]) + " x " + std::to_string(size[1]) + " at " + std::to_string(bpp);
      // The innermost call runs first, and the messages name the steps in that order. Turned
      // images have swapped sides, so these chains also cover the sizes the other way round.
      EXPECT_EQ(r90(r90(r90(r90(source)))).pixels, source.pixels) << "four Rotate90, " << what;
      EXPECT_EQ(r270(r90(source)).pixels, source.pixels) << "Rotate90, Rotate270, " << what;
      EXPECT_EQ(r90(r270(source)).pixels, source.pixels) << "Rotate270, Rotate90, " << what;
      EXPECT_EQ(r180(r180(source)).pixels, source.pixels) << "two Rotate180, " << what;
      EXPECT_EQ(vflip(vflip(source)).pixels, source.pixels) << "two VerticalFlip, " << what;
      EXPECT_EQ(hflip(hflip(source)).pixels, source.pixels) << "two HorizontalFlip, " << what;
      // Here two different routes must meet in the same bytes, which catches an error that would
      // cancel itself out in a chain back to the source.
      EXPECT_EQ(r90(r90(source)).pixels, r180(source).pixels) << "two Rotate90, " << what;
      EXPECT_EQ(hflip(vflip(source)).pixels, r180(source).pixels) << "both flips, " << what;
    }
  }
}

TEST(ImageTransform, ObjectsCanBeMadeCopiedAndAssigned) {
  CImageTransform a;
  CImageTransform b(a);
  b = a;
  std::vector<uint8_t> source = {1, 2, 3, 4}, destination(4, 0);
  // Called through an object this time; the table above uses the same static functions without
  // one.
  EXPECT_EQ(b.Rotate90(2, 2, 8, source.data(), destination.data()), 4u);
  EXPECT_EQ(destination, (std::vector<uint8_t>{2, 4, 1, 3}));
}

}  // namespace
