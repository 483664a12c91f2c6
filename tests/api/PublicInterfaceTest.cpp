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

TEST(PublicInterface, BackgroundRemoval) {
  // Taking the addresses needs the constants exported by the library.
  const uint8_t* midTone = &CImageBkgRemoval::DEFAULT_MIDTONE_VALUE;
  const int32_t* bad = &CImageBkgRemoval::BAD_BACKGROUND_STRENGTH_VALUE;
  const uint32_t* block = &CImageBkgRemoval::DEFAULT_BLOCK_SIZE;
  EXPECT_EQ(*midTone, 150);
  EXPECT_EQ(*bad, 101);
  EXPECT_EQ(*block, 32u);

  SAutoBkgRemovalParams params;
  EXPECT_TRUE(params.checkparams());
  unsigned char page[64 * 64];
  for (unsigned char& pixel : page) pixel = 200;
  CImageBkgRemoval removal;
  EXPECT_EQ(removal.CalcAutoBackgroundLevel(params, 64, 64, 8, page), 52);
  EXPECT_TRUE(removal.Create(52, 150, 4));
  unsigned char out[64 * 64] = {};
  EXPECT_EQ(removal.Apply(64, 64, 8, page, out), 64ul * 64ul);
  EXPECT_EQ(out[0], 255);
  EXPECT_EQ(removal.Apply(3, 2, 24, page, nullptr), 24ul);
}
