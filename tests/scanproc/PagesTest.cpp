// SPDX-License-Identifier: MIT
// Multi-page TIFF, as a sheet feeder's batch is saved: every page through
// the same steps, made afresh for each, into one TIFF, numbered files or one
// PNM after the other; a file whose pages cannot all be read leaves nothing.
#include <algorithm>

#include <gtest/gtest.h>

#include <string>

#include <tiffio.h>
#include <unistd.h>

#include <vector>

#include "tests/scanproc/ScanprocRunner.h"
#include "tests/support/TempFolder.h"

namespace {

using scanproctest::Result;
using scanproctest::RunScanproc;
using testsupport::TempFolder;

struct Page {
  uint32_t width, height;
  uint8_t dark, light;  // left half dark, right half light
};

// An 8-bit gray TIFF of the pages, at 200 dpi, numbered as a sheet feeder
// numbers them.
void WritePages(const std::string& path, const std::vector<Page>& pages) {
  TIFF* tiff = TIFFOpen(path.c_str(), "w");
  ASSERT_NE(tiff, nullptr);
  for (const Page& page : pages) {
    TIFFSetField(tiff, TIFFTAG_SUBFILETYPE, FILETYPE_PAGE);
    TIFFSetField(tiff, TIFFTAG_PAGENUMBER, static_cast<uint16_t>(&page - &pages[0]),
                 static_cast<uint16_t>(pages.size()));
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, page.width);
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, page.height);
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, 2);
    TIFFSetField(tiff, TIFFTAG_XRESOLUTION, 200.0f);
    TIFFSetField(tiff, TIFFTAG_YRESOLUTION, 200.0f);
    TIFFSetField(tiff, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
    std::vector<uint8_t> row(page.width);
    for (uint32_t x = 0; x < page.width; ++x) row[x] = x < page.width / 2 ? page.dark : page.light;
    for (uint32_t y = 0; y < page.height; ++y) ASSERT_EQ(TIFFWriteScanline(tiff, row.data(), y, 0), 1);
    ASSERT_EQ(TIFFWriteDirectory(tiff), 1);
  }
  TIFFClose(tiff);
}

// The PNM scanproc writes for a page after flip:vertical (left and right
// swap): light half first.
std::string FlippedPnm(const Page& page) {
  std::string bytes = "P5\n# resolution 200 dpi\n" + std::to_string(page.width) + " " +
                      std::to_string(page.height) + "\n255\n";
  for (uint32_t y = 0; y < page.height; ++y) {
    for (uint32_t x = 0; x < page.width; ++x) {
      bytes += static_cast<char>(x < page.width - page.width / 2 ? page.light : page.dark);
    }
  }
  return bytes;
}

const std::vector<Page> kPages = {{8, 5, 10, 200}, {6, 9, 60, 90}, {10, 3, 0, 255}};

TEST(Pages, EveryPageGoesThroughTheSteps) {
  TempFolder folder;
  WritePages(folder.File("batch.tif"), kPages);
  std::string expected;
  for (const Page& page : kPages) expected += FlippedPnm(page);

  // One PNM after the other on standard output.
  const Result piped = RunScanproc({"--step", "flip:vertical", folder.File("batch.tif"), "-"});
  ASSERT_EQ(piped.status, 0) << piped.err;
  EXPECT_TRUE(piped.out == expected);

  // One multi-page TIFF, whose pages read back the same.
  const Result tiff =
      RunScanproc({"--verbose", "--step", "flip:vertical", folder.File("batch.tif"), folder.File("out.tif")});
  ASSERT_EQ(tiff.status, 0) << tiff.err;
  EXPECT_NE(tiff.err.find("scanproc: 3 pages, each through the steps, to one TIFF file\n"), std::string::npos)
      << tiff.err;
  TIFF* written = TIFFOpen(folder.File("out.tif").c_str(), "r");
  ASSERT_NE(written, nullptr);
  EXPECT_EQ(TIFFNumberOfDirectories(written), 3);
  uint16_t page = 0, pages = 0;
  ASSERT_EQ(TIFFGetField(written, TIFFTAG_PAGENUMBER, &page, &pages), 1);
  EXPECT_EQ(page, 0);
  EXPECT_EQ(pages, 3);
  TIFFClose(written);
  const Result back = RunScanproc({folder.File("out.tif"), "-"});
  EXPECT_TRUE(back.out == expected) << back.err;

  // Numbered files in formats of one page.
  const Result png = RunScanproc(
      {"--verbose", "--step", "flip:vertical", folder.File("batch.tif"), folder.File("page.png")});
  ASSERT_EQ(png.status, 0) << png.err;
  EXPECT_NE(png.err.find("scanproc: 3 pages, each through the steps, to numbered files\n"), std::string::npos)
      << png.err;
  EXPECT_FALSE(folder.Exists("page.png"));
  EXPECT_FALSE(folder.Exists("page-004.png"));
  for (size_t i = 0; i < kPages.size(); ++i) {
    const std::string name = "page-00" + std::to_string(i + 1) + ".png";
    ASSERT_TRUE(folder.Exists(name)) << name;
    EXPECT_TRUE(RunScanproc({folder.File(name), "-"}).out == FlippedPnm(kPages[i])) << name;
  }
}

