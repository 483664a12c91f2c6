// SPDX-License-Identifier: MIT
// CImage: the display's geometry for each direction, the traces byte for
// byte, the conversion of raw rows, bad input, and the saved files read back
// by an independent reader.
#include <algorithm>
#include <cstring>

#include <gtest/gtest.h>

#include <string>
#include <type_traits>
#include <vector>

#include "tests/preview/PreviewSupport.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempFolder.h"
#include "tests/support/TestHost.h"
#include "tests/support/TestImages.h"

namespace {

using previewtest::Display;
using previewtest::HeaderDump;
using previewtest::MakeSource;
using previewtest::PreviewImage;
using previewtest::ReadDisplay;
using previewtest::Source;
using previewtest::Stride;
using testsupport::TakeDebugOutput;
using testsupport::TakeLogLines;

// Windows documents halftone as averaging the source over each destination
// block; Wine samples the source instead, so the averages are not checked
// there.
const char kWineSamplesHalftone[] = "Wine's halftone stretch samples the source instead of averaging it";

static_assert(!std::is_copy_constructible<CImage>::value && !std::is_copy_assignable<CImage>::value,
              "a copy would delete the bitmap twice");

const std::string kRule(72, '-');

std::string CreateTrace(const BITMAPINFOHEADER& given, const BITMAPINFOHEADER& stored, int width, int height,
                        const char* direction) {
  return HeaderDump(given) + "CImage::Create ->\r\n\twidth:" + std::to_string(width) +
         "\r\n\theight:" + std::to_string(height) + "\r\n\tDirection:" + direction + "\r\n\r\n" +
         HeaderDump(stored) + kRule + "\r\n";
}

// The drawing part of an AppendData trace: the rectangles and the result.
std::string DrawTrace(const char* heading, const char* direction, const int (&rectangle)[8],
                      const BITMAPINFOHEADER& temporary, int copied) {
  static const char* const kNames[8] = {"x-coord of destination upper-left corner",
                                        "y-coord of destination upper-left corner",
                                        "width of destination rectangle",
                                        "height of destination rectangle",
                                        "x-coord of source upper-left corner",
                                        "y-coord of source upper-left corner",
                                        "width of source rectangle",
                                        "height of source rectangle"};
  std::string text = std::string(heading) + "\r\n\tScan direction:" + direction + "\r\n";
  for (int i = 0; i < 8; ++i)
    text += std::string("\t") + kNames[i] + ":" + std::to_string(rectangle[i]) + "\r\n";
  return text + HeaderDump(temporary) + "\tStretchDIBits result: " + std::to_string(copied) +
         " of scan lines copied\r\n\r\n";
}

int RowValue(size_t, size_t y) { return static_cast<int>(y); }
int ColumnValue(size_t x, size_t) { return static_cast<int>(10 * x); }

// Blue of display pixel (x, y) at 24 bits; every test source is gray.
int Gray(const Display& display, size_t x, size_t y) { return display.rows[y][3 * x]; }

// Display rows (or columns) each of one value; white where nothing was drawn.
std::vector<int> RowValues(const Display& display) {
  std::vector<int> values;
  for (size_t y = 0; y < display.rows.size(); ++y) values.push_back(Gray(display, 0, y));
  return values;
}
std::vector<int> ColumnValues(const Display& display) {
  std::vector<int> values;
  for (LONG x = 0; x < display.header.biWidth; ++x) values.push_back(Gray(display, x, 0));
  return values;
}

// 100 x 200 pixels, 24 bits, stride 300, 60,000 bytes; row y is gray y.
class ScanInto50By100 : public testing::Test {
 protected:
  ScanInto50By100()
      : source_(MakeSource(100, 200, 24)), image_(previewtest::GraySource24(100, 200, RowValue)) {}

  void CreateFor(UpdateDirection direction) {
    SIZE size = {50, 100};
    ASSERT_EQ(preview_.Create(source_.Info(), cmTrueColor, &size, nullptr, direction), 1);
    TakeDebugOutput();
  }
  std::vector<unsigned char> Rows(size_t first, size_t count) {
    return previewtest::RowChunk(image_, 300, 200, first, count);
  }

