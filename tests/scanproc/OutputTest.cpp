// SPDX-License-Identifier: MIT
// What scanproc writes besides the pixels, and where: the resolution the
// steps used (and none when it is unknown), a PNM name that fits the image,
// palettes in the formats that hold one, symbolic links followed, and write
// errors blamed on the writer.
#include <algorithm>

#include <gtest/gtest.h>
#include <png.h>

#include <string>

#include <tiffio.h>
#include <unistd.h>

#include <vector>

#include "tests/scanproc/ScanprocRunner.h"
#include "tests/support/TempFolder.h"

namespace {

using scanproctest::PatternImage;
using scanproctest::PnmBytes;
using scanproctest::Result;
using scanproctest::RunScanproc;
using testsupport::TempFolder;

// The resolution a PNG's pHYs gives, 0 without one.
double PngResolution(const std::string& path) {
  FILE* file = fopen(path.c_str(), "rb");
  if (file == nullptr) return -1;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  double dpi = -1;
  if (setjmp(png_jmpbuf(png)) == 0) {
    png_init_io(png, file);
    png_read_info(png, info);
    png_uint_32 x = 0, y = 0;
    int unit = 0;
    dpi = png_get_pHYs(png, info, &x, &y, &unit) != 0 && unit == PNG_RESOLUTION_METER ? x * 0.0254 : 0;
  }
  png_destroy_read_struct(&png, &info, nullptr);
  fclose(file);
  return dpi;
}

// The resolution of a TIFF's first page, 0 without one.
double TiffResolution(const std::string& path) {
  TIFF* tiff = TIFFOpen(path.c_str(), "r");
  if (tiff == nullptr) return -1;
  float x = 0;
  const double dpi = TIFFGetField(tiff, TIFFTAG_XRESOLUTION, &x) == 1 ? x : 0;
  TIFFClose(tiff);
  return dpi;
}

// The resolution of a PNM's comment, 0 without one.
double PnmResolution(const std::string& bytes) {
  double dpi = 0;
  const size_t at = bytes.find("# resolution ");
  if (at != std::string::npos) sscanf(bytes.c_str() + at, "# resolution %lf dpi", &dpi);
  return dpi;
}

TEST(Output, TheResolutionTheStepsUsedIsWritten) {
  TempFolder folder;
  const std::string plain = PnmBytes(PatternImage(12, 10, 24));
  folder.Write("plain.ppm", plain);
  folder.Write("300.ppm", "P6\n# resolution 300 dpi\n" + plain.substr(3));
  struct Case {
    std::vector<std::string> options;
    const char* input;
    double expected;
  };
  const std::vector<Case> cases = {
      {{}, "plain.ppm", 0},                             // unknown stays unknown
      {{}, "300.ppm", 300},                             // the file's
      {{"--dpi", "150"}, "plain.ppm", 150},             // given
      {{"--dpi", "150"}, "300.ppm", 150},               // given over the file's
      {{"--step", "resample:pow2=1"}, "300.ppm", 600},  // as the steps changed it
      {{"--dpi", "200", "--step", "resample:twothirds"}, "plain.ppm", 133.33},
      {{"--step", "resample:pow2=1"}, "plain.ppm", 0},
  };
  for (const Case& c : cases) {
    for (const char* out : {"out.png", "out.tif", "out.ppm", "out.jpg"}) {
      std::vector<std::string> arguments = c.options;
      arguments.push_back(folder.File(c.input));
      arguments.push_back(folder.File(out));
      const Result result = RunScanproc(arguments);
      ASSERT_EQ(result.status, 0) << result.err;
      const std::string name(out);
      const double dpi = name == "out.png"   ? PngResolution(folder.File(out))
                         : name == "out.tif" ? TiffResolution(folder.File(out))
                         : name == "out.ppm" ? PnmResolution(folder.Read(out))
                                             : PnmResolution(RunScanproc({folder.File(out), "-"}).out);
      // pHYs holds whole pixels per metre, JFIF and the PNM comment whole
      // dpi.
      EXPECT_NEAR(dpi, c.expected, 0.5) << c.input << " to " << out << " with " << arguments[0];
    }
  }
}

TEST(Output, APnmNameMustFitTheImage) {
  TempFolder folder;
  folder.Write("colour.ppm", PnmBytes(PatternImage(5, 4, 24)));
  folder.Write("gray.pgm", PnmBytes(PatternImage(5, 4, 8)));
  folder.Write("bits.pbm", PnmBytes(PatternImage(5, 4, 1)));
  struct Case {
    const char* input;
    const char* output;
    const char* message;  // empty when the name fits
  };
  const std::vector<Case> cases = {
      {"colour.ppm", "o.pgm",
       "'OUT' names a PGM file, for 8-bit gray, but the image is 24-bit colour: name it .ppm or .pnm, or "
       "give --to-gray"},
      {"colour.ppm", "o.pbm", "name it .ppm or .pnm"},
      {"gray.pgm", "o.ppm",
       "'OUT' names a PPM file, for 24-bit colour, but the image is 8-bit gray: name it .pgm or .pnm"},
      {"bits.pbm", "o.pgm", "name it .pbm or .pnm"},
      {"colour.ppm", "o.PPM", ""},
      {"gray.pgm", "o.pnm", ""},
      {"bits.pbm", "o.pbm", ""},
  };
  for (const Case& c : cases) {
    const std::string out = folder.File(c.output);
    const Result result = RunScanproc({folder.File(c.input), out});
    if (*c.message == '\0') {
      EXPECT_EQ(result.status, 0) << c.output << ": " << result.err;
      EXPECT_TRUE(folder.Read(c.output) == folder.Read(c.input)) << c.output;
      unlink(out.c_str());
      continue;
    }
    std::string message = c.message;
    const size_t at = message.find("OUT");
    EXPECT_EQ(result.status, 1) << c.output;
    if (at != std::string::npos) {
      message.replace(at, 3, out);
      EXPECT_EQ(result.err, "scanproc: " + message + "\n");
    } else {
      EXPECT_NE(result.err.find(message), std::string::npos) << result.err;
      EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
    }
    EXPECT_FALSE(folder.Exists(c.output));
  }
  // Colour becomes gray only when asked.
  const Result gray = RunScanproc({"--to-gray", folder.File("colour.ppm"), folder.File("o.pgm")});
  ASSERT_EQ(gray.status, 0) << gray.err;
  const std::string bytes = folder.Read("o.pgm");
  const std::string colour = folder.Read("colour.ppm");
  ASSERT_EQ(bytes.size(), 11u + 20u);
  for (size_t i = 0; i < 20; ++i) {
    const unsigned r = static_cast<uint8_t>(colour[11 + 3 * i]), g = static_cast<uint8_t>(colour[12 + 3 * i]),
                   b = static_cast<uint8_t>(colour[13 + 3 * i]);
    EXPECT_EQ(static_cast<uint8_t>(bytes[11 + i]), (299 * r + 587 * g + 114 * b + 500) / 1000) << i;
  }
  // Gray input is left as it is.
  ASSERT_EQ(RunScanproc({"--to-gray", folder.File("gray.pgm"), folder.File("g.pgm")}).status, 0);
  EXPECT_TRUE(folder.Read("g.pgm") == folder.Read("gray.pgm"));
}

TEST(Output, ReducedIndexesKeepTheirPaletteWhereTheFormatHasOne) {
  TempFolder folder;
  folder.Write("in.ppm", PnmBytes(PatternImage(20, 15, 24)));
  // The gray palette: entry i is (i, i, i).
  ASSERT_EQ(
      RunScanproc({"--step", "reduce:palette=gray", folder.File("in.ppm"), folder.File("o.png")}).status, 0);
  EXPECT_FALSE(folder.Exists("o.png.palette.ppm"));
  FILE* file = fopen(folder.File("o.png").c_str(), "rb");
  ASSERT_NE(file, nullptr);
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  ASSERT_EQ(setjmp(png_jmpbuf(png)), 0);
  png_init_io(png, file);
  png_read_info(png, info);
  EXPECT_EQ(png_get_color_type(png, info), PNG_COLOR_TYPE_PALETTE);
  png_colorp palette = nullptr;
  int entries = 0;
  ASSERT_NE(png_get_PLTE(png, info, &palette, &entries), 0u);
  ASSERT_EQ(entries, 256);
  for (int i = 0; i < entries; ++i) {
    EXPECT_EQ(palette[i].red, i);
    EXPECT_EQ(palette[i].blue, i);
  }
  png_destroy_read_struct(&png, &info, nullptr);
  fclose(file);

  ASSERT_EQ(
      RunScanproc({"--step", "reduce:palette=gray", folder.File("in.ppm"), folder.File("o.tif")}).status, 0);
  EXPECT_FALSE(folder.Exists("o.tif.palette.ppm"));
  TIFF* tiff = TIFFOpen(folder.File("o.tif").c_str(), "r");
  ASSERT_NE(tiff, nullptr);
  uint16_t photometric = 0;
  ASSERT_EQ(TIFFGetField(tiff, TIFFTAG_PHOTOMETRIC, &photometric), 1);
  EXPECT_EQ(photometric, PHOTOMETRIC_PALETTE);
  uint16_t *red = nullptr, *green = nullptr, *blue = nullptr;
  ASSERT_EQ(TIFFGetField(tiff, TIFFTAG_COLORMAP, &red, &green, &blue), 1);
  EXPECT_EQ(red[200], 200 * 257);
  EXPECT_EQ(green[7], 7 * 257);
  TIFFClose(tiff);

  // Both read back as the colours of their palette: gray, near the input.
  for (const char* name : {"o.png", "o.tif"}) {
    const Result back = RunScanproc({folder.File(name), "-"});
    ASSERT_EQ(back.status, 0) << back.err;
    ASSERT_EQ(back.out.rfind("P6\n20 15\n255\n", 0), 0u) << name;
    for (size_t i = 13; i + 2 < back.out.size(); i += 3) {
      ASSERT_EQ(back.out[i], back.out[i + 1]) << name;
      ASSERT_EQ(back.out[i], back.out[i + 2]) << name;
    }
  }
  // Formats without a palette keep the palette file.
  ASSERT_EQ(
      RunScanproc({"--step", "reduce:palette=gray", folder.File("in.ppm"), folder.File("o.pgm")}).status, 0);
  EXPECT_TRUE(folder.Exists("o.pgm.palette.ppm"));
  // Palette indexes are not gray levels for the steps. The step that
  // refused is named, and only it.
  for (const char* step : {"filter:kernel=sharpen", "resample:pow2=1"}) {
    const Result after =
        RunScanproc({"--step", "reduce", "--step", step, folder.File("in.ppm"), folder.File("x.png")});
    EXPECT_EQ(after.status, 1) << step;
    const std::string name = std::string(step).substr(0, std::string(step).find(':'));
    EXPECT_EQ(after.err.rfind("scanproc: " + name + ": needs ", 0), 0u) << after.err;
    EXPECT_NE(after.err.find(" image, not palette indexes\n"), std::string::npos) << after.err;
  }
  EXPECT_FALSE(folder.Exists("x.png"));
}

TEST(Output, ASymbolicLinkIsWrittenThrough) {
  TempFolder folder;
  folder.Write("in.pgm", PnmBytes(PatternImage(6, 5, 8)));
  folder.MakeFolders("real");
  folder.Write("real/old.pgm", "old");
  ASSERT_EQ(symlink("real/old.pgm", folder.File("link.pgm").c_str()), 0);
  ASSERT_EQ(symlink("real/new.pgm", folder.File("dangling.pgm").c_str()), 0);
  ASSERT_EQ(symlink("link.pgm", folder.File("chain.pgm").c_str()), 0);
  for (const char* link : {"link.pgm", "dangling.pgm", "chain.pgm"}) {
    const Result result = RunScanproc({folder.File("in.pgm"), folder.File(link)});
    ASSERT_EQ(result.status, 0) << link << ": " << result.err;
    char target[256] = {0};
    EXPECT_GT(readlink(folder.File(link).c_str(), target, sizeof target - 1), 0)
        << link << " is still a link";
    EXPECT_TRUE(folder.Read(link) == folder.Read("in.pgm")) << link;
  }
  EXPECT_TRUE(folder.Read("real/old.pgm") == folder.Read("in.pgm"));
  EXPECT_TRUE(folder.Read("real/new.pgm") == folder.Read("in.pgm"));
  // A loop of links is an error, not a file.
  ASSERT_EQ(symlink("loop-b.pgm", folder.File("loop-a.pgm").c_str()), 0);
  ASSERT_EQ(symlink("loop-a.pgm", folder.File("loop-b.pgm").c_str()), 0);
  const Result loop = RunScanproc({folder.File("in.pgm"), folder.File("loop-a.pgm")});
  EXPECT_EQ(loop.status, 1);
  EXPECT_EQ(std::count(loop.err.begin(), loop.err.end(), '\n'), 1) << loop.err;
}

TEST(Output, AWriteErrorIsTheWritersNotTheLastStepsFault) {
  if (access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full";
  TempFolder folder;
  folder.Write("in.pgm", PnmBytes(PatternImage(300, 200, 8)));
  ASSERT_EQ(symlink("/dev/full", folder.File("full.pgm").c_str()), 0);
  ASSERT_EQ(symlink("/dev/full", folder.File("full.png").c_str()), 0);
  for (const char* out : {"full.pgm", "full.png"}) {
    const Result result = RunScanproc({"--quiet", "--step", "adjust:brightness=5", "--step", "histogram",
                                       folder.File("in.pgm"), folder.File(out)});
    EXPECT_EQ(result.status, 1) << out;
    EXPECT_EQ(result.err.rfind("scanproc: cannot write '" + folder.File(out) + "'", 0), 0u) << result.err;
    EXPECT_EQ(result.err.find("histogram"), std::string::npos) << result.err;
    EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
  }
}

}  // namespace
