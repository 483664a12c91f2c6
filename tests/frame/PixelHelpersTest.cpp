// SPDX-License-Identifier: MIT
// Row layout, brightness and stage names shared by every class.
#include <gtest/gtest.h>

#include "frame/ModuleEntry.h"
#include "frame/PixelHelpers.h"
#include "frame/StripProtocol.h"

namespace {

// Checks the pixel arithmetic and small lookups against values worked out by hand. The row table
// runs each layout through both the plain and the checked form, which must agree; the refusal test
// then covers sizes beyond 32 bits and bad alignments. The rest pins brightness values, stage
// names for valid and out-of-range numbers, and the path of the module that holds the code.
struct RowCase {
  uint32_t width;
  uint32_t bpp;
  uint32_t alignment;
  uint32_t bytes;
};

TEST(RowBytes, FollowsTheLayoutRule) {
  const RowCase cases[] = {
      {9, 1, 1, 2},  {9, 1, 4, 4},        {5, 24, 1, 15},     {5, 24, 4, 16}, {8, 1, 1, 1},
      {8, 1, 4, 4},  {1, 8, 4, 4},        {4, 8, 4, 4},       {5, 8, 4, 8},   {0, 24, 4, 0},
      {1, 24, 2, 4}, {2480, 24, 4, 7440}, {2481, 8, 4, 2484}, {33, 1, 4, 8},
  };
  for (const RowCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << " x " << c.bpp << " bits, alignment " << c.alignment);
    EXPECT_EQ(RowBytes(c.width, c.bpp, c.alignment), c.bytes);
    uint32_t checked = 0;
    ASSERT_TRUE(CheckedRowBytes(c.width, c.bpp, c.alignment, &checked));
    EXPECT_EQ(checked, c.bytes);
  }
}

TEST(RowBytes, CheckedFormRefusesWhatDoesNotFit) {
  uint32_t bytes = 12345;
  EXPECT_FALSE(CheckedRowBytes(0xFFFFFFFFu, 24, 4, &bytes));  // 12 GB per row
  // The width must arrive wider than 32 bits; cut down, 2^32 would become zero, which is a valid
  // width.
  EXPECT_FALSE(CheckedRowBytes(0x100000000ull, 8, 1, &bytes));
  EXPECT_FALSE(CheckedRowBytes(100, 8, 3, &bytes));  // not a power of two
  EXPECT_FALSE(CheckedRowBytes(100, 8, 0, &bytes));
  // Refused calls leave the output alone.
  EXPECT_EQ(bytes, 12345u);
  EXPECT_TRUE(CheckedRowBytes(0xFFFFFFFFu, 8, 1, &bytes));
  EXPECT_EQ(bytes, 0xFFFFFFFFu);

  uint32_t total = 0;
  EXPECT_TRUE(CheckedBufferBytes(7440, 3508, &total));
  EXPECT_EQ(total, 7440u * 3508u);
  // The product is 2^32, one more than 32 bits can hold.
  EXPECT_FALSE(CheckedBufferBytes(0x10000, 0x10000, &total));
  EXPECT_TRUE(CheckedBufferBytes(0xFFFFFFFFu, 1, &total));
}

TEST(PixelBrightness, WeighsRedGreenBlue) {
  struct Case {
    uint32_t r, g, b, brightness;
  };
  const Case cases[] = {
      {255, 255, 255, 255}, {255, 0, 0, 77},      {0, 255, 0, 149}, {0, 0, 255, 29},
      {0, 0, 0, 0},         {128, 128, 128, 128}, {1, 1, 1, 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PixelBrightness(c.r, c.g, c.b), c.brightness) << c.r << "," << c.g << "," << c.b;
  }
}

TEST(FilterStage, PrintsItsName) {
  EXPECT_STREQ(FilterStageName(fsFirst), "fsFirst");
  EXPECT_STREQ(FilterStageName(fsMiddle), "fsMiddle");
  EXPECT_STREQ(FilterStageName(fsLast), "fsLast");
  EXPECT_STREQ(FilterStageName(static_cast<FilterStage>(3)), "BadCast");
  EXPECT_STREQ(FilterStageName(static_cast<FilterStage>(-1)), "BadCast");
}

TEST(ModuleEntry, RecordsTheModuleThatHoldsTheLibrary) {
#if defined(_WIN32)
  GTEST_SKIP()
      << "the Windows suites link the library's objects into the program, where the system calls no DllMain";
#endif
  HINSTANCE own = ComponentInstance();
  ASSERT_NE(own, nullptr);
  char path[4096];
  const DWORD length = GetModuleFileNameA(own, path, sizeof path);
  ASSERT_GT(length, 0u);
  EXPECT_EQ(path[0], '/');
  EXPECT_EQ(strlen(path), length);
}

int g_otherEntryCalls = 0;

BOOL WINAPI OtherEntry(HINSTANCE, DWORD, LPVOID) {
  ++g_otherEntryCalls;
  return TRUE;
}

// The frame registered its entry at start-up (the handle above comes from
// it); the layer keeps that one and notifies no other.
TEST(ModuleEntry, TheLayerKeepsTheEntryTheFrameRegistered) {
#if defined(_WIN32)
  GTEST_SKIP()
      << "the Windows suites link the library's objects into the program, where the system calls no DllMain";
#endif
  const HINSTANCE own = ComponentInstance();
  EXPECT_EQ(PlatformRegisterModuleEntry(nullptr), FALSE);
  EXPECT_EQ(PlatformRegisterModuleEntry(&OtherEntry), FALSE);
  EXPECT_EQ(g_otherEntryCalls, 0);
  EXPECT_EQ(ComponentInstance(), own);
}

}  // namespace
