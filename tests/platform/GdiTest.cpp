// SPDX-License-Identifier: MIT
// The POSIX stand-ins for the GDI calls: handles that are refused once their
// object is deleted or when they name another kind, the halftone palette and
// the seams that shorten it, remove it or refuse device contexts.
#include <gtest/gtest.h>

#include <set>
#include <tuple>
#include <vector>

#include "platform/Platform.h"
#include "platform/PlatformTestHooks.h"
#include "tests/support/TempFolder.h"
#include "tests/support/TestHost.h"

namespace {

using testsupport::RunsUnderWine;

// Creates, misuses and deletes contexts and palettes, then compares return values, error codes and
// the count of live objects with what the callers expect. The palette tests take the full palette
// from HalftoneEntries as their reference, and Colour turns an entry into a tuple that can be
// compared and put in a set. The seams keep their setting until it is changed again, so the tests
// using them set the normal state back before they end.
std::vector<PALETTEENTRY> HalftoneEntries() {
  HDC dc = CreateCompatibleDC(nullptr);
  HPALETTE palette = CreateHalftonePalette(dc);
  std::vector<PALETTEENTRY> entries;
  if (palette != nullptr) {
    // A null output with a count of zero asks for the number of entries, which sizes the vector
    // for the real read.
    entries.resize(GetPaletteEntries(palette, 0, 0, nullptr));
    // Asking for 300 must still copy no more than the palette holds, because the vector has room
    // for exactly that many.
    EXPECT_EQ(GetPaletteEntries(palette, 0, 300, entries.data()), entries.size());
    EXPECT_TRUE(DeleteObject(palette));
  }
  EXPECT_TRUE(DeleteDC(dc));
  return entries;
}

std::tuple<int, int, int> Colour(const PALETTEENTRY& entry) {
  return std::make_tuple(entry.peRed, entry.peGreen, entry.peBlue);
}

TEST(GdiHandles, AreRefusedOnceDeletedAndWhenOfAnotherKind) {
  TESTSUPPORT_REQUIRE_STAND_IN(
      "the stand-in's handle checks: Wine deletes a device context through DeleteObject, makes a halftone "
      "palette for any handle, and counts no GDI objects (GetGuiResources answers 0)");
  const size_t before = PlatformLiveGdiObjects();
  HDC screen = CreateCompatibleDC(nullptr);
  ASSERT_NE(screen, nullptr);
  HDC compatible = CreateCompatibleDC(screen);
  ASSERT_NE(compatible, nullptr);
  EXPECT_NE(compatible, screen);
  HPALETTE palette = CreateHalftonePalette(compatible);
  ASSERT_NE(palette, nullptr);
  EXPECT_EQ(PlatformLiveGdiObjects(), before + 3);

  // A context is no GDI object and a palette no context.
  SetLastError(0);
  EXPECT_FALSE(DeleteObject(screen));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  EXPECT_FALSE(DeleteDC(reinterpret_cast<HDC>(palette)));
  EXPECT_EQ(CreateHalftonePalette(reinterpret_cast<HDC>(palette)), nullptr);
  EXPECT_EQ(GetPaletteEntries(reinterpret_cast<HPALETTE>(screen), 0, 0, nullptr), 0u);

  EXPECT_TRUE(DeleteObject(palette));
  EXPECT_TRUE(DeleteDC(compatible));
  EXPECT_EQ(PlatformLiveGdiObjects(), before + 1);
  // The deleted handles stay dead, also once their slots are reused.
  HDC reused = CreateCompatibleDC(nullptr);
  HDC reusedToo = CreateCompatibleDC(nullptr);
  EXPECT_NE(reused, compatible);
  EXPECT_NE(reusedToo, compatible);
  SetLastError(0);
  EXPECT_FALSE(DeleteDC(compatible));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  EXPECT_FALSE(DeleteObject(palette));
  EXPECT_EQ(GetPaletteEntries(palette, 0, 0, nullptr), 0u);
  EXPECT_EQ(CreateCompatibleDC(compatible), nullptr);
  EXPECT_EQ(CreateHalftonePalette(compatible), nullptr);

  for (HDC dc : {screen, reused, reusedToo}) EXPECT_TRUE(DeleteDC(dc));
  EXPECT_EQ(PlatformLiveGdiObjects(), before);
  EXPECT_FALSE(DeleteDC(nullptr));
  EXPECT_FALSE(DeleteObject(nullptr));
  EXPECT_EQ(CreateHalftonePalette(nullptr), nullptr);
  EXPECT_FALSE(DeleteObject(reinterpret_cast<HGDIOBJ>(static_cast<uintptr_t>(0x12345678))));
}

TEST(HalftonePalette, HoldsTheStaticColoursACubeAndGrays) {
  if (RunsUnderWine()) {
    GTEST_SKIP() << "Wine's halftone palette holds the static colours around a mix of 8 reds, 8 greens and "
                    "4 blues, not Windows' 6 x 6 x 6 cube and grays";
  }
  const std::vector<PALETTEENTRY> entries = HalftoneEntries();
  ASSERT_EQ(entries.size(), 256u);
  EXPECT_EQ(Colour(entries[0]), std::make_tuple(0, 0, 0));
  EXPECT_EQ(Colour(entries[7]), std::make_tuple(192, 192, 192));
  EXPECT_EQ(Colour(entries[248]), std::make_tuple(128, 128, 128));
  EXPECT_EQ(Colour(entries[255]), std::make_tuple(255, 255, 255));
  std::set<std::tuple<int, int, int>> colours;
  for (const PALETTEENTRY& entry : entries) {
    colours.insert(Colour(entry));
    EXPECT_EQ(entry.peFlags, 0);
  }
  for (int r = 0; r < 6; ++r) {
    for (int g = 0; g < 6; ++g) {
      for (int b = 0; b < 6; ++b) EXPECT_EQ(colours.count(std::make_tuple(51 * r, 51 * g, 51 * b)), 1u);
    }
  }
  int grays = 0;
  for (const auto& colour : colours) {
    if (std::get<0>(colour) == std::get<1>(colour) && std::get<1>(colour) == std::get<2>(colour)) ++grays;
  }
  EXPECT_EQ(grays, 6 + 20 + 2);  // the cube's, the ramp's, light gray and gray
}

TEST(HalftonePalette, EntriesAreReadFromAnyStart) {
  TESTSUPPORT_REQUIRE_STAND_IN(
      "the stand-in's range rules: Wine copies the whole palette for a start past its end");
  const std::vector<PALETTEENTRY> all = HalftoneEntries();
  ASSERT_EQ(all.size(), 256u);
  HDC dc = CreateCompatibleDC(nullptr);
  HPALETTE palette = CreateHalftonePalette(dc);
  struct Case {
    UINT start;
    UINT entries;
    UINT copied;
  };
  const Case cases[] = {{0, 1, 1}, {250, 10, 6}, {255, 1, 1}, {256, 1, 0}, {3, 0, 0}, {100, 50, 50}};
  for (const Case& c : cases) {
    std::vector<PALETTEENTRY> out(c.entries + 1, PALETTEENTRY{1, 2, 3, 4});
    EXPECT_EQ(GetPaletteEntries(palette, c.start, c.entries, out.data()), c.copied) << c.start;
    for (UINT i = 0; i < c.copied; ++i) EXPECT_EQ(Colour(out[i]), Colour(all[c.start + i])) << c.start + i;
    EXPECT_EQ(out[c.copied].peFlags, 4) << "written past the copied entries from " << c.start;
  }
  EXPECT_TRUE(DeleteObject(palette));
  EXPECT_TRUE(DeleteDC(dc));
}

TEST(HalftonePalette, SeamShortensOrRemovesIt) {
  TESTSUPPORT_REQUIRE_STAND_IN("the halftone palette is shortened or removed as on another display");
  const std::vector<PALETTEENTRY> all = HalftoneEntries();
  struct Case {
    int setting;
    bool available;
    size_t entries;
  };
  const Case cases[] = {{20, true, 20}, {0, true, 0},     {255, true, 255},
                        {-1, false, 0}, {300, true, 256}, {256, true, 256}};
  for (const Case& c : cases) {
    PlatformSetHalftonePaletteEntries(c.setting);
    HDC dc = CreateCompatibleDC(nullptr);
    HPALETTE palette = CreateHalftonePalette(dc);
    EXPECT_EQ(palette != nullptr, c.available) << c.setting;
    if (palette != nullptr) {
      std::vector<PALETTEENTRY> out(256);
      ASSERT_EQ(GetPaletteEntries(palette, 0, 256, out.data()), c.entries) << c.setting;
      for (size_t i = 0; i < c.entries; ++i) EXPECT_EQ(Colour(out[i]), Colour(all[i])) << c.setting;
      EXPECT_TRUE(DeleteObject(palette));
    }
    EXPECT_TRUE(DeleteDC(dc));
  }
  PlatformSetHalftonePaletteEntries(256);
  EXPECT_EQ(HalftoneEntries().size(), 256u);
}

TEST(DeviceContexts, SeamMakesThemFail) {
  TESTSUPPORT_REQUIRE_STAND_IN("the system is made to refuse device contexts");
  const size_t before = PlatformLiveGdiObjects();
  PlatformFailDeviceContexts(true);
  SetLastError(0);
  EXPECT_EQ(CreateCompatibleDC(nullptr), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_NOT_ENOUGH_MEMORY);
  PlatformFailDeviceContexts(false);
  HDC dc = CreateCompatibleDC(nullptr);
  EXPECT_NE(dc, nullptr);
  EXPECT_TRUE(DeleteDC(dc));
  EXPECT_EQ(PlatformLiveGdiObjects(), before);
}

}  // namespace

