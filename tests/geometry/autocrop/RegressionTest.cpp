// SPDX-License-Identifier: MIT
// The crop's exact results on a fixed set of scans, so that any change of
// a box or of a detected document shows: random glass scenes at 150, 300
// and 600 dpi in gray and colour, the benchmark's two-document scan, and the
// hand-drawn whole scans of the other tests. Each row holds the box that
// CImageAutoCrop answers and a digest of the whole detection record (working
// size, scale, margin, bands and every field of every document).
//
// The rows were taken from the code as it stood when they were written. To
// regenerate them after an intended change of results, set every expected
// row's numbers to 0, run
//   build/release/bin/geometry_autocrop_tests --gtest_filter='CropRegression*'
// and paste the rows the failures print ("actual row: ...").
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstring>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Include/ImageProcessing.h"
#include "geometry/autocrop/DetectBoundingBox.h"
#include "tests/geometry/autocrop/CropTestImages.h"
#include "tests/support/GlassScan.h"

namespace {

using namespace autocrop;
using croptest::Canvas;
using testsupport::GlassScan;

constexpr double kPi = 3.14159265358979323846;
// Every CImageAutoCrop run uses this margin, so the margin's arithmetic is
// part of every row.
constexpr double kMargin = 2.0;

struct Result {
  unsigned long left, top, right, bottom;
  uint32_t documents;
  uint64_t digest;
};

bool operator==(const Result& a, const Result& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom &&
         a.documents == b.documents && a.digest == b.digest;
}

// FNV-1a over the bytes of each value fed to it.
struct Digest {
  uint64_t hash = 14695981039346656037ull;
  template <typename T>
  void Add(const T& value) {
    unsigned char bytes[sizeof(T)];
    memcpy(bytes, &value, sizeof(T));
    for (unsigned char b : bytes) {
      hash ^= b;
      hash *= 1099511628211ull;
    }
  }
};

uint64_t DigestOf(const AutoCropDetection& d) {
  Digest h;
  h.Add(d.W);
  h.Add(d.H);
  h.Add(d.scale);
  h.Add(d.marginPixels);
  for (const BorderBand& band : d.bands) {
    h.Add(band.width);
    h.Add(band.clear);
  }
  h.Add(d.wholeImage);
  h.Add(d.documentCount);
  for (uint32_t i = 0; i < d.documentCount; ++i) {
    const CropRegion& r = d.documents[i];
    for (int k = 0; k < 4; ++k) h.Add(r.boxX[k]);
    for (int k = 0; k < 4; ++k) h.Add(r.boxY[k]);
    h.Add(r.slope);
    h.Add(r.angle);
    h.Add(r.pixels);
    h.Add(r.cx);
    h.Add(r.cy);
    h.Add(r.area);
    h.Add(r.status);
    for (int k = 0; k < 8; ++k) h.Add(r.quad[k]);
    h.Add(r.label);
    for (int k = 0; k < 4; ++k) h.Add(r.sideFound[k]);
  }
  return h.hash;
}

// The crop's box and the detection record of one image.
Result Crop(const uint8_t* pixels, uint32_t width, uint32_t height, uint32_t bytesPerPixel, uint32_t dpi) {
  Result result = {};
  CImageAutoCrop crop;
  EXPECT_TRUE(crop.Create(static_cast<unsigned char>(bytesPerPixel), dpi, kMargin));
  EXPECT_EQ(crop.Apply(pixels, width, height), static_cast<unsigned long>(bytesPerPixel) * width * height);
  result.left = crop.getLeft();
  result.top = crop.getTop();
  result.right = crop.getRight();
  result.bottom = crop.getBottom();
  AutoCropDetection detection;
  const AutoCropParams params = {dpi, 75, kMargin, 50};
  EXPECT_EQ(DetectDocuments(pixels, width, height, 8 * bytesPerPixel, params, &detection), 1);
  result.documents = detection.documentCount;
  result.digest = DigestOf(detection);
  ReleaseDetection(&detection);
  return result;
}

std::string Row(const Result& r) {
  char text[160];
  snprintf(text, sizeof text, "%lu, %lu, %lu, %lu, %" PRIu32 ", 0x%016" PRIx64 "ull", r.left, r.top, r.right,
           r.bottom, r.documents, r.digest);
  return text;
}

void ExpectRow(const std::string& name, const Result& actual, const Result& expected) {
  EXPECT_TRUE(actual == expected) << name << "\n  actual row:   " << Row(actual)
                                  << "\n  expected row: " << Row(expected);
}

struct SceneCase {
  uint32_t seed;
  uint32_t dpi;
  Result colour;  // the colour scan
  Result gray;    // its gray scan (GrayGlassScan)
};

void RunScenes(const SceneCase* cases, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    const SceneCase& c = cases[i];
    const GlassScan colour = testsupport::RenderGlassScan(testsupport::RandomGlassScene(c.seed), c.dpi, true);
    const GlassScan gray = testsupport::GrayGlassScan(colour);
    const std::string name = "seed " + std::to_string(c.seed) + ", " + std::to_string(c.dpi) + " dpi, ";
    ExpectRow(name + "colour", Crop(colour.pixels.data(), colour.width, colour.height, 3, c.dpi), c.colour);
    ExpectRow(name + "gray", Crop(gray.pixels.data(), gray.width, gray.height, 1, c.dpi), c.gray);
  }
}

