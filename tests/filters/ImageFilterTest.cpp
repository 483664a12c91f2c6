// SPDX-License-Identifier: MIT
// The convolution filter against a plain evaluation of its definition written
// here: every predefined kernel, custom kernels that take each arithmetic and
// row path, every division into strips, the per-sample form, and bad input.
#include <cctype>
#include <cstdio>
#include <cstring>

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "filters/ImageFilter.h"
#include "frame/PixelHelpers.h"
#include "tests/support/LogCapture.h"
#include "tests/support/ProcessorLevels.h"
#include "tests/support/TempFolder.h"
#include "tests/support/TestImages.h"

namespace {

using testsupport::BlankImage;
using testsupport::RandomImage;
using testsupport::ScopedHeapFailure;
using testsupport::StripHeights;
using testsupport::TakeLogLines;
using testsupport::TestImage;
using testsupport::TestRandom;

// Expected and Filter both fill their buffers with this value before anything is written, so
// comparing the two whole buffers also shows a stray write into row padding. Zero would be a poor
// marker, since a cleared byte would then look untouched.
constexpr uint8_t kUntouched = 0xA5;  // what destination bytes hold before a call

// Weight and offset are kept signed here and cast to unsigned int only where Create is called. The
// coefficients lie row by row in data, which must hold size * size values, and size must be odd
// for Half to name a true centre.
struct Kernel {
  uint32_t size;
  int32_t weight;
  int32_t add;
  std::vector<int32_t> data;

