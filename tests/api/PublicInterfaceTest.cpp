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

TEST(PublicInterface, ImageTransform) {
  CImageTransform transform;
  unsigned char source[6] = {1, 2, 3, 4, 5, 6};
  unsigned char destination[6] = {};
  EXPECT_EQ(CImageTransform::Rotate90(2, 3, 8, source, nullptr), 6ul);
  EXPECT_EQ(transform.Rotate270(2, 3, 8, source, destination), 6ul);
  EXPECT_EQ(destination[0], 5);
  EXPECT_EQ(CImageTransform::HorizontalFlip(2, 3, 16, source, destination), 0xFFFFFFFFul);
}

TEST(PublicInterface, ImageResample) {
  EXPECT_EQ(sizeof(tagRESAMPLEINFO), 20u);
  tagRESAMPLEINFO info = {2, 4, 2, 2, 3};
  tagRESAMPLEINFO copy;
  copy = info;
  CImageResample resampler;
  ASSERT_EQ(resampler.Create(&copy), 1);
  unsigned char source[8] = {0, 0, 90, 90, 30, 30, 60, 60};
  unsigned char destination[6] = {};
  IMAGEtagSIZE size = {};
  EXPECT_EQ(resampler.Apply(4, 2, 8, source, fsFirst, destination, &size), 6ul);
  EXPECT_EQ(size.width, 2u);
  EXPECT_EQ(size.height, 3u);
  EXPECT_EQ(destination[1], 90);
  EXPECT_EQ(resampler.Apply(4, 2, 8, source, fsLast, destination, &size), 0ul);
}