TEST(CropRegressionScenes, At150Dpi) {
  const SceneCase cases[] = {
      {1,
       150,
       {126, 88, 1212, 1630, 3, 0xd0fcaf427a5b1126ull},
       {126, 120, 1172, 1630, 3, 0xfc2abcb0d3a5bc3cull}},
      {2,
       150,
       {72, 160, 1194, 1502, 3, 0x33a8d93ea04eb629ull},
       {102, 194, 1156, 1502, 3, 0xeee75e6eacd5b9bcull}},
      {3, 150, {40, 70, 956, 1456, 2, 0x8f54ca51dca8f3c6ull}, {42, 34, 956, 1456, 2, 0x0af3cf4c0fc8c149ull}},
      {4,
       150,
       {0, 302, 1190, 1732, 3, 0xa17ff0927cef0526ull},
       {258, 298, 1190, 1486, 1, 0x17424503438e8d75ull}},
      {5,
       150,
       {292, 46, 1112, 1466, 2, 0x1b70d00c90a0724cull},
       {320, 88, 1112, 1466, 2, 0x4e308ae4b686407aull}},
      {6,
       150,
       {100, 68, 1056, 1568, 3, 0x260e953b3203e6a6ull},
       {68, 68, 1056, 1644, 3, 0x1a27d89e8bb20851ull}},
      {7,
       150,
       {218, 328, 1216, 1708, 3, 0x3199c9e2c5f5b5e6ull},
       {220, 330, 1214, 1708, 3, 0x9142d5ccc20df9b1ull}},
      {8,
       150,
       {548, 44, 1070, 1076, 2, 0xb2c11d30973580f2ull},
       {516, 44, 1088, 1138, 2, 0x15a8af8430a7cf3bull}},
      {9,
       150,
       {214, 168, 1134, 1546, 2, 0x6e826a7f0fcf6065ull},
       {214, 170, 1134, 1546, 2, 0xabbcb650620ee0bcull}},
      {10,
       150,
       {258, 248, 1074, 1630, 2, 0xcbd91869ad400c3cull},
       {260, 214, 1074, 1630, 2, 0x8509147ed9d011f8ull}},
      {11,
       150,
       {30, 310, 788, 1292, 1, 0xb9d97fb5e8039ff1ull},
       {30, 310, 788, 1292, 1, 0x4aafbe5f512ea887ull}},
      {12,
       150,
       {0, 244, 1241, 1754, 3, 0x39dfeadf3c9f432aull},
       {0, 246, 1241, 1754, 3, 0x9a8b87f03e1ce0d7ull}},
      {13,
       150,
       {232, 78, 1078, 1702, 2, 0xbbe52f63e85dcf00ull},
       {232, 78, 1076, 1624, 2, 0x86531d8213145734ull}},
      {14,
       150,
       {152, 0, 1241, 1622, 1, 0x0738b387991c32b0ull},
       {160, 0, 1241, 1608, 1, 0xa58e425b077e8fd7ull}},
      {15,
       150,
       {0, 122, 1126, 1754, 2, 0xc5370ce34e3d725aull},
       {0, 122, 1126, 1754, 3, 0xf3df32b46c164d2cull}},
      {16,
       150,
       {38, 292, 1046, 1490, 1, 0x241a61f3417e8f8bull},
       {38, 292, 1046, 1490, 1, 0xd74178a3e7244a90ull}},
  };
  RunScenes(cases, sizeof cases / sizeof cases[0]);
}

