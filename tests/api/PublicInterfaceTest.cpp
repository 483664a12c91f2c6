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

TEST(PublicInterface, ExposureCorrectionAndAdjustment) {
  EXPECT_EQ(sizeof(tagECIMAGEINFO), 16u);
  EXPECT_EQ(sizeof(tagECFILTERINFO), 104u);
  tagECFILTERINFO info = {};
  for (double& gamma : info.dGamma) gamma = 1.0;
  info.bInvert = 1;
  tagECIMAGEINFO layout = {};
  layout.nFormat = 5;
  layout.dwWidth = 4;
  layout.dwBytesPerLine = 4;
  tagECFILTERINFO copy = {};
  copy = info;
  CExpcorrFilter filter;
  ASSERT_EQ(filter.Create(&copy, &layout, 0, 0), 1);
  EXPECT_EQ(filter.GetFilterInfo()->bInvert, 1);
  EXPECT_EQ(filter.GetImageInfo()->dwWidth, 4u);
  unsigned char source[4] = {0, 10, 200, 255}, destination[4] = {};
  EXPECT_EQ(filter.Apply(1, source, fsFirst, destination), 1u);
  EXPECT_EQ(destination[1], 245);

  CImageAdjustment adjustment;
  int brightness = 0, contrast = 0, gamma = 100, highlight = 255, shadow = 0;
  ASSERT_EQ(adjustment.Create(1, &brightness, &contrast, &gamma, 1, &highlight, &shadow, 0, 0), 1);
  unsigned char colour[6] = {1, 2, 3, 4, 5, 6}, adjusted[6] = {};
  EXPECT_EQ(adjustment.Apply(2, 1, 24, colour, adjusted), 6u);
  EXPECT_EQ(adjusted[5], 249);
  EXPECT_EQ(adjustment.Apply(2, 1, 1, colour, adjusted), c_ulApplyFailed);
}
