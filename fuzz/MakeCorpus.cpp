// SPDX-License-Identifier: MIT
// Writes the seed corpus of every harness, a few inputs each, from the tests'
// own generators: random and blank images of each depth, image files written
// by the format libraries and by scanproc's writers, synthetic scans of the
// scanner glass, and ICC profiles made with Little CMS.
// Usage: fuzz_corpus FOLDER (the harness folders are made inside it).
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

#include <vector>

#include "fuzz/CorpusWriter.h"
#include "tests/colour_management/ProfileFixtures.h"
#include "tests/scanproc/FormatFiles.h"
#include "tests/support/GlassScan.h"
#include "tests/support/TestImages.h"
#include "tools/scanproc/ImageFiles.h"

namespace {

using fuzz::CorpusWriter;
using testsupport::RandomBytes;
using testsupport::RandomImage;
using testsupport::TestImage;

std::string g_root;

void Save(const std::string& family, const std::string& name, const std::vector<uint8_t>& bytes) {
  const std::string folder = g_root + "/" + family;
  mkdir(folder.c_str(), 0755);
  std::ofstream(folder + "/" + name, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::vector<uint8_t> ReadFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

// Indexes into the driver's tables of depths and alignments.
const uint8_t kDepth1 = 0, kDepth8 = 1, kDepth24 = 2;
const uint8_t kAlign1 = 0, kAlign4 = 1;

uint8_t DepthIndex(uint32_t bpp) { return bpp == 1 ? kDepth1 : bpp == 8 ? kDepth8 : kDepth24; }

// A small setting as the harnesses read one: a set bit, then a signed byte.
CorpusWriter& Small(CorpusWriter& w, int8_t value) { return w.U8(1).U8(static_cast<uint8_t>(value)); }

void FilterSeeds() {
  const struct {
    uint32_t bpp, alignment;
    uint8_t code;
  } cases[] = {{8, 1, 4}, {24, 4, 6}, {24, 1, 32}, {8, 4, 9}};
  int n = 0;
  for (const auto& c : cases) {
    const TestImage image = RandomImage(37, 20, c.bpp, c.alignment, 100 + n);
    CorpusWriter w;
    w.Geometry(37, DepthIndex(c.bpp), c.alignment == 1 ? kAlign1 : kAlign4);
    w.U8(0).U8(1).U8(static_cast<uint8_t>(c.code + 2));  // a predefined kernel
    w.Calls({9, 11}, 0).Bytes(image.pixels);
    Save("ImageFilter", "system-" + std::to_string(n++), w.Data());
  }
  // A custom 3 x 3 kernel given by coefficients.
  const TestImage image = RandomImage(20, 12, 24, 1, 7);
  CorpusWriter w;
  w.Geometry(20, kDepth24, kAlign1).U8(1).U8(0).U32(9).U32(0);
  for (int8_t k : {1, 1, 1, 1, 1, 1, 1, 1, 1}) Small(w, k);
  w.U8(0).Calls({6, 6}, 0).Bytes(image.pixels);
  Save("ImageFilter", "custom", w.Data());
}

void DescreenSeeds() {
  int n = 0;
  for (uint32_t bpp : {8u, 24u}) {
    for (uint8_t dpi : {0, 1, 2}) {
      const TestImage image = RandomImage(31, 24, bpp, 4, 200 + n);
      CorpusWriter w;
      w.U8(dpi).Geometry(31, DepthIndex(bpp), kAlign4).U8(0).Calls({8, 8, 8}, 0).Bytes(image.pixels);
      Save("ImageDescreen", "strips-" + std::to_string(n++), w.Data());
    }
  }
}

// Paper with dark strokes whose red lies a pixel to the right, the fringes
// the filter removes, and random colour.
TestImage Strokes(uint32_t width, uint32_t height, uint32_t alignment) {
  TestImage image = testsupport::BlankImage(width, height, 24, alignment, 240);
  for (uint32_t y = 3; y < height; y += 7) {
    for (uint32_t x = 2; x + 3 < width; ++x) {
      uint8_t* pixel = image.Row(y) + 3 * x;
      pixel[0] = 20;
      pixel[1] = pixel[2] = 20;
      pixel[3] = 200;  // the red of the next pixel lags
    }
  }
  return image;
}

void FringeSeeds() {
  int n = 0;
  for (uint8_t dpi : {0, 1, 2}) {
    const TestImage image = n == 1 ? RandomImage(40, 30, 24, 4, 300) : Strokes(40, 30, 4);
    CorpusWriter w;
    w.U8(dpi).Geometry(40, kDepth24, kAlign4).Calls({10, 10, 10}, 0).Bytes(image.pixels);
    Save("FringeRemoval", "text-" + std::to_string(n++), w.Data());
  }
  // Strips after fsLast without a new fsFirst: the size query once announced
  // a row more than the call wrote.
  const TestImage image = Strokes(22, 30, 4);
  CorpusWriter w;
  w.U8(0).Geometry(22, kDepth24, kAlign4).U8(5);  // six calls
  w.U8(fsFirst).U8(8).U8(0).U8(fsLast).U8(0).U8(1).U8(fsMiddle).U8(11).U8(0);
  w.U8(fsMiddle).U8(3).U8(0).U8(fsLast).U8(0).U8(1).U8(fsLast).U8(4).U8(0);
  Save("FringeRemoval", "middle-after-last", w.Bytes(image.pixels).Data());
}

void ExposureSeeds() {
  // The correction filter: a shadow lift with local correction, colour.
  for (int local = 0; local < 2; ++local) {
    const TestImage image = RandomImage(24, 16, 24, 1, 400 + local);
    CorpusWriter w;
    w.U8(0);
    for (int k = 0; k < 4; ++k) {
      Small(w, 5);               // brightness
      Small(w, 10);              // contrast
      w.U8(1).U8(7);             // gamma 2.2
      Small(w, local ? 40 : 0);  // shadow
      Small(w, local ? 30 : 0);  // highlight
    }
    w.U8(0);  // no inversion
    Small(w, 0);
    Small(w, 0);
    w.Geometry(24, kDepth24, kAlign1).U8(0).U8(0).U16(16).U8(0).U8(0);
    w.Calls({8, 8}, 0).Bytes(image.pixels);
    Save("Exposure", local ? "expcorr-local" : "expcorr-curves", w.Data());
  }
  // The adjustment, gray and colour.
  for (uint32_t bpp : {8u, 24u}) {
    const TestImage image = RandomImage(30, 12, bpp, 1, 410 + bpp);
    CorpusWriter w;
    w.U8(1);
    for (int8_t value : {10, 20, 100, 50, 50}) {
      for (int k = 0; k < 4; ++k) Small(w, value);
    }
    w.U8(bpp == 8 ? 0 : 1).U8(0);
    Small(w, 0);
    Small(w, 0);
    w.U8(1).Geometry(30, DepthIndex(bpp), kAlign1).Calls({6, 6}, 0).Bytes(image.pixels);
    Save("Exposure", "adjustment-" + std::to_string(bpp), w.Data());
  }
}

void BackgroundSeeds() {
  int n = 0;
  for (uint32_t bpp : {8u, 24u}) {
    for (int8_t strength : {40, -30}) {
      const TestImage image = RandomImage(33, 20, bpp, 4, 500 + n);
      CorpusWriter w;
      Small(w, strength).U8(150).U8(0);
      Small(w, 0);
      w.Geometry(33, DepthIndex(bpp), kAlign4).Calls({10, 10}, 0).Bytes(image.pixels);
      Save("BackgroundRemoval", "strips-" + std::to_string(n++), w.Data());
    }
  }
}

void ResampleSeeds() {
  const struct {
    uint8_t method;  // index into the harness's methods
    uint32_t bpp;
    uint8_t dstWidth, dstHeight;
  } cases[] = {{0, 8, 0, 0}, {0, 24, 0, 0}, {0, 1, 0, 0}, {2, 24, 17, 9},
               {1, 8, 2, 0}, {3, 24, 1, 0}, {4, 1, 3, 0}};
  int n = 0;
  for (const auto& c : cases) {
    const TestImage image = RandomImage(26, 24, c.bpp, 1, 600 + n);
    CorpusWriter w;
    w.U8(1).U8(c.method).U8(1);
    w.U8(0).U8(24).U8(0).U8(c.dstWidth).U8(0).U8(c.dstHeight).U8(1);
    w.Geometry(26, DepthIndex(c.bpp), kAlign1).Calls({8, 8, 8}, 0).Bytes(image.pixels);
    Save("Resample", "method-" + std::to_string(n++), w.Data());
  }
}

void TransformSeeds() {
  int n = 0;
  for (uint8_t operation = 0; operation < 5; ++operation) {
    const uint32_t bpp = n % 3 == 0 ? 1 : n % 3 == 1 ? 8 : 24;
    const TestImage image = RandomImage(19, 13, bpp, 1, 700 + n);
    CorpusWriter w;
    w.U8(operation).U16(19).U16(13).U8(static_cast<uint8_t>(bpp == 1 ? 0 : bpp == 8 ? 1 : 2)).U8(1);
    w.Bytes(image.pixels);
    Save("ImageTransform", "operation-" + std::to_string(n++), w.Data());
  }
}

void ColourSeeds() {
  const std::vector<uint8_t> palette = RandomBytes(1024, 800);
  const TestImage image = RandomImage(40, 10, 24, 1, 801);
  CorpusWriter convert;
  convert.U8(0).Bytes(palette).U8(4).U8(0).U16(40).U8(1);
  convert.U8(2).U8(5).U8(10).U8(5).U8(1).U8(3).Bytes(image.pixels);
  Save("Colour", "convertor", convert.Data());
  CorpusWriter nearest;
  nearest.U8(1).Bytes(palette).Bytes(RandomBytes(200, 802));
  Save("Colour", "nearest", nearest.Data());
  CorpusWriter histogram;
  histogram.U8(2).Bytes(palette).U8(1).U8(2).U16(600).U16(900).Bytes(image.pixels);
  Save("Colour", "histogram", histogram.Data());
  CorpusWriter halftone;
  halftone.U8(3).Bytes(palette).U8(1);
  Save("Colour", "palette", halftone.Data());
}

void EstimatorSeeds() {
  const TestImage colour = RandomImage(50, 40, 24, 1, 900);
  CorpusWriter expcorr;
  expcorr.U8(0).U8(3).U16(50).U16(40).U8(0).U8(0).U8(0).U8(0).U8(3);
  for (uint8_t stage : {0, 1, 2}) expcorr.U8(14).U8(stage);
  expcorr.Bytes(colour.pixels);
  Save("Estimators", "define-expcorr", expcorr.Data());
  CorpusWriter cast;
  cast.U8(1).U8(3).U16(50).U16(40).U8(1).U8(3);
  for (uint8_t stage : {0, 1, 2}) cast.U8(13).U8(stage);
  cast.U16(0).U16(0).U16(50).U16(40).U8(1).U32(5).U32(0xFFFFFFFBu).U32(0).U32(0).U8(10).Bytes(colour.pixels);
  Save("Estimators", "colour-cast", cast.Data());
  const TestImage page = RandomImage(128, 96, 8, 4, 901);
  CorpusWriter level;
  level.U8(2).U8(1).U8(0).U8(150).U16(128).U16(96).U8(0).U8(0).U8(150).U8(180).U8(0).Bytes(page.pixels);
  Save("Estimators", "background-level", level.Data());
}

void SettingsSeeds() {
  const std::string settings[] = {
      "[Modules]\nImageProcessing=3\n[Format]\nShowTime=1\nShowModule=1\nShowThread=1\n",
      "[Modules]\r\nImageProcessing=2\r\n",
      "[Modules]\nImageProcessing=1\n[Format]\nShowModule=1\n",
      "[Modules]\nImageProcessing=6844\n[Format]\nShowTime=text\n",
  };
  const std::string messages[] = {"CImageFilter::Apply: rows 7", std::string(1100, 'x'), "a\nb\r\nc", ""};
  for (int n = 0; n < 4; ++n) {
    CorpusWriter w;
    w.U16(static_cast<uint16_t>(settings[n].size())).Text(settings[n]).Text(messages[n]);
    Save("Settings", "settings-" + std::to_string(n), w.Data());
  }
}

uint32_t Sample(uint32_t x, uint32_t y, uint32_t s) { return x * 37u + y * 11u + s * 101u; }

void ReaderSeeds() {
  const std::string scratch = g_root + "/.scratch";
  mkdir(scratch.c_str(), 0755);
  scanproctest::PngLayout png;
  png.width = 13;
  png.height = 7;
  for (int colourType : {0, 2, 3}) {
    png.colourType = colourType;
    png.bits = colourType == 3 ? 4 : 8;
    const std::string path = scratch + "/seed.png";
    if (scanproctest::WritePng(path, png, Sample))
      Save("ImageReaders", "png-" + std::to_string(colourType), ReadFile(path));
  }
  scanproctest::TiffLayout tiff;
  tiff.width = 11;
  tiff.height = 9;
  const struct {
    uint16_t bits, samples, photometric, compression;
    bool tiled;
  } tiffs[] = {{8, 1, 1, 1, false}, {8, 3, 2, 5, false}, {1, 1, 0, 32773, false}, {8, 3, 2, 8, true}};
  int n = 0;
  for (const auto& t : tiffs) {
    tiff.bits = t.bits;
    tiff.samples = t.samples;
    tiff.photometric = t.photometric;
    tiff.compression = t.compression;
    tiff.tiled = t.tiled;
    const std::string path = scratch + "/seed.tif";
    if (scanproctest::WriteTiff(path, tiff, Sample))
      Save("ImageReaders", "tiff-" + std::to_string(n), ReadFile(path));
    ++n;
  }
  // JPEG and PNM through scanproc's own writers.
  for (const char* name : {"seed.jpg", "seed.pgm", "seed.ppm", "seed.pbm"}) {
    const std::string path = scratch + "/" + name;
    const std::string extension = std::string(name).substr(5);
    scanproc::ImageInfo info;
    info.width = 12;
    info.height = 8;
    info.bpp = extension == "pbm" ? 1 : extension == "pgm" ? 8 : 24;
    const TestImage image = RandomImage(info.width, info.height, info.bpp, 1, 1000 + info.bpp);
    std::string error;
    scanproc::WriteOptions options;
    auto writer = scanproc::CreateImageWriter(path, options, &error);
    if (writer && writer->Begin(info, &error) &&
        writer->WriteRows(image.pixels.data(), info.height, &error) && writer->Finish(&error)) {
      Save("ImageReaders", extension, ReadFile(path));
    } else {
      fprintf(stderr, "fuzz_corpus: %s: %s\n", name, error.c_str());
    }
    remove(path.c_str());
  }
  remove((scratch + "/seed.png").c_str());
  remove((scratch + "/seed.tif").c_str());
  rmdir(scratch.c_str());
}

// Small scenes of the glass at 75 and 100 dpi, gray and colour, with the
// margins 0 and 25.4 (the harness's table entries 0 and 1).
void AutoCropSeeds() {
  using testsupport::GlassDocument;
  using testsupport::GlassDocumentKind;
  const struct {
    double dpi;
    bool colour;
    uint8_t margin;
    GlassDocumentKind kind;
    double degrees;
    double band;
  } cases[] = {{75, false, 0, GlassDocumentKind::BusinessCard, 4, 0},
               {100, false, 1, GlassDocumentKind::Photograph, -7, 0.3},
               {75, true, 1, GlassDocumentKind::TextPage, 2, 0},
               {100, false, 0, GlassDocumentKind::BusinessCard, 12, 0}};
  int n = 0;
  for (const auto& c : cases) {
    testsupport::GlassScene scene;
    scene.widthInches = 2.9;
    scene.heightInches = 2.9;
    GlassDocument document;
    document.kind = c.kind;
    document.centreX = 1.45;
    document.centreY = 1.4;
    document.width = 1.8;
    document.height = c.kind == GlassDocumentKind::TextPage ? 2.2 : 1.1;
    document.degrees = c.degrees;
    scene.documents.push_back(document);
    scene.bands[0] = c.band;
    scene.specks = 3;
    scene.seed = 40 + n;
    const testsupport::GlassScan scan = testsupport::RenderGlassScan(scene, c.dpi, c.colour);
    // The first scene also with an infinite margin and one that is no number
    // (entries 7 and 9), which once gave the empty box.
    const struct {
      uint8_t margin;
      std::string name;
    } margins[] = {
        {c.margin, "glass-" + std::to_string(n)}, {7, "margin-infinite"}, {9, "margin-not-a-number"}};
    for (const auto& m : margins) {
      CorpusWriter w;
      w.U8(c.colour ? 1 : 0)
          .U8(1)
          .U16(static_cast<uint16_t>(c.dpi - 1))
          .U8(static_cast<uint8_t>(2 * m.margin))
          .U32(0);
      w.U16(static_cast<uint16_t>(scan.width))
          .U16(static_cast<uint16_t>(scan.height))
          .U8(1)
          .Bytes(scan.pixels);
      Save("ImageAutoCrop", m.name, w.Data());
      if (n != 0) break;
    }
    ++n;
  }
}

// Sources the preview is made for, in every colour mode and direction, fed
// in bitmap rows or raw rows.
void PreviewSeeds() {
  const struct {
    uint16_t width, height;
    uint8_t depthIndex;  // 1, 8, 24 bits
    uint8_t colorMode, direction;
    uint16_t displayWidth, displayHeight;
    bool raw;
  } cases[] = {{40, 30, 2, 4, 0, 20, 15, false},
               {33, 21, 1, 5, 1, 33, 21, false},
               {50, 12, 0, 1, 2, 25, 6, false},
               {24, 18, 2, 3, 3, 48, 36, true},
               {30, 20, 2, 2, 0, 15, 10, true}};
  int n = 0;
  for (const auto& c : cases) {
    const uint32_t depth = c.depthIndex == 0 ? 1 : c.depthIndex == 1 ? 8 : 24;
    const uint32_t stride = (c.width * depth + 31) / 32 * 4;
    const bool columns = c.direction >= 2;
    CorpusWriter w;
    w.U8(1).U32(c.width - 1u).U8(1).U32(c.height - 1u).U8(c.depthIndex).U8(0).U8(1).U16(0).U8(0);
    w.U8(c.colorMode).U8(1).U16(c.displayWidth).U16(c.displayHeight).U8(0).U8(c.direction);
    // Four chunks of a quarter of the image each (kind bits 2-3: the size given).
    const uint32_t rowBytes = c.raw ? 3u * c.width : stride;
    const uint32_t stripStride = (c.width / 4u * depth + 31) / 32 * 4;
    const uint32_t chunk = columns && !c.raw ? stripStride * c.height : rowBytes * (c.height / 4);
    w.U8(4);
    for (int k = 0; k < 4; ++k)
      w.U8(static_cast<uint8_t>(4 | (c.raw ? 1 : 0))).U16(static_cast<uint16_t>(chunk)).U16(1);
    w.Bytes(RandomBytes(4 * chunk, 1100 + n));
    Save("PreviewImage", "source-" + std::to_string(n++), w.Data());
  }
}

// The test profiles, each in another folder and with another monitor name
// (flags bits 1-2 and 3-5 of the harness).
void ColourManagementSeeds() {
  using testsupport::ProfileKind;
  const struct {
    ProfileKind kind;
    const char* name;
    uint8_t intent, flags;
  } cases[] = {{ProfileKind::Scanner, "scanner", 0, 0 << 1 | 1 << 3 | 1},
               {ProfileKind::Srgb, "srgb", 1, 1 << 1 | 0 << 3},
               {ProfileKind::SrgbColorSpace, "srgb-space", 2, 2 << 1 | 4 << 3},
               {ProfileKind::WideMonitor, "wide-monitor", 3, 0 << 1 | 0 << 3 | 1},
               {ProfileKind::Gray, "gray", 0, 0 << 1 | 2 << 3},
               {ProfileKind::Cmyk, "cmyk", 1, 2 << 1 | 1 << 3}};
  for (const auto& c : cases) {
    CorpusWriter w;
    w.U8(c.intent).U8(c.flags).U8(5).U8(3).U8(0).Bytes(testsupport::MakeProfile(c.kind));
    Save("ColourManagement", c.name, w.Data());
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: fuzz_corpus FOLDER\n");
    return 2;
  }
  g_root = argv[1];
  mkdir(g_root.c_str(), 0755);
  FilterSeeds();
  DescreenSeeds();
  FringeSeeds();
  ExposureSeeds();
  BackgroundSeeds();
  ResampleSeeds();
  TransformSeeds();
  ColourSeeds();
  EstimatorSeeds();
  SettingsSeeds();
  ReaderSeeds();
  AutoCropSeeds();
  PreviewSeeds();
  ColourManagementSeeds();
  return 0;
}
