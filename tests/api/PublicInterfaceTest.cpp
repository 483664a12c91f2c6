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

TEST(PublicInterface, DescreenThroughTheSharedLibrary) {
  CImageDescreen descreen;
  descreen.Create(300, 4);
  EXPECT_EQ(descreen.GetBufferSize(), 3u);
  unsigned char source[8 * 4] = {};
  unsigned char destination[8 * 4] = {};
  EXPECT_EQ(descreen.Apply(5, 4, 8, source, fsFirst, nullptr), 8ul);
  EXPECT_EQ(descreen.Apply(5, 4, 8, source, fsFirst, destination), 8ul);
  EXPECT_EQ(descreen.Apply(5, 0, 8, source, fsLast, destination + 8), 24ul);
  EXPECT_EQ(descreen.Apply(5, 4, 16, source, fsFirst, destination), c_ulApplyFailed);
}