  // The number of rows or columns on each side of the centre cell: 1 for side 3, 2 for side 5, 5
  // for side 11. The filter also holds back this many rows until fsLast, so the byte counts the
  // tests expect are built on it.
  uint32_t Half() const { return (size - 1) / 2; }
  // There is no range check, so a column beyond the side reads a cell of the next row without
  // notice. Callers keep both indexes below size.
  int32_t At(uint32_t row, uint32_t column) const { return data[row * size + column]; }
};

// The predefined kernels as the table of the filter's documentation gives
// them: value, side, weight, offset, rows separated by '/'.
struct KernelText {
  // Must equal the entry's position in kPredefined, because CreateSystem and many tests look an
  // entry up as kPredefined[value].
  int value;
  uint32_t size;
  int32_t weight;
  int32_t add;
  // Kept as text and turned into numbers by Parse, which ignores where the slashes stand. A slash
  // in the wrong place is therefore not noticed, while a lost or extra number changes the cell
  // count that RecordsHoldTheDocumentedKernels checks.
  const char* rows;
};

// The position in this table is the lookup key, so entries must stay in ascending order of value
// without gaps. A new entry also changes the count of 50 asserted in
// RecordsHoldTheDocumentedKernels and the value 50 that two tests use as the first undefined one.
const KernelText kPredefined[] = {
    {0, 3, 98, 0, "1 8 1 / 8 62 8 / 1 8 1"},
    {1, 3, 98, 0, "5 12 5 / 12 30 12 / 5 12 5"},
    {2, 5, 96, 0, "0 1 2 1 0 / 1 6 10 6 1 / 2 10 16 10 2 / 1 6 10 6 1 / 0 1 2 1 0"},
    {3, 5, 99, 0, "1 2 3 2 1 / 2 6 8 6 2 / 3 8 11 8 3 / 2 6 8 6 2 / 1 2 3 2 1"},
    {4, 3, 4, 0, "-1 -2 -1 / -2 16 -2 / -1 -2 -1"},
    {5, 3, 2, 0, "-1 -2 -1 / -2 14 -2 / -1 -2 -1"},
    {6, 5, 3, 0, "0 -1 -2 -1 0 / -1 0 1 0 -1 / -2 1 15 1 -2 / -1 0 1 0 -1 / 0 -1 -2 -1 0"},
    {7, 5, 2, 0, "0 -1 -2 -1 0 / -1 0 1 0 -1 / -2 1 14 1 -2 / -1 0 1 0 -1 / 0 -1 -2 -1 0"},
    {8, 3, 1, 128, "0 1 0 / 1 -4 1 / 0 1 0"},
    {9, 3, 1, 128, "1 1 1 / 1 -8 1 / 1 1 1"},
    {10, 3, 1, 128, "2 -1 2 / -1 -4 -1 / 2 -1 2"},
    {11, 3, 1, 128, "-1 2 -1 / 2 -4 2 / -1 2 -1"},
    {12, 5, 1, 128, "0 0 -1 0 0 / 0 -1 -2 -1 0 / -1 -2 16 -2 -1 / 0 -1 -2 -1 0 / 0 0 -1 0 0"},
    {13, 3, 1, 128, "0 0 -1 / 0 1 0 / 0 0 0"},
    {14, 3, 1, 128, "-1 0 0 / 0 1 0 / 0 0 0"},
    {15, 3, 1, 128, "1 0 -1 / 1 0 -1 / 1 0 -1"},
    {16, 3, 1, 128, "-1 -1 -1 / 0 0 0 / 1 1 1"},
    {17, 3, 1, 128, "1 0 -1 / 2 0 -2 / 1 0 -1"},
    {18, 3, 1, 128, "-1 -2 -1 / 0 0 0 / 1 2 1"},
    {19, 3, 1, 128, "1 2 1 / 0 0 0 / -1 -2 -1"},
    {20, 3, 1, 128, "-1 0 0 / 0 0 0 / 0 0 1"},
    {21, 3, 5, 0, "0 1 0 / 1 1 1 / 0 1 0"},
    {22, 5, 13, 0, "0 0 1 0 0 / 0 1 1 1 0 / 1 1 1 1 1 / 0 1 1 1 0 / 0 0 1 0 0"},
    {23, 5, 21, 0, "0 1 1 1 0 / 1 1 1 1 1 / 1 1 1 1 1 / 1 1 1 1 1 / 0 1 1 1 0"},
    {24, 3, 5, 0, "0 1 0 / 1 1 1 / 0 1 0"},
    {25, 3, 5, 0, "1 0 1 / 0 1 0 / 1 0 1"},
    {26, 5, 9, 0, "1 0 0 0 1 / 0 1 0 1 0 / 0 0 1 0 0 / 0 1 0 1 0 / 1 0 0 0 1"},
    {27, 3, 1, 128, "0 1 0 / 1 -4 1 / 0 1 0"},
    {28, 3, 1, 128, "1 1 1 / 1 -8 1 / 1 1 1"},
    {29, 3, 1, 128, "-1 2 -1 / 2 -4 2 / -1 2 -1"},
    {30, 3, 1, 128, "0 1 0 / 0 0 0 / 0 -1 0"},
    {31, 3, 1, 128, "1 0 0 / 0 0 0 / 0 0 -1"},
    {32, 11, 999, 0,
     "6 6 7 7 8 8 8 7 7 6 6 / 6 7 8 8 8 9 8 8 8 7 6 / 7 8 8 9 9 9 9 9 8 8 7 / 7 8 9 10 10 10 10 10 9 8 7 / "
     "8 8 9 10 10 10 10 10 9 8 8 / 8 9 9 10 10 10 10 10 9 9 8 / 8 8 9 10 10 10 10 10 9 8 8 / "
     "7 8 9 10 10 10 10 10 9 8 7 / 7 8 8 9 9 9 9 9 8 8 7 / 6 7 8 8 8 9 8 8 8 7 6 / 6 6 7 7 8 8 8 7 7 6 6"},
    {33, 9, 1006, 0,
     "7 8 10 11 11 11 10 8 7 / 8 10 12 13 14 13 12 10 8 / 10 12 14 16 16 16 14 12 10 / "
     "11 13 16 17 18 17 16 13 11 / 11 14 16 18 18 18 16 14 11 / 11 13 16 17 18 17 16 13 11 / "
     "10 12 14 16 16 16 14 12 10 / 8 10 12 13 14 13 12 10 8 / 7 8 10 11 11 11 10 8 7"},
    {34, 7, 1004, 0,
     "7 11 15 17 15 11 7 / 11 18 25 27 25 18 11 / 15 25 33 37 33 25 15 / 17 27 37 40 37 27 17 / "
     "15 25 33 37 33 25 15 / 11 18 25 27 25 18 11 / 7 11 15 17 15 11 7"},
    {35, 7, 1003, 0,
     "11 15 18 19 18 15 11 / 15 20 23 25 23 20 15 / 18 23 27 29 27 23 18 / 19 25 29 31 29 25 19 / "
     "18 23 27 29 27 23 18 / 15 20 23 25 23 20 15 / 11 15 18 19 18 15 11"},
    {36, 5, 998, 0, "29 36 39 36 29 / 36 46 50 46 36 / 39 50 54 50 39 / 36 46 50 46 36 / 29 36 39 36 29"},
    {37, 3, 1002, 0, "88 121 88 / 121 166 121 / 88 121 88"},
    {38, 3, 995, 0, "11 83 11 / 83 619 83 / 11 83 11"},
    {39, 3, 995, 0, "67 124 67 / 124 231 124 / 67 124 67"},
    {40, 5, 984, 0, "9 23 31 23 9 / 23 57 77 57 23 / 31 77 104 77 31 / 23 57 77 57 23 / 9 23 31 23 9"},
    {41, 7, 967, 0,
     "2 6 10 12 10 6 2 / 6 14 24 29 24 14 6 / 10 24 41 49 41 24 10 / 12 29 49 59 49 29 12 / "
     "10 24 41 49 41 24 10 / 6 14 24 29 24 14 6 / 2 6 10 12 10 6 2"},
    {42, 3, 995, 0, "11 83 11 / 83 619 83 / 11 83 11"},
    {43, 5, 986, 0, "2 13 21 13 2 / 13 59 98 59 13 / 21 98 162 98 21 / 13 59 98 59 13 / 2 13 21 13 2"},
    {44, 7, 977, 0,
     "1 4 7 9 7 4 1 / 4 12 24 30 24 12 4 / 7 24 46 58 46 24 7 / 9 30 58 73 58 30 9 / "
     "7 24 46 58 46 24 7 / 4 12 24 30 24 12 4 / 1 4 7 9 7 4 1"},
    {45, 9, 953, 0,
     "0 1 3 4 5 4 3 1 0 / 1 4 8 11 13 11 8 4 1 / 3 8 15 22 25 22 15 8 3 / 4 11 22 32 36 32 22 11 4 / "
     "5 13 25 36 41 36 25 13 5 / 4 11 22 32 36 32 22 11 4 / 3 8 15 22 25 22 15 8 3 / "
     "1 4 8 11 13 11 8 4 1 / 0 1 3 4 5 4 3 1 0"},
    {46, 3, 995, 0, "11 83 11 / 83 619 83 / 11 83 11"},
    {47, 5, 990, 0, "6 19 27 19 6 / 19 59 86 59 19 / 27 86 126 86 27 / 19 59 86 59 19 / 6 19 27 19 6"},
    {48, 7, 978, 0,
     "3 7 11 13 11 7 3 / 7 15 25 29 25 15 7 / 11 25 39 46 39 25 11 / 13 29 46 54 46 29 13 / "
     "11 25 39 46 39 25 11 / 7 15 25 29 25 15 7 / 3 7 11 13 11 7 3"},
    {49, 9, 954, 0,
     "2 3 5 7 7 7 5 3 2 / 3 6 10 13 14 13 10 6 3 / 5 10 15 19 21 19 15 10 5 / 7 13 19 25 27 25 19 13 7 / "
     "7 14 21 27 30 27 21 14 7 / 7 13 19 25 27 25 19 13 7 / 5 10 15 19 21 19 15 10 5 / "
     "3 6 10 13 14 13 10 6 3 / 2 3 5 7 7 7 5 3 2"},
};

// Reads numbers until the stream runs out and does not compare their count with size * size. The
// result is a fresh Kernel, so a test may change its weight, offset or cells without touching the
// table.
Kernel Parse(const KernelText& text) {
  Kernel kernel{text.size, text.weight, text.add, {}};
  std::string rows(text.rows);
  // A slash would end the number extraction: "1 8 1 / 8 62 8" would yield only 1, 8 and 1. Blanks
  // in its place let one loop read through all rows.
  for (char& c : rows) c = c == '/' ? ' ' : c;
  std::istringstream in(rows);
  int32_t value = 0;
  while (in >> value) kernel.data.push_back(value);
  return kernel;
}

// ---------------------------------------------------------------- reference

// Output sample of an exact sum: quotient toward zero, offset, clamp.
uint8_t Finished(int64_t sum, int32_t weight, int32_t add) {
  // A weight of 0 counts as 1, which is also the value the filter is expected to report from
  // GetFilterInfo after such a Create.
  const int64_t divisor = weight == 0 ? 1 : weight;
  // Integer division in C++ drops the fraction toward zero, so a sum of -7 with weight 2 and
  // offset 10 gives -3 + 10 = 7, where rounding down would give 6. The 64-bit type keeps quotient
  // plus offset exact for offsets such as 1 << 30.
  const int64_t value = sum / divisor + add;
  return static_cast<uint8_t>(value < 0 ? 0 : value > 255 ? 255 : value);
}

// The sum at pixel x, channel `channel` of row y, with rows above and below
// the image replaced by its first and last row.
int64_t PlainSum(const TestImage& image, const Kernel& kernel, int64_t y, int64_t x, uint32_t channel) {
  // Held as a signed 64-bit value because y + r - half goes below zero near the top of the image.
  // In unsigned arithmetic it would wrap to a huge row number and be clamped to the last row
  // instead of the first.
  const int64_t half = kernel.Half();
  const uint32_t channels = image.bpp / 8;
  int64_t sum = 0;
  for (int64_t r = 0; r < kernel.size; ++r) {
    int64_t row = y + r - half;
    // For a 5x5 kernel at y = 0 the window rows -2, -1, 0, 1, 2 become 0, 0, 0, 1, 2. The bottom
    // edge repeats the last row in the same way, and an image shorter than the kernel can be
    // clamped at both ends.
    row = row < 0 ? 0 : row >= image.height ? image.height - 1 : row;
    for (int64_t c = 0; c < kernel.size; ++c) {
      // Columns are not clamped, so x must lie at least half pixels away from both sides, or the
      // read leaves the row. Expected ensures this by copying the outer columns. The step is one
      // whole pixel, which keeps the sum within a single channel.
      const int64_t sample = image.Row(static_cast<uint32_t>(row))[(x + c - half) * channels + channel];
      sum += static_cast<int64_t>(kernel.At(static_cast<uint32_t>(r), static_cast<uint32_t>(c))) * sample;
    }
  }
  return sum;
}

// What the filter must write: every row filtered, the outer half pixels
// copied, padding bytes untouched.
std::vector<uint8_t> Expected(const TestImage& image, const Kernel& kernel) {
  // The buffer is as large as the image with its padding, but the loops below write only width *
  // channels bytes of each row. The rest keeps kUntouched and so becomes part of what a test
  // compares.
  std::vector<uint8_t> out(image.pixels.size(), kUntouched);
  const uint32_t channels = image.bpp / 8;
  const uint32_t half = kernel.Half();
  for (uint32_t y = 0; y < image.height; ++y) {
    uint8_t* row = out.data() + static_cast<size_t>(y) * image.rowBytes;
    for (uint32_t x = 0; x < image.width; ++x) {
      for (uint32_t channel = 0; channel < channels; ++channel) {
        const size_t at = static_cast<size_t>(x) * channels + channel;
        // This test comes first so that PlainSum is called only where its window fits the row.
        // With width 4 and half 2 the two conditions meet, the whole row is copied and nothing is
        // filtered.
        row[at] = x < half || x >= image.width - half
                      ? image.Row(y)[at]
                      : Finished(PlainSum(image, kernel, y, x, channel), kernel.weight, kernel.add);
      }
    }
  }
  return out;
}

// ------------------------------------------------------------------ driving

// Gives access to the per-sample form.
class ProbeFilter : public CImageFilter {
 public:
  using CImageFilter::GetHalf;
  using CImageFilter::Process;
};

// The line a Create call logs; the coefficient pointer is any "0x..." value.
bool IsCreateLine(const std::string& line, uint32_t size, int32_t weight, int32_t add) {
  const std::string prefix = "CImageFilter::Create(size=" + std::to_string(static_cast<int32_t>(size)) +
                             ", weight=" + std::to_string(weight) + ", add=" + std::to_string(add) +
                             ", data=";
  if (line.size() < prefix.size() + 2 || line.compare(0, prefix.size(), prefix) != 0 || line.back() != ')') {
    return false;
  }
  // The pointer as the C library prints %p ("0x..." on glibc, eight digits
  // on Windows): it reads back and prints the same.
  const std::string pointer = line.substr(prefix.size(), line.size() - prefix.size() - 1);
  void* value = nullptr;
  if (sscanf(pointer.c_str(), "%p", &value) != 1) return false;
  char printed[32];
  snprintf(printed, sizeof printed, "%p", value);
  return pointer == printed;
}

// Takes the one line a Create call logs and checks it.
void ExpectCreateLine(uint32_t size, int32_t weight, int32_t add) {
  // The lines are taken out of the log as well as read, so each Create needs its own check. A test
  // that does not care about a line must still call TakeLogLines, or the next count here would be
  // 2.
  const std::vector<std::string> lines = TakeLogLines();
  // Guards the access to lines[0] below. A failed ASSERT leaves only this helper, and the calling
  // test runs on.
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_TRUE(IsCreateLine(lines[0], size, weight, add)) << lines[0];
}

// The coefficient array handed to Create is a local copy that dies on return, so tests that filter
// afterwards also show that the object keeps its own coefficients. The log line is consumed here
// and the caller starts with an empty log.
void CreateCustom(CImageFilter& filter, const Kernel& kernel, unsigned int alignment) {
  std::vector<int> data(kernel.data.begin(), kernel.data.end());
  // Negative weights and offsets are passed as unsigned values modulo 2^32, and the filter has to
  // read them back as signed. The log check after the call would show a value that lost its sign.
  ASSERT_EQ(filter.Create(kernel.size, static_cast<unsigned int>(kernel.weight),
                          static_cast<unsigned int>(kernel.add), data.data(), alignment),
            1);
  ExpectCreateLine(kernel.size, kernel.weight, kernel.add);
}

// The value indexes the table after the call, so it must be 0 to 49; undefined values are tested
// by calling Create directly. The size, weight and offset in the log are compared with the table,
// and the coefficients are left to other tests.
void CreateSystem(CImageFilter& filter, int value, unsigned int alignment) {
  ASSERT_EQ(filter.Create(static_cast<SystemFilter>(value), alignment), 1) << value;
  const Kernel kernel = Parse(kPredefined[value]);
  ExpectCreateLine(kernel.size, kernel.weight, kernel.add);
}

struct Output {
  // As large as the whole image with padding. Rows of successive calls follow each other without
  // gaps, and whatever no call wrote still holds kUntouched.
  std::vector<uint8_t> out;
  std::vector<unsigned long> results;  // of each call, fsLast included
};

// Sends the image in strips of the given heights, then fsLast, writing each
// call's rows after the previous ones.
Output Filter(CImageFilter& filter, TestImage image, const std::vector<uint32_t>& heights) {
  // The image parameter is a copy, so Apply gets writable rows of this run's own and the caller's
  // image stays as it was for computing the expected result.
  Output run;
  run.out.assign(image.pixels.size(), kUntouched);
  size_t written = 0;
  uint32_t row = 0;
  // Runs one round more than there are strips, and that extra round is the fsLast call. Heights
  // {4, 4, 2} thus give fsFirst, fsMiddle, fsMiddle and fsLast.
  for (size_t i = 0; i <= heights.size(); ++i) {
    const bool last = i == heights.size();
    const uint32_t rows = last ? 0 : heights[i];
    const FilterStage stage = last ? fsLast : i == 0 ? fsFirst : fsMiddle;
    // fsLast brings no new rows: it gets height 0 and a null source and emits the rows still held
    // back. Row(row) is not evaluated in that round, where row already equals the image height.
    const unsigned long result = filter.Apply(image.width, rows, image.bpp, last ? nullptr : image.Row(row),
                                              stage, run.out.data() + written);
    run.results.push_back(result);
    // Successful results are byte counts and move the write position. The failure value is
    // recorded but not added, since it would throw the destination pointer far outside the buffer.
    if (result != c_ulApplyFailed) written += result;
    // Checked before the next call is given out.data() + written. ASSERT cannot be used here
    // because it returns no value and this function must return an Output, hence ADD_FAILURE and a
    // break.
    if (written > run.out.size()) {
      ADD_FAILURE() << "more bytes than the image holds";
      break;
    }
    row += rows;
  }
  return run;
}

// Strips of `rows` rows, the first one long enough for the kernel.
std::vector<uint32_t> Strips(uint32_t total, uint32_t rows, uint32_t half) {
  // Zero stands for "not divided", as does a strip height that reaches the whole image.
  if (rows == 0 || rows >= total) return {total};
  // A first strip of fewer than half rows is refused by Apply, so it is lengthened. For the 11x11
  // kernel on 70 rows in strips of 1, the first strip has 5 rows and the remaining 65 are divided.
  // The image must have at least half rows, or total - first would wrap around.
  const uint32_t first = rows < half ? half : rows;
  std::vector<uint32_t> heights = StripHeights(total - first, rows);
  heights.insert(heights.begin(), first);
  return heights;
}

// What each call of Filter must answer.
std::vector<unsigned long> RowCounts(const std::vector<uint32_t>& heights, uint32_t half, uint32_t rowBytes) {
  // Heights {4, 4, 2} with half 2 and 12-byte rows give 24, 48, 24 and 24 bytes, which add up to
  // the 10 rows sent in. The first height must be at least half, since the subtraction is
  // unsigned.
  std::vector<unsigned long> counts;
  for (size_t i = 0; i < heights.size(); ++i) {
    counts.push_back(static_cast<unsigned long>(i == 0 ? heights[i] - half : heights[i]) * rowBytes);
  }
  // The last half rows lack rows below them until the end of the image is known, so they come out
  // at fsLast.
  counts.push_back(static_cast<unsigned long>(half) * rowBytes);
  return counts;
}

// Puts the complete kernel into the failure trace, so a random kernel that fails can be rebuilt
// from the test output alone.
std::string Describe(const Kernel& kernel) {
  std::string text = std::to_string(kernel.size) + "x" + std::to_string(kernel.size) + " w " +
                     std::to_string(kernel.weight) + " add " + std::to_string(kernel.add) + ":";
  for (int32_t c : kernel.data) text += " " + std::to_string(c);
  return text;
}

// ------------------------------------------------------- predefined kernels

TEST(SystemFilters, RecordsHoldTheDocumentedKernels) {
  ASSERT_EQ(sizeof(kPredefined) / sizeof(kPredefined[0]), 50u);
  for (const KernelText& text : kPredefined) {
    SCOPED_TRACE(text.value);
    // A new object for each entry, so a Create that kept the previous kernel could not go
    // unnoticed.
    CImageFilter filter;
    CreateSystem(filter, text.value, 1);
    const Kernel kernel = Parse(text);
    // This must hold before the record is read: the comparison below takes kernel.data.size()
    // values from info->data, and a table entry with too many numbers would read past the record's
    // coefficients.
    ASSERT_EQ(kernel.data.size(), static_cast<size_t>(kernel.size) * kernel.size);
    const tagFILTERINFO* info = filter.GetFilterInfo();
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->size, kernel.size);
    EXPECT_EQ(info->weight, kernel.weight);
    EXPECT_EQ(info->add, kernel.add);
    EXPECT_EQ(std::vector<int32_t>(info->data, info->data + kernel.data.size()), kernel.data);
  }
}