  Source source_;
  std::vector<unsigned char> image_;
  PreviewImage preview_;
};

TEST_F(ScanInto50By100, CreateTracesTheHeadersAndMakesAWhiteDisplay) {
  SIZE size = {50, 100};
  ASSERT_EQ(preview_.Create(source_.Info(), cmTrueColor, &size, nullptr, udDown), 1);
  EXPECT_EQ(TakeDebugOutput(), CreateTrace(source_.header, source_.header, 50, 100, "Down"));
  const Display display = ReadDisplay(preview_);
  EXPECT_EQ(display.header.biWidth, 50);
  EXPECT_EQ(display.header.biHeight, 100);
  EXPECT_EQ(display.header.biBitCount, 24);
  for (const auto& row : display.rows) {
    EXPECT_EQ(std::count(row.begin(), row.begin() + 150, 255), 150);
  }
}

TEST_F(ScanInto50By100, DownFillsDisplayRowsInStepWithTheBytesReceived) {
  if (testsupport::RunsUnderWine()) GTEST_SKIP() << kWineSamplesHalftone;
  CreateFor(udDown);
  std::vector<unsigned char> first = Rows(0, 50);
  preview_.AppendData(first.data(), 15000);
  // Source rows 0..49 average in pairs into display rows 0..24: 2d + 1.
  std::vector<int> expected(100, 255);
  for (int d = 0; d < 25; ++d) expected[d] = 2 * d + 1;
  EXPECT_EQ(RowValues(ReadDisplay(preview_)), expected);
  BITMAPINFOHEADER temporary = source_.header;
  temporary.biHeight = 50;
  temporary.biSizeImage = 15000;
  const int rectangle[8] = {0, 0, 50, 25, 0, 0, 100, 50};
  EXPECT_EQ(TakeDebugOutput(),
            "CImage::AppendData(dwSize = 15000)\r\n" + HeaderDump(source_.header) +
                "sourceHeight:\t50\r\ndestWidth:\t50\r\ndestHeight:\t25\r\nstartLine:\t0\r\noffset:\t\t50\r\n"
                "size:\t\t{50, 100}\r\nm_dwOffset:\t\t0\r\n\r\n" +
                DrawTrace("CImage::AppendData -> StretchDIBits()", "Down", rectangle, temporary, 50));

  std::vector<unsigned char> second = Rows(50, 50);
  preview_.AppendData(second.data(), 15000);
  for (int d = 25; d < 50; ++d) expected[d] = 2 * d + 1;
  EXPECT_EQ(RowValues(ReadDisplay(preview_)), expected);
  const std::vector<std::string> lines = TakeLogLines();
  EXPECT_NE(std::find(lines.begin(), lines.end(), "startLine:\t50"), lines.end());
  EXPECT_NE(std::find(lines.begin(), lines.end(), "m_dwOffset:\t\t15000"), lines.end());
  EXPECT_NE(std::find(lines.begin(), lines.end(), "\ty-coord of destination upper-left corner:25"),
            lines.end());
}

TEST_F(ScanInto50By100, UpPaintsTheFirstChunkIntoTheBottomRows) {
  if (testsupport::RunsUnderWine()) GTEST_SKIP() << kWineSamplesHalftone;
  CreateFor(udUp);
  std::vector<unsigned char> first = Rows(0, 50);
  preview_.AppendData(first.data(), 15000);
  std::vector<int> expected(100, 255);
  for (int j = 0; j < 25; ++j) expected[75 + j] = 2 * j + 1;
  EXPECT_EQ(RowValues(ReadDisplay(preview_)), expected);
  BITMAPINFOHEADER temporary = source_.header;
  temporary.biHeight = 50;
  temporary.biSizeImage = 15000;
  const int rectangle[8] = {0, 75, 50, 25, 0, 0, 100, 50};
  const std::string output = TakeDebugOutput();
  const std::string drawing =
      DrawTrace("CImage::AppendData -> StretchDIBits()", "Up", rectangle, temporary, 50);
  ASSERT_GE(output.size(), drawing.size());
  EXPECT_EQ(output.substr(output.size() - drawing.size()), drawing);

  std::vector<unsigned char> second = Rows(50, 50);
  preview_.AppendData(second.data(), 15000);
  for (int j = 0; j < 25; ++j) expected[50 + j] = 51 + 2 * j;
  EXPECT_EQ(RowValues(ReadDisplay(preview_)), expected);
  TakeDebugOutput();
}

// 8 x 4 pixels, column x gray 10 x, into 4 x 2, two columns per chunk.
class ColumnsInto4By2 : public testing::Test {
 protected:
  ColumnsInto4By2() : source_(MakeSource(8, 4, 24)), image_(previewtest::GraySource24(8, 4, ColumnValue)) {}