// --- bitmap sections ----------------------------------------------------------

namespace dib {

// A header and a colour table of up to 256 entries, as callers lay it out.
struct Info {
  BITMAPINFOHEADER header;
  RGBQUAD colours[256];

  Info(LONG width, LONG height, WORD depth) : header(), colours() {
    header.biSize = sizeof(BITMAPINFOHEADER);
    header.biWidth = width;
    header.biHeight = height;
    header.biPlanes = 1;
    header.biBitCount = depth;
    header.biCompression = BI_RGB;
  }
  BITMAPINFO* Get() { return reinterpret_cast<BITMAPINFO*>(this); }
  Info& Gray() {
    for (int i = 0; i < 256; ++i)
      colours[i] = RGBQUAD{static_cast<BYTE>(i), static_cast<BYTE>(i), static_cast<BYTE>(i), 0};
    return *this;
  }
};

// A section with its pixel address, selected into its own memory context.
struct Section {
  Section(Info& info) {
    dc = CreateCompatibleDC(nullptr);
    bitmap = CreateDIBSection(nullptr, info.Get(), DIB_RGB_COLORS, &bits, nullptr, 0);
    previous = SelectObject(dc, bitmap);
    const LONG height = info.header.biHeight < 0 ? -info.header.biHeight : info.header.biHeight;
    stride = ((info.header.biWidth * info.header.biBitCount + 31) >> 3) & ~3;
    rows = height;
    topDown = info.header.biHeight < 0;
  }
  ~Section() {
    SelectObject(dc, previous);
    DeleteObject(bitmap);
    DeleteDC(dc);
  }
  // Row y from the top of the picture.
  BYTE* Row(int y) { return static_cast<BYTE*>(bits) + (topDown ? y : rows - 1 - y) * stride; }
  std::vector<int> Bytes(int y) { return std::vector<int>(Row(y), Row(y) + stride); }

