// SPDX-License-Identifier: MIT
// Compiled against the umbrella header alone and linked against the shared
// library, as a caller of the library is.
#include "Include/ImageProcessing.h"

#include <gtest/gtest.h>

#include <vector>

TEST(PublicInterface, StripProtocolValues) {
  EXPECT_EQ(fsFirst, 0);
  EXPECT_EQ(fsMiddle, 1);
  EXPECT_EQ(fsLast, 2);
  EXPECT_EQ(c_ulApplyFailed, 0xFFFFFFFFul);
  EXPECT_EQ(sizeof(FilterStage), 4u);
  EXPECT_EQ(sizeof(tagIMAGE_RECT), 16u);
  EXPECT_EQ(sizeof(IMAGEtagSIZE), 8u);
}

TEST(PublicInterface, FringeRemoval) {
  EXPECT_EQ(c_nFringeTextThreshold, 10.0);
  const SYIQTripple red = SRGBTripple{255, 0, 0}.ToYIQ();
  EXPECT_NEAR(red.Y, 76.245, 1e-9);
  const SRGBTripple gray = SYIQTripple{red.Y, 0.0, 0.0}.ToRGB();
  EXPECT_EQ(gray.red, 76);

  CImageFringeRemoval filter;
  filter.Create(300, 4);
  EXPECT_EQ(filter.GetBufferSize(), 5u);
  // Ten rows of 7 pixels, 24 bytes each with alignment 4: 8 come out at
  // once, the last 2 at fsLast, a white page as it went in.
  std::vector<unsigned char> page(10 * 24, 255), out(10 * 24, 0);
  EXPECT_EQ(filter.Apply(7, 10, 24, page.data(), fsFirst, nullptr), 8u * 24u);
  EXPECT_EQ(filter.Apply(7, 10, 24, page.data(), fsFirst, out.data()), 8u * 24u);
  EXPECT_EQ(filter.Apply(7, 0, 24, nullptr, fsLast, out.data() + 8 * 24), 2u * 24u);
  for (int row = 0; row < 10; ++row) {
    for (int i = 0; i < 21; ++i) EXPECT_EQ(out[row * 24 + i], 255) << row << " " << i;
  }
  EXPECT_EQ(filter.Apply(7, 10, 8, page.data(), fsFirst, out.data()), c_ulApplyFailed);

  CImageBuffer<SRGBTripple> lines;
  ASSERT_TRUE(lines.create(7, 2));
  lines.pushLine(page.data(), 7);
  EXPECT_EQ(lines[1][6].blue, 255);
  EXPECT_TRUE(lines.release());
  CImageBuffer<SYIQTripple> yiq;
  ASSERT_TRUE(yiq.create(7, 1));
  yiq.pushLine(page.data(), 7);
  EXPECT_NEAR(yiq[0][0].Y, 255.0, 1e-9);

  CVector<double> values;
  ASSERT_TRUE(values.create(9));
  values[8] = 1.5;
  EXPECT_EQ(values.size(), 9u);
}