// Properties each kind of kernel has by its definition, independent of any
// transcription of the coefficients.
TEST(SystemFilters, KernelsHaveTheirKindsProperties) {
  const int smoothing[] = {0, 1, 2, 3, 21, 22, 23, 24, 25, 26};
  const int sharpening[] = {4, 5, 6, 7};
  const int laplacians[] = {8, 9, 10, 11, 12, 27, 28, 29};
  const int differences[] = {13, 14, 15, 16, 17, 18, 19, 20, 30, 31};
  // Returns copies because the record belongs to a filter that is destroyed when the lambda ends.
  // EXPECT stands in place of ASSERT since the lambda returns a value, and the log line is dropped
  // so that it does not reach a later check.
  auto record = [](int value) {
    CImageFilter filter;
    EXPECT_EQ(filter.Create(static_cast<SystemFilter>(value), 1), 1);
    TakeLogLines();
    const tagFILTERINFO* info = filter.GetFilterInfo();
    Kernel kernel{info->size, info->weight, info->add, {}};
    kernel.data.assign(info->data, info->data + info->size * info->size);
    return std::make_pair(kernel, filter.IsSymmetric());
  };
  auto sum = [](const Kernel& kernel) {
    int64_t total = 0;
    for (int32_t c : kernel.data) total += c;
    return total;
  };
  // A coefficient sum equal to the weight with offset 0 means a flat area keeps its level: kernel
  // 0 sums to 98 over weight 98. With no negative cell, the result also stays between the smallest
  // and largest sample under the kernel.
  for (int value : smoothing) {
    const auto k = record(value);
    EXPECT_EQ(sum(k.first), k.first.weight) << value;
    EXPECT_EQ(k.first.add, 0) << value;
    EXPECT_EQ(k.second, 1) << value;
    for (int32_t c : k.first.data) EXPECT_GE(c, 0) << value;
  }
  // Flat areas are kept here too, although the cells around the centre are partly negative: kernel
  // 4 has -12 around a centre of 16, leaving the weight of 4.
  for (int value : sharpening) {
    const auto k = record(value);
    EXPECT_EQ(sum(k.first), k.first.weight) << value;
    EXPECT_EQ(k.second, 1) << value;
    EXPECT_GT(k.first.At(k.first.Half(), k.first.Half()), 0) << value;
  }
  // A sum of 0 cancels flat areas, so they come out as the offset 128, and negative and positive
  // responses lie on either side of it.
  for (int value : laplacians) {
    const auto k = record(value);
    EXPECT_EQ(sum(k.first), 0) << value;
    EXPECT_EQ(k.first.weight, 1) << value;
    EXPECT_EQ(k.first.add, 128) << value;
    EXPECT_EQ(k.second, 1) << value;
  }
  // These kernels respond to a direction, so a mirror image changes them. Kernel 15, for example,
  // has 1 in the left column and -1 in the right, and must not be reported as symmetric even
  // though its rows are all alike.
  for (int value : differences) {
    const auto k = record(value);
    EXPECT_EQ(sum(k.first), 0) << value;
    EXPECT_EQ(k.first.size, 3u) << value;
    EXPECT_EQ(k.first.add, 128) << value;
    EXPECT_EQ(k.second, 0) << value;
  }
  // Bell-shaped: symmetric, positive, falling from the centre along the
  // centre row and column, and summing to the weight except 32, whose
  // coefficients sum to 998 with weight 999.
  for (int value = 32; value <= 49; ++value) {
    const auto k = record(value);
    const Kernel& kernel = k.first;
    const uint32_t h = kernel.Half();
    // The sum of 998 is a property of kernel 32, not a rounding allowance. It makes a flat image
    // of 255 come out as 254, which UniformImages checks.
    EXPECT_EQ(sum(kernel), value == 32 ? 998 : kernel.weight) << value;
    EXPECT_EQ(k.second, 1) << value;
    // Walking one half is enough because the symmetry was checked just before. The comparison
    // allows equal neighbours: the centre row of kernel 32 begins 8 9 9 10 10 10.
    for (uint32_t j = 0; j < h; ++j) {
      EXPECT_LE(kernel.At(h, j), kernel.At(h, j + 1)) << value << " column " << j;
      EXPECT_LE(kernel.At(j, h), kernel.At(j + 1, h)) << value << " row " << j;
    }
  }
  // Kernels listed twice are the same kernel.
  const std::pair<int, int> twins[] = {{21, 24}, {8, 27}, {9, 28}, {11, 29}, {38, 42}, {38, 46}};
  // Only the coefficients of each pair are compared. The weights and offsets are already held
  // against the table in RecordsHoldTheDocumentedKernels.
  for (const auto& twin : twins) {
    EXPECT_EQ(record(twin.first).first.data, record(twin.second).first.data)
        << twin.first << " " << twin.second;
  }
}

// A single bright pixel comes out as the kernel turned half a turn: output
// (y, x) weighs input (y + r - half, x + c - half) with coefficient (r, c).
TEST(SystemFilters, ImpulseResponseIsTheKernel) {
  for (const KernelText& text : kPredefined) {
    SCOPED_TRACE(text.value);
    const Kernel kernel = Parse(text);
    // Three kernel sides leave room for the full response inside the filtered area. For side 3 the
    // image is 9 wide with the bright pixel at 4, so the response covers 3 to 5 while pixels 1 to
    // 7 are filtered, and zeros around it are checked as well.
    const uint32_t side = 3 * kernel.size;
    const uint32_t centre = side / 2;
    for (uint32_t bpp : {8u, 24u}) {
      TestImage image = BlankImage(side, side, bpp, 1, 0);
      // The middle channel has a neighbour on both sides, so a filter that mixes channels shows up
      // in one or the other.
      const uint32_t channel = bpp == 24 ? 1 : 0;
      image.Row(centre)[centre * bpp / 8 + channel] = 255;
      CImageFilter filter;
      CreateSystem(filter, text.value, 1);
      const Output run = Filter(filter, image, {side});
      const uint32_t h = kernel.Half();
      for (uint32_t y = h; y < side - h; ++y) {
        for (uint32_t x = h; x < side - h; ++x) {
          // At y = centre - h this gives r = 2h, the last kernel row, and at y = centre + h it
          // gives row 0; that is the half turn. The cast comes first because centre - y is
          // negative below the centre.
          const int64_t r = static_cast<int64_t>(centre) - y + h;
          const int64_t c = static_cast<int64_t>(centre) - x + h;
          const bool inside = r >= 0 && r < kernel.size && c >= 0 && c < kernel.size;
          const int64_t sum =
              inside ? 255 * kernel.At(static_cast<uint32_t>(r), static_cast<uint32_t>(c)) : 0;
          for (uint32_t k = 0; k < bpp / 8; ++k) {
            // Outside the response and in the two dark channels the sum is 0, so the sample must
            // equal the clamped offset: 0 for the smoothing kernels and 128 for the Laplacians.
            ASSERT_EQ(run.out[static_cast<size_t>(y) * image.rowBytes + x * bpp / 8 + k],
                      Finished(k == channel ? sum : 0, kernel.weight, kernel.add))
                << "bpp " << bpp << " y " << y << " x " << x << " channel " << k;
          }
        }
      }
    }
  }
}

TEST(SystemFilters, RandomImagesMatchThePlainSum) {
  testsupport::AtEveryProcessorLevel([&] {
    for (const KernelText& text : kPredefined) {
      SCOPED_TRACE(text.value);
      const Kernel kernel = Parse(text);
      for (uint32_t bpp : {8u, 24u}) {
        const TestImage image = RandomImage(31, 19, bpp, 4, 1000 + text.value);
        CImageFilter filter;
        CreateSystem(filter, text.value, 4);
        const Output run = Filter(filter, image, Strips(image.height, 6, kernel.Half()));
        EXPECT_EQ(run.out, Expected(image, kernel)) << "bpp " << bpp;
      }
    }
  });
}

