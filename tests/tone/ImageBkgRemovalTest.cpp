// SPDX-License-Identifier: MIT
// The background removal: its contrast table against the closed form written
// out here, its settings and reports, and Apply on gray and colour lines of
// every alignment against a per-pixel evaluation of the table.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frame/StripProtocol.h"
#include "tests/support/LogCapture.h"
#include "tests/support/ProcessorLevels.h"
#include "tests/support/TestImages.h"
#include "tone/ImageBkgRemoval.h"

namespace {

using testsupport::TakeLogLines;
using testsupport::TestRandom;
using Lines = std::vector<std::string>;

// The table from its closed form: levels up to A stay, levels from the
// background level B up are white, and the levels between are stretched so
// that B reaches 255; B = A makes A itself white.
int BackgroundLevel(int a, int strength) {
  // Strength scales the distance from A to white, and the added 50 rounds to the nearest level: A
  // 150 at strength 50 gives (105 * 50 + 50) / 100 = 53, so B = 202. A negative strength makes the
  // product negative, so the result is at least 255 and the limit holds B at 255.
  const int b = 255 - ((255 - a) * strength + 50) / 100;
  return b < 0 ? 0 : b > 255 ? 255 : b;
}

std::vector<int> ExpectedTable(int a, int strength) {
  const int b = BackgroundLevel(a, strength);
  std::vector<int> table(256);
  for (int i = 0; i < 256; ++i) {
    // This case must come first: with B = A the test `i <= a` below would keep level A as it is
    // instead of making it white. Strength 100 leads here, and so can rounding alone: A 254 at
    // strength 50 gives (50 + 50) / 100 = 1 and B = 254.
    if (b == a) {
      table[i] = i < a ? i : 255;
    } else if (i <= a) {
      table[i] = i;
    } else if (i >= b) {
      table[i] = 255;
    } else {
      // B is above A here, so the divisor is never zero. The division truncates: with A 150 and B
      // 202, level 201 gives 51 * 105 / 52 = 102 and the entry 252. With B = 255 the factor is 1
      // and the levels stay as they are, which is why negative strengths expect an identity table.
      table[i] = a + (i - a) * (255 - a) / (b - a);
    }
  }
  return table;
}

// The log line expected from one build of the table. B comes from BackgroundLevel, so comparing
// the line also checks the background level that the class computed.
std::string TableLine(int a, int strength) {
  const int b = BackgroundLevel(a, strength);
  return "CImageBkgRemoval::buildContrastTable: A=" + std::to_string(a) + ", B=" + std::to_string(b) +
         ", inc1=1, inc2=0, num=" + std::to_string(255 - a) + ", denom=" + std::to_string(b - a) +
         ", level=" + std::to_string(b);
}

// The size in this line counts packed pixels without line padding, so it can be smaller than what
// Apply returns: 3 x 2 gray pixels with alignment 4 are logged as 6 bytes, while Apply answers 8.
std::string ApplyLine(unsigned long width, unsigned long height, unsigned bits) {
  return "CImageBkgRemoval::Apply: \n  src size:    " + std::to_string(width * height * bits / 8) +
         "\n  src width:   " + std::to_string(width) + "\n  src height:  " + std::to_string(height) +
         "\n  src bpp:     " + std::to_string(bits) + "\n";
}

// The two texts go with different answers: the invalid-input line with c_ulApplyFailed, the
// strength-0 line with a plain 0.
const char kInvalid[] = "CImageBkgRemoval::Apply: Invalid input parameters!";
const char kNothingRemoved[] = "CImageBkgRemoval::Apply: bkg has not been removed, because bkg strength is 0";

// A colour pixel as the removal should leave it, from the table.
void ExpectedColour(const std::vector<int>& table, const uint8_t* in, uint8_t* out) {
  // The weights add up to 256 and 128 rounds, so a gray pixel of level v gets exactly (256 * v +
  // 128) / 256 = v. The gray part of the colour tests relies on this.
  const int y = (77 * in[0] + 150 * in[1] + 29 * in[2] + 128) / 256;
  const int t = table[y];
  for (int c = 0; c < 3; ++c) {
    const int moved = in[c] + t - y;
    // White and black entries replace the whole pixel, even where the shift alone would leave some
    // colour. Otherwise all three components move by the same amount and are limited one by one,
    // so a limited component changes the colour difference.
    out[c] = static_cast<uint8_t>(t == 255 ? 255 : t == 0 ? 0 : moved < 0 ? 0 : moved > 255 ? 255 : moved);
  }
}

// Lines of `width` pixels padded to `alignment`, computed here on their own.
uint32_t LineBytes(uint32_t width, uint32_t bits, uint32_t alignment) {
  // Bits are rounded up to whole bytes first, then bytes to the alignment: 5 colour pixels take 15
  // bytes, and 16 with alignment 4.
  const uint32_t packed = (width * bits + 7) / 8;
  return (packed + alignment - 1) / alignment * alignment;
}

// Makes buildContrastTable callable from a test, which can then force a build and check its result
// instead of waiting for contrastTable or Apply to need the table.
class Probe : public CImageBkgRemoval {
 public:
  using CImageBkgRemoval::buildContrastTable;
};

TEST(ImageBkgRemoval, ExportedConstants) {
  // This is also the mid-tone that a new object and resetToDefault report.
  EXPECT_EQ(CImageBkgRemoval::DEFAULT_MIDTONE_VALUE, 150);
  EXPECT_EQ(CImageBkgRemoval::DEFAULT_HIGHLIGTH_THRESHOLD, 150);
  EXPECT_EQ(CImageBkgRemoval::DEFAULT_MIN_MONOABS_LEVEL, 180);
  EXPECT_EQ(CImageBkgRemoval::DEFAULT_BACKGROUND_STD_THRESHOLD, 5000u);
  EXPECT_EQ(CImageBkgRemoval::DEFAULT_BACKGROUND_OFFSET, 10);
  // One above the largest strength that setBackgroundStrength accepts, so it can't be mistaken for
  // a valid setting.
  EXPECT_EQ(CImageBkgRemoval::BAD_BACKGROUND_STRENGTH_VALUE, 101);
  EXPECT_EQ(CImageBkgRemoval::BACKGROUND_LEVEL_STD_THRESHOLD1, 225u);
  EXPECT_EQ(CImageBkgRemoval::BACKGROUND_LEVEL_STD_THRESHOLD2, 400u);
  EXPECT_EQ(CImageBkgRemoval::HIGHLIGHT_PIXEL_THRESHOLD, 512u);
  EXPECT_EQ(CImageBkgRemoval::DEFAULT_BLOCK_SIZE, 32u);
}

TEST(ImageBkgRemoval, WorkedTables) {
  struct Case {
    int strength;
    std::vector<std::pair<int, int>> entries;  // level, entry
  };
  // At mid-tone 150: strength 50 gives B = 202 (151 -> 150 + 105 / 52 = 152,
  // 160 -> 150 + 1050 / 52 = 170); 100 gives B = A; -40 gives the identity.
  const Case cases[] = {
      {50, {{0, 0}, {149, 149}, {150, 150}, {151, 152}, {160, 170}, {201, 252}, {202, 255}, {255, 255}}},
      {100, {{0, 0}, {149, 149}, {150, 255}, {151, 255}, {255, 255}}},
      {-40, {{0, 0}, {150, 150}, {151, 151}, {160, 160}, {254, 254}, {255, 255}}},
      {1, {{150, 150}, {151, 151}, {253, 253}, {254, 255}}},  // B = 254
  };
  for (const Case& c : cases) {
    CImageBkgRemoval removal;
    ASSERT_TRUE(removal.setBackgroundStrength(c.strength));
    const unsigned char* table = removal.contrastTable();
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(TakeLogLines(), Lines{TableLine(150, c.strength)});
    for (const auto& entry : c.entries) {
      EXPECT_EQ(table[entry.first], entry.second) << "strength " << c.strength << " level " << entry.first;
    }
  }
  EXPECT_EQ(
      TableLine(150, 50),
      "CImageBkgRemoval::buildContrastTable: A=150, B=202, inc1=1, inc2=0, num=105, denom=52, level=202");
}

// Every mid-tone and strength: the table equals the closed form, and Apply
// on gray and colour lines equals the table pixel by pixel.
TEST(ImageBkgRemoval, EveryMidToneAndStrengthMatchesTheClosedForm) {
  std::vector<uint8_t> ramp(256), gray(256);
  for (int i = 0; i < 256; ++i) ramp[i] = static_cast<uint8_t>(i);
  // All 256 gray pixels (whose luminance is their level) and random ones.
  const uint32_t colours = 256 + 64;
  std::vector<uint8_t> colour(colours * 3), out(colours * 3), expected(colours * 3);
  TestRandom random(7);
  for (uint32_t p = 0; p < colours; ++p) {
    for (int c = 0; c < 3; ++c) colour[3 * p + c] = static_cast<uint8_t>(p < 256 ? p : random.Below(256));
  }
  Probe removal;
  for (int a = 0; a < 256; ++a) {
    removal.setMidToneValue(static_cast<unsigned char>(a));
    for (int strength = -100; strength <= 100; ++strength) {
      if (strength == 0) continue;
      removal.setBackgroundStrength(strength);
      ASSERT_TRUE(removal.buildContrastTable());
      const std::vector<int> table = ExpectedTable(a, strength);
      const unsigned char* built = removal.contrastTable();
      for (int i = 0; i < 256; ++i)
        ASSERT_EQ(built[i], table[i]) << "A " << a << " s " << strength << " i " << i;

      ASSERT_EQ(removal.Apply(256, 1, 8, ramp.data(), gray.data()), 256u);
      for (int i = 0; i < 256; ++i)
        ASSERT_EQ(gray[i], table[i]) << "A " << a << " s " << strength << " i " << i;
      ASSERT_EQ(removal.Apply(colours, 1, 24, colour.data(), out.data()), colours * 3);
      for (uint32_t p = 0; p < colours; ++p) ExpectedColour(table, &colour[3 * p], &expected[3 * p]);
      ASSERT_EQ(out, expected) << "A " << a << " s " << strength;
      ASSERT_EQ(TakeLogLines(),
                (Lines{TableLine(a, strength), ApplyLine(256, 1, 8), ApplyLine(colours, 1, 24)}));
    }
  }
}

TEST(ImageBkgRemoval, CreateReportsWhatItWillDo) {
  struct Case {
    int strength;
    unsigned char midTone;
    bool created;
    int stored;
    Lines lines;
  };
  const std::string outOfRange = "CImageBkgRemoval::setBackgroundStrength: nBkgStrength = ";
  const Case cases[] = {
      {50,
       150,
       true,
       50,
       {TableLine(150, 50),
        "CImageBkgRemoval::Create: light bkg will be removed with strength = 50, midtone = 150"}},
      {-40,
       120,
       true,
       -40,
       {TableLine(120, -40),
        "CImageBkgRemoval::Create: dark bkg will be removed with strength = 40, midtone = 120"}},
      {0, 150, false, 0, {"CImageBkgRemoval::Create: parameter nBkgStrength = 0, no bkg will be removed"}},
      {150,
       150,
       true,
       100,
       {outOfRange + "150 is out of range [-100; 100]", TableLine(150, 100),
        "CImageBkgRemoval::Create: light bkg will be removed with strength = 100, midtone = 150"}},
      {-250,
       200,
       true,
       -100,
       {outOfRange + "-250 is out of range [-100; 100]", TableLine(200, -100),
        "CImageBkgRemoval::Create: dark bkg will be removed with strength = 100, midtone = 200"}},
  };
  for (const Case& c : cases) {
    CImageBkgRemoval removal;
    EXPECT_EQ(removal.Create(c.strength, c.midTone, 4), c.created) << c.strength;
    EXPECT_EQ(removal.getBackgroundStrength(), c.stored);
    EXPECT_EQ(removal.getMidToneValue(), c.midTone);
    EXPECT_EQ(TakeLogLines(), c.lines) << c.strength;
    // The alignment is stored: a gray line of 3 pixels takes 4 bytes.
    uint8_t pixel = 0;
    EXPECT_EQ(removal.Apply(3, 5, 8, &pixel, nullptr), 20u);
  }
}

TEST(ImageBkgRemoval, SettingsInvalidateTheTableOnlyWhenTheyChange) {
  CImageBkgRemoval removal;
  EXPECT_EQ(removal.getBackgroundStrength(), 0);
  EXPECT_EQ(removal.getMidToneValue(), 150u);
  EXPECT_EQ(removal.contrastTable(), nullptr);

  EXPECT_TRUE(removal.setBackgroundStrength(30));
  const unsigned char* table = removal.contrastTable();
  EXPECT_EQ(TakeLogLines(), Lines{TableLine(150, 30)});
  EXPECT_TRUE(removal.setBackgroundStrength(30));
  EXPECT_TRUE(removal.setMidToneValue(150));
  EXPECT_EQ(removal.contrastTable(), table);
  EXPECT_EQ(TakeLogLines(), Lines{}) << "nothing changed, nothing is rebuilt";

  EXPECT_TRUE(removal.setMidToneValue(140));
  removal.contrastTable();
  EXPECT_EQ(TakeLogLines(), Lines{TableLine(140, 30)});
  EXPECT_TRUE(removal.setBackgroundStrength(-30));
  removal.contrastTable();
  EXPECT_EQ(TakeLogLines(), Lines{TableLine(140, -30)});

  EXPECT_FALSE(removal.setBackgroundStrength(101));
  EXPECT_EQ(removal.getBackgroundStrength(), 100) << "the limited value stays set";
  EXPECT_FALSE(removal.setBackgroundStrength(-2147483647 - 1));
  EXPECT_EQ(removal.getBackgroundStrength(), -100);
  EXPECT_EQ(TakeLogLines(),
            (Lines{"CImageBkgRemoval::setBackgroundStrength: nBkgStrength = 101 is out of range [-100; 100]",
                   "CImageBkgRemoval::setBackgroundStrength: nBkgStrength = -2147483648 is out of range "
                   "[-100; 100]"}));
  const unsigned char* identity = removal.contrastTable();
  EXPECT_EQ(TakeLogLines(), Lines{TableLine(140, -100)});
  for (int i = 0; i < 256; ++i) EXPECT_EQ(identity[i], i);

  EXPECT_TRUE(removal.setBackgroundStrength(0));
  EXPECT_EQ(removal.contrastTable(), nullptr);
  EXPECT_EQ(TakeLogLines(), Lines{});
}

TEST(ImageBkgRemoval, ResetRemovesNothingAndKeepsTheAlignment) {
  CImageBkgRemoval removal;
  ASSERT_TRUE(removal.Create(50, 120, 4));
  TakeLogLines();
  removal.resetToDefault();
  EXPECT_EQ(removal.getBackgroundStrength(), 0);
  EXPECT_EQ(removal.getMidToneValue(), 150u);
  EXPECT_EQ(removal.contrastTable(), nullptr);
  // Two lines of 3 pixels and 1 padding byte each. The 8 bytes show that the alignment from Create
  // outlived the reset; unpadded lines would give 6.
  std::vector<uint8_t> src(8, 210), dst(8, 7);
  EXPECT_EQ(removal.Apply(3, 2, 8, src.data(), nullptr), 8u) << "a size query with strength 0";
  EXPECT_EQ(removal.Apply(3, 2, 8, src.data(), dst.data()), 0u);
  EXPECT_EQ(TakeLogLines(), Lines{kNothingRemoved});
  EXPECT_EQ(dst, std::vector<uint8_t>(8, 7)) << "the destination is not written";
  // A new strength after the reset builds the table for the default mid-tone.
  ASSERT_TRUE(removal.setBackgroundStrength(50));
  EXPECT_EQ(removal.Apply(3, 2, 8, src.data(), dst.data()), 8u);
  EXPECT_EQ(TakeLogLines(), (Lines{TableLine(150, 50), ApplyLine(3, 2, 8)}));
  // Level 210 lies above B = 202 and turns white. The fourth byte of each line still holds the 7
  // it was filled with, so padding isn't written.
  EXPECT_EQ(dst, (std::vector<uint8_t>{255, 255, 255, 7, 255, 255, 255, 7}));
}

TEST(ImageBkgRemoval, ApplyRefusesInvalidInput) {
  struct Case {
    const char* name;
    // The two oversized cases lie on either side of the size computation: 0x7FFFFFFF colour pixels
    // need more than 2^32 bytes in a single line, while 0x10000 x 0x10000 gray pixels have short
    // lines but a total of exactly 2^32, one more than 32 bits can hold.
    unsigned long width, height;
    unsigned bits;
    bool source;
    unsigned alignment;
  };
  const Case cases[] = {
      {"null source", 4, 4, 8, false, 1},
      {"1 bit", 4, 4, 1, true, 1},
      {"16 bits", 4, 4, 16, true, 1},
      {"32 bits", 4, 4, 32, true, 1},
      {"zero width", 0, 4, 8, true, 1},
      {"zero height", 4, 0, 24, true, 1},
      {"alignment 0", 4, 4, 8, true, 0},
      {"alignment 3", 4, 4, 8, true, 3},
      {"alignment 512", 4, 4, 8, true, 512},
      {"lines beyond 32 bits", 0x7FFFFFFFul, 1, 24, true, 1},
      {"image beyond 32 bits", 0x10000ul, 0x10000ul, 8, true, 1},
  };
  for (const Case& c : cases) {
    CImageBkgRemoval removal;
    removal.Create(50, 150, c.alignment);
    TakeLogLines();
    // The buffers have only 64 bytes although some cases claim gigabytes, so the refusal has to
    // come before any pixel is touched.
    std::vector<uint8_t> src(64, 200), dst(64, 7);
    uint8_t* source = c.source ? src.data() : nullptr;
    EXPECT_EQ(removal.Apply(c.width, c.height, c.bits, source, dst.data()), c_ulApplyFailed) << c.name;
    // A size query is checked as strictly as a real run: it fails with the same answer and the
    // same log line.
    EXPECT_EQ(removal.Apply(c.width, c.height, c.bits, source, nullptr), c_ulApplyFailed) << c.name;
    EXPECT_EQ(TakeLogLines(), (Lines{kInvalid, kInvalid})) << c.name;
    EXPECT_EQ(dst, std::vector<uint8_t>(64, 7)) << c.name;
  }
}

TEST(ImageBkgRemoval, SizeQueryAnswersTheLineBytesTimesTheHeight) {
  struct Case {
    unsigned long width, height;
    unsigned bits, alignment;
    unsigned long bytes;
  };
  const Case cases[] = {
      {3, 5, 8, 1, 15}, {3, 5, 8, 4, 20}, {3, 5, 24, 4, 60},         {5, 2, 24, 4, 32},
      {1, 1, 24, 8, 8}, {9, 3, 8, 2, 30}, {2480, 64, 24, 4, 476160}, {7, 1, 8, 256, 256},
  };
  for (const Case& c : cases) {
    for (int strength : {0, 60}) {
      CImageBkgRemoval removal;
      removal.Create(strength, 150, c.alignment);
      TakeLogLines();
      uint8_t pixel = 0;
      EXPECT_EQ(removal.Apply(c.width, c.height, c.bits, &pixel, nullptr), c.bytes)
          << c.width << " x " << c.height << " at " << c.bits << ", alignment " << c.alignment;
      EXPECT_EQ(TakeLogLines(), Lines{}) << "a size query reports nothing";
    }
  }
}

TEST(ImageBkgRemoval, WorkedColourPixels) {
  struct Case {
    int strength;
    uint8_t in[3];
    uint8_t out[3];
  };
  const Case cases[] = {
      {50, {200, 210, 190}, {255, 255, 255}},   // Y 205 is beyond B = 202
      {50, {120, 150, 160}, {120, 150, 160}},   // Y 142 is below A
      {50, {250, 160, 100}, {255, 190, 130}},   // Y 180 -> 210: every component up 30, red held at 255
      {-40, {1, 0, 0}, {0, 0, 0}},              // identity table, Y 0: black
      {-40, {254, 255, 255}, {255, 255, 255}},  // identity table, Y 255: white
      {-40, {10, 200, 90}, {10, 200, 90}},
      {100, {150, 150, 150}, {255, 255, 255}},
      {100, {149, 149, 149}, {149, 149, 149}},
  };
  for (const Case& c : cases) {
    CImageBkgRemoval removal;
    ASSERT_TRUE(removal.Create(c.strength, 150, 1));
    uint8_t in[3] = {c.in[0], c.in[1], c.in[2]};
    uint8_t out[3] = {};
    EXPECT_EQ(removal.Apply(1, 1, 24, in, out), 3u);
    EXPECT_EQ(std::vector<uint8_t>(out, out + 3), std::vector<uint8_t>(c.out, c.out + 3))
        << int(c.in[0]) << "," << int(c.in[1]) << "," << int(c.in[2]) << " strength " << c.strength;
    TakeLogLines();
  }
}

// Random images of many widths, both depths and several alignments, in strips
// of random heights and in place: every pixel as the table says, padding
// neither read nor written. The last line is not padded, so a read or write
// past its pixels leaves the buffer.
TEST(ImageBkgRemoval, ApplyFollowsTheTableOnAlignedLinesInStrips) {
  testsupport::AtEveryProcessorLevel([&] {
    TestRandom random(11);
    for (uint32_t bits : {8u, 24u}) {
      for (uint32_t alignment : {1u, 2u, 4u, 8u}) {
        for (uint32_t width : {1u, 2u, 3u, 5u, 15u, 16u, 17u, 31u, 33u, 64u, 67u, 100u}) {
          const uint32_t height = 1 + random.Below(12);
          const int strength = static_cast<int>(random.Below(201)) - 100;
          const int midTone = static_cast<int>(random.Below(256));
          const uint32_t line = LineBytes(width, bits, alignment);
          const uint32_t pixelBytes = width * bits / 8;
          const uint32_t size = (height - 1) * line + pixelBytes;
          std::vector<uint8_t> src(size), dst(size, 0x5A);
          for (uint8_t& byte : src) byte = static_cast<uint8_t>(random.Below(256));

          CImageBkgRemoval removal;
          removal.Create(strength, static_cast<unsigned char>(midTone), alignment);
          TakeLogLines();
          std::vector<uint8_t> expected(dst);
          if (strength != 0) {
            const std::vector<int> table = ExpectedTable(midTone, strength);
            for (uint32_t y = 0; y < height; ++y) {
              for (uint32_t x = 0; x < width; ++x) {
                const size_t at = static_cast<size_t>(y) * line + x * bits / 8;
                if (bits == 8) {
                  expected[at] = static_cast<uint8_t>(table[src[at]]);
                } else {
                  ExpectedColour(table, &src[at], &expected[at]);
                }
              }
            }
          }
          const std::string what = std::to_string(width) + " x " + std::to_string(height) + " at " +
                                   std::to_string(bits) + ", alignment " + std::to_string(alignment) +
                                   ", strength " + std::to_string(strength) + ", A " +
                                   std::to_string(midTone);

          uint32_t done = 0;
          for (uint32_t rows : testsupport::StripHeights(height, 1 + random.Below(4))) {
            const size_t offset = static_cast<size_t>(done) * line;
            const unsigned long answer = removal.Apply(width, rows, bits, &src[offset], &dst[offset]);
            EXPECT_EQ(answer, strength == 0 ? 0ul : static_cast<unsigned long>(rows) * line) << what;
            done += rows;
          }
          EXPECT_EQ(dst, expected) << what;

          std::vector<uint8_t> inPlace(src);
          removal.Apply(width, height, bits, inPlace.data(), inPlace.data());
          for (uint32_t y = 0; y < height; ++y) {
            for (uint32_t x = y * line + pixelBytes; x < (y + 1) * line && x < size; ++x)
              expected[x] = src[x];
          }
          EXPECT_EQ(inPlace, strength == 0 ? src : expected) << what << ", in place";
          TakeLogLines();
        }
      }
    }
  });
}

TEST(ImageBkgRemoval, GrayLinesOfThreePixelsAlignedToFour) {
  CImageBkgRemoval removal;
  ASSERT_TRUE(removal.Create(50, 150, 4));
  TakeLogLines();
  // The fourth byte of each line is padding with a telling value: 160 would become 170 and 201
  // would become 252 if they were treated as pixels, but the destination must keep 0xEE there.
  std::vector<uint8_t> src = {100, 160, 210, 160, 151, 202, 150, 201, 0, 255, 1, 2};
  std::vector<uint8_t> dst(12, 0xEE);
  EXPECT_EQ(removal.Apply(3, 3, 8, src.data(), dst.data()), 12u);
  EXPECT_EQ(dst, (std::vector<uint8_t>{100, 170, 255, 0xEE, 152, 255, 150, 0xEE, 0, 255, 1, 0xEE}));
  // Create already built the table and its lines were taken above, so Apply adds only its own
  // report, with 9 packed bytes against the 12 it returned.
  EXPECT_EQ(TakeLogLines(), (Lines{ApplyLine(3, 3, 8)}));
}

}  // namespace
