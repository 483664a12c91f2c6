// SPDX-License-Identifier: MIT
// --preview: the preview's files decoded by an independent reader
// (stb_image), its default size, its settings and their errors, and the
// trace it leaves in the log file.
#include <gtest/gtest.h>
#include <stb_image.h>

#include <string>
#include <vector>

#include "tests/scanproc/ScanprocRunner.h"
#include "tests/support/TempFolder.h"
#include "tools/scanproc/Preview.h"

namespace {

using scanproctest::PatternImage;
using scanproctest::PnmBytes;
using scanproctest::RunScanproc;
using testsupport::ScopedEnvironment;
using testsupport::TempFolder;

// The image as stb_image decodes it, one byte per channel, and its size.
struct Decoded {
  int width = 0;
  int height = 0;
  std::vector<unsigned char> pixels;  // red, green, blue
};

Decoded Decode(const std::string& path) {
  Decoded decoded;
  int channels = 0;
  unsigned char* pixels = stbi_load(path.c_str(), &decoded.width, &decoded.height, &channels, 3);
  if (pixels != nullptr) {
    decoded.pixels.assign(pixels, pixels + 3 * decoded.width * decoded.height);
    stbi_image_free(pixels);
  }
  return decoded;
}

// The colour scanproc's image shows at (x, y).
std::vector<int> Colour(const scanproc::Image& image, uint32_t x, uint32_t y) {
  const uint8_t* row = image.Row(y);
  if (image.info.bpp == 24) return {row[3 * x], row[3 * x + 1], row[3 * x + 2]};
  if (image.info.bpp == 8) return {row[x], row[x], row[x]};
  const int level = ((row[x >> 3] >> (7 - (x & 7))) & 1) != 0 ? 0 : 255;  // 1 is black
  return {level, level, level};
}

TEST(ScanprocPreview, AtTheImagesOwnSizeShowsEveryPixelInEveryDirectionAndDepth) {
  // 150 columns: more than one strip of columns for right and left.
  for (uint32_t bpp : {1u, 8u, 24u}) {
    const scanproc::Image image = PatternImage(150, 30, bpp);
    for (const char* direction : {"down", "up", "right", "left"}) {
      for (const char* name : {"preview.bmp", "preview.png"}) {
        TempFolder folder;
        folder.Write("in.pnm", PnmBytes(image));
        const std::string preview = folder.File(name);
        const auto result =
            RunScanproc({"--quiet", "--strip-rows", "7", "--preview", preview + ",direction=" + direction,
                         folder.File("in.pnm"), folder.File("out.pnm")});
        ASSERT_EQ(result.status, 0) << result.err;
        EXPECT_EQ(folder.Read("out.pnm"), PnmBytes(image)) << "the output is not changed by the preview";
        const Decoded decoded = Decode(preview);
        ASSERT_EQ(decoded.width, 150) << bpp << " " << direction << " " << name;
        ASSERT_EQ(decoded.height, 30);
        int wrong = 0;
        for (uint32_t y = 0; y < 30; ++y) {
          for (uint32_t x = 0; x < 150; ++x) {
            const unsigned char* pixel = &decoded.pixels[3 * (y * 150 + x)];
            const std::vector<int> shown = {pixel[0], pixel[1], pixel[2]};
            if (shown != Colour(image, x, y)) ++wrong;
          }
        }
        EXPECT_EQ(wrong, 0) << bpp << " bits, " << direction << ", " << name;
      }
    }
  }
}

TEST(ScanprocPreview, SizeDefaultsToFitWithin1000KeepingTheAspect) {
  struct Case {
    uint32_t width, height, displayWidth, displayHeight;
  };
  const Case cases[] = {{2480, 3508, 707, 1000}, {3508, 2480, 1000, 707}, {1000, 1000, 1000, 1000},
                        {40, 20, 40, 20},        {5000, 3, 1000, 1},      {1001, 1, 1000, 1}};
  for (const Case& c : cases) {
    uint32_t width = 0, height = 0;
    scanproc::FitPreview(c.width, c.height, scanproc::kPreviewLimit, &width, &height);
    EXPECT_EQ(width, c.displayWidth) << c.width << " x " << c.height;
    EXPECT_EQ(height, c.displayHeight) << c.width << " x " << c.height;
  }
  TempFolder folder;
  folder.Write("in.ppm", PnmBytes(PatternImage(2100, 300, 24)));
  ASSERT_EQ(
      RunScanproc({"--quiet", "--preview", folder.File("p.bmp"), folder.File("in.ppm"), folder.File("o.ppm")})
          .status,
      0);
  const Decoded fitted = Decode(folder.File("p.bmp"));
  EXPECT_EQ(fitted.width, 1000);
  EXPECT_EQ(fitted.height, 143);
  ASSERT_EQ(RunScanproc({"--quiet", "--preview", folder.File("q.bmp") + ",size=64x48,direction=left",
                         folder.File("in.ppm"), folder.File("o.ppm")})
                .status,
            0);
  const Decoded sized = Decode(folder.File("q.bmp"));
  EXPECT_EQ(sized.width, 64);
  EXPECT_EQ(sized.height, 48);
}

TEST(ScanprocPreview, BadSettingsAreUsageErrorsAndAFailedPreviewLeavesNoOutput) {
  TempFolder folder;
  folder.Write("in.pgm", PnmBytes(PatternImage(8, 8, 8)));
  const std::string in = folder.File("in.pgm");
  const std::string out = folder.File("out.pgm");
  const std::vector<std::string> settings = {"",
                                             "-",
                                             folder.File("p.gif"),
                                             folder.File("p.bmp") + ",size=0x5",
                                             folder.File("p.bmp") + ",size=5",
                                             folder.File("p.bmp") + ",size=5x",
                                             folder.File("p.bmp") + ",direction=diagonal",
                                             folder.File("p.bmp") + ",colour=red",
                                             folder.File("p.bmp") + ",size=20001x2"};
  for (const std::string& setting : settings) {
    const auto result = RunScanproc({"--preview", setting, in, out});
    EXPECT_EQ(result.status, 2) << setting;
    EXPECT_NE(result.err.find("usage: scanproc"), std::string::npos) << setting;
    EXPECT_FALSE(folder.Exists("out.pgm")) << setting;
  }
  EXPECT_EQ(RunScanproc({in, out, "--preview"}).status, 2);
  const auto failed = RunScanproc({"--preview", folder.File("missing/p.bmp"), in, out});
  EXPECT_EQ(failed.status, 1);
  EXPECT_NE(failed.err.find("preview: cannot write beside"), std::string::npos) << failed.err;
  EXPECT_FALSE(folder.Exists("out.pgm"));
}

TEST(ScanprocPreview, TracesCreateAndEachStripToTheLogFile) {
  TempFolder home;
  home.Write("data/Kestrune/Debug.ini", "[Modules]\r\nImageProcessing=2\r\n");
  ScopedEnvironment data("XDG_DATA_HOME", home.File("data").c_str());
  TempFolder folder;
  folder.Write("in.ppm", PnmBytes(PatternImage(8, 4, 24)));
  ASSERT_EQ(
      RunScanproc({"--quiet", "--preview", folder.File("p.bmp"), folder.File("in.ppm"), folder.File("o.ppm")})
          .status,
      0);
  const std::string dump =
      "\tbiBitCount:\t24\r\n\tbiClrImportant:\t0\r\n\tbiClrUsed:\t0\r\n\tbiCompression:\t0\r\n\tbiHeight:"
      "\t4\r\n"
      "\tbiPlanes:\t1\r\n\tbiSize:\t40\r\n\tbiSizeImage:\t96\r\n\tbiWidth:\t8\r\n\tbiXPelsPerMeter:\t0\r\n";
  const std::string expected =
      dump + "CImage::Create ->\r\n\twidth:8\r\n\theight:4\r\n\tDirection:Down\r\n\r\n" + dump +
      std::string(72, '-') + "\r\n" +
      "CImage::AppendRawData ->\nRaw data width:    8\nRaw data height:   4\nRaw data size:     96\n"
      "DIB data width:    8\nDIB data buf size: 96\nDIB data padding:  0\n\r\n" +
      "CImage::AppendData(dwSize = 96)\r\n" + dump +
      "sourceHeight:\t4\r\ndestWidth:\t8\r\ndestHeight:\t4\r\nstartLine:\t0\r\noffset:\t\t4\r\n"
      "size:\t\t{8, 4}\r\nm_dwOffset:\t\t0\r\n\r\n" +
      "CImage::AppendData -> StretchDIBits()\r\n\tScan direction:Down\r\n"
      "\tx-coord of destination upper-left corner:0\r\n\ty-coord of destination upper-left corner:0\r\n"
      "\twidth of destination rectangle:8\r\n\theight of destination rectangle:4\r\n"
      "\tx-coord of source upper-left corner:0\r\n\ty-coord of source upper-left corner:0\r\n"
      "\twidth of source rectangle:8\r\n\theight of source rectangle:4\r\n" +
      dump + "\tStretchDIBits result: 4 of scan lines copied\r\n\r\n";
  EXPECT_EQ(home.Read("data/Kestrune/Log.txt"), expected);
}

}  // namespace