  HDC dc;
  HBITMAP bitmap;
  HGDIOBJ previous;
  void* bits = nullptr;
  int stride;
  int rows;
  bool topDown;
};

}  // namespace dib

TEST(DibSections, KeepRowsBottomUpPaddedToFourBytesAndAnswerTheirHeader) {
  TESTSUPPORT_REQUIRE_STAND_IN(
      "the stand-in's header answers: Wine reports no colours used and a positive height for a top-down "
      "section");
  const size_t before = PlatformLiveGdiObjects();
  struct Case {
    LONG width;
    LONG height;
    WORD depth;
    DWORD sizeImage;
    DWORD colours;
  };
  const Case cases[] = {
      {3, 2, 24, 24, 0}, {5, 1, 24, 16, 0}, {3, 2, 8, 8, 256}, {9, 3, 1, 12, 2}, {4, -2, 24, 24, 0}};
  for (const Case& c : cases) {
    dib::Info info(c.width, c.height, c.depth);
    info.colours[1] = RGBQUAD{9, 8, 7, 0};
    void* bits = reinterpret_cast<void*>(1);
    HBITMAP bitmap = CreateDIBSection(nullptr, info.Get(), DIB_RGB_COLORS, &bits, nullptr, 0);
    ASSERT_NE(bitmap, nullptr) << c.width << "x" << c.height << "x" << c.depth;
    ASSERT_NE(bits, nullptr);
    for (DWORD i = 0; i < c.sizeImage; ++i)
      EXPECT_EQ(static_cast<BYTE*>(bits)[i], 0) << "pixels start zeroed";
    HDC dc = CreateCompatibleDC(nullptr);
    dib::Info query(0, 0, 0);
    query.header.biSize = sizeof(BITMAPINFOHEADER);
    query.colours[0] = RGBQUAD{1, 1, 1, 1};
    EXPECT_NE(GetDIBits(dc, bitmap, 0, 0, nullptr, query.Get(), DIB_RGB_COLORS), 0);
    EXPECT_EQ(query.header.biWidth, c.width);
    EXPECT_EQ(query.header.biHeight, c.height);
    EXPECT_EQ(query.header.biPlanes, 1);
    EXPECT_EQ(query.header.biBitCount, c.depth);
    EXPECT_EQ(query.header.biCompression, BI_RGB);
    EXPECT_EQ(query.header.biSizeImage, c.sizeImage);
    EXPECT_EQ(query.header.biClrUsed, c.colours);
    EXPECT_EQ(query.colours[0].rgbReserved, 1) << "the header query leaves the colour table alone";
    // The colour table is read through a context the section is selected into.
    RGBQUAD table[3] = {};
    EXPECT_EQ(GetDIBColorTable(dc, 1, 1, table), 0u);
    HGDIOBJ previous = SelectObject(dc, bitmap);
    EXPECT_EQ(GetDIBColorTable(dc, 1, 2, table), c.colours == 0 ? 0u : c.colours == 2 ? 1u : 2u);
    if (c.colours != 0) {
      EXPECT_EQ(table[0].rgbBlue, 9);
    }
    SelectObject(dc, previous);
    EXPECT_TRUE(DeleteObject(bitmap));
    EXPECT_TRUE(DeleteDC(dc));
  }
  EXPECT_EQ(PlatformLiveGdiObjects(), before);
}