  void Append(size_t first) {
    std::vector<unsigned char> chunk = previewtest::ColumnChunk(image_, 8, 4, first, 2);
    ASSERT_EQ(chunk.size(), 32u);
    preview_.AppendData(chunk.data(), static_cast<unsigned long>(chunk.size()));
  }

  Source source_;
  std::vector<unsigned char> image_;
  PreviewImage preview_;
};

TEST_F(ColumnsInto4By2, RightPaintsColumnsFromTheLeftAndLeftFromTheRight) {
  if (testsupport::RunsUnderWine()) GTEST_SKIP() << kWineSamplesHalftone;
  struct Case {
    UpdateDirection direction;
    const char* name;
    std::vector<int> afterFirst;
    std::vector<int> afterAll;
    int firstX;
  };
  // Display column d averages source columns 2d and 2d + 1: 20 d + 5.
  const Case cases[] = {{udRight, "Right", {5, 255, 255, 255}, {5, 25, 45, 65}, 0},
                        {udLeft, "Left", {255, 255, 255, 5}, {65, 45, 25, 5}, 3}};
  for (const Case& c : cases) {
    SIZE size = {4, 2};
    ASSERT_EQ(preview_.Create(source_.Info(), cmTrueColor, &size, nullptr, c.direction), 1);
    TakeDebugOutput();
    Append(0);
    EXPECT_EQ(ColumnValues(ReadDisplay(preview_)), c.afterFirst) << c.name;
    BITMAPINFOHEADER temporary = source_.header;
    temporary.biWidth = 2;
    temporary.biSizeImage = 32;
    const int rectangle[8] = {c.firstX, 0, 1, 2, 0, 0, 2, 4};
    EXPECT_EQ(TakeDebugOutput(),
              DrawTrace("CImage::AppendData -> StretchDIBits", c.name, rectangle, temporary, 4))
        << c.name;
    for (size_t first = 2; first < 8; first += 2) Append(first);
    const Display display = ReadDisplay(preview_);
    EXPECT_EQ(ColumnValues(display), c.afterAll) << c.name;
    EXPECT_EQ(display.rows[0], display.rows[1]) << c.name;
    TakeDebugOutput();
  }
}

// The destination rectangles of every StretchDIBits in the trace, as
// [start, end) along the direction of growth.
std::vector<std::pair<int, int>> PaintedSpans(const std::vector<std::string>& lines, bool columns) {
  const std::string position =
      columns ? "\tx-coord of destination upper-left corner:" : "\ty-coord of destination upper-left corner:";
  const std::string length =
      columns ? "\twidth of destination rectangle:" : "\theight of destination rectangle:";
  std::vector<std::pair<int, int>> spans;
  int start = 0;
  for (const std::string& line : lines) {
    if (line.compare(0, position.size(), position) == 0) start = std::stoi(line.substr(position.size()));
    if (line.compare(0, length.size(), length) == 0) {
      const int size = std::stoi(line.substr(length.size()));
      if (size > 0) spans.emplace_back(start, start + size);
    }
  }
  return spans;
}

TEST(CImageChunks, EveryDivisionPaintsEachRowOrColumnExactlyOnce) {
  const size_t width = 37, height = 53;
  const std::vector<unsigned char> image = previewtest::GraySource24(
      width, height, [](size_t x, size_t y) { return static_cast<int>((x * 3 + y * 5) % 200); });
  const std::vector<std::vector<size_t>> divisions = {
      {53}, {1, 1, 1, 50}, {7, 13, 2, 31}, {20, 20, 13}, {52, 1}};
  const UpdateDirection directions[] = {udDown, udUp, udRight, udLeft};
  for (UpdateDirection direction : directions) {
    const bool columns = direction == udRight || direction == udLeft;
    for (const std::vector<size_t>& division : divisions) {
      for (const SIZE& size : {SIZE{11, 17}, SIZE{50, 70}, SIZE{37, 53}}) {
        Source source = MakeSource(width, height, 24);
        PreviewImage preview;
        ASSERT_EQ(preview.Create(source.Info(), cmTrueColor, const_cast<SIZE*>(&size), nullptr, direction),
                  1);
        TakeDebugOutput();
        // Rows for down and up; for right and left the same counts as columns,
        // scaled to the width.
        size_t first = 0;
        for (size_t k = 0; k < division.size(); ++k) {
          const size_t total = columns ? width : height;
          size_t count = columns ? std::max<size_t>(1, division[k] * width / height) : division[k];
          if (k + 1 == division.size()) count = total - first;
          std::vector<unsigned char> chunk =
              columns ? previewtest::ColumnChunk(image, width, height, first, count)
                      : previewtest::RowChunk(image, Stride(width, 24), height, first, count);
          preview.AppendData(chunk.data(), static_cast<unsigned long>(chunk.size()));
          first += count;
        }
        const int extent = columns ? size.cx : size.cy;
        std::vector<std::pair<int, int>> spans = PaintedSpans(TakeLogLines(), columns);
        std::sort(spans.begin(), spans.end());
        int reached = 0;
        for (const auto& span : spans) {
          EXPECT_EQ(span.first, reached) << "gap or overlap, direction " << direction << " size " << size.cx;
          reached = span.second;
        }
        EXPECT_EQ(reached, extent) << "direction " << direction << " size " << size.cx;
        // Nothing in the source is white, so no display pixel may be left so.
        const Display display = ReadDisplay(preview);
        for (const auto& row : display.rows) {
          for (LONG x = 0; x < size.cx; ++x)
            ASSERT_NE(row[3 * x], 255) << "unpainted pixel, direction " << direction;
        }
      }
    }
  }
}

// Records what AppendRawData hands on.
class RecordingImage : public PreviewImage {
 public:
  void AppendData(void* data, unsigned long size) override {
    const unsigned char* bytes = static_cast<const unsigned char*>(data);
    handed.assign(bytes, bytes + size);
    CImage::AppendData(data, size);
  }
  std::vector<unsigned char> handed;
};

TEST(CImageRawData, BecomesBottomUpBitmapRowsInBlueGreenRed) {
  struct Case {
    const char* what;
    UpdateDirection direction;
    LONG sourceWidth;
    unsigned long rawWidth;
    std::vector<unsigned char> raw;
    std::vector<unsigned char> rows;
  };
  const Case cases[] = {
      {"filled with white",
       udDown,
       4,
       3,
       {1, 2, 3, 4, 5, 6, 7, 8, 9},
       {3, 2, 1, 6, 5, 4, 9, 8, 7, 255, 255, 255}},
      {"padded with zeros, last row first", udDown, 1, 1, {1, 2, 3, 4, 5, 6}, {6, 5, 4, 0, 3, 2, 1, 0}},
      {"cut to the source width", udUp, 1, 2, {1, 2, 3, 4, 5, 6, 7}, {3, 2, 1, 0}},
      {"raw width for columns", udRight, 8, 1, {1, 2, 3, 4, 5, 6}, {6, 5, 4, 0, 3, 2, 1, 0}},
  };
  for (const Case& c : cases) {
    Source source = MakeSource(c.sourceWidth, 8, 24);
    RecordingImage preview;
    ASSERT_EQ(preview.Create(source.Info(), cmTrueColor, nullptr, nullptr, c.direction), 1);
    TakeDebugOutput();
    std::vector<unsigned char> raw = c.raw;
    preview.AppendRawData(c.rawWidth, raw.data(), static_cast<unsigned long>(raw.size()));
    EXPECT_EQ(preview.handed, c.rows) << c.what;
    TakeDebugOutput();
  }
}

TEST(CImageRawData, TracesTheConversion) {
  Source source = MakeSource(4, 8, 24);
  PreviewImage preview;
  ASSERT_EQ(preview.Create(source.Info(), cmTrueColor, nullptr, nullptr, udDown), 1);
  TakeDebugOutput();
  std::vector<unsigned char> raw = {1, 2, 3, 4, 5, 6, 7, 8, 9};
  preview.AppendRawData(3, raw.data(), 9);
  const std::string output = TakeDebugOutput();
  EXPECT_EQ(output.substr(0, output.find("CImage::AppendData(")),
            "CImage::AppendRawData ->\nRaw data width:    3\nRaw data height:   1\nRaw data size:     9\n"
            "DIB data width:    4\nDIB data buf size: 12\nDIB data padding:  0\n\r\n");
}

TEST(CImageBadInput, IsRefusedWithATraceAndNothingDrawnOutside) {
  Source source = MakeSource(5, 4, 24);  // 16 bytes a row, 64 in all
  PreviewImage preview;
  SIZE size = {2, 2};
  ASSERT_EQ(preview.Create(source.Info(), cmTrueColor, &size, nullptr, udDown), 1);
  TakeDebugOutput();
  std::vector<unsigned char> black(64, 0);

  preview.AppendData(nullptr, 16);
  EXPECT_EQ(TakeLogLines(),
            std::vector<std::string>{"CImage::AppendData: no data (dwSize = 16), nothing drawn"});
  preview.AppendData(black.data(), 0);
  EXPECT_EQ(TakeLogLines(),
            std::vector<std::string>{"CImage::AppendData: no data (dwSize = 0), nothing drawn"});
  preview.AppendRawData(0, black.data(), 12);
  EXPECT_EQ(TakeLogLines(),
            std::vector<std::string>{"CImage::AppendRawData: raw data width 0, nothing appended"});
  preview.AppendRawData(4, nullptr, 12);
  EXPECT_EQ(TakeLogLines(), std::vector<std::string>{"CImage::AppendRawData: no data, nothing appended"});

  // Half the image, then a chunk claiming three quarters: the rest is drawn
  // and the excess ignored, so the display ends at its last row.
  std::vector<unsigned char> big(48, 0);
  preview.AppendData(black.data(), 32);
  TakeDebugOutput();
  preview.AppendData(big.data(), 48);
  std::vector<std::string> lines = TakeLogLines();
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines[0], "CImage::AppendData: 16 bytes past the end of the image ignored");
  EXPECT_NE(std::find(lines.begin(), lines.end(), "destHeight:\t2"), lines.end());
  preview.AppendData(black.data(), 16);
  EXPECT_EQ(TakeLogLines(),
            std::vector<std::string>{"CImage::AppendData: the image is complete, 16 bytes ignored"});
  const Display display = ReadDisplay(preview);
  for (const auto& row : display.rows) EXPECT_EQ(row[0], 0);

