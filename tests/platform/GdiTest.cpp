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

namespace {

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
  // Later counts are taken relative to this one, so objects already alive do not disturb the test.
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
  // The error is cleared first so that the code read afterwards must come from this call. The
  // refused calls must also leave their objects alive, or the proper deletions further down would
  // fail.
  EXPECT_FALSE(DeleteObject(screen));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  EXPECT_FALSE(DeleteDC(reinterpret_cast<HDC>(palette)));
  EXPECT_EQ(CreateHalftonePalette(reinterpret_cast<HDC>(palette)), nullptr);
  EXPECT_EQ(GetPaletteEntries(reinterpret_cast<HPALETTE>(screen), 0, 0, nullptr), 0u);

  EXPECT_TRUE(DeleteObject(palette));
  EXPECT_TRUE(DeleteDC(compatible));
  // Of the three objects only screen is left, hence one above the start.
  EXPECT_EQ(PlatformLiveGdiObjects(), before + 1);
  // The deleted handles stay dead, also once their slots are reused.
  HDC reused = CreateCompatibleDC(nullptr);
  // Two objects were deleted, so two contexts are made to give both freed places a chance of being
  // taken again.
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
  // An arbitrary number that no create call here returned has to be refused like a stale handle.
  EXPECT_FALSE(DeleteObject(reinterpret_cast<HGDIOBJ>(static_cast<uintptr_t>(0x12345678))));
}

TEST(HalftonePalette, HoldsTheStaticColoursACubeAndGrays) {
  const std::vector<PALETTEENTRY> entries = HalftoneEntries();
  ASSERT_EQ(entries.size(), 256u);
  EXPECT_EQ(Colour(entries[0]), std::make_tuple(0, 0, 0));
  EXPECT_EQ(Colour(entries[7]), std::make_tuple(192, 192, 192));
  EXPECT_EQ(Colour(entries[248]), std::make_tuple(128, 128, 128));
  EXPECT_EQ(Colour(entries[255]), std::make_tuple(255, 255, 255));
  // The set drops repeated colours, so the gray count below is one of distinct colours.
  std::set<std::tuple<int, int, int>> colours;
  for (const PALETTEENTRY& entry : entries) {
    colours.insert(Colour(entry));
    EXPECT_EQ(entry.peFlags, 0);
  }
  // Six steps of 51 span 0 to 255 in each channel, 216 colours in all; r=1, g=2, b=5 looks for
  // (51, 102, 255).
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
  const std::vector<PALETTEENTRY> all = HalftoneEntries();
  ASSERT_EQ(all.size(), 256u);
  HDC dc = CreateCompatibleDC(nullptr);
  HPALETTE palette = CreateHalftonePalette(dc);
  struct Case {
    UINT start;
    UINT entries;
    UINT copied;
  };
  // The count is cut at the end of the palette: from 250 only 256 - 250 = 6 of the 10 entries
  // exist, and from 256 none do. A count of zero with a real buffer copies nothing and returns 0,
  // unlike the size query with a null buffer.
  const Case cases[] = {{0, 1, 1}, {250, 10, 6}, {255, 1, 1}, {256, 1, 0}, {3, 0, 0}, {100, 50, 50}};
  for (const Case& c : cases) {
    // One entry more than requested is allocated and all are filled with a marker. Palette entries
    // carry flags 0, so a 4 at the first position after the copied ones shows it was left alone.
    std::vector<PALETTEENTRY> out(c.entries + 1, PALETTEENTRY{1, 2, 3, 4});
    EXPECT_EQ(GetPaletteEntries(palette, c.start, c.entries, out.data()), c.copied) << c.start;
    for (UINT i = 0; i < c.copied; ++i) EXPECT_EQ(Colour(out[i]), Colour(all[c.start + i])) << c.start + i;
    EXPECT_EQ(out[c.copied].peFlags, 4) << "written past the copied entries from " << c.start;
  }
  EXPECT_TRUE(DeleteObject(palette));
  EXPECT_TRUE(DeleteDC(dc));
}

TEST(HalftonePalette, SeamShortensOrRemovesIt) {
  const std::vector<PALETTEENTRY> all = HalftoneEntries();
  struct Case {
    int setting;
    bool available;
    size_t entries;
  };
  // Zero and -1 differ: zero yields a valid palette without entries, -1 yields no palette at all.
  // 300 is held to the full 256.
  const Case cases[] = {{20, true, 20}, {0, true, 0}, {255, true, 255}, {-1, false, 0}, {300, true, 256}, {256, true, 256}};
  for (const Case& c : cases) {
    // The setting has to be in place before the palette is created below.
    PlatformSetHalftonePaletteEntries(c.setting);
    HDC dc = CreateCompatibleDC(nullptr);
    HPALETTE palette = CreateHalftonePalette(dc);
    EXPECT_EQ(palette != nullptr, c.available) << c.setting;
    if (palette != nullptr) {
      std::vector<PALETTEENTRY> out(256);
      ASSERT_EQ(GetPaletteEntries(palette, 0, 256, out.data()), c.entries) << c.setting;
      // A shortened palette is the beginning of the full one, with the colours at their usual
      // indices.
      for (size_t i = 0; i < c.entries; ++i) EXPECT_EQ(Colour(out[i]), Colour(all[i])) << c.setting;
      EXPECT_TRUE(DeleteObject(palette));
    }
    EXPECT_TRUE(DeleteDC(dc));
  }
  PlatformSetHalftonePaletteEntries(256);
  EXPECT_EQ(HalftoneEntries().size(), 256u);
}

TEST(DeviceContexts, SeamMakesThemFail) {
  const size_t before = PlatformLiveGdiObjects();
  PlatformFailDeviceContexts(true);
  SetLastError(0);
  EXPECT_EQ(CreateCompatibleDC(nullptr), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_NOT_ENOUGH_MEMORY);
  PlatformFailDeviceContexts(false);
  HDC dc = CreateCompatibleDC(nullptr);
  EXPECT_NE(dc, nullptr);
  EXPECT_TRUE(DeleteDC(dc));
  // Equality shows that the refused creation left no object behind in the count.
  EXPECT_EQ(PlatformLiveGdiObjects(), before);
}

}  // namespace