// Rows longer than the row functions' chunks of 1024 samples, and lengths
// that leave every remainder of the vector builds' 16 and 32 samples.
TEST(SystemFilters, LongRowsMatchThePlainSum) {
  testsupport::AtEveryProcessorLevel([&] {
    for (const KernelText& text : kPredefined) {
      SCOPED_TRACE(text.value);
      const Kernel kernel = Parse(text);
      for (uint32_t bpp : {8u, 24u}) {
        for (uint32_t width : {1100u, 1057u, 365u}) {
          const TestImage image = RandomImage(width, 2 * kernel.Half() + 3, bpp, 4, width + text.value);
          CImageFilter filter;
          CreateSystem(filter, text.value, 4);
          const Output run = Filter(filter, image, {image.height});
          EXPECT_EQ(run.out, Expected(image, kernel)) << "bpp " << bpp << ", width " << width;
        }
      }
    }
  });
}

// The worked values of the filter's documentation.
TEST(SystemFilters, UniformImages) {
  struct Case {
    int value;
    uint8_t level;
    uint8_t inner;  // every filtered sample
  };
  // 0, 36 and 4: the coefficients sum to the weight; 32: weight 999, its
  // coefficients sum to 998; 8: a Laplacian plus 128.
  const Case cases[] = {{0, 100, 100}, {36, 77, 77}, {32, 255, 254}, {8, 57, 128}, {4, 200, 200}};
  // For kernel 32 the sum is 255 * 998 = 254490, and dividing by 999 gives 254.7, cut to 254. For
  // kernel 8 the sum is 0 and only the offset 128 remains, whatever the level.
  for (const Case& c : cases) {
    for (uint32_t bpp : {8u, 24u}) {
      const TestImage image = BlankImage(24, 14, bpp, 4, c.level);
      CImageFilter filter;
      CreateSystem(filter, c.value, 4);
      const Output run = Filter(filter, image, {14});
      const uint32_t half = filter.GetFilterInfo()->size / 2;
      for (uint32_t y = 0; y < image.height; ++y) {
        for (uint32_t x = 0; x < image.width * bpp / 8; ++x) {
          // Here x counts bytes, not pixels, so both limits are scaled by the channel count. For
          // kernel 0 at 24 bits, half is 1 and the copied bytes are 0 to 2 and 69 to 71.
          const bool edge = x < half * bpp / 8 || x >= (image.width - half) * bpp / 8;
          ASSERT_EQ(run.out[static_cast<size_t>(y) * image.rowBytes + x], edge ? c.level : c.inner)
              << "kernel " << c.value << " bpp " << bpp << " y " << y << " x " << x;
        }
      }
    }
  }
}

// ------------------------------------------------------------- the streaming

TEST(ImageFilter, AnyDivisionIntoStripsGivesTheSameImage) {
  struct KernelCase {
    const char* name;
    Kernel kernel;
  };
  // The list mixes halves of 1, 2 and 5 and includes one kernel that is not symmetric. The
  // coefficients go in through the custom form of Create, so the same tables are exercised by a
  // second route.
  const KernelCase kernels[] = {
      {"3x3 sharpen", Parse(kPredefined[4])}, {"3x3 gradient", Parse(kPredefined[17])},
      {"5x5 smooth", Parse(kPredefined[2])},  {"5x5 bell", Parse(kPredefined[36])},
      {"11x11 bell", Parse(kPredefined[32])},
  };
  // Strips of 1 and 2 rows are shorter than some halves, so one kernel window spans several calls.
  // 64 leaves a short remainder of the 70 rows, and 0 sends the image whole.
  const uint32_t stripRows[] = {1, 2, 3, 7, 64, 0};
  for (const KernelCase& k : kernels) {
    for (uint32_t bpp : {8u, 24u}) {
      for (uint32_t alignment : {1u, 4u}) {
        const TestImage image = RandomImage(29, 70, bpp, alignment, 7 * bpp + alignment);
        // The expected image does not depend on the division, so it is computed once and every
        // strip height is held against it.
        const std::vector<uint8_t> expected = Expected(image, k.kernel);
        for (uint32_t rows : stripRows) {
          SCOPED_TRACE(std::string(k.name) + " bpp " + std::to_string(bpp) + " alignment " +
                       std::to_string(alignment) + " strips of " + std::to_string(rows));
          CImageFilter filter;
          CreateCustom(filter, k.kernel, alignment);
          const std::vector<uint32_t> heights = Strips(image.height, rows, k.kernel.Half());
          const Output run = Filter(filter, image, heights);
          // The byte counts are checked apart from the pixels: a filter that emitted rows later
          // than promised could still assemble the right image.
          EXPECT_EQ(run.results, RowCounts(heights, k.kernel.Half(), image.rowBytes));
          EXPECT_EQ(run.out, expected);
        }
      }
    }
  }
}

TEST(ImageFilter, TenRowsInStripsOfFourFourAndTwo) {
  const Kernel kernel = Parse(kPredefined[3]);
  const TestImage image = RandomImage(12, 10, 8, 1, 5);
  CImageFilter inStrips;
  CreateSystem(inStrips, 3, 1);
  const Output strips = Filter(inStrips, image, {4, 4, 2});
  // The 5x5 kernel has half 2. The first strip of 4 rows gives 2, the next gives 4, the last gives
  // 2, and fsLast adds the 2 held back, at 12 bytes a row.
  EXPECT_EQ(strips.results, (std::vector<unsigned long>{2 * 12, 4 * 12, 2 * 12, 2 * 12}));
  CImageFilter whole;
  CreateSystem(whole, 3, 1);
  const Output once = Filter(whole, image, {10});
  EXPECT_EQ(once.results, (std::vector<unsigned long>{8 * 12, 2 * 12}));
  EXPECT_EQ(strips.out, once.out);
  EXPECT_EQ(strips.out, Expected(image, kernel));
}

TEST(ImageFilter, PaddingBytesOfDestinationRowsStayUntouched) {
  // 24 bits, width 5, 4-byte rows: 15 bytes of pixels and one of padding.
  const TestImage image = RandomImage(5, 6, 24, 4, 9);
  // The loop below reads byte 15 of each 16-byte row as padding, which is right only for this row
  // length.
  ASSERT_EQ(image.rowBytes, 16u);
  CImageFilter filter;
  CreateSystem(filter, 0, 4);
  const Output run = Filter(filter, image, {3, 3});
  for (uint32_t y = 0; y < image.height; ++y) EXPECT_EQ(run.out[y * 16 + 15], kUntouched) << y;
  EXPECT_EQ(run.out, Expected(image, Parse(kPredefined[0])));
}

TEST(ImageFilter, ObjectFiltersOneImageAfterAnother) {
  CImageFilter filter;
  CreateSystem(filter, 36, 1);
  const Kernel kernel = Parse(kPredefined[36]);
  const TestImage first = RandomImage(40, 20, 24, 1, 1);
  const TestImage second = RandomImage(17, 9, 8, 1, 2);
  // Create is not called again between the three images, so each fsFirst has to start over with
  // its own width, depth and row size. Going from a large 24-bit image to a small 8-bit one and
  // back makes the kept rows shrink and grow.
  EXPECT_EQ(Filter(filter, first, {5, 15}).out, Expected(first, kernel));
  EXPECT_EQ(Filter(filter, second, {2, 7}).out, Expected(second, kernel));
  EXPECT_EQ(Filter(filter, first, {20}).out, Expected(first, kernel));
}

// ------------------------------------------ custom kernels and their paths

Kernel RandomKernel(TestRandom& random, uint32_t size, int32_t low, int32_t high, int symmetry) {
  // Weight 1 and offset 0 are placeholders that the callers replace. What the symmetry argument
  // means is stated at the second loop, and 0 leaves the random cells as drawn.
  Kernel kernel{size, 1, 0, std::vector<int32_t>(size * size)};
  const uint32_t last = size - 1;
  for (uint32_t i = 0; i < size; ++i) {
    for (uint32_t j = 0; j < size; ++j) {
      // Computed in 64 bits because high - low overflows int32_t for the widest call: from
      // -2147483647 to 2147483647 there are 4294967295 values, which just fits uint32_t. One value
      // more would wrap to 0.
      const uint32_t range = static_cast<uint32_t>(static_cast<int64_t>(high) - low + 1);
      kernel.data[i * size + j] = static_cast<int32_t>(low + static_cast<int64_t>(random.Below(range)));
    }
  }
  // 1: mirror-symmetric about both centre lines; 2: about the centre row only.
  for (uint32_t i = 0; i < size; ++i) {
    for (uint32_t j = 0; j < size; ++j) {
      // For side 5, row 3 takes its cells from row 1, while the centre row 2 keeps its own. A
      // source cell maps to itself, so copying within the same array gives the same result in
      // whatever order the cells are visited.
      uint32_t si = i, sj = j;
      if (symmetry >= 1 && i > last / 2) si = last - i;
      if (symmetry == 1 && j > last / 2) sj = last - j;
      kernel.data[i * size + j] = kernel.data[si * size + sj];
    }
  }
  return kernel;
}

struct CustomCase {
  std::string name;
  Kernel kernel;
  // The answer IsSymmetric must give, stated by hand for each case and not derived from the cells.
  int symmetric;
};

