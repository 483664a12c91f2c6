// SPDX-License-Identifier: MIT
// The pieces under the fringe removal: the YIQ conversions, the ring of
// lines and the work arrays.
#include <cmath>

#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <vector>

#include "filters/ImageBuffer.h"
#include "filters/Vector.h"
#include "filters/YIQTripple.h"
#include "tests/support/TempFolder.h"

namespace {

TEST(YIQTripple, ConvertsPrimariesAndGrays) {
  struct Case {
    unsigned char r, g, b;
    double y, i, q;
  };
  const Case cases[] = {
      {255, 0, 0, 76.245, 151.98, 53.805},
      {0, 255, 0, 149.685, -69.87, -133.365},
      {0, 0, 255, 29.07, -82.11, 79.56},
      {255, 255, 255, 255.0, 0.0, 0.0},
      {0, 0, 0, 0.0, 0.0, 0.0},
      {128, 128, 128, 128.0, 0.0, 0.0},
      {30, 28, 34, 29.282, -0.74, 2.294},
  };
  for (const Case& c : cases) {
    const SYIQTripple yiq = SRGBTripple{c.r, c.g, c.b}.ToYIQ();
    EXPECT_NEAR(yiq.Y, c.y, 1e-9) << +c.r << "," << +c.g << "," << +c.b;
    EXPECT_NEAR(yiq.I, c.i, 1e-9) << +c.r << "," << +c.g << "," << +c.b;
    EXPECT_NEAR(yiq.Q, c.q, 1e-9) << +c.r << "," << +c.g << "," << +c.b;
  }
}

TEST(YIQTripple, BackToRgbLimitsThenTruncates) {
  struct Case {
    double y, i, q;
    unsigned char r, g, b;
  };
  const Case cases[] = {
      {100, 0, 0, 100, 100, 100},
      {100.99, 0, 0, 100, 100, 100},
      {300, 0, 0, 255, 255, 255},
      {-1, 0, 0, 0, 0, 0},
      {100, 10, 0, 109, 97, 88},
      {100, 0, 10, 106, 93, 117},
      {128, 100, 0, 223, 100, 17},
      {128, -100, 0, 32, 155, 238},
      {20, 0, -50, 0, 52, 0},
      {76.245, 151.98, 53.805, 254, 0, 0},  // truncation costs pure red a level
      {std::numeric_limits<double>::quiet_NaN(), 0, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    const SRGBTripple rgb = SYIQTripple{c.y, c.i, c.q}.ToRGB();
    EXPECT_EQ(rgb.red, c.r) << c.y << "," << c.i << "," << c.q;
    EXPECT_EQ(rgb.green, c.g) << c.y << "," << c.i << "," << c.q;
    EXPECT_EQ(rgb.blue, c.b) << c.y << "," << c.i << "," << c.q;
  }
}

// The filter truncates Y and |I| + |Q| and the channels back in RGB, so a sum
// taken in another order moves some results across a whole level. These are
// such results, each sum taken left to right as the formulas are written.
TEST(YIQTripple, SumsAreTakenInTheirWrittenOrder) {
  struct ToYiqCase {
    unsigned char r, g, b;
    int y, chroma;  // truncated
  };
  const ToYiqCase toYiq[] = {
      {1, 1, 1, 0, 0},       {1, 51, 226, 56, 130},   {1, 131, 86, 87, 104}, {1, 49, 17, 30, 38},
      {1, 57, 217, 58, 123}, {1, 251, 176, 167, 200}, {6, 126, 142, 91, 96},
  };
  for (const ToYiqCase& c : toYiq) {
    const SYIQTripple yiq = SRGBTripple{c.r, c.g, c.b}.ToYIQ();
    EXPECT_EQ(static_cast<int>(yiq.Y), c.y) << +c.r << "," << +c.g << "," << +c.b;
    EXPECT_EQ(static_cast<int>(std::fabs(yiq.I) + std::fabs(yiq.Q)), c.chroma)
        << +c.r << "," << +c.g << "," << +c.b;
  }
  // The brightness of one pixel with the I and Q of another, as a recoloured
  // pixel gets them.
  struct ToRgbCase {
    SRGBTripple brightness, colour;
    unsigned char r, g, b;
  };
  const ToRgbCase toRgb[] = {
      {{184, 49, 159}, {104, 64, 230}, 110, 70, 237},
      {{108, 45, 160}, {120, 160, 19}, 65, 105, 0},
      {{79, 200, 241}, {56, 16, 56}, 191, 151, 192},
      {{136, 203, 103}, {86, 166, 135}, 119, 199, 168},
  };
  for (const ToRgbCase& c : toRgb) {
    const SYIQTripple colour = c.colour.ToYIQ();
    const SRGBTripple rgb = SYIQTripple{c.brightness.ToYIQ().Y, colour.I, colour.Q}.ToRGB();
    EXPECT_EQ(rgb.red, c.r) << +c.colour.red << "," << +c.colour.green << "," << +c.colour.blue;
    EXPECT_EQ(rgb.green, c.g) << +c.colour.red << "," << +c.colour.green << "," << +c.colour.blue;
    EXPECT_EQ(rgb.blue, c.b) << +c.colour.red << "," << +c.colour.green << "," << +c.colour.blue;
  }
}

// Line k of a buffer of width w holds pixel bytes tagged with its row number.
std::vector<unsigned char> Row(unsigned char tag, unsigned long width) {
  std::vector<unsigned char> row(3 * width);
  for (unsigned long i = 0; i < row.size(); ++i) row[i] = static_cast<unsigned char>(tag + i);
  return row;
}

TEST(ImageBuffer, RecyclesTheOldestLineAsTheNewest) {
  CImageBuffer<SRGBTripple> buffer;
  EXPECT_FALSE(buffer.isValid());
  ASSERT_TRUE(buffer.create(4, 3));
  EXPECT_TRUE(buffer.isValid());
  EXPECT_EQ(buffer.width(), 4u);
  EXPECT_EQ(buffer.capacity(), 3u);
  for (unsigned long k = 0; k < 3; ++k) EXPECT_TRUE(buffer.lineEmpty(k));

  const SRGBTripple* const firstLine = buffer[0];
  buffer.pushLine(Row(10, 4).data(), 4);
  buffer.pushLine(Row(20, 4).data(), 4);
  EXPECT_FALSE(buffer.bufferFull());
  EXPECT_EQ(buffer.linesPushed(), 2u);
  EXPECT_TRUE(buffer.lineEmpty(0));
  EXPECT_FALSE(buffer.lineEmpty(1));
  EXPECT_EQ(buffer[1]->red, 10);
  EXPECT_EQ(buffer[2]->red, 20);
  // The line that was oldest at creation was recycled first.
  EXPECT_EQ(buffer[1], firstLine);

  buffer.pushLine(Row(30, 4).data(), 4);
  buffer.pushLine(Row(40, 4).data(), 4);
  EXPECT_TRUE(buffer.bufferFull());
  EXPECT_EQ(buffer.linesPushed(), 3u);
  EXPECT_EQ(buffer[0]->red, 20);
  EXPECT_EQ(buffer[1]->red, 30);
  EXPECT_EQ(buffer[2]->red, 40);
  EXPECT_EQ(buffer[2][3].blue, 40 + 11);

  // A null line counts as empty and leaves the recycled line as it was.
  buffer.pushLine(nullptr, 4);
  EXPECT_EQ(buffer.emptyLinesPushed(), 1u);
  EXPECT_EQ(buffer[0]->red, 30);
  EXPECT_EQ(buffer[2]->red, 20);
  EXPECT_FALSE(buffer.lineEmpty(1));
  EXPECT_TRUE(buffer.lineEmpty(2));
  for (int k = 0; k < 4; ++k) buffer.pushLine(nullptr, 4);
  EXPECT_EQ(buffer.linesPushed(), 3u);
  EXPECT_EQ(buffer.emptyLinesPushed(), 3u);

  EXPECT_TRUE(buffer.release());
  EXPECT_FALSE(buffer.isValid());
  EXPECT_EQ(buffer.width(), 0u);
  EXPECT_EQ(buffer.capacity(), 0u);
  EXPECT_EQ(buffer.linesPushed(), 0u);
  EXPECT_EQ(buffer.emptyLinesPushed(), 0u);
  buffer.pushLine(Row(50, 4).data(), 4);  // nothing to push into
  EXPECT_EQ(buffer.linesPushed(), 0u);
}

TEST(ImageBuffer, CopiesNoMorePixelsThanEitherSideHolds) {
  CImageBuffer<SRGBTripple> buffer;
  ASSERT_TRUE(buffer.create(4, 2));
  // A source of exactly four pixels announced as wider: reading past them
  // would be a heap overflow.
  std::unique_ptr<unsigned char[]> four(new unsigned char[12]);
  for (int i = 0; i < 12; ++i) four[i] = static_cast<unsigned char>(100 + i);
  buffer.pushLine(four.get(), 1000);
  EXPECT_EQ(buffer[1][3].blue, 111);
  // A narrower source fills the start of the recycled line only.
  buffer.pushLine(Row(0, 4).data(), 4);
  buffer.pushLine(Row(200, 2).data(), 2);
  EXPECT_EQ(buffer[1][0].red, 200);
  EXPECT_EQ(buffer[1][1].blue, 205);
  EXPECT_EQ(buffer[1][2].red, 106);
  EXPECT_EQ(buffer[1][3].blue, 111);
}

TEST(ImageBuffer, TheYiqBufferConvertsOnTheWayIn) {
  CImageBuffer<SYIQTripple> buffer;
  ASSERT_TRUE(buffer.create(3, 2));
  const unsigned char row[9] = {255, 0, 0, 10, 200, 30, 128, 128, 128};
  buffer.pushLine(row, 3);
  for (int x = 0; x < 3; ++x) {
    const SYIQTripple expected = SRGBTripple{row[3 * x], row[3 * x + 1], row[3 * x + 2]}.ToYIQ();
    EXPECT_EQ(buffer[1][x].Y, expected.Y) << x;
    EXPECT_EQ(buffer[1][x].I, expected.I) << x;
    EXPECT_EQ(buffer[1][x].Q, expected.Q) << x;
  }
  EXPECT_NEAR(buffer[1][0].I, 151.98, 1e-9);
}

TEST(ImageBuffer, CreationFailsWholly) {
  TESTSUPPORT_REQUIRE_HEAP_SEAM();
  for (long successes = 0; successes < 2; ++successes) {
    CImageBuffer<SYIQTripple> buffer;
    ASSERT_TRUE(buffer.create(8, 2));
    {
      testsupport::ScopedHeapFailure failure(successes);
      EXPECT_FALSE(buffer.create(16, 5)) << successes;
    }
    EXPECT_FALSE(buffer.isValid());
    EXPECT_EQ(buffer.width(), 0u);
    EXPECT_EQ(buffer.capacity(), 0u);
    EXPECT_TRUE(buffer.create(16, 5));
  }
  CImageBuffer<SRGBTripple> huge;
  EXPECT_FALSE(huge.create(0x40000000ul, 9));  // 9 GB
  EXPECT_FALSE(huge.isValid());
}

TEST(Vector, OwnsItsElements) {
  TESTSUPPORT_REQUIRE_HEAP_SEAM();
  CVector<double> values;
  EXPECT_FALSE(values.isValid());
  ASSERT_TRUE(values.create(25));
  EXPECT_EQ(values.size(), 25u);
  for (unsigned long i = 0; i < 25; ++i) values[i] = static_cast<double>(i) / 2;
  EXPECT_EQ(values.data()[24], 12.0);
  ASSERT_TRUE(values.create(81));
  EXPECT_EQ(values.size(), 81u);
  values.release();
  EXPECT_FALSE(values.isValid());
  EXPECT_EQ(values.size(), 0u);

  {
    testsupport::ScopedHeapFailure failure(0);
    EXPECT_FALSE(values.create(9));
  }
  EXPECT_FALSE(values.isValid());
  EXPECT_EQ(values.size(), 0u);
  EXPECT_FALSE(values.create(0x20000000ul));  // 4 GB, beyond 32 bits of bytes
  EXPECT_FALSE(values.isValid());
}

}  // namespace