  // Without a Create nothing happens and nothing is logged.
  PreviewImage empty;
  empty.AppendData(black.data(), 16);
  EXPECT_EQ(static_cast<HBITMAP>(empty), nullptr);
  EXPECT_EQ(TakeDebugOutput(), "");
}

TEST(CImageBadInput, ColumnStripsAreReadOnlyAsFarAsTheirPaddedRowsReach) {
  Source source = MakeSource(8, 4, 24);  // 24 bytes a row, 96 in all
  PreviewImage preview;
  ASSERT_EQ(preview.Create(source.Info(), cmTrueColor, nullptr, nullptr, udRight), 1);
  TakeDebugOutput();
  struct Step {
    unsigned long size;
    const char* refusal;  // the first line logged, or null when it draws
    int columns;          // the source columns drawn
  };
  const Step steps[] = {
      {12, "CImage::AppendData: 12 bytes hold no column of 4 rows, nothing drawn", 0},
      {30, nullptr, 1},  // 7 bytes a row: one padded 24-bit column of 4 bytes
      {96, "CImage::AppendData: 1 columns past the end of the image ignored", 7},
      {16, "CImage::AppendData: the image is complete, 16 bytes ignored", 0},
  };
  for (const Step& step : steps) {
    std::vector<unsigned char> chunk(step.size, 0);
    preview.AppendData(chunk.data(), step.size);
    const std::vector<std::string> lines = TakeLogLines();
    ASSERT_FALSE(lines.empty()) << step.size;
    if (step.refusal != nullptr) {
      EXPECT_EQ(lines[0], step.refusal) << step.size;
    }
    const std::string drawn = "\twidth of source rectangle:" + std::to_string(step.columns);
    EXPECT_EQ(std::find(lines.begin(), lines.end(), drawn) != lines.end(), step.columns != 0) << step.size;
  }
  EXPECT_EQ(ColumnValues(ReadDisplay(preview)), std::vector<int>(8, 0));
}