// Kernels chosen to take every arithmetic (16-bit, float and 64-bit sums) and
// every row form (unrolled symmetric 3..11, unrolled 3x3, any size), with
// each kind of division.
std::vector<CustomCase> CustomCases() {
  // All random kernels come from this one generator in sequence. A new draw in the middle changes
  // the kernels of the cases after it.
  TestRandom random(77);
  std::vector<CustomCase> cases;
  // The kernel is taken by value and its weight and offset are overwritten, so the 1 and 0 in the
  // Kernel initialisers below have no effect.
  auto add = [&](const std::string& name, Kernel kernel, int32_t weight, int32_t offset, int symmetric) {
    kernel.weight = weight;
    kernel.add = offset;
    cases.push_back({name, kernel, symmetric});
  };
  // The cells above and beside the centre differ, 1 against 2. A folded sum that mistook rows for
  // columns would pass with a kernel symmetric about the diagonal but fails with this one.
  add("3x3 symmetric about both lines, not the diagonal", Kernel{3, 1, 0, {0, 1, 0, 2, 0, 2, 0, 1, 0}}, 6, 0,
      1);
  add("5x5 symmetric about both lines, not the diagonal",
      Kernel{5, 1, 0, {0, 1, 3, 1, 0, 2, 5, 7, 5, 2, 4, 6, 9, 6, 4, 2, 5, 7, 5, 2, 0, 1, 3, 1, 0}}, 61, 3, 1);
  add("sum -7 over weight 2 is -3", Kernel{3, 1, 0, {0, 0, 0, 0, -7, 0, 0, 0, 0}}, 2, 10, 1);
  // The first five sides have unrolled symmetric forms, while 13 lies beyond them and takes the
  // form for any size. Each side gets a full set of kernels, so no row form is tested with only
  // one kind of sum.
  for (uint32_t size : {3u, 5u, 7u, 9u, 11u, 13u}) {
    const std::string side = std::to_string(size) + "x" + std::to_string(size);
    add(side + " symmetric, 16-bit sums, power-of-two weight", RandomKernel(random, size, -3, 4, 1), 16, 7,
        1);
    add(side + " symmetric, 16-bit sums, weight 1", RandomKernel(random, size, -1, 1, 1), 1, 128, 1);
    Kernel sparse = RandomKernel(random, size, -1, 1, 1);
    for (uint32_t i = 0; i < size * size; ++i) {
      // Clears the cells where row plus column is even, among them the corners and the centre.
      // Because the side is odd, a cell and its mirror images have the same parity, so the kernel
      // stays symmetric.
      if ((i / size + i % size) % 2 == 0) sparse.data[i] = 0;
    }
    add(side + " symmetric, sparse, 16-bit sums", sparse, 2, 100, 1);
    add(side + " symmetric, float sums", RandomKernel(random, size, -20, 90, 1), 997, 0, 1);
    add(side + " symmetric, float sums, negative power-of-two weight", RandomKernel(random, size, -40, 60, 1),
        -64, 90, 1);
    // A single cell of 3000000 under a sample of 255 gives 765000000, far beyond the integers a
    // float holds exactly, and three such cells of one sign already exceed a signed 32-bit sum.
    add(side + " symmetric, 64-bit sums", RandomKernel(random, size, -3000000, 3000000, 1), 123457, 128, 1);
    // Mirroring about one line is not enough to count as symmetric, so the expected answer is 0
    // although the upper and lower rows agree.
    add(side + " symmetric about the centre row only", RandomKernel(random, size, -5, 9, 2), 7, 20, 0);
    add(side + " not symmetric, 16-bit sums, negative weight", RandomKernel(random, size, -4, 4, 0), -3, 128,
        0);
    add(side + " not symmetric, float sums", RandomKernel(random, size, -100, 100, 0), 100, 128, 0);
    add(side + " not symmetric, 64-bit sums", RandomKernel(random, size, -2147483647, 2147483647, 0), 1000003,
        128, 0);
  }
  add("weight 0 divides by 1", RandomKernel(random, 3, -2, 3, 1), 0, 0, 1);
  // The largest possible sum is 25 * 9 * 255 = 57375, so the quotient is 0 for any image and each
  // filtered sample must be exactly 77.
  add("weight beyond every sum", RandomKernel(random, 5, 1, 9, 1), 1000000, 77, 1);
  add("weight -1", RandomKernel(random, 3, -9, 2, 0), -1, 0, 0);
  // The quotient is at most 114750 / 3 = 38250 in magnitude, so this offset pushes each filtered
  // sample to 255. The next case does the same downward, to 0.
  add("offset beyond the range", RandomKernel(random, 3, -50, 50, 1), 3, 1 << 30, 1);
  add("offset far below", RandomKernel(random, 5, -50, 50, 0), 7, -(1 << 30), 0);
  // A sample of 1 gives 2^30 - 2^30 - 100 = -100 and is clamped to 0, while a sample of 2 is
  // clamped to 255. Quotients reach 255 * 2^30, so cutting one to 32 bits before the offset is
  // added would lose its upper part.
  add("large offset against a large sum", Kernel{3, 1, 0, {0, 0, 0, 0, 1 << 30, 0, 0, 0, 0}}, 1,
      -(1 << 30) - 100, 1);
  add("all zero", Kernel{3, 1, 0, std::vector<int32_t>(9, 0)}, 5, 42, 1);
  return cases;
}

TEST(ImageFilter, CustomKernelsMatchThePlainSum) {
  testsupport::AtEveryProcessorLevel([&] {
    for (const CustomCase& c : CustomCases()) {
      for (uint32_t bpp : {8u, 24u}) {
        SCOPED_TRACE(c.name + ", bpp " + std::to_string(bpp) + ": " + Describe(c.kernel));
        // Rows of more than 2000 bytes are filtered in several passes.
        const uint32_t width = 2111 / (bpp / 8);
        const TestImage image = RandomImage(width, c.kernel.size + 2, bpp, 4, c.kernel.size * bpp);
        CImageFilter filter;
        CreateCustom(filter, c.kernel, 4);
        EXPECT_EQ(filter.IsSymmetric(), c.symmetric);
        EXPECT_EQ(filter.GetFilterInfo()->weight, c.kernel.weight == 0 ? 1 : c.kernel.weight);
        const Output run = Filter(filter, image, Strips(image.height, 4, c.kernel.Half()));
        EXPECT_EQ(run.out, Expected(image, c.kernel));
      }
    }
  });
}

// Sums that reach the largest magnitude their kernel allows (every sample 255
// under coefficients of one sign), with the magnitude just inside and just
// beyond 16-bit integers (32767) and float's exact integers (2^24 - 1), and
// weights at that magnitude, where the quotient is still 1, and just beyond.
TEST(ImageFilter, SumsAtTheLimitsOfTheirKernel) {
  struct Case {
    const char* name;
    // 255 * 128 = 32640 still fits a signed 16-bit integer and 255 * 129 = 32895 does not. 255 *
    // 65793 is exactly 16777215, or 2^24 - 1, while 65795 gives the odd number 16777725, which a
    // float cannot hold.
    int32_t magnitude;  // the sum of the coefficients' magnitudes
    int32_t sign;
    int32_t weight;  // 0: 255 * magnitude; -1: one more
    int32_t add;     // with weight 1: what the output must be
  };
  const Case cases[] = {
      {"128: 16-bit", 128, 1, 1, 100},
      {"129: beyond 16 bits", 129, 1, 1, 100},
      {"-129: beyond 16 bits", 129, -1, 1, 100},
      {"257: beyond 16 bits", 257, 1, 1, 100},
      {"65793: every sum an exact float", 65793, 1, 1, 100},
      {"65795: odd sums beyond exact floats", 65795, 1, 1, 100},
      {"-65795: odd sums beyond exact floats", 65795, -1, 1, 100},
      {"9: weight at the largest sum", 9, 1, 0, 50},
      {"9: weight beyond the largest sum", 9, 1, -1, 50},
      {"-9: weight at the largest sum", 9, -1, 0, 50},
      {"129: weight at the largest sum", 129, 1, 0, 50},
      {"65793: weight at the largest sum", 65793, 1, 0, 50},
      {"65793: weight beyond the largest sum", 65793, 1, -1, 50},
  };
  for (const Case& c : cases) {
    for (uint32_t size : {3u, 5u, 13u}) {
      // The same total is spread in a symmetric and a plain way, so the limits are tested in the
      // folded and the unfolded form alike.
      for (bool symmetric : {true, false}) {
        // The centre holds all but four units of the magnitude; four corners
        // (one corner twice over, for the plain kernel) hold the rest.
        Kernel kernel{size, 1, 0, std::vector<int32_t>(size * size, 0)};
        const uint32_t last = size - 1;
        kernel.data[kernel.Half() * size + kernel.Half()] = c.sign * (c.magnitude - 4);
        kernel.data[0] = c.sign;
        kernel.data[last] = c.sign;
        // The plain variant empties this corner and doubles the opposite one: 1 + 1 + 0 + 2 is
        // still four units, so the magnitude and the largest sum stay the same while the mirror
        // symmetry is gone.
        kernel.data[last * size] = symmetric ? c.sign : 0;
        kernel.data[last * size + last] = symmetric ? c.sign : 2 * c.sign;
        const int64_t largest = 255ll * c.magnitude;
        // The weight is positive even when the coefficients are negative. The largest magnitude
        // listed gives 16777725, so both the sum and the sum plus one fit int32_t.
        kernel.weight = c.weight == 1 ? 1 : static_cast<int32_t>(c.weight == 0 ? largest : largest + 1);
        // With weight 1 the offset cancels the whole sum. For magnitude 129 it is 100 - 32895 =
        // -32795, so the output is 100 only if the sum is exact, and a sum off by one shows as 99
        // or 101.
        kernel.add = c.weight == 1 ? static_cast<int32_t>(c.add - c.sign * largest) : c.add;
        for (uint32_t bpp : {8u, 24u}) {
          SCOPED_TRACE(std::string(c.name) + ", " + Describe(kernel) + ", bpp " + std::to_string(bpp));
          ProbeFilter filter;
          CreateCustom(filter, kernel, 4);
          EXPECT_EQ(filter.IsSymmetric(), symmetric ? 1 : 0);
          TestImage image = BlankImage(2 * size + 9, size + 3, bpp, 4, 255);
          const std::vector<uint8_t> expected = Expected(image, kernel);
          const uint32_t h = kernel.Half();
          // Row h, column h is the first filtered pixel. In an image of constant 255 it stands for
          // all filtered samples.
          const uint8_t inner = expected[static_cast<size_t>(h) * image.rowBytes + h * bpp / 8];
          // At the limit the quotient is 1 or -1, giving 51 or 49 from an offset of 50. One more
          // in the weight makes it 0 and leaves 50. A quotient taken through rounded arithmetic
          // could come out on the wrong side.
          EXPECT_EQ(inner, c.weight == 1 ? c.add : c.weight == 0 ? c.add + c.sign : c.add);
          // The first strip holds h + 1 rows and so emits a single row, leaving the others to the
          // later calls.
          EXPECT_EQ(Filter(filter, image, {h + 1, image.height - h - 1}).out, expected);
          EXPECT_EQ(filter.Process(image.Row(h) + h * bpp / 8, bpp / 8, image.rowBytes), inner);
          // The constant image reaches the extreme but has only one sum. Random samples under the
          // same kernel and offset add sums of many sizes.
          const TestImage random = RandomImage(2 * size + 9, size + 3, bpp, 4, c.magnitude + size);
          EXPECT_EQ(Filter(filter, random, {h + 1, random.height - h - 1}).out, Expected(random, kernel));
        }
      }
    }
  }
}

// A sum beyond 32 bits: coefficient 2^30 weighs a sample of 200, weight 2^30.
TEST(ImageFilter, SumsBeyondThirtyTwoBitsAreExact) {
  // The sum is 200 * 2^30 = 214748364800 and the quotient is 200 again. Filtered samples therefore
  // equal the copied ones, and the output can be compared with the source directly.
  const Kernel kernel{3, 1 << 30, 0, {0, 0, 0, 0, 1 << 30, 0, 0, 0, 0}};
  const TestImage image = BlankImage(8, 4, 8, 1, 200);
  CImageFilter filter;
  CreateCustom(filter, kernel, 1);
  const Output run = Filter(filter, image, {4});
  EXPECT_EQ(run.out, image.pixels);
}

