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

TEST(PublicInterface, ImageFilter) {
  CImageFilter filter;
  ASSERT_EQ(filter.Create(sfSharpen3, 1), 1);
  ASSERT_NE(filter.GetFilterInfo(), nullptr);
  EXPECT_EQ(filter.GetFilterInfo()->size, 3u);
  EXPECT_EQ(filter.IsSymmetric(), 1);
  // A uniform gray image passes a kernel whose coefficients sum to its weight.
  unsigned char source[4 * 3];
  unsigned char destination[4 * 3] = {};
  for (unsigned char& sample : source) sample = 90;
  EXPECT_EQ(filter.Apply(4, 3, 8, source, fsFirst, destination), 2u * 4);
  EXPECT_EQ(filter.Apply(4, 0, 8, nullptr, fsLast, destination + 2 * 4), 4u);
  for (unsigned char sample : destination) EXPECT_EQ(sample, 90);
  int custom[9] = {0, 0, 0, 0, 1, 0, 0, 0, 0};
  EXPECT_EQ(filter.Create(3, 1, 0, custom, 4), 1);
  tagFILTERINFO* info = filter.GetFilterInfo();
  EXPECT_EQ(filter.Create(info, 4), 1);
}