TEST(CImageCreate, RefusesWhatGivesNoSoundBitmap) {
  PreviewImage preview;
  EXPECT_EQ(preview.Create(nullptr, cmTrueColor, nullptr, nullptr, udDown), 0);
  EXPECT_EQ(TakeDebugOutput(), "") << "a null description logs nothing";

  Source good = MakeSource(4, 4, 24);
  ASSERT_EQ(preview.Create(good.Info(), cmTrueColor, nullptr, nullptr, udDown), 1);
  TakeDebugOutput();
  const HBITMAP kept = preview;

  struct Case {
    const char* what;
    LONG width;
    LONG height;
    WORD depth;
    DWORD sizeImage;
    int mode;
    SIZE display;
    const char* message;
  };
  const char* const kSource =
      "CImage::Create: the source is no bitmap of 1, 8 or 24 bits with rows of its size!";
  const Case cases[] = {
      {"mode 0", 4, 4, 24, 48, 0, {4, 4}, "CImage::Create: colour mode 0 is none of 1 to 5!"},
      {"mode 6", 4, 4, 24, 48, 6, {4, 4}, "CImage::Create: colour mode 6 is none of 1 to 5!"},
      {"no width", 0, 4, 24, 64, 4, {4, 4}, kSource},
      {"no height", 4, 0, 24, 64, 4, {4, 4}, kSource},
      {"negative height", 4, -4, 24, 64, 4, {4, 4}, kSource},
      {"16 bits", 4, 4, 16, 64, 4, {4, 4}, kSource},
      {"image size short of the rows", 4, 4, 24, 47, 4, {4, 4}, kSource},
      {"no display width", 4, 4, 24, 64, 4, {0, 4}, "CImage::Create: display size {0, 4} is not positive!"},
      {"negative display height",
       4,
       4,
       24,
       64,
       4,
       {4, -1},
       "CImage::Create: display size {4, -1} is not positive!"},
  };
  for (const Case& c : cases) {
    Source source = MakeSource(c.width, c.height, c.depth);
    source.header.biSizeImage = c.sizeImage;
    SIZE display = c.display;
    EXPECT_EQ(preview.Create(source.Info(), static_cast<ColorMode>(c.mode), &display, nullptr, udDown), 0)
        << c.what;
    EXPECT_EQ(TakeDebugOutput(), HeaderDump(source.header) + c.message + "\r\n") << c.what;
    EXPECT_EQ(static_cast<HBITMAP>(preview), kept) << c.what << ": the previous preview stays";
  }
}