// The per-sample form: unrolled for side 3, folded for symmetric kernels,
// plain otherwise, all equal to the plain sum.
TEST(ImageFilter, ProcessGivesThePlainSum) {
  for (const CustomCase& c : CustomCases()) {
    for (uint32_t bpp : {8u, 24u}) {
      SCOPED_TRACE(c.name + ", bpp " + std::to_string(bpp) + ": " + Describe(c.kernel));
      const uint32_t half = c.kernel.Half();
      TestImage image = RandomImage(2 * c.kernel.size + 3, 2 * c.kernel.size + 2, bpp, 4, 3 * c.kernel.size);
      ProbeFilter filter;
      // Before a kernel is set the half is reported as 0; after Create it must match the kernel.
      EXPECT_EQ(filter.GetHalf(), 0u);
      CreateCustom(filter, c.kernel, 4);
      EXPECT_EQ(filter.GetHalf(), half);
      const uint32_t channels = bpp / 8;
      // Process gets only a pointer and two strides, so it cannot repeat edge rows. The loops stay
      // half away from all four sides, where PlainSum does not clamp either and both add the same
      // cells.
      for (uint32_t y = half; y < image.height - half; ++y) {
        for (uint32_t x = half; x < image.width - half; ++x) {
          for (uint32_t k = 0; k < channels; ++k) {
            // Points at the byte of one channel, not at the start of the pixel. Stepping by
            // channels then stays within that channel, and stepping by rowBytes moves to the rows
            // above and below.
            unsigned char* centre = image.Row(y) + x * channels + k;
            ASSERT_EQ(filter.Process(centre, channels, image.rowBytes),
                      Finished(PlainSum(image, c.kernel, y, x, k), c.kernel.weight, c.kernel.add))
                << "y " << y << " x " << x << " channel " << k;
          }
        }
      }
    }
  }
}

// A kernel counts as symmetric only when every cell equals its mirror images
// about both centre lines: changing any one cell of a symmetric kernel other
// than the centre makes it plain, and both forms still give the plain sum.
TEST(ImageFilter, SymmetryNeedsEveryMirroredCell) {
  // Names positions independently of the kernel side. The order must match the index table below,
  // which is addressed by the enumerator's number.
  enum Place { kFirst, kSecond, kCentre, kSecondLast, kLast };
  struct Case {
    const char* name;
    bool changed;
    Place row;
    Place column;
    int symmetric;
  };
  const Case cases[] = {
      {"none changed", false, kCentre, kCentre, 1},
      {"centre", true, kCentre, kCentre, 1},
      {"upper left corner", true, kFirst, kFirst, 0},
      {"upper right corner", true, kFirst, kLast, 0},
      {"lower left corner", true, kLast, kFirst, 0},
      {"lower right corner", true, kLast, kLast, 0},
      {"top of the centre column", true, kFirst, kCentre, 0},
      {"bottom of the centre column", true, kLast, kCentre, 0},
      {"left end of the centre row", true, kCentre, kFirst, 0},
      {"right end of the centre row", true, kCentre, kLast, 0},
      {"lower right of the inner ring", true, kSecondLast, kSecondLast, 0},
  };
  TestRandom random(31);
  for (uint32_t size : {3u, 5u, 13u}) {
    const Kernel base = RandomKernel(random, size, -6, 9, 1);
    const uint32_t half = base.Half();
    auto index = [&](Place place) {
      // For side 5 these are 0, 1, 2, 3, 4. For side 3 they are 0, 1, 1, 1, 2, so the second,
      // centre and second-last places coincide, which is why one expectation is adjusted below.
      const uint32_t at[] = {0, 1, half, size - 2, size - 1};
      return at[place];
    };
    const TestImage image = RandomImage(3 * size + 4, 2 * size + 3, 8, 1, size);
    for (const Case& c : cases) {
      SCOPED_TRACE(std::to_string(size) + "x" + std::to_string(size) + ", " + c.name);
      // Each case starts from the unchanged base, so exactly one cell differs from a symmetric
      // kernel and changes do not add up across cases.
      Kernel kernel = base;
      kernel.weight = 5;
      kernel.add = 40;
      // In a 3x3 kernel the inner ring is the centre.
      const int symmetric = size == 3 && c.row == kSecondLast ? 1 : c.symmetric;
      if (c.changed) kernel.data[index(c.row) * size + index(c.column)] += 3;
      ProbeFilter filter;
      CreateCustom(filter, kernel, 1);
      EXPECT_EQ(filter.IsSymmetric(), symmetric);
      EXPECT_EQ(Filter(filter, image, {half + 1, image.height - half - 1}).out, Expected(image, kernel));
      // Process takes a writable pointer while image is const, so it runs on a copy. The expected
      // value is still computed from the original.
      TestImage probe = image;
      for (uint32_t y = half; y < image.height - half; ++y) {
        for (uint32_t x = half; x < image.width - half; ++x) {
          ASSERT_EQ(filter.Process(probe.Row(y) + x, 1, image.rowBytes),
                    Finished(PlainSum(image, kernel, y, x, 0), kernel.weight, kernel.add))
              << "y " << y << " x " << x;
        }
      }
    }
  }
}

// ------------------------------------------------------------------ Create

TEST(ImageFilter, CreateReportsItsArgumentsExactly) {
  CImageFilter filter;
  int data[9] = {1, 2, 1, 2, 4, 2, 1, 2, 1};
  char expected[128];
  // The real pointer is printed with the same %p, so the whole line can be compared. Elsewhere
  // IsCreateLine accepts any hex digits because the array's address is not known to the caller.
  snprintf(expected, sizeof expected, "CImageFilter::Create(size=%d, weight=%d, add=%d, data=%p)", 3, 16, -5,
           static_cast<void*>(data));
  EXPECT_EQ(filter.Create(3, 16, static_cast<unsigned int>(-5), data, 1), 1);
  EXPECT_EQ(TakeLogLines(), std::vector<std::string>{expected});
  // Reported before any check.
  snprintf(expected, sizeof expected, "CImageFilter::Create(size=%d, weight=%d, add=%d, data=%p)", 4, 1, 0,
           static_cast<void*>(data));
  // Size 4 is refused, yet the line is expected all the same.
  EXPECT_EQ(filter.Create(4, 1, 0, data, 1), 0);
  EXPECT_EQ(TakeLogLines(), std::vector<std::string>{expected});
}

TEST(ImageFilter, RefusedArgumentsKeepTheKernelAndContextButNotTheAlignment) {
  const Kernel kernel = Parse(kPredefined[2]);
  const TestImage image = RandomImage(20, 12, 8, 1, 4);
  int data[25] = {};
  struct Case {
    const char* name;
    unsigned int size;
    int* data;
  };
  const Case cases[] = {
      {"size 1", 1, data}, {"size 2", 2, data}, {"even size", 4, data}, {"no data", 5, nullptr}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CImageFilter filter;
    CreateSystem(filter, 2, 1);
    // The pointer itself is compared later: an equal address together with size 5 shows that the
    // record was neither replaced nor freed by the refused call.
    const tagFILTERINFO* before = filter.GetFilterInfo();
    TestImage source = image;
    std::vector<uint8_t> out(image.pixels.size(), kUntouched);
    // Five rows with half 2 emit three rows of 20 bytes and leave the object in the middle of an
    // image when the refused Create arrives.
    ASSERT_EQ(filter.Apply(20, 5, 8, source.Row(0), fsFirst, out.data()), 3u * 20);
    // The alignment given here is the one already in use, so the unfinished image keeps its row
    // layout and can be continued.
    EXPECT_EQ(filter.Create(c.size, 1, 0, c.data, 1), 0);
    TakeLogLines();
    EXPECT_EQ(filter.GetFilterInfo(), before);
    EXPECT_EQ(filter.GetFilterInfo()->size, 5u);
    // The context carries on: the rest of the image comes out right.
    ASSERT_EQ(filter.Apply(20, 7, 8, source.Row(5), fsMiddle, out.data() + 3 * 20), 7u * 20);
    ASSERT_EQ(filter.Apply(20, 0, 8, nullptr, fsLast, out.data() + 10 * 20), 2u * 20);
    EXPECT_EQ(out, Expected(image, kernel));
    // The alignment was replaced: rows of 4-byte alignment now.
    EXPECT_EQ(filter.Create(c.size, 1, 0, c.data, 4), 0);
    TakeLogLines();
    const TestImage odd = RandomImage(7, 6, 8, 4, 3);
    const Output run = Filter(filter, odd, {6});
    // Width 7 now takes 8 bytes a row. Under the old alignment of 1 the counts would have been 4 *
    // 7 and 2 * 7.
    EXPECT_EQ(run.results, (std::vector<unsigned long>{4 * 8, 2 * 8}));
    EXPECT_EQ(run.out, Expected(odd, kernel));
  }
}

TEST(ImageFilter, SuccessfulCreateDropsTheContext) {
  CImageFilter filter;
  CreateSystem(filter, 0, 1);
  TestImage image = RandomImage(10, 4, 8, 1, 8);
  std::vector<uint8_t> out(image.pixels.size(), kUntouched);
  // Kernel 0 has half 1, so two rows in give one row out. The image is left open so that the next
  // Create has kept rows to drop.
  ASSERT_EQ(filter.Apply(10, 2, 8, image.Row(0), fsFirst, out.data()), 10u);
  CreateSystem(filter, 4, 1);
  const std::vector<uint8_t> before = out;
  // Continuing with the new kernel would combine it with rows kept for the old one. Both later
  // stages must fail, and the comparison with before shows that neither wrote anything.
  EXPECT_EQ(filter.Apply(10, 2, 8, image.Row(2), fsMiddle, out.data()), c_ulApplyFailed);
  EXPECT_EQ(filter.Apply(10, 0, 8, nullptr, fsLast, out.data()), c_ulApplyFailed);
  EXPECT_EQ(out, before);
}