TEST(Pages, EachPageGetsItsOwnAutomaticDecisions) {
  TempFolder folder;
  // The same layout twice, with levels far apart: Otsu's level follows
  // each page.
  WritePages(folder.File("batch.tif"), {{16, 4, 10, 50}, {16, 4, 150, 250}});
  const Result result =
      RunScanproc({"--verbose", "--step", "threshold:level=auto", folder.File("batch.tif"), "-"});
  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_NE(result.err.find("page 1: threshold"), std::string::npos) << result.err;
  EXPECT_NE(result.err.find("level 11 "), std::string::npos) << result.err;
  EXPECT_NE(result.err.find("level 151 "), std::string::npos) << result.err;
  // Each page is black on its left half, white on its right.
  const std::string page =
      "P4\n# resolution 200 dpi\n16 4\n" + std::string("\xFF\x00\xFF\x00\xFF\x00\xFF\x00", 8);
  EXPECT_TRUE(result.out == page + page);
}

TEST(Pages, AFileWhosePagesCannotAllBeReadLeavesNothing) {
  TempFolder folder;
  WritePages(folder.File("batch.tif"), kPages);
  const std::string bytes = folder.Read("batch.tif");
  // libtiff writes each page's pixels before its directory: cutting the
  // file inside the last page's directory loses that page (the pages say
  // they are three), and a pointer to a next directory beyond the end names
  // a page that is not there.
  TIFF* tiff = TIFFOpen(folder.File("batch.tif").c_str(), "r");
  ASSERT_NE(tiff, nullptr);
  ASSERT_EQ(TIFFSetDirectory(tiff, 2), 1);
  const uint64_t lastDirectory = TIFFCurrentDirOffset(tiff);
  TIFFClose(tiff);
  std::string pointing = bytes;
  ASSERT_EQ(pointing.compare(0, 2, "II"), 0);
  // The last directory's next-directory pointer: after its entry count and
  // entries of 12 bytes.
  const uint16_t entries = static_cast<uint16_t>(static_cast<uint8_t>(bytes[lastDirectory]) |
                                                 static_cast<uint8_t>(bytes[lastDirectory + 1]) << 8);
  const size_t next = static_cast<size_t>(lastDirectory) + 2 + 12u * entries;
  ASSERT_LE(next + 4, pointing.size());
  const uint32_t beyond = static_cast<uint32_t>(bytes.size() + 1000);
  for (int i = 0; i < 4; ++i) pointing[next + i] = static_cast<char>(beyond >> (8 * i));
  // An entry of the last page's directory set to one 32-bit value: the
  // width made absurd (ImageWidth, tag 256), the pixels moved beyond the end
  // (StripOffsets, tag 273).
  auto patched = [&](uint16_t tag, uint32_t value) {
    std::string copy = bytes;
    for (uint16_t e = 0; e < entries; ++e) {
      const size_t entry = static_cast<size_t>(lastDirectory) + 2 + 12u * e;
      if (static_cast<uint8_t>(copy[entry]) != (tag & 0xFF) ||
          static_cast<uint8_t>(copy[entry + 1]) != tag >> 8)
        continue;
      copy[entry + 2] = 4;  // LONG
      copy[entry + 3] = 0;
      for (int i = 0; i < 4; ++i) copy[entry + 4 + i] = static_cast<char>(i == 0);  // one value
      for (int i = 0; i < 4; ++i) copy[entry + 8 + i] = static_cast<char>(value >> (8 * i));
    }
    EXPECT_NE(copy, bytes) << "tag " << tag;
    return copy;
  };
  const std::vector<std::pair<std::string, std::string>> damages = {
      {"cut in the last directory", bytes.substr(0, static_cast<size_t>(lastDirectory) + 20)},
      {"a page beyond the end", pointing},
      {"an absurd width on the last page", patched(256, 1u << 30)},
      {"the last page's pixels beyond the end", patched(273, beyond)},
  };
  for (const auto& damage : damages) {
    folder.Write("bad.tif", damage.second);
    for (const char* out : {"out.tif", "page.png"}) {
      for (const char* old : {"out.tif", "page-001.png", "page-002.png", "page-003.png"}) {
        unlink(folder.File(old).c_str());
      }
      const Result result =
          RunScanproc({"--step", "flip:vertical", folder.File("bad.tif"), folder.File(out)});
      if (result.status == 0) {
        // A pointer past the end after the last page: libtiff counts the
        // pages it can reach, and they are the three the pages say.
        EXPECT_EQ(damage.first, "a page beyond the end") << out << ": " << result.err;
        continue;
      }
      EXPECT_EQ(result.status, 1) << damage.first << " " << out;
      EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1)
          << damage.first << ": " << result.err;
      EXPECT_FALSE(folder.Exists(out)) << damage.first;
      for (const char* page : {"page-001.png", "page-002.png", "page-003.png"}) {
        EXPECT_FALSE(folder.Exists(page)) << damage.first << ": " << page;
      }
    }
  }
}

}  // namespace

// Split numbers the documents of one page: a file of several pages is a
// usage error, and nothing is written.
TEST(Pages, SplitTakesOnePage) {
  TempFolder folder;
  WritePages(folder.File("batch.tif"), {kPages[0], kPages[1]});
  const Result result =
      RunScanproc({"--dpi", "200", "--step", "split", folder.File("batch.tif"), folder.File("doc.png")});
  EXPECT_EQ(result.status, 2);
  EXPECT_NE(result.err.find("split takes one page"), std::string::npos) << result.err;
  EXPECT_FALSE(folder.Exists("doc-1.png"));
}