TEST(CImageCreate, AnImageSizeOfZeroIsTheRowsOfTheSource) {
  Source source = MakeSource(5, 3, 24);
  source.header.biSizeImage = 0;
  PreviewImage preview;
  ASSERT_EQ(preview.Create(source.Info(), cmTrueColor, nullptr, nullptr, udDown), 1);
  BITMAPINFOHEADER stored = source.header;
  stored.biSizeImage = 48;
  EXPECT_EQ(TakeDebugOutput(), CreateTrace(source.header, stored, 5, 3, "Down"));
}

TEST(CImageCreate, GivesEachColourModeItsDepthAndTable) {
  struct Case {
    int mode;
    WORD depth;
    DWORD entries;
  };
  const Case cases[] = {{1, 1, 2}, {2, 1, 2}, {3, 8, 256}, {4, 24, 0}, {5, 8, 256}};
  RGBQUAD palette[256];
  for (int i = 0; i < 256; ++i) palette[i] = RGBQUAD{BYTE(255 - i), BYTE(i), BYTE(i / 2), 0};
  for (const Case& c : cases) {
    Source source = MakeSource(6, 6, 24);
    PreviewImage preview;
    SIZE size = {3, 2};
    ASSERT_EQ(preview.Create(source.Info(), static_cast<ColorMode>(c.mode), &size, palette, udRight), 1);
    const Display display = ReadDisplay(preview);
    EXPECT_EQ(display.header.biBitCount, c.depth) << c.mode;
    // A count of 0 is the depth's full table; Wine answers it so.
    const DWORD all = display.header.biBitCount <= 8 ? 1u << display.header.biBitCount : 0u;
    EXPECT_EQ(display.header.biClrUsed != 0 ? display.header.biClrUsed : all, c.entries) << c.mode;
    for (DWORD i = 0; i < c.entries; ++i) EXPECT_EQ(display.colours[i].rgbBlue, palette[i].rgbBlue) << c.mode;
    TakeDebugOutput();
  }
}