TEST(DibSections, RefuseFormatsThatAreNotStoodIn) {
  TESTSUPPORT_REQUIRE_STAND_IN(
      "the stand-in refuses the formats it does not implement, which the system accepts");
  struct Case {
    const char* what;
    LONG width;
    LONG height;
    WORD depth;
    WORD planes;
    DWORD compression;
    DWORD size;
  };
  const Case cases[] = {{"no width", 0, 2, 24, 1, BI_RGB, 40},
                        {"no height", 2, 0, 24, 1, BI_RGB, 40},
                        {"16 bits", 2, 2, 16, 1, BI_RGB, 40},
                        {"two planes", 2, 2, 24, 2, BI_RGB, 40},
                        {"compressed", 2, 2, 8, 1, 1, 40},
                        {"short header", 2, 2, 24, 1, BI_RGB, 12},
                        {"past 2 GB", 0x7FFFFFFF, 4, 24, 1, BI_RGB, 40}};
  for (const Case& c : cases) {
    dib::Info info(c.width, c.height, c.depth);
    info.header.biPlanes = c.planes;
    info.header.biCompression = c.compression;
    info.header.biSize = c.size;
    void* bits = reinterpret_cast<void*>(1);
    EXPECT_EQ(CreateDIBSection(nullptr, info.Get(), DIB_RGB_COLORS, &bits, nullptr, 0), nullptr) << c.what;
    EXPECT_EQ(bits, nullptr) << c.what;
  }
  dib::Info info(2, 2, 24);
  EXPECT_EQ(CreateDIBSection(nullptr, nullptr, DIB_RGB_COLORS, nullptr, nullptr, 0), nullptr);
  EXPECT_EQ(CreateDIBSection(nullptr, info.Get(), 1, nullptr, nullptr, 0), nullptr);
  EXPECT_EQ(CreateDIBSection(nullptr, info.Get(), DIB_RGB_COLORS, nullptr, reinterpret_cast<HANDLE>(4), 0),
            nullptr);
}

TEST(DibSections, MemoryThatRunsOutIsReported) {
  TESTSUPPORT_REQUIRE_HEAP_SEAM();
  dib::Info info(2, 2, 24);
  PlatformFailHeapAllocationsAfter(0);
  SetLastError(0);
  EXPECT_EQ(CreateDIBSection(nullptr, info.Get(), DIB_RGB_COLORS, nullptr, nullptr, 0), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_NOT_ENOUGH_MEMORY);
  PlatformFailHeapAllocationsAfter(-1);
}