TEST(ImageFilter, CreateFromARecord) {
  CImageFilter filter;
  // The cast chooses the overload that takes a record, since a bare null pointer does not say
  // which form of Create is meant.
  EXPECT_EQ(filter.Create(static_cast<tagFILTERINFO*>(nullptr), 1), 0);
  EXPECT_EQ(filter.GetFilterInfo(), nullptr);
  // A record of side 3 in a block holding all nine coefficients.
  std::vector<int32_t> block(3 + 9);
  // The record is built by hand as three 32-bit header values followed directly by the
  // coefficients. Using a vector of int32_t provides both the room for nine cells and the
  // alignment for the header.
  tagFILTERINFO* info = reinterpret_cast<tagFILTERINFO*>(block.data());
  info->size = 3;
  info->weight = 0;
  info->add = 9;
  const int32_t coefficients[9] = {0, -1, 0, -1, 5, -1, 0, -1, 0};
  memcpy(info->data, coefficients, sizeof coefficients);
  char expected[128];
  // The log shows the weight as it was passed, 0, while the stored record checked further down
  // holds 1.
  snprintf(expected, sizeof expected, "CImageFilter::Create(size=%d, weight=%d, add=%d, data=%p)", 3, 0, 9,
           static_cast<void*>(info->data));
  EXPECT_EQ(filter.Create(info, 1), 1);
  EXPECT_EQ(TakeLogLines(), std::vector<std::string>{expected});
  const tagFILTERINFO* own = filter.GetFilterInfo();
  ASSERT_NE(own, nullptr);
  // The filter must own a copy, because the block here belongs to the test and is not handed over.
  EXPECT_NE(own, info);
  EXPECT_EQ(own->weight, 1);  // 0 is stored as 1
  EXPECT_EQ(own->add, 9);
  EXPECT_EQ(std::vector<int32_t>(own->data, own->data + 9),
            std::vector<int32_t>(coefficients, coefficients + 9));
  EXPECT_EQ(filter.IsSymmetric(), 1);
}

// The object's own record may be handed back: it is copied before the old
// one is freed.
TEST(ImageFilter, CreateFromItsOwnRecord) {
  CImageFilter filter;
  CreateSystem(filter, 45, 1);
  // Source and destination are the same object here. The filtering at the end of the test would go
  // wrong if the coefficients had been read after the old record was released.
  EXPECT_EQ(filter.Create(filter.GetFilterInfo(), 1), 1);
  ExpectCreateLine(9, 953, 0);
  const Kernel kernel = Parse(kPredefined[45]);
  const tagFILTERINFO* info = filter.GetFilterInfo();
  EXPECT_EQ(std::vector<int32_t>(info->data, info->data + 81), kernel.data);
  const TestImage image = RandomImage(30, 12, 24, 1, 45);
  EXPECT_EQ(Filter(filter, image, {6, 6}).out, Expected(image, kernel));
}

TEST(ImageFilter, NoFilterValueChangesNothing) {
  CImageFilter empty;
  // Create answers 1 although no kernel is set, so a result of 1 alone does not mean that Apply
  // will work.
  EXPECT_EQ(empty.Create(sfNone, 4), 1);
  EXPECT_EQ(empty.GetFilterInfo(), nullptr);
  TestImage image = RandomImage(10, 4, 8, 1, 8);
  std::vector<uint8_t> out(image.pixels.size(), kUntouched);
  EXPECT_EQ(empty.Apply(10, 4, 8, image.Row(0), fsFirst, out.data()), c_ulApplyFailed);

  CImageFilter filter;
  CreateSystem(filter, 9, 1);
  const tagFILTERINFO* before = filter.GetFilterInfo();
  ASSERT_EQ(filter.Apply(10, 2, 8, image.Row(0), fsFirst, out.data()), 10u);
  // The alignment of 4 passed here must be ignored: with it a row of width 10 would take 12 bytes,
  // and the calls below expect 20 and 10 bytes for two rows and one.
  EXPECT_EQ(filter.Create(sfNone, 4), 1);
  EXPECT_EQ(filter.GetFilterInfo(), before);
  // Neither the context nor the row alignment changed.
  ASSERT_EQ(filter.Apply(10, 2, 8, image.Row(2), fsMiddle, out.data() + 10), 20u);
  ASSERT_EQ(filter.Apply(10, 0, 8, nullptr, fsLast, out.data() + 30), 10u);
  EXPECT_EQ(out, Expected(image, Parse(kPredefined[9])));
}

TEST(ImageFilter, UndefinedSystemFilterValues) {
  // Covers the first value past the table, values around the defined range and both ends of int.
  // The smallest int is written as a subtraction because 2147483648 does not fit an int literal.
  const int values[] = {50, 51, -2, 1000, -2147483647 - 1, 2147483647};
  for (int value : values) {
    CImageFilter filter;
    CreateSystem(filter, 12, 1);
    const tagFILTERINFO* before = filter.GetFilterInfo();
    EXPECT_EQ(filter.Create(static_cast<SystemFilter>(value), 1), 0) << value;
    // The error must be the only line. A Create line beside it would mean that the custom form had
    // been reached.
    EXPECT_EQ(TakeLogLines(),
              std::vector<std::string>{"ERROR: CImageFilter::Create: Using undefined filter type " +
                                       std::to_string(value)});
    EXPECT_EQ(filter.GetFilterInfo(), before);
  }
}

// An unknown SystemFilter value and a null record never reach the custom
// form, so the row alignment stays with the kernel it came with.
TEST(ImageFilter, CallsThatNeverReachTheKernelKeepTheAlignment) {
  struct Case {
    const char* name;
    // A plain function pointer is enough because the lambdas capture nothing; each one selects a
    // different overload of Create.
    int (*create)(CImageFilter& filter, unsigned int alignment);
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {"undefined value",
       [](CImageFilter& filter, unsigned int alignment) {
         return filter.Create(static_cast<SystemFilter>(50), alignment);
       },
       {"ERROR: CImageFilter::Create: Using undefined filter type 50"}},
      {"null record",
       [](CImageFilter& filter, unsigned int alignment) {
         return filter.Create(static_cast<tagFILTERINFO*>(nullptr), alignment);
       },
       {}},
  };
  const Kernel kernel = Parse(kPredefined[0]);
  const TestImage image = RandomImage(7, 5, 8, 1, 50);  // rows of 7 bytes, 8 with 4-byte alignment
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CImageFilter filter;
    CreateSystem(filter, 0, 1);
    EXPECT_EQ(c.create(filter, 4), 0);
    EXPECT_EQ(TakeLogLines(), c.lines);
    const Output run = Filter(filter, image, {5});
    // Rows of 7 bytes show that the alignment of 4 passed to the refused call was not taken over.
    EXPECT_EQ(run.results, (std::vector<unsigned long>{4 * 7, 1 * 7}));
    EXPECT_EQ(run.out, Expected(image, kernel));
  }
}

TEST(ImageFilter, FailedRecordAllocationLeavesNoFilter) {
  TESTSUPPORT_REQUIRE_HEAP_SEAM();
  CImageFilter filter;
  CreateSystem(filter, 0, 1);
  TestImage image = RandomImage(10, 4, 8, 1, 8);
  std::vector<uint8_t> out(image.pixels.size(), kUntouched);
  ASSERT_EQ(filter.Apply(10, 2, 8, image.Row(0), fsFirst, out.data()), 10u);
  {
    ScopedHeapFailure failure(0);
    EXPECT_EQ(filter.Create(sfSharpen3, 1), 0);
  }
  ExpectCreateLine(3, 4, 0);
  EXPECT_EQ(filter.GetFilterInfo(), nullptr);
  EXPECT_EQ(filter.IsSymmetric(), 0);
  const std::vector<uint8_t> before = out;
  EXPECT_EQ(filter.Apply(10, 2, 8, image.Row(2), fsMiddle, out.data()), c_ulApplyFailed);
  EXPECT_EQ(filter.Apply(10, 4, 8, image.Row(0), fsFirst, out.data()), c_ulApplyFailed);
  EXPECT_EQ(out, before);
  // And it recovers.
  CreateSystem(filter, 4, 1);
  EXPECT_EQ(Filter(filter, image, {4}).out, Expected(image, Parse(kPredefined[4])));
}

// A kernel whose sums could leave 62 bits (side 2903, every coefficient
// -2^31) is refused like a failed allocation rather than computed wrongly.
TEST(ImageFilter, KernelsWhoseSumsCouldOverflowAreRefused) {
  // 2903 * 2903 * 255 = 2148989295, just above 2^31, so with coefficients of -2^31 the sum passes
  // 2^62. Side 2901 gives 2146029255 and would stay below.
  const uint32_t size = 2903;
  std::vector<int> data(static_cast<size_t>(size) * size, -2147483647 - 1);
  CImageFilter filter;
  // A working kernel is set first, so the null record at the end shows that the refused call
  // dropped it and did not merely fail to set a new one.
  CreateSystem(filter, 0, 1);
  EXPECT_EQ(filter.Create(size, 1, 0, data.data(), 1), 0);
  ExpectCreateLine(size, 1, 0);
  EXPECT_EQ(filter.GetFilterInfo(), nullptr);
}

// ------------------------------------------------------------------ bad input