TEST(CImageCreate, AgainStartsANewWhitePreview) {
  Source source = MakeSource(4, 4, 24);
  PreviewImage preview;
  ASSERT_EQ(preview.Create(source.Info(), cmTrueColor, nullptr, nullptr, udDown), 1);
  std::vector<unsigned char> black(64, 0);
  preview.AppendData(black.data(), 64);
  ASSERT_EQ(preview.Create(source.Info(), cmTrueColor, nullptr, nullptr, udDown), 1);
  EXPECT_EQ(RowValues(ReadDisplay(preview)), std::vector<int>(4, 255));
  TakeDebugOutput();
  preview.AppendData(black.data(), 16);
  EXPECT_EQ(RowValues(ReadDisplay(preview)), (std::vector<int>{0, 255, 255, 255}))
      << "painted from row 0 again";
  const std::vector<std::string> lines = TakeLogLines();
  EXPECT_NE(std::find(lines.begin(), lines.end(), "m_dwOffset:\t\t0"), lines.end());
}

TEST(CImageCreate, EightBitSourcesDrawThroughTheirOwnColourTable) {
  // An 8-bit source whose table inverts: index i shows 255 - i.
  Source source = MakeSource(4, 2, 8);
  for (int i = 0; i < 256; ++i) source.colours[i] = RGBQUAD{BYTE(255 - i), BYTE(255 - i), BYTE(255 - i), 0};
  PreviewImage preview;
  ASSERT_EQ(preview.Create(source.Info(), cmTrueColor, nullptr, nullptr, udDown), 1);
  std::vector<unsigned char> rows = {10, 20, 30, 40, 50, 60, 70, 80};  // bottom row first
  preview.AppendData(rows.data(), 8);
  const Display display = ReadDisplay(preview);
  EXPECT_EQ(Gray(display, 0, 0), 205);
  EXPECT_EQ(Gray(display, 3, 1), 215);
  TakeDebugOutput();
}

TEST(CImageCreate, LeavesTheCallersRecordAsItWas) {
  // The header query may fill a colour table into its format record; the
  // caller's record, here with an inverted table, must not receive it.
  Source source = MakeSource(4, 2, 8);
  for (int i = 0; i < 256; ++i) source.colours[i] = RGBQUAD{BYTE(255 - i), BYTE(255 - i), BYTE(255 - i), 7};
  const Source before = source;
  RGBQUAD gray[256];
  for (int i = 0; i < 256; ++i) gray[i] = RGBQUAD{BYTE(i), BYTE(i), BYTE(i), 0};
  PreviewImage preview;
  ASSERT_EQ(preview.Create(source.Info(), cmGray, nullptr, gray, udDown), 1);
  EXPECT_EQ(memcmp(&source, &before, sizeof(source)), 0);
  TakeDebugOutput();
}