TEST(DibSections, AreSelectedIntoOneContextAtATimeAndNotDeletedWhileSelected) {
  TESTSUPPORT_REQUIRE_STAND_IN(
      "the stand-in's selection rules: Wine deletes a selected section and reads its header meanwhile");
  const size_t before = PlatformLiveGdiObjects();
  dib::Info info(2, 2, 24);
  HBITMAP bitmap = CreateDIBSection(nullptr, info.Get(), DIB_RGB_COLORS, nullptr, nullptr, 0);
  HDC first = CreateCompatibleDC(nullptr);
  HDC second = CreateCompatibleDC(nullptr);
  HGDIOBJ initial = SelectObject(first, bitmap);
  ASSERT_NE(initial, nullptr);
  EXPECT_NE(initial, bitmap);
  EXPECT_EQ(SelectObject(first, bitmap), bitmap) << "selecting it again answers itself";
  SetLastError(0);
  EXPECT_EQ(SelectObject(second, bitmap), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  EXPECT_FALSE(DeleteObject(bitmap));
  // The header cannot be read while the bitmap is selected.
  dib::Info query(0, 0, 0);
  EXPECT_EQ(GetDIBits(second, bitmap, 0, 0, nullptr, query.Get(), DIB_RGB_COLORS), 0);
  EXPECT_EQ(SelectObject(first, initial), bitmap);
  EXPECT_NE(SelectObject(second, bitmap), nullptr);
  EXPECT_TRUE(DeleteDC(second)) << "deleting the context releases the bitmap";
  EXPECT_EQ(SelectObject(first, reinterpret_cast<HGDIOBJ>(CreateHalftonePalette(first))), nullptr);
  EXPECT_TRUE(DeleteObject(bitmap));
  EXPECT_EQ(SelectObject(first, bitmap), nullptr);
  EXPECT_TRUE(DeleteDC(first));
  // The palette that could not be selected is still alive.
  EXPECT_EQ(PlatformLiveGdiObjects(), before + 1);
}

TEST(DibSections, RowsAreReadBottomUpFromAnyScanLine) {
  TESTSUPPORT_REQUIRE_STAND_IN(
      "the stand-in reads rows without conversion and refuses lines past the top, which the system converts "
      "and copies");
  dib::Info info(2, 3, 8);
  info.Gray();
  void* bits = nullptr;
  HBITMAP bitmap = CreateDIBSection(nullptr, info.Get(), DIB_RGB_COLORS, &bits, nullptr, 0);
  BYTE* pixels = static_cast<BYTE*>(bits);
  for (int i = 0; i < 12; ++i) pixels[i] = static_cast<BYTE>(10 + i);  // three rows of 4 bytes
  HDC dc = CreateCompatibleDC(nullptr);
  dib::Info read(2, 3, 8);
  std::vector<BYTE> out(12, 0xEE);
  EXPECT_EQ(GetDIBits(dc, bitmap, 1, 5, out.data(), read.Get(), DIB_RGB_COLORS), 2);
  EXPECT_EQ(std::vector<int>(out.begin(), out.end()),
            (std::vector<int>{14, 15, 16, 17, 18, 19, 20, 21, 0xEE, 0xEE, 0xEE, 0xEE}));
  EXPECT_EQ(read.header.biSizeImage, 12u);
  EXPECT_EQ(read.colours[200].rgbRed, 200) << "the colour table comes with the rows";
  dib::Info other(2, 3, 24);
  EXPECT_EQ(GetDIBits(dc, bitmap, 0, 3, out.data(), other.Get(), DIB_RGB_COLORS), 0) << "no conversion";
  EXPECT_EQ(GetDIBits(dc, bitmap, 3, 1, out.data(), read.Get(), DIB_RGB_COLORS), 0) << "past the top";
  EXPECT_TRUE(DeleteObject(bitmap));
  EXPECT_TRUE(DeleteDC(dc));
}

TEST(BitBlt, WhitenessFillsTheClippedRectangleWithTheEntryNearestWhite) {
  TESTSUPPORT_REQUIRE_STAND_IN(
      "the stand-in takes the colour table's entry nearest white; Wine sets every bit of the pixel");
  dib::Info colour(3, 2, 24);
  dib::Section section(colour);
  EXPECT_TRUE(BitBlt(section.dc, 1, 1, 5, 5, nullptr, 0, 0, WHITENESS));
  EXPECT_EQ(section.Bytes(0), std::vector<int>(12, 0));
  EXPECT_EQ(section.Bytes(1), (std::vector<int>{0, 0, 0, 255, 255, 255, 255, 255, 255, 0, 0, 0}))
      << "the padding stays";

  dib::Info indexed(3, 1, 8);
  indexed.header.biClrUsed = 3;
  indexed.colours[0] = RGBQUAD{0, 0, 0, 0};
  indexed.colours[1] = RGBQUAD{250, 240, 250, 0};
  indexed.colours[2] = RGBQUAD{128, 128, 128, 0};
  dib::Section palette(indexed);
  EXPECT_TRUE(BitBlt(palette.dc, -1, 0, 3, 1, nullptr, 0, 0, WHITENESS));
  EXPECT_EQ(palette.Bytes(0), (std::vector<int>{1, 1, 0, 0}));

  dib::Info bilevel(10, 1, 1);
  bilevel.colours[1] = RGBQUAD{255, 255, 255, 0};
  dib::Section mono(bilevel);
  EXPECT_TRUE(BitBlt(mono.dc, 0, 0, 9, 1, nullptr, 0, 0, WHITENESS));
  EXPECT_EQ(mono.Bytes(0), (std::vector<int>{0xFF, 0x80, 0, 0}));
  EXPECT_FALSE(BitBlt(mono.dc, 0, 0, 1, 1, nullptr, 0, 0, SRCCOPY));
}

// Four 8-bit gray source pixels in one row. Wine folds other source pixels
// into a destination pixel than the stand-in does when reducing (the last of
// its span for colour on colour, and spans that end later), samples instead
// of averaging in halftone and interpolates when enlarging; `wine` records
// its answer where it differs, checked under Wine.
struct Fold {
  const char* what;
  int mode;
  std::vector<BYTE> source;
  int destWidth;
  std::vector<int> dest;
  std::vector<int> wine;
};

TEST(StretchDIBits, EachModeFoldsTheSourceAsDocumented) {
  const Fold cases[] = {
      // Boolean AND and OR of the colour values: 10 & 200, 30 & 100; 10 | 200, 30 | 100.
      {"black on white ANDs", BLACKONWHITE, {10, 200, 30, 100}, 2, {8, 4}, {}},
      {"white on black ORs", WHITEONBLACK, {10, 200, 30, 100}, 2, {202, 126}, {}},
      {"colour on colour drops", COLORONCOLOR, {10, 200, 30, 100}, 2, {10, 30}, {200, 100}},
      {"halftone averages, rounded", HALFTONE, {10, 201, 30, 100}, 2, {106, 65}, {10, 30}},
      // 3 into 2: each destination pixel covers 1.5 source pixels.
      {"halftone weighs the overlap", HALFTONE, {10, 200, 30}, 2, {73, 87}, {10, 115}},
      {"colour on colour, 3 into 2", COLORONCOLOR, {10, 200, 30}, 2, {10, 200}, {200, 30}},
      {"black on white, 3 into 2", BLACKONWHITE, {10, 200, 30}, 2, {10, 8}, {8, 30}},
      // Enlargements repeat the pixel each destination pixel lies in.
      {"halftone enlarges", HALFTONE, {10, 200}, 5, {10, 10, 105, 200, 200}, {10, 86, 162, 200, 200}},
      {"colour on colour enlarges", COLORONCOLOR, {10, 200}, 5, {10, 10, 10, 200, 200}, {}},
  };
  for (const Fold& c : cases) {
    const int width = static_cast<int>(c.source.size());
    dib::Info source(width, 1, 8);
    source.Gray();
    std::vector<BYTE> bits(4, 0);
    std::copy(c.source.begin(), c.source.end(), bits.begin());
    dib::Info destInfo(c.destWidth, 1, 24);
    dib::Section dest(destInfo);
    EXPECT_EQ(SetStretchBltMode(dest.dc, c.mode), BLACKONWHITE) << c.what;
    EXPECT_EQ(StretchDIBits(dest.dc, 0, 0, c.destWidth, 1, 0, 0, width, 1, bits.data(), source.Get(),
                            DIB_RGB_COLORS, SRCCOPY),
              1)
        << c.what;
    std::vector<int> blue;
    for (int x = 0; x < c.destWidth; ++x) {
      EXPECT_EQ(dest.Row(0)[3 * x], dest.Row(0)[3 * x + 2]) << c.what;
      blue.push_back(dest.Row(0)[3 * x]);
    }
    EXPECT_EQ(blue, RunsUnderWine() && !c.wine.empty() ? c.wine : c.dest) << c.what;
  }
}

TEST(StretchDIBits, HalftoneAveragesTwoDimensionalAreasPerChannel) {
  if (RunsUnderWine())
    GTEST_SKIP() << "Wine's halftone stretch samples the source instead of averaging areas";
  // 2 x 2 colour pixels, bottom-up, into one pixel; and 3 x 3 into 2 x 2.
  dib::Info source(2, 2, 24);
  const std::vector<BYTE> bits = {0,   0, 255, 0,   255, 0,   0, 0,   // bottom row: red, green
                                  255, 0, 0,   255, 255, 255, 0, 0};  // top row: blue, white
  dib::Info one(1, 1, 24);
  dib::Section dest(one);
  SetStretchBltMode(dest.dc, HALFTONE);
  EXPECT_EQ(
      StretchDIBits(dest.dc, 0, 0, 1, 1, 0, 0, 2, 2, bits.data(), source.Get(), DIB_RGB_COLORS, SRCCOPY), 2);
  EXPECT_EQ(dest.Bytes(0), (std::vector<int>{128, 128, 128, 0}));

  dib::Info gray(3, 3, 8);
  gray.Gray();
  // Top row first on screen: 0 30 60 / 90 120 150 / 180 210 240.
  const std::vector<BYTE> grayBits = {180, 210, 240, 0, 90, 120, 150, 0, 0, 30, 60, 0};
  dib::Info twoByTwo(2, 2, 24);
  dib::Section small(twoByTwo);
  SetStretchBltMode(small.dc, HALFTONE);
  StretchDIBits(small.dc, 0, 0, 2, 2, 0, 0, 3, 3, grayBits.data(), gray.Get(), DIB_RGB_COLORS, SRCCOPY);
  // Top left: weights 2,1 by 2,1 over 0 30 / 90 120 -> (4*0 + 2*30 + 2*90 + 120 + 4) / 9.
  EXPECT_EQ(small.Row(0)[0], (2 * 30 + 2 * 90 + 120 + 4) / 9);
  EXPECT_EQ(small.Row(0)[3], (4 * 60 + 2 * 30 + 2 * 150 + 120 + 4) / 9);
  EXPECT_EQ(small.Row(1)[0], (4 * 180 + 2 * 90 + 2 * 210 + 120 + 4) / 9);
  EXPECT_EQ(small.Row(1)[3], (4 * 240 + 2 * 150 + 2 * 210 + 120 + 4) / 9);
}

TEST(StretchDIBits, SourceRectangleCountsFromTheBottomOfABottomUpSource) {
  // One column, four rows; on screen from the top: 40, 30, 20, 10.
  dib::Info bottomUp(1, 4, 8);
  bottomUp.Gray();
  const std::vector<BYTE> bits = {10, 0, 0, 0, 20, 0, 0, 0, 30, 0, 0, 0, 40, 0, 0, 0};
  dib::Info destInfo(1, 2, 8);
  destInfo.Gray();
  dib::Section dest(destInfo);
  SetStretchBltMode(dest.dc, COLORONCOLOR);
  // Rows 1 and 2 from the bottom: 20 and 30, 30 on top. The answer is the
  // lines copied; Wine answers the source's height.
  EXPECT_EQ(
      StretchDIBits(dest.dc, 0, 0, 1, 2, 0, 1, 1, 2, bits.data(), bottomUp.Get(), DIB_RGB_COLORS, SRCCOPY),
      RunsUnderWine() ? 4 : 2);
  EXPECT_EQ(dest.Row(0)[0], 30);
  EXPECT_EQ(dest.Row(1)[0], 20);
  // A top-down source counts from its top.
  dib::Info topDown(1, -4, 8);
  topDown.Gray();
  StretchDIBits(dest.dc, 0, 0, 1, 2, 0, 1, 1, 2, bits.data(), topDown.Get(), DIB_RGB_COLORS, SRCCOPY);
  EXPECT_EQ(dest.Row(0)[0], 20);
  EXPECT_EQ(dest.Row(1)[0], 30);
  // A destination rectangle partly outside is clipped; nothing else changes.
  dib::Info tallInfo(1, 3, 8);
  tallInfo.Gray();
  dib::Section tall(tallInfo);
  EXPECT_EQ(
      StretchDIBits(tall.dc, 0, 2, 1, 4, 0, 0, 1, 4, bits.data(), bottomUp.Get(), DIB_RGB_COLORS, SRCCOPY),
      4);
  EXPECT_EQ(tall.Row(0)[0], 0);
  EXPECT_EQ(tall.Row(1)[0], 0);
  EXPECT_EQ(tall.Row(2)[0], 40);
}

TEST(StretchDIBits, ConvertsBetweenDepthsThroughTheColourTables) {
  // 1-bit source, leftmost pixel in the top bit, onto 24 bits.
  dib::Info mono(3, 1, 1);
  mono.colours[0] = RGBQUAD{1, 2, 3, 0};
  mono.colours[1] = RGBQUAD{200, 210, 220, 0};
  const std::vector<BYTE> bits = {0xA0, 0, 0, 0};  // 1 0 1
  dib::Info colour(3, 1, 24);
  dib::Section dest(colour);
  SetStretchBltMode(dest.dc, COLORONCOLOR);
  StretchDIBits(dest.dc, 0, 0, 3, 1, 0, 0, 3, 1, bits.data(), mono.Get(), DIB_RGB_COLORS, SRCCOPY);
  EXPECT_EQ(dest.Bytes(0), (std::vector<int>{200, 210, 220, 1, 2, 3, 200, 210, 220, 0, 0, 0}));
  // 24 bits onto 1 bit: the nearer of the two entries.
  const std::vector<BYTE> colours = {250, 250, 250, 10, 10, 10, 100, 100, 100, 0, 0, 0};
  dib::Info bilevel(3, 1, 1);
  bilevel.colours[1] = RGBQUAD{255, 255, 255, 0};
  dib::Section monoDest(bilevel);
  SetStretchBltMode(monoDest.dc, COLORONCOLOR);
  StretchDIBits(monoDest.dc, 0, 0, 3, 1, 0, 0, 3, 1, colours.data(), colour.Get(), DIB_RGB_COLORS, SRCCOPY);
  EXPECT_EQ(monoDest.Row(0)[0], 0x80);
}

TEST(StretchDIBits, RefusesWhatWouldReadOutsideTheSource) {
  TESTSUPPORT_REQUIRE_STAND_IN(
      "the stand-in refuses source rectangles outside the source, which Wine clips and draws");
  dib::Info source(2, 2, 24);
  const std::vector<BYTE> bits(16, 0);
  dib::Info destInfo(2, 2, 24);
  dib::Section dest(destInfo);
  struct Case {
    const char* what;
    int x, y, width, height;
    const void* bits;
    DWORD rop;
  };
  const Case cases[] = {{"past the right", 1, 0, 2, 2, bits.data(), SRCCOPY},
                        {"past the top", 0, 1, 2, 2, bits.data(), SRCCOPY},
                        {"before the left", -1, 0, 2, 2, bits.data(), SRCCOPY},
                        {"mirrored", 0, 0, -2, 2, bits.data(), SRCCOPY},
                        {"no bits", 0, 0, 2, 2, nullptr, SRCCOPY},
                        {"other raster operation", 0, 0, 2, 2, bits.data(), WHITENESS}};
  for (const Case& c : cases) {
    SetLastError(0);
    EXPECT_EQ(StretchDIBits(dest.dc, 0, 0, 2, 2, c.x, c.y, c.width, c.height, c.bits, source.Get(),
                            DIB_RGB_COLORS, c.rop),
              0)
        << c.what;
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER) << c.what;
  }
  EXPECT_EQ(
      StretchDIBits(dest.dc, 0, 0, 2, 0, 0, 0, 2, 2, bits.data(), source.Get(), DIB_RGB_COLORS, SRCCOPY), 0)
      << "nothing to copy";
  HDC empty = CreateCompatibleDC(nullptr);
  EXPECT_EQ(StretchDIBits(empty, 0, 0, 2, 2, 0, 0, 2, 2, bits.data(), source.Get(), DIB_RGB_COLORS, SRCCOPY),
            0)
      << "no bitmap selected";
  EXPECT_TRUE(DeleteDC(empty));
}

