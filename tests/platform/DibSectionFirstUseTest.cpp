// SPDX-License-Identifier: MIT
// A bitmap section created without asking for its pixel address reads back
// zeroed, whatever first touches it: nothing, a whiteness fill of all or part
// of it, or a stretch into part of it; row padding stays zero throughout.
#include <gtest/gtest.h>

#include <vector>

#include "platform/Platform.h"

namespace {

struct SectionInfo {
  BITMAPINFOHEADER header;
  RGBQUAD colours[256];
};

// The section's rows (bottom-up, as GetDIBits answers them) after `touch`
// ran with it selected into a context.
template <typename Touch>
std::vector<BYTE> RowsAfter(LONG width, LONG height, WORD depth, Touch touch) {
  SectionInfo info = {};
  info.header.biSize = sizeof(BITMAPINFOHEADER);
  info.header.biWidth = width;
  info.header.biHeight = height;
  info.header.biPlanes = 1;
  info.header.biBitCount = depth;
  info.header.biCompression = BI_RGB;
  info.colours[1] = RGBQUAD{255, 255, 255, 0};
  HBITMAP bitmap =
      CreateDIBSection(nullptr, reinterpret_cast<BITMAPINFO*>(&info), DIB_RGB_COLORS, nullptr, nullptr, 0);
  EXPECT_NE(bitmap, nullptr);
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ previous = SelectObject(dc, bitmap);
  touch(dc);
  SelectObject(dc, previous);
  const size_t stride = ((width * depth + 31) >> 5) << 2;
  std::vector<BYTE> rows(stride * static_cast<size_t>(height), 0xAB);
  EXPECT_EQ(GetDIBits(dc, bitmap, 0, static_cast<UINT>(height), rows.data(),
                      reinterpret_cast<BITMAPINFO*>(&info), DIB_RGB_COLORS),
            height);
  EXPECT_TRUE(DeleteDC(dc));
  EXPECT_TRUE(DeleteObject(bitmap));
  return rows;
}

}  // namespace

TEST(DibSections, WithoutAnAddressReadBackZeroedWhateverTouchesThemFirst) {
  // 3 x 2 at 24 bits: rows of 9 pixel bytes and 3 of padding.
  EXPECT_EQ(RowsAfter(3, 2, 24, [](HDC) {}), std::vector<BYTE>(24, 0)) << "untouched";

  std::vector<BYTE> white(24, 255);
  for (size_t padding : {9u, 10u, 11u, 21u, 22u, 23u}) white[padding] = 0;
  EXPECT_EQ(
      RowsAfter(3, 2, 24, [](HDC dc) { EXPECT_TRUE(BitBlt(dc, 0, 0, 3, 2, nullptr, 0, 0, WHITENESS)); }),
      white)
      << "white all over";
  EXPECT_EQ(
      RowsAfter(3, 2, 24, [](HDC dc) { EXPECT_TRUE(BitBlt(dc, -4, -1, 20, 9, nullptr, 0, 0, WHITENESS)); }),
      white)
      << "white past every edge";

  // The top row's last pixel white; bottom-up, that is the second row read.
  std::vector<BYTE> corner(24, 0);
  for (size_t k = 18; k < 21; ++k) corner[k] = 255;
  EXPECT_EQ(
      RowsAfter(3, 2, 24, [](HDC dc) { EXPECT_TRUE(BitBlt(dc, 2, 0, 1, 1, nullptr, 0, 0, WHITENESS)); }),
      corner)
      << "white in one corner";

  const std::vector<BYTE> source = {7, 8, 9, 0};  // one 24-bit pixel and padding
  SectionInfo one = {};
  one.header.biSize = sizeof(BITMAPINFOHEADER);
  one.header.biWidth = 1;
  one.header.biHeight = 1;
  one.header.biPlanes = 1;
  one.header.biBitCount = 24;
  one.header.biCompression = BI_RGB;
  std::vector<BYTE> stretched(24, 0);
  const BYTE pixel[3] = {7, 8, 9};
  for (size_t k = 0; k < 6; ++k) stretched[12 + k] = pixel[k % 3];
  EXPECT_EQ(RowsAfter(3, 2, 24,
                      [&](HDC dc) {
                        SetStretchBltMode(dc, COLORONCOLOR);
                        EXPECT_EQ(StretchDIBits(dc, 0, 0, 2, 1, 0, 0, 1, 1, source.data(),
                                                reinterpret_cast<BITMAPINFO*>(&one), DIB_RGB_COLORS, SRCCOPY),
                                  1);
                      }),
            stretched)
      << "stretched into the top row's first two pixels";

  // 10 x 1 at 1 bit: white all over sets the ten bits and nothing past them.
  EXPECT_EQ(
      RowsAfter(10, 1, 1, [](HDC dc) { EXPECT_TRUE(BitBlt(dc, 0, 0, 10, 1, nullptr, 0, 0, WHITENESS)); }),
      (std::vector<BYTE>{0xFF, 0xC0, 0, 0}))
      << "white over one bit per pixel";
}