TEST(CropRegressionScenes, At300Dpi) {
  const SceneCase cases[] = {
      {21,
       300,
       {278, 610, 2410, 3218, 2, 0x28a552a22809eb9cull},
       {198, 554, 2410, 3218, 3, 0x1106fe3bf388c611ull}},
      {22,
       300,
       {466, 1678, 2066, 3046, 2, 0x9e0c3275d19814caull},
       {338, 1614, 2282, 3242, 2, 0xe64f14463d092004ull}},
      {23,
       300,
       {94, 614, 2326, 3418, 1, 0x40b502feb3941826ull},
       {94, 614, 2326, 3418, 1, 0xef32cb7210e8ab57ull}},
      {24,
       300,
       {562, 266, 2302, 2702, 2, 0x23c6047759da728eull},
       {562, 266, 2302, 2702, 2, 0xb282f3f2836872d1ull}},
      {25,
       300,
       {606, 494, 2354, 3386, 3, 0xd7ab6f37218607abull},
       {650, 490, 2354, 3386, 3, 0x65ddb8cb5ddba12cull}},
      {26, 300, {0, 0, 1830, 3507, 1, 0x5b3efd3ca2f61049ull}, {0, 0, 1830, 3507, 1, 0xc141d0c6de7f5adbull}},
      {3,
       300,
       {94, 142, 1906, 2906, 2, 0x127c4415f6fd7205ull},
       {86, 74, 1906, 2906, 2, 0x0e2d813e86b98790ull}},
      {7,
       300,
       {446, 666, 2426, 3414, 3, 0x52d123f155a71e8dull},
       {446, 662, 2430, 3410, 3, 0x261c7fbd7b9c6c44ull}},
  };
  RunScenes(cases, sizeof cases / sizeof cases[0]);
}

TEST(CropRegressionScenes, At600Dpi) {
  const SceneCase cases[] = {
      {31,
       600,
       {1042, 1162, 4206, 6326, 2, 0x8448c54b31cfdbfeull},
       {1042, 1162, 4206, 6078, 2, 0xcf7074d269492e3cull}},
      {32,
       600,
       {1378, 306, 4126, 5166, 2, 0xf32eca1d8a9b62e9ull},
       {1370, 146, 4254, 5166, 2, 0x35fdd1b04b93e19aull}},
      {3,
       600,
       {186, 290, 3806, 5798, 2, 0x2a355bc67f6f2d95ull},
       {186, 146, 3798, 5798, 2, 0x52b92f973af6b8a1ull}},
  };
  RunScenes(cases, sizeof cases / sizeof cases[0]);
}

TEST(CropRegressionScenes, BenchmarkScanWithTwoDocuments) {
  testsupport::GlassScene scene;
  scene.documents.push_back({testsupport::GlassDocumentKind::TextPage, 2.9, 3.8, 4.8, 6.6, 4.0});
  scene.documents.push_back({testsupport::GlassDocumentKind::Photograph, 4.6, 9.5, 5.4, 3.6, -6.0});
  scene.specks = 12;
  scene.seed = 2;
  const struct {
    uint32_t dpi;
    Result expected;
  } cases[] = {
      {300, {78, 98, 2254, 3486, 2, 0x3df9f309d9b6f073ull}},
      {600, {154, 186, 4502, 6966, 2, 0x650e9cac479c6087ull}},
  };
  for (const auto& c : cases) {
    const GlassScan scan = testsupport::RenderGlassScan(scene, c.dpi, true);
    ExpectRow(std::to_string(c.dpi) + " dpi", Crop(scan.pixels.data(), scan.width, scan.height, 3, c.dpi),
              c.expected);
  }
}