TEST(ImageFilter, RefusedCallsWriteNothingAndKeepTheObjectUsable) {
  const Kernel kernel = Parse(kPredefined[2]);  // 5x5, half 2
  struct Case {
    const char* name;
    unsigned long width;
    unsigned long height;
    unsigned int bpp;
    // Kept as int so that values outside the enumeration can be listed; the cast to FilterStage
    // happens at the call.
    int stage;
    bool withSource;
    // Handed to Create, which accepts even 0 and 3. It is the later Apply that has to refuse them.
    unsigned int alignment;
  };
  const Case cases[] = {
      {"1 bit", 10, 6, 1, fsFirst, true, 1},
      {"16 bits", 10, 6, 16, fsFirst, true, 1},
      {"32 bits", 10, 6, 32, fsFirst, true, 1},
      {"0 bits", 10, 6, 0, fsFirst, true, 1},
      {"stage 3", 10, 6, 8, 3, true, 1},
      {"stage -1", 10, 6, 8, -1, true, 1},
      {"fsMiddle first", 10, 6, 8, fsMiddle, true, 1},
      {"fsLast first", 10, 6, 8, fsLast, false, 1},
      {"first strip shorter than half", 10, 1, 8, fsFirst, true, 1},
      {"empty first strip", 10, 0, 8, fsFirst, true, 1},
      {"narrower than two halves", 3, 6, 8, fsFirst, true, 1},
      {"no source", 10, 6, 8, fsFirst, false, 1},
      {"alignment 0", 10, 6, 8, fsFirst, true, 0},
      {"alignment 3", 10, 6, 8, fsFirst, true, 3},
      {"widest width", ~0ul, 6, 8, fsFirst, true, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CImageFilter filter;
    CreateSystem(filter, 2, c.alignment);
    // A 24-bit image gives 180 bytes, more than the small cases need, so a case that was not
    // refused would first show up in the contents of out.
    TestImage source = RandomImage(10, 6, 24, 1, 6);
    std::vector<uint8_t> out(source.pixels.size(), kUntouched);
    EXPECT_EQ(filter.Apply(c.width, c.height, c.bpp, c.withSource ? source.Row(0) : nullptr,
                           static_cast<FilterStage>(c.stage), out.data()),
              c_ulApplyFailed);
    EXPECT_EQ(out, std::vector<uint8_t>(out.size(), kUntouched));
    // Usable afterwards for a whole image.
    EXPECT_EQ(filter.Create(sfSmooth5, 1), 1);
    // The Create before this also put the alignment back to 1, which the cases with 0 and 3 need
    // before they can filter an image.
    TakeLogLines();
    const TestImage image = RandomImage(10, 6, 8, 1, 7);
    EXPECT_EQ(Filter(filter, image, {3, 3}).out, Expected(image, kernel));
  }
}

// Refused calls in the middle of an image leave its context as it was: the
// image is finished afterwards as if they had not been made.
TEST(ImageFilter, RefusedCallsWithinAnImageKeepItsContext) {
  const Kernel kernel = Parse(kPredefined[33]);  // 9x9, half 4
  struct Case {
    const char* name;
    unsigned long height;
    unsigned int bpp;
    int stage;
    bool withSource;
    bool withDestination;
  };
  const Case cases[] = {
      {"stage 3", 5, 24, 3, true, true},
      {"stage -1", 5, 24, -1, true, true},
      {"stage 100", 0, 24, 100, false, true},
      {"fsMiddle without a source", 5, 24, fsMiddle, false, true},
      {"fsMiddle without a destination", 5, 24, fsMiddle, true, false},
      {"fsLast without a destination", 0, 24, fsLast, false, false},
      {"fsMiddle at 16 bits", 5, 16, fsMiddle, true, true},
      {"fsFirst without a destination", 9, 24, fsFirst, true, false},
  };
  const TestImage image = RandomImage(23, 20, 24, 4, 33);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CImageFilter filter;
    CreateSystem(filter, 33, 4);
    TestImage source = image;
    std::vector<uint8_t> out(image.pixels.size(), kUntouched);
    // Six rows with half 4 emit two. The bad call then arrives while eight more rows could already
    // be filtered from the next strip, so there is real context to lose.
    ASSERT_EQ(filter.Apply(23, 6, 24, source.Row(0), fsFirst, out.data()), 2u * image.rowBytes);
    const std::vector<uint8_t> before = out;
    // Includes an fsFirst without a destination. It would normally begin a new image, so it has to
    // be refused before the rows of the current one are thrown away.
    EXPECT_EQ(filter.Apply(23, c.height, c.bpp, c.withSource ? source.Row(6) : nullptr,
                           static_cast<FilterStage>(c.stage),
                           c.withDestination ? out.data() + 2 * image.rowBytes : nullptr),
              c_ulApplyFailed);
    EXPECT_EQ(out, before);
    // Continues with exactly the rows that would have followed the first strip. 2 + 14 + 4 rows
    // make up the 20 of the image, and the final comparison shows whether the kept rows survived.
    ASSERT_EQ(filter.Apply(23, 14, 24, source.Row(6), fsMiddle, out.data() + 2 * image.rowBytes),
              14u * image.rowBytes);
    ASSERT_EQ(filter.Apply(23, 0, 24, nullptr, fsLast, out.data() + 16 * image.rowBytes),
              4u * image.rowBytes);
    EXPECT_EQ(out, Expected(image, kernel));
  }
}

TEST(ImageFilter, WithoutAKernelEveryCallFails) {
  CImageFilter filter;
  TestImage image = RandomImage(10, 4, 8, 1, 8);
  std::vector<uint8_t> out(image.pixels.size(), kUntouched);
  // A valid source and destination are passed at each stage, so the lack of a kernel is the only
  // reason left for the failure.
  for (FilterStage stage : {fsFirst, fsMiddle, fsLast}) {
    EXPECT_EQ(filter.Apply(10, 4, 8, image.Row(0), stage, out.data()), c_ulApplyFailed);
  }
  EXPECT_EQ(filter.GetFilterInfo(), nullptr);
  EXPECT_EQ(filter.IsSymmetric(), 0);
  EXPECT_EQ(out, std::vector<uint8_t>(out.size(), kUntouched));
}

// The context rows belong to the fsFirst image: a later call with another
// width, depth or alignment is refused instead of reading or writing outside
// the buffers; the image can still be finished with the right layout.
TEST(ImageFilter, LayoutChangesWithinAnImageAreRefused) {
  const Kernel kernel = Parse(kPredefined[32]);
  struct Change {
    const char* name;
    unsigned long width;
    unsigned int bpp;
    unsigned int alignment;
  };
  const Change changes[] = {
      {"wider", 80, 24, 1},
      {"narrower", 12, 24, 1},
      {"gray", 40, 8, 1},
      {"4-byte rows", 39, 24, 4},
  };
  for (const Change& change : changes) {
    // Both stages use the kept rows and have to check the layout on their own: fsMiddle together
    // with new input, fsLast without any.
    for (int stage : {fsMiddle, fsLast}) {
      SCOPED_TRACE(std::string(change.name) + (stage == fsMiddle ? " fsMiddle" : " fsLast"));
      const TestImage image = RandomImage(39, 16, 24, 1, 11);
      CImageFilter filter;
      CreateSystem(filter, 32, 1);
      std::vector<uint8_t> out(image.pixels.size(), kUntouched);
      TestImage source = image;
      ASSERT_EQ(filter.Apply(39, 8, 24, source.Row(0), fsFirst, out.data()), 3u * image.rowBytes);
      const std::vector<uint8_t> before = out;
      // 7680 zero bytes, where the widest change reads 80 * 3 * 8 = 1920. A call that was wrongly
      // accepted would thus still read inside this buffer and be reported by the checks below.
      std::vector<uint8_t> big(80 * 3 * 8 * 4, 0);
      // Apply takes no alignment argument, so it is changed through a refused Create, which keeps
      // the kernel and the open image. Rows of 117 bytes would then take 120.
      if (change.alignment != 1) {
        EXPECT_EQ(filter.Create(1, 1, 0, nullptr, change.alignment), 0);  // replaces only the alignment
        TakeLogLines();
      }
      EXPECT_EQ(filter.Apply(change.width, stage == fsMiddle ? 8 : 0, change.bpp, big.data(),
                             static_cast<FilterStage>(stage), out.data() + 3 * image.rowBytes),
                c_ulApplyFailed);
      EXPECT_EQ(out, before);
      // The old alignment has to return before the image goes on, or the correct strips that
      // follow would be refused as well.
      if (change.alignment != 1) {
        EXPECT_EQ(filter.Create(1, 1, 0, nullptr, 1), 0);
        TakeLogLines();
      }
      // Three rows were written before, eight follow here and fsLast adds the five held back,
      // which gives the 16 rows of the image.
      ASSERT_EQ(filter.Apply(39, 8, 24, source.Row(8), fsMiddle, out.data() + 3 * image.rowBytes),
                8u * image.rowBytes);
      ASSERT_EQ(filter.Apply(39, 0, 24, nullptr, fsLast, out.data() + 11 * image.rowBytes),
                5u * image.rowBytes);
      EXPECT_EQ(out, Expected(image, kernel));
    }
  }
}

// Only fsFirst allocates (the context rows). When it cannot, it fails with
// nothing written and the next image starts afresh; later strips of an image
// need no memory, so they cannot fail for want of it.
TEST(ImageFilter, FailedContextAllocation) {
  TESTSUPPORT_REQUIRE_HEAP_SEAM();
  const Kernel kernel = Parse(kPredefined[36]);
  const TestImage image = RandomImage(25, 12, 24, 4, 12);
  CImageFilter filter;
  CreateSystem(filter, 36, 4);
  std::vector<uint8_t> out(image.pixels.size(), kUntouched);
  TestImage source = image;
  {
    ScopedHeapFailure failure(0);
    EXPECT_EQ(filter.Apply(25, 6, 24, source.Row(0), fsFirst, out.data()), c_ulApplyFailed);
  }
  EXPECT_EQ(out, std::vector<uint8_t>(out.size(), kUntouched));
  EXPECT_EQ(filter.Apply(25, 6, 24, source.Row(6), fsMiddle, out.data()), c_ulApplyFailed);
  ASSERT_EQ(filter.Apply(25, 6, 24, source.Row(0), fsFirst, out.data()), 4u * image.rowBytes);
  {
    ScopedHeapFailure failure(0);
    ASSERT_EQ(filter.Apply(25, 6, 24, source.Row(6), fsMiddle, out.data() + 4 * image.rowBytes),
              6u * image.rowBytes);
    ASSERT_EQ(filter.Apply(25, 0, 24, nullptr, fsLast, out.data() + 10 * image.rowBytes),
              2u * image.rowBytes);
  }
  EXPECT_EQ(out, Expected(image, kernel));
}

TEST(ImageFilter, StripsWithoutRows) {
  const Kernel kernel = Parse(kPredefined[40]);  // 5x5, half 2
  const TestImage image = RandomImage(14, 7, 8, 1, 13);
  CImageFilter filter;
  CreateSystem(filter, 40, 1);
  // A first strip of exactly half rows emits nothing; empty middle strips
  // change nothing.
  const Output run = Filter(filter, image, {2, 0, 3, 0, 2});
  // The seven rows sent in come out as 0, 0, 3, 0, 2 and 2. An empty strip must answer 0, which is
  // a valid count and differs from the failure value.
  EXPECT_EQ(run.results, (std::vector<unsigned long>{0, 0, 3 * 14, 0, 2 * 14, 2 * 14}));
  EXPECT_EQ(run.out, Expected(image, kernel));
  // An image of exactly half rows comes out whole at fsLast.
  const TestImage short_ = RandomImage(14, 2, 8, 1, 14);
  // The two rows are all the 5x5 kernel has to work with: for row 0 its window uses rows 0, 0, 0,
  // 1, 1, repeated at the top and the bottom at once.
  const Output tiny = Filter(filter, short_, {2});
  EXPECT_EQ(tiny.results, (std::vector<unsigned long>{0, 2 * 14}));
  EXPECT_EQ(tiny.out, Expected(short_, kernel));
}

TEST(ImageFilter, WidthOfExactlyTwoHalvesPassesThrough) {
  const TestImage image = RandomImage(4, 6, 24, 1, 15);
  CImageFilter filter;
  CreateSystem(filter, 2, 1);
  // With width 4 and half 2 each pixel belongs to an edge and is copied. Rows of 12 bytes have no
  // padding, so the output must equal the source byte for byte. One pixel less is refused, as the
  // bad-input cases show.
  EXPECT_EQ(Filter(filter, image, {6}).out, image.pixels);
}

}  // namespace
