// SPDX-License-Identifier: MIT
// Image formats end to end: files in every layout the readers take, round
// trips through every writer, resolution carried along, and damaged files.
#include <algorithm>
#include <cstdlib>
#include <functional>

#include <gtest/gtest.h>
#include <png.h>
#include <tiffio.h>

#include "tests/scanproc/FormatFiles.h"
#include "tests/scanproc/ScanprocRunner.h"
#include "tests/support/TempFolder.h"

namespace {

using namespace scanproctest;
using testsupport::TempFolder;

// Runs scanproc on image files and compares what it makes of them with pixels computed in the
// test. The sample functions here feed both sides: WriteTiff and WritePng turn them into files,
// ReadBack has scanproc convert such a file to PNM, and ExpectedPnm builds the bytes that should
// come out. Writers are tested by going from PNM to another format and back. The remaining tests
// cover resolution, damaged input, refused options and standard input; each test works in its own
// temporary folder.
uint32_t Pattern(uint32_t x, uint32_t y, uint32_t s) { return x * 7 + y * 13 + s * 101 + (x * y) % 5; }
// Both bytes of the 16-bit sample are the same, 0x12 giving 0x1212, so reduction to 8 bits must
// return exactly the low byte of Pattern, whether it drops the low half or divides by 257.
uint32_t Pattern16(uint32_t x, uint32_t y, uint32_t s) { return (Pattern(x, y, s) & 0xFF) * 257; }

// The PNM scanproc should produce for an image of `bpp` bits whose pixel
// (x, y) has the channels `pixel(x, y, c)`.
std::string ExpectedPnm(uint32_t width, uint32_t height, uint32_t bpp,
                        const std::function<uint8_t(uint32_t, uint32_t, uint32_t)>& pixel) {
  // The 1-bit branch below only sets bits and never clears one, so it relies on BlankScan leaving
  // them at 0.
  scanproc::Image image = BlankScan(width, height, bpp);
  for (uint32_t y = 0; y < height; ++y) {
    for (uint32_t x = 0; x < width; ++x) {
      if (bpp == 1) {
        // The leftmost pixel is the highest bit: x = 10 sets 0x20 in byte 1.
        if (pixel(x, y, 0) != 0) image.Row(y)[x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
      } else {
        for (uint32_t c = 0; c < bpp / 8; ++c) image.Row(y)[x * (bpp / 8) + c] = pixel(x, y, c);
      }
    }
  }
  return PnmBytes(image);
}

// Reads `file` with scanproc into a PNM and answers it.
std::string ReadBack(const TempFolder& folder, const std::string& file, std::string* err = nullptr) {
  // Neither 21 nor 17 rows divide by 5, so the layout tests end with a short strip, of 1 row and
  // of 2 rows. The "-" sends the PNM to standard output.
  const Result result = RunScanproc({"--strip-rows", "5", folder.File(file), "-"});
  if (err != nullptr) *err = result.err;
  // A failure is recorded without stopping, since a function that returns a value cannot use
  // ASSERT; the caller then compares whatever came out.
  EXPECT_EQ(result.status, 0) << file << ": " << result.err;
  return result.out;
}

TEST(Formats, TiffLayoutsAreRead) {
  TempFolder folder;
  const uint32_t w = 37, h = 21;
  struct Case {
    const char* name;
    TiffLayout layout;
    uint32_t (*sample)(uint32_t, uint32_t, uint32_t);
    uint32_t bpp;
    std::function<uint8_t(uint32_t, uint32_t, uint32_t)> expected;
  };
  auto layout = [&](uint16_t bits, uint16_t samples, uint16_t photometric, uint16_t compression) {
    TiffLayout l;
    l.width = w;
    l.height = h;
    l.bits = bits;
    l.samples = samples;
    l.photometric = photometric;
    l.compression = compression;
    return l;
  };
  auto gray = [](uint32_t x, uint32_t y, uint32_t) { return static_cast<uint8_t>(Pattern(x, y, 0)); };
  auto rgb = [](uint32_t x, uint32_t y, uint32_t c) { return static_cast<uint8_t>(Pattern(x, y, c)); };
  auto bit = [](uint32_t x, uint32_t y, uint32_t) { return static_cast<uint8_t>(Pattern(x, y, 0) & 1); };
  std::vector<Case> cases = {
      {"gray", layout(8, 1, PHOTOMETRIC_MINISBLACK, COMPRESSION_NONE), Pattern, 8, gray},
      {"gray lzw", layout(8, 1, PHOTOMETRIC_MINISBLACK, COMPRESSION_LZW), Pattern, 8, gray},
      {"gray deflate", layout(8, 1, PHOTOMETRIC_MINISBLACK, COMPRESSION_ADOBE_DEFLATE), Pattern, 8, gray},
      {"gray packbits", layout(8, 1, PHOTOMETRIC_MINISBLACK, COMPRESSION_PACKBITS), Pattern, 8, gray},
      {"gray min-is-white", layout(8, 1, PHOTOMETRIC_MINISWHITE, COMPRESSION_NONE), Pattern, 8,
       [](uint32_t x, uint32_t y, uint32_t) {
         return static_cast<uint8_t>(255 - (Pattern(x, y, 0) & 0xFF));
       }},
      {"gray 4 bits", layout(4, 1, PHOTOMETRIC_MINISBLACK, COMPRESSION_NONE), Pattern, 8,
       [](uint32_t x, uint32_t y, uint32_t) { return static_cast<uint8_t>((Pattern(x, y, 0) & 15) * 17); }},
      {"gray 16 bits", layout(16, 1, PHOTOMETRIC_MINISBLACK, COMPRESSION_LZW), Pattern16, 8, gray},
      {"bilevel g4", layout(1, 1, PHOTOMETRIC_MINISWHITE, COMPRESSION_CCITTFAX4), Pattern, 1, bit},
      {"bilevel min-is-black", layout(1, 1, PHOTOMETRIC_MINISBLACK, COMPRESSION_PACKBITS), Pattern, 1,
       [](uint32_t x, uint32_t y, uint32_t) { return static_cast<uint8_t>(1 - (Pattern(x, y, 0) & 1)); }},
      {"rgb", layout(8, 3, PHOTOMETRIC_RGB, COMPRESSION_NONE), Pattern, 24, rgb},
      {"rgb deflate", layout(8, 3, PHOTOMETRIC_RGB, COMPRESSION_ADOBE_DEFLATE), Pattern, 24, rgb},
      {"rgba", layout(8, 4, PHOTOMETRIC_RGB, COMPRESSION_LZW), Pattern, 24, rgb},
      {"rgb 16 bits", layout(16, 3, PHOTOMETRIC_RGB, COMPRESSION_NONE), Pattern16, 24, rgb},
      {"palette", layout(8, 1, PHOTOMETRIC_PALETTE, COMPRESSION_LZW), Pattern, 24,
       [](uint32_t x, uint32_t y, uint32_t c) {
         const uint32_t i = Pattern(x, y, 0) & 0xFF;
         return static_cast<uint8_t>(c == 0 ? i : c == 1 ? 255 - i : i / 2);
       }},
  };
  TiffLayout tiled = layout(8, 3, PHOTOMETRIC_RGB, COMPRESSION_LZW);
  tiled.tiled = true;
  cases.push_back({"rgb tiles", tiled, Pattern, 24, rgb});
  TiffLayout tiledGray = layout(8, 1, PHOTOMETRIC_MINISBLACK, COMPRESSION_NONE);
  tiledGray.tiled = true;
  cases.push_back({"gray tiles", tiledGray, Pattern, 8, gray});
  TiffLayout planes = layout(8, 3, PHOTOMETRIC_RGB, COMPRESSION_PACKBITS);
  planes.separate = true;
  cases.push_back({"rgb planes", planes, Pattern, 24, rgb});
  TiffLayout tiledPlanes = planes;
  tiledPlanes.tiled = true;
  cases.push_back({"rgb tiled planes", tiledPlanes, Pattern, 24, rgb});

  for (const Case& c : cases) {
    const std::string file = std::string(c.name) + ".tif";
    ASSERT_TRUE(WriteTiff(folder.File(file), c.layout, c.sample)) << c.name;
    EXPECT_EQ(ReadBack(folder, file), ExpectedPnm(w, h, c.bpp, c.expected)) << c.name;
  }
}

TEST(Formats, PngLayoutsAreRead) {
  TempFolder folder;
  const uint32_t w = 29, h = 17;
  auto gray = [](uint32_t x, uint32_t y, uint32_t) { return static_cast<uint8_t>(Pattern(x, y, 0)); };
  auto rgb = [](uint32_t x, uint32_t y, uint32_t c) { return static_cast<uint8_t>(Pattern(x, y, c)); };
  struct Case {
    const char* name;
    int bits, colour;
    bool interlaced;
    uint32_t (*sample)(uint32_t, uint32_t, uint32_t);
    uint32_t bpp;
    std::function<uint8_t(uint32_t, uint32_t, uint32_t)> expected;
    const char* notice;
  };
  const std::vector<Case> cases = {
      {"gray", 8, PNG_COLOR_TYPE_GRAY, false, Pattern, 8, gray, nullptr},
      {"gray interlaced", 8, PNG_COLOR_TYPE_GRAY, true, Pattern, 8, gray, nullptr},
      {"gray 16", 16, PNG_COLOR_TYPE_GRAY, false, Pattern16, 8, gray, "16-bit samples reduced to 8 bits"},
      {"gray 2", 2, PNG_COLOR_TYPE_GRAY, false, Pattern, 8,
       [](uint32_t x, uint32_t y, uint32_t) { return static_cast<uint8_t>((Pattern(x, y, 0) & 3) * 85); },
       nullptr},
      {"bilevel", 1, PNG_COLOR_TYPE_GRAY, false, Pattern, 1,
       [](uint32_t x, uint32_t y, uint32_t) { return static_cast<uint8_t>(1 - (Pattern(x, y, 0) & 1)); },
       nullptr},
      {"gray alpha", 8, PNG_COLOR_TYPE_GRAY_ALPHA, false, Pattern, 8, gray, "alpha channel dropped"},
      {"rgb", 8, PNG_COLOR_TYPE_RGB, false, Pattern, 24, rgb, nullptr},
      {"rgb interlaced", 8, PNG_COLOR_TYPE_RGB, true, Pattern, 24, rgb, nullptr},
      {"rgba 16", 16, PNG_COLOR_TYPE_RGBA, false, Pattern16, 24, rgb, "alpha channel dropped"},
      {"palette", 8, PNG_COLOR_TYPE_PALETTE, false, Pattern, 24,
       [](uint32_t x, uint32_t y, uint32_t c) {
         const uint32_t i = Pattern(x, y, 0) & 0xFF;
         return static_cast<uint8_t>(c == 0 ? i : c == 1 ? 255 - i : i / 2);
       },
       "palette image read as 24-bit colour"},
  };
  for (const Case& c : cases) {
    const std::string file = std::string(c.name) + ".png";
    PngLayout layout;
    layout.width = w;
    layout.height = h;
    layout.bits = c.bits;
    layout.colourType = c.colour;
    layout.interlaced = c.interlaced;
    ASSERT_TRUE(WritePng(folder.File(file), layout, c.sample)) << c.name;
    EXPECT_EQ(ReadBack(folder, file), ExpectedPnm(w, h, c.bpp, c.expected)) << c.name;
    const Result verbose = RunScanproc({"--verbose", folder.File(file), folder.File("v.pnm")});
    EXPECT_EQ(verbose.status, 0);
    if (c.notice != nullptr) {
      EXPECT_NE(verbose.err.find(std::string("scanproc: ") + c.notice + "\n"), std::string::npos)
          << c.name << ": " << verbose.err;
    }
  }
}

TEST(Formats, LosslessWritersRoundTripByteForByte) {
  TempFolder folder;
  struct Case {
    uint32_t bpp;
    const char* extension;
    const char* compression;
  };
  const Case cases[] = {
      {1, "png", nullptr},  {8, "png", nullptr},    {24, "png", "9"},       {24, "png", "0"},
      {1, "tif", nullptr},  {1, "tif", "none"},     {1, "tif", "packbits"}, {1, "tif", "lzw"},
      {8, "tiff", nullptr}, {8, "tif", "deflate"},  {8, "tif", "packbits"}, {24, "tif", nullptr},
      {24, "tif", "none"},  {24, "tif", "deflate"}, {24, "pnm", nullptr},
  };
  for (const Case& c : cases) {
    const std::string pnm = PnmBytes(PatternImage(43, 70, c.bpp));
    folder.Write("in.pnm", pnm);
    const std::string out = std::string("out.") + c.extension;
    std::vector<std::string> arguments = {"--strip-rows", "9", folder.File("in.pnm"), folder.File(out)};
    if (c.compression != nullptr) arguments.insert(arguments.begin(), {"--compression", c.compression});
    const Result written = RunScanproc(arguments);
    ASSERT_EQ(written.status, 0) << c.bpp << " " << c.extension << ": " << written.err;
    EXPECT_EQ(ReadBack(folder, out), pnm)
        << c.bpp << " bits " << c.extension << " " << (c.compression != nullptr ? c.compression : "");
  }
}

TEST(Formats, JpegKeepsItsSizeAndComesClose) {
  TempFolder folder;
  for (uint32_t bpp : {8u, 24u}) {
    scanproc::Image image = PatternImage(64, 48, bpp);
    for (size_t i = 0; i < image.pixels.size(); ++i)
      image.pixels[i] = static_cast<uint8_t>(100 + (i % 3) * 20);
    folder.Write("in.pnm", PnmBytes(image));
    ASSERT_EQ(RunScanproc({"--quality", "95", folder.File("in.pnm"), folder.File("out.jpg")}).status, 0);
    const std::string back = ReadBack(folder, "out.jpg");
    const std::string expected = PnmBytes(image);
    ASSERT_EQ(back.size(), expected.size()) << bpp;
    const size_t header = expected.size() - image.pixels.size();
    EXPECT_EQ(back.substr(0, header), expected.substr(0, header));
    int worst = 0;
    for (size_t i = header; i < back.size(); ++i) {
      worst = std::max(
          worst, std::abs(static_cast<unsigned char>(back[i]) - static_cast<unsigned char>(expected[i])));
    }
    EXPECT_LE(worst, 12) << bpp;
  }
  folder.Write("bits.pbm", PnmBytes(PatternImage(8, 8, 1)));
  const Result bilevel = RunScanproc({folder.File("bits.pbm"), folder.File("bits.jpg")});
  EXPECT_EQ(bilevel.status, 1);
  EXPECT_NE(bilevel.err.find("JPEG output holds 8-bit gray or 24-bit colour"), std::string::npos);
  EXPECT_FALSE(folder.Exists("bits.jpg"));
}

TEST(Formats, ResolutionTravelsThroughEveryFormat) {
  TempFolder folder;
  // In a PNM the resolution sits in a comment line. The twelve bytes are the 2 x 2 pixels of 3
  // samples.
  folder.Write("in.ppm", "P6\n# resolution 600 dpi\n2 2\n255\n" + std::string(12, 'x'));
  std::string previous = "in.ppm";
  // Each output is the next input, so a format that lost the resolution would spoil the last file.
  // Rounding must not build up either: PNG keeps 600 dpi as 23622 per metre, which is 599.9988 dpi
  // and has to be read as 600 again.
  for (const char* next : {"a.png", "b.tif", "c.jpg", "d.png", "e.ppm"}) {
    const Result result = RunScanproc({folder.File(previous), folder.File(next)});
    ASSERT_EQ(result.status, 0) << next << ": " << result.err;
    previous = next;
  }
  EXPECT_EQ(folder.Read("e.ppm").rfind("P6\n# resolution 600 dpi\n2 2\n255\n", 0), 0u);

  TiffLayout centimetres;
  centimetres.width = centimetres.height = 4;
  // 118.11 x 2.54 is 299.9994, so the expected 300 also needs rounding to the nearest whole
  // number.
  centimetres.dpi = 118.11f;  // 300 dpi in pixels per centimetre
  centimetres.centimetres = true;
  ASSERT_TRUE(WriteTiff(folder.File("cm.tif"), centimetres, Pattern));
  ASSERT_EQ(RunScanproc({folder.File("cm.tif"), folder.File("cm.pgm")}).status, 0);
  EXPECT_EQ(folder.Read("cm.pgm").rfind("P5\n# resolution 300 dpi\n", 0), 0u);
}

TEST(Formats, DamagedFilesFailWithOneLineAndNoOutput) {
  TempFolder folder;
  folder.Write("in.pnm", PnmBytes(PatternImage(120, 90, 24)));
  for (const char* extension : {"png", "tif", "jpg"}) {
    const std::string good = std::string("good.") + extension;
    ASSERT_EQ(RunScanproc({folder.File("in.pnm"), folder.File(good)}).status, 0) << extension;
    const std::string bytes = folder.Read(good);
    ASSERT_GT(bytes.size(), 200u);
    std::string flipped = bytes;
    for (size_t i = bytes.size() / 3; i < bytes.size() / 3 + 64; ++i)
      flipped[i] = static_cast<char>(~flipped[i]);
    std::string header = bytes;
    for (size_t i = 4; i < 40; ++i) header[i] = static_cast<char>(0x5A);
    const std::vector<std::pair<std::string, std::string>> damages = {
        {"truncated", bytes.substr(0, bytes.size() / 2)},
        {"signature only", bytes.substr(0, 8)},
        {"corrupt data", flipped},
        {"corrupt header", header},
    };
    for (const auto& damage : damages) {
      const std::string bad = std::string("bad.") + extension;
      folder.Write(bad, damage.second);
      const std::string out =
          std::string("out-") + extension + "-" + std::to_string(&damage - &damages[0]) + ".ppm";
      const Result result = RunScanproc({folder.File(bad), folder.File(out)});
      // A flipped run inside compressed data may still decode: then the
      // file is read, but never with more than one error line.
      if (result.status == 0) {
        EXPECT_NE(damage.first, "truncated") << extension;
        continue;
      }
      EXPECT_EQ(result.status, 1) << extension << " " << damage.first;
      EXPECT_EQ(result.err.rfind("scanproc: ", 0), 0u) << result.err;
      EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1)
          << extension << " " << damage.first << ": " << result.err;
      EXPECT_FALSE(folder.Exists(out)) << extension << " " << damage.first;
    }
  }
}

TEST(Formats, OutputOptionsAreChecked) {
  TempFolder folder;
  folder.Write("in.pgm", PnmBytes(PatternImage(4, 4, 8)));
  // An unknown method for TIFF, a level above 9 for PNG, a bilevel method for an 8-bit image, and
  // a quality just below and just above 1 to 100.
  const std::vector<std::vector<std::string>> cases = {
      {"--compression", "zip", folder.File("in.pgm"), folder.File("o.tif")},
      {"--compression", "10", folder.File("in.pgm"), folder.File("o.png")},
      {"--compression", "g4", folder.File("in.pgm"), folder.File("o.tif")},
      {"--quality", "0", folder.File("in.pgm"), folder.File("o.jpg")},
      {"--quality", "101", folder.File("in.pgm"), folder.File("o.jpg")},
  };
  for (const auto& arguments : cases) {
    const Result result = RunScanproc(arguments);
    // The two failure statuses are not told apart here; it is enough that the run fails and says
    // something.
    EXPECT_NE(result.status, 0) << arguments[0] << " " << arguments[1];
    EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n') >= 1, true);
  }
  // Looked at after the loop, since a file left by one of the runs would still be there.
  EXPECT_FALSE(folder.Exists("o.tif"));
  EXPECT_FALSE(folder.Exists("o.png"));
  EXPECT_FALSE(folder.Exists("o.jpg"));
}

TEST(Formats, StandardInputTakesEveryFormat) {
  TempFolder folder;
  const std::string pnm = PnmBytes(PatternImage(31, 12, 24));
  folder.Write("in.ppm", pnm);
  for (const char* file : {"s.png", "s.tif", "s.ppm"}) {
    ASSERT_EQ(RunScanproc({folder.File("in.ppm"), folder.File(file)}).status, 0);
    // The second argument is what the program reads as standard input. With "-" there is no file
    // name or extension to go by, so the format has to be found from the bytes themselves.
    const Result piped = RunScanproc({"-", "-"}, folder.Read(file));
    EXPECT_EQ(piped.status, 0) << file << ": " << piped.err;
    EXPECT_EQ(piped.out, pnm) << file;
  }
}

}  // namespace