// A noisy lid with a gentle gradient, as the pipeline's whole-scan tests
// draw it.
Canvas Lid(uint32_t width, uint32_t height, uint32_t seed) {
  Canvas scan(width, height, 0);
  for (uint32_t y = 0; y < height; ++y) {
    for (uint32_t x = 0; x < width; ++x) scan.At(x, y) = uint8_t(236 + 8 * x / width);
  }
  scan.Noise(2, seed);
  return scan;
}

TEST(CropRegressionCanvases, HandDrawnWholeScans) {
  struct Drawn {
    const char* name;
    Canvas scan;
    uint32_t dpi;
  };
  std::vector<Drawn> drawn;
  for (double degrees : {-12.0, 8.0}) {
    Canvas scan = Lid(1200, 1500, 7);
    scan.FillTurned(600, 700, 600, 400, degrees * kPi / 180, 60);
    drawn.push_back({degrees < 0 ? "photograph at -12 degrees" : "photograph at 8 degrees", scan, 300});
  }
  {
    Canvas scan = Lid(1600, 1400, 11);
    scan.Fill(100, 150, 700, 1000, 225);
    for (uint32_t y = 220; y < 940; y += 30) scan.Fill(160, y, 640, y + 10, 40);
    scan.FillTurned(1100, 600, 400, 500, 3 * kPi / 180, 70);
    drawn.push_back({"text page and photograph", scan, 300});
  }
  {
    Canvas scan = Lid(1200, 1400, 5);
    scan.Fill(0, 0, 48, 1400, 15);
    scan.Fill(30, 300, 800, 1100, 80);
    drawn.push_back({"page against a dark band", scan, 300});
  }
  {
    Canvas scan = Lid(900, 1100, 3);
    scan.FillTurned(450, 500, 500, 600, -5 * kPi / 180, 90);
    drawn.push_back({"photograph at 150 dpi", scan, 150});
  }
  {
    Canvas scan(1000, 1200, 238);
    scan.Noise(2, 9);
    scan.FillTurned(500, 600, 500, 350, 10 * kPi / 180, 70);
    drawn.push_back({"photograph on a plain lid", scan, 300});
  }
  const struct {
    Result gray, colour;
  } expected[] = {
      {{254, 430, 946, 970, 1, 0x422deefeadaa9d75ull}, {254, 430, 946, 970, 1, 0x422deefeadaa9d75ull}},
      {{266, 450, 934, 950, 1, 0xd2a8c047b417e5ccull}, {266, 450, 934, 950, 1, 0xd2a8c047b417e5ccull}},
      {{90, 142, 1326, 1006, 2, 0x19c1e462e719b483ull}, {90, 142, 1326, 1006, 2, 0x19c1e462e719b483ull}},
      {{0, 290, 806, 1106, 1, 0x890b9d0864a5a25full}, {0, 290, 806, 1106, 1, 0x890b9d0864a5a25full}},
      {{166, 170, 734, 830, 1, 0x5728693442c88b1eull}, {166, 170, 734, 830, 1, 0x5728693442c88b1eull}},
      {{214, 374, 786, 826, 1, 0x364040eb83b3091bull}, {214, 374, 786, 826, 1, 0x364040eb83b3091bull}},
  };
  ASSERT_EQ(drawn.size(), sizeof expected / sizeof expected[0]);
  for (size_t i = 0; i < drawn.size(); ++i) {
    const Drawn& d = drawn[i];
    const std::vector<uint8_t> colour = d.scan.Colour();
    ExpectRow(std::string(d.name) + ", gray",
              Crop(d.scan.pixels.data(), d.scan.width, d.scan.height, 1, d.dpi), expected[i].gray);
    ExpectRow(std::string(d.name) + ", colour", Crop(colour.data(), d.scan.width, d.scan.height, 3, d.dpi),
              expected[i].colour);
  }
}

}  // namespace
