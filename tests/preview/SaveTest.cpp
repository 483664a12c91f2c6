// SPDX-License-Identifier: MIT
// CImage::Save: the file layout by hand for a small bitmap, replacing a
// longer file, and every colour mode's file decoded by an independent reader
// (stb_image) and compared with the display bitmap.
#include <gtest/gtest.h>
#include <stb_image.h>

#include <string>
#include <vector>

#include "tests/preview/PreviewSupport.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempFolder.h"

namespace {

using previewtest::Display;
using previewtest::MakeSource;
using previewtest::PreviewImage;
using previewtest::ReadDisplay;
using previewtest::Source;
using testsupport::TakeDebugOutput;
using testsupport::TempFolder;

uint32_t Little(const std::string& bytes, size_t at, int count) {
  uint32_t value = 0;
  for (int i = count - 1; i >= 0; --i) value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
  return value;
}

// The display's colour of pixel (x, y) from the top, as red, green, blue.
std::vector<int> DisplayColour(const Display& display, int x, int y) {
  const std::vector<unsigned char>& row = display.rows[y];
  switch (display.header.biBitCount) {
    case 24: return {row[3 * x + 2], row[3 * x + 1], row[3 * x]};
    case 8: {
      const RGBQUAD& entry = display.colours[row[x]];
      return {entry.rgbRed, entry.rgbGreen, entry.rgbBlue};
    }
    default: {
      const RGBQUAD& entry = display.colours[(row[x >> 3] >> (7 - (x & 7))) & 1];
      return {entry.rgbRed, entry.rgbGreen, entry.rgbBlue};
    }
  }
}

TEST(CImageSave, WritesATwoByTwoColourBitmapIn70Bytes) {
  Source source = MakeSource(2, 2, 24);
  PreviewImage preview;
  ASSERT_EQ(preview.Create(source.Info(), cmTrueColor, nullptr, nullptr, udDown), 1);
  // Bottom row: blue, green; top row: red, a gray (bytes blue, green, red).
  std::vector<unsigned char> rows = {255, 0, 0, 0, 255, 0, 0, 0, 0, 0, 255, 90, 90, 90, 0, 0};
  preview.AppendData(rows.data(), 16);
  TakeDebugOutput();
  TempFolder folder;
  const std::string path = folder.File("preview.bmp");
  folder.Write("preview.bmp", std::string(500, 'X'));  // a longer file is replaced, not overwritten
  preview.Save(path.c_str());
  const std::string file = folder.Read("preview.bmp");
  ASSERT_EQ(file.size(), 70u);
  EXPECT_EQ(file.substr(0, 2), "BM");
  EXPECT_EQ(Little(file, 2, 4), 70u) << "file size";
  EXPECT_EQ(Little(file, 6, 4), 0u) << "reserved";
  EXPECT_EQ(Little(file, 10, 4), 54u) << "pixel offset";
  EXPECT_EQ(Little(file, 14, 4), 40u);
  EXPECT_EQ(Little(file, 18, 4), 2u);
  EXPECT_EQ(Little(file, 22, 4), 2u);
  EXPECT_EQ(Little(file, 26, 2), 1u);
  EXPECT_EQ(Little(file, 28, 2), 24u);
  EXPECT_EQ(Little(file, 30, 4), 0u);
  EXPECT_EQ(Little(file, 34, 4), 16u);
  EXPECT_EQ(Little(file, 46, 4), 0u) << "no colours used";
  // Halftone of a same-size copy keeps every pixel: the rows as appended.
  EXPECT_EQ(std::vector<unsigned char>(file.begin() + 54, file.end()), rows);

  int width = 0, height = 0, channels = 0;
  unsigned char* decoded = stbi_load(path.c_str(), &width, &height, &channels, 3);
  ASSERT_NE(decoded, nullptr) << stbi_failure_reason();
  EXPECT_EQ(width, 2);
  EXPECT_EQ(height, 2);
  const std::vector<unsigned char> expected = {255, 0, 0,   90, 90,  90,
                                               0,   0, 255, 0,  255, 0};  // RGB, top row first
  EXPECT_EQ(std::vector<unsigned char>(decoded, decoded + 12), expected);
  stbi_image_free(decoded);
}

TEST(CImageSave, EveryColourModeReadsBackAsTheDisplayShowsIt) {
  RGBQUAD gray[256];
  for (int i = 0; i < 256; ++i) gray[i] = RGBQUAD{BYTE(i), BYTE(i), BYTE(i), 0};
  RGBQUAD warm[256];
  for (int i = 0; i < 256; ++i) warm[i] = RGBQUAD{BYTE(i / 2), BYTE(i), BYTE(255 - i / 4), 0};
  RGBQUAD bilevel[2] = {{0, 0, 0, 0}, {255, 255, 255, 0}};
  struct Case {
    int mode;
    RGBQUAD* palette;
    UpdateDirection direction;
  };
  const Case cases[] = {
      {1, bilevel, udDown}, {2, bilevel, udUp}, {3, warm, udRight}, {4, nullptr, udLeft}, {5, gray, udDown}};
  // 9 x 7 colour source; display 5 x 3, whose rows are padded at every depth.
  const size_t width = 9, height = 7;
  std::vector<unsigned char> image(previewtest::Stride(width, 24) * height);
  // White in the four left columns, so that black on white, which ANDs the
  // folded pixels, keeps some white; scattered values elsewhere.
  const size_t stride = previewtest::Stride(width, 24);
  for (size_t i = 0; i < image.size(); ++i)
    image[i] = static_cast<unsigned char>(i % stride < 3 * 4 ? 255 : (i * 37) % 251);
  for (const Case& c : cases) {
    Source source = MakeSource(width, height, 24);
    PreviewImage preview;
    SIZE size = {5, 3};
    ASSERT_EQ(preview.Create(source.Info(), static_cast<ColorMode>(c.mode), &size, c.palette, c.direction),
              1);
    const bool columns = c.direction == udRight || c.direction == udLeft;
    if (columns) {
      // Columns 0..3, then 4..8, as padded strips.
      for (size_t first : {size_t{0}, size_t{4}}) {
        const size_t count = first == 0 ? 4 : 5;
        std::vector<unsigned char> strip(previewtest::Stride(count, 24) * height);
        for (size_t m = 0; m < height; ++m) {
          std::copy(image.begin() + m * previewtest::Stride(width, 24) + 3 * first,
                    image.begin() + m * previewtest::Stride(width, 24) + 3 * (first + count),
                    strip.begin() + m * previewtest::Stride(count, 24));
        }
        preview.AppendData(strip.data(), static_cast<unsigned long>(strip.size()));
      }
    } else {
      preview.AppendData(image.data(), static_cast<unsigned long>(image.size()));
    }
    TakeDebugOutput();
    TempFolder folder;
    const std::string path = folder.File("mode.bmp");
    preview.Save(path.c_str());
    const Display display = ReadDisplay(preview);
    int decodedWidth = 0, decodedHeight = 0, channels = 0;
    unsigned char* decoded = stbi_load(path.c_str(), &decodedWidth, &decodedHeight, &channels, 3);
    ASSERT_NE(decoded, nullptr) << "mode " << c.mode << ": " << stbi_failure_reason();
    ASSERT_EQ(decodedWidth, 5);
    ASSERT_EQ(decodedHeight, 3);
    int distinct = 0;
    std::vector<int> first;
    for (int y = 0; y < 3; ++y) {
      for (int x = 0; x < 5; ++x) {
        const unsigned char* pixel = decoded + 3 * (y * 5 + x);
        const std::vector<int> colour = {pixel[0], pixel[1], pixel[2]};
        EXPECT_EQ(colour, DisplayColour(display, x, y)) << "mode " << c.mode << " at " << x << ", " << y;
        if (first.empty()) first = colour;
        if (colour != first) ++distinct;
      }
    }
    EXPECT_GT(distinct, 0) << "mode " << c.mode << ": the picture is one flat colour";
    stbi_image_free(decoded);
    const std::string file = folder.Read("mode.bmp");
    const uint32_t colours = c.mode == 4 ? 0 : c.mode <= 2 ? 2 : 256;
    EXPECT_EQ(Little(file, 10, 4), 54 + 4 * colours) << "mode " << c.mode;
    EXPECT_EQ(Little(file, 2, 4), file.size()) << "mode " << c.mode;
  }
}

TEST(CImageSave, WritesNothingWithoutABitmapOrAPlaceForTheFile) {
  TempFolder folder;
  PreviewImage empty;
  const std::string path = folder.File("none.bmp");
  empty.Save(path.c_str());
  EXPECT_FALSE(folder.Exists("none.bmp"));
  Source source = MakeSource(2, 2, 24);
  PreviewImage preview;
  ASSERT_EQ(preview.Create(source.Info(), cmTrueColor, nullptr, nullptr, udDown), 1);
  TakeDebugOutput();
  preview.Save(folder.File("missing/folder/x.bmp").c_str());
  preview.Save(nullptr);
  EXPECT_FALSE(folder.Exists("missing"));
  EXPECT_EQ(TakeDebugOutput(), "") << "Save reports nothing";
}

}  // namespace