TEST(DeviceContexts, KeepTheirStretchModeAndBrushOrigin) {
  HDC dc = CreateCompatibleDC(nullptr);
  EXPECT_EQ(SetStretchBltMode(dc, HALFTONE), BLACKONWHITE);
  EXPECT_EQ(SetStretchBltMode(dc, COLORONCOLOR), HALFTONE);
  EXPECT_EQ(SetStretchBltMode(dc, 5), 0);
  EXPECT_EQ(SetStretchBltMode(dc, 0), 0);
  EXPECT_EQ(SetStretchBltMode(dc, BLACKONWHITE), COLORONCOLOR);
  POINT previous = {7, 7};
  EXPECT_TRUE(SetBrushOrgEx(dc, 3, 4, &previous));
  EXPECT_EQ(previous.x, 0);
  EXPECT_TRUE(SetBrushOrgEx(dc, 0, 0, &previous));
  EXPECT_EQ(previous.y, 4);
  EXPECT_TRUE(DeleteDC(dc));
  EXPECT_EQ(SetStretchBltMode(dc, HALFTONE), 0);
  EXPECT_FALSE(SetBrushOrgEx(dc, 0, 0, nullptr));
  EXPECT_TRUE(GdiFlush());
}

TEST(KernelExtras, VersionIsACurrentSystemAndLocalMemoryComesZeroed) {
  EXPECT_EQ(GetVersion() & 0x80000000u, 0u);
  EXPECT_GE(GetVersion() & 0xFFu, 6u);
  BYTE* memory = static_cast<BYTE*>(LocalAlloc(LPTR, 64));
  ASSERT_NE(memory, nullptr);
  for (int i = 0; i < 64; ++i) EXPECT_EQ(memory[i], 0);
  EXPECT_EQ(LocalFree(memory), nullptr);
}

TEST(KernelExtras, SeamsSetTheVersionAndFailLocalMemory) {
  TESTSUPPORT_REQUIRE_STAND_IN(
      "the version comes from the stand-in's environment, the failure from its heap");
  {
    testsupport::ScopedEnvironment old("IMAGEPROCESSING_SYSTEM_VERSION", "0xC0000A04");
    EXPECT_EQ(GetVersion(), 0xC0000A04u);
  }
  {
    testsupport::ScopedEnvironment unreadable("IMAGEPROCESSING_SYSTEM_VERSION", "old");
    EXPECT_EQ(GetVersion() & 0x80000000u, 0u);
  }
  PlatformFailHeapAllocationsAfter(0);
  EXPECT_EQ(LocalAlloc(LPTR, 4), nullptr);
  PlatformFailHeapAllocationsAfter(-1);
}