TEST(CImageCreate, FailuresOfMemoryAndBitmapAreReported) {
  TESTSUPPORT_REQUIRE_HEAP_SEAM();
  Source source = MakeSource(4, 4, 24);
  {
    testsupport::ScopedHeapFailure failure(0);
    PreviewImage preview;
    EXPECT_EQ(preview.Create(source.Info(), cmTrueColor, nullptr, nullptr, udDown), 0);
    const std::vector<std::string> lines = TakeLogLines();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "CImage::Create: no memory for the bitmap header!");
  }
  {
    testsupport::ScopedHeapFailure failure(1);
    PreviewImage preview;
    EXPECT_EQ(preview.Create(source.Info(), cmTrueColor, nullptr, nullptr, udDown), 0);
    const std::vector<std::string> lines = TakeLogLines();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "CImage::Create: CreateDIBSection failed - 8");
    EXPECT_EQ(static_cast<HBITMAP>(preview), nullptr);
  }
}

TEST(CImageProtected, SetPaletteWritesAnIndexRampOnlyAtPaletteDepths) {
  struct Case {
    int mode;
    int entries;
  };
  const Case cases[] = {{2, 2}, {5, 256}, {4, 0}};
  for (const Case& c : cases) {
    Source source = MakeSource(2, 2, 24);
    PreviewImage preview;
    ASSERT_EQ(preview.Create(source.Info(), static_cast<ColorMode>(c.mode), nullptr, nullptr, udDown), 1);
    TakeDebugOutput();
    std::vector<RGBQUAD> table(257, RGBQUAD{7, 7, 7, 9});
    preview.SetPalette(table.data());
    for (int i = 0; i < 257; ++i) {
      const int expected = i < c.entries ? i : 7;
      EXPECT_EQ(table[i].rgbRed, expected) << c.mode << " entry " << i;
      EXPECT_EQ(table[i].rgbBlue, expected) << c.mode << " entry " << i;
      EXPECT_EQ(table[i].rgbReserved, 9);
    }
    preview.SetPalette(nullptr);
  }
}

TEST(CImageProtected, StretchModeIsColourOnColourOnASystemWhoseVersionHasTheTopBitSet) {
  TESTSUPPORT_REQUIRE_STAND_IN("the system's version is set through the stand-in's environment");
  for (int mode = 1; mode <= 5; ++mode) {
    Source source = MakeSource(2, 2, 24);
    PreviewImage preview;
    ASSERT_EQ(preview.Create(source.Info(), static_cast<ColorMode>(mode), nullptr, nullptr, udDown), 1);
    TakeDebugOutput();
    HDC dc = CreateCompatibleDC(nullptr);
    SetStretchBltMode(dc, WHITEONBLACK);
    {
      testsupport::ScopedEnvironment old("IMAGEPROCESSING_SYSTEM_VERSION", "0xC0000A04");
      preview.SetStretchMode(dc);
    }
    EXPECT_EQ(SetStretchBltMode(dc, WHITEONBLACK), mode == 1 ? BLACKONWHITE : COLORONCOLOR)
        << mode << " on a system whose version has the top bit set";
    DeleteDC(dc);
  }
}

TEST(CImageProtected, StretchModeIsBlackOnWhiteForModeOneAndHalftoneOtherwise) {
  for (int mode = 1; mode <= 5; ++mode) {
    Source source = MakeSource(2, 2, 24);
    PreviewImage preview;
    ASSERT_EQ(preview.Create(source.Info(), static_cast<ColorMode>(mode), nullptr, nullptr, udDown), 1);
    TakeDebugOutput();
    HDC dc = CreateCompatibleDC(nullptr);
    SetStretchBltMode(dc, COLORONCOLOR);
    SetBrushOrgEx(dc, 5, 5, nullptr);
    preview.SetStretchMode(dc);
    POINT origin = {1, 1};
    SetBrushOrgEx(dc, 0, 0, &origin);
    EXPECT_EQ(SetStretchBltMode(dc, COLORONCOLOR), mode == 1 ? BLACKONWHITE : HALFTONE) << mode;
    EXPECT_EQ(origin.x, mode == 1 ? 5 : 0) << mode;
    DeleteDC(dc);
  }
}

}  // namespace
