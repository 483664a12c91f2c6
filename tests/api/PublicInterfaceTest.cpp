// SPDX-License-Identifier: MIT
// Compiled against the umbrella header alone and linked against the shared
// library, as a caller of the library is.
#include "Include/ImageProcessing.h"

#include <gtest/gtest.h>

TEST(PublicInterface, StripProtocolValues) {
  EXPECT_EQ(fsFirst, 0);
  EXPECT_EQ(fsMiddle, 1);
  EXPECT_EQ(fsLast, 2);
  EXPECT_EQ(c_ulApplyFailed, 0xFFFFFFFFul);
  EXPECT_EQ(sizeof(FilterStage), 4u);
  EXPECT_EQ(sizeof(tagIMAGE_RECT), 16u);
  EXPECT_EQ(sizeof(IMAGEtagSIZE), 8u);
}

TEST(PublicInterface, HistogramAndPalette) {
  CImageHistogram histogram;
  ASSERT_TRUE(histogram.Create(24));
  unsigned char pixel[] = {10, 20, 30};
  ASSERT_TRUE(histogram.AddStatistics(pixel, 3));
  unsigned char level = 0;
  EXPECT_EQ(histogram.GetMaxCount(1, &level), 1u);
  EXPECT_EQ(level, 30);
  EXPECT_EQ(histogram.GetMean(3, nullptr), 10.0);
  EXPECT_EQ(histogram.GetCount(2, 0), 1u);
  EXPECT_NE(histogram.GetHistogram(0), nullptr);

  CImagePalette palette;
  RGBQUAD entries[256];
  EXPECT_EQ(palette.GetGrayPalette(entries), 1);
  EXPECT_EQ(entries[128].rgbGreen, 128);
  EXPECT_EQ(palette.GetPalette(entries), 1);
  EXPECT_EQ(palette.AddStatistics(pixel, 3), 0);
}

TEST(PublicInterface, ColourReduction) {
  CImagePalette palette;
  RGBQUAD gray[256];
  palette.GetGrayPalette(gray);
  CColorMath math;
  math.SetPalette(gray);
  EXPECT_EQ(math.GetNearestColor(100, 100, 100), 103);
  EXPECT_EQ(math.GetNearestColorUI(-4, 300, 3), math.GetNearestColorUI(0, 255, 3));
  EXPECT_EQ(math[7].rgbRed, 7);
  EXPECT_NE(math.GetPalette(), nullptr);

  CImageConvertor convertor;
  convertor.Create(gray, 2);
  unsigned char source[6] = {255, 255, 255, 0, 0, 0};
  unsigned char indexes[2] = {0, 0};
  unsigned char colours[6] = {0, 0, 0, 0, 0, 0};
  EXPECT_EQ(convertor.Convert(1, source, indexes), 2u);
  convertor.ResetErrors();
  EXPECT_EQ(convertor.Convert2RGB(1, source, colours), 2u);
  EXPECT_GE(indexes[0], 245);
  EXPECT_LE(indexes[1], 15);
  EXPECT_EQ(colours[0], colours[2]);
}
