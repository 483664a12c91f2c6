// SPDX-License-Identifier: MIT
// The image adjustment: how the user's settings become the correction record
// (checked through the corrected pixels against the plain computation), its
// answers to bad input, and the per-level formulas it carries.
#include <climits>
#include <cmath>

#include <gtest/gtest.h>

#include <vector>

#include "tests/support/TempFolder.h"
#include "tests/support/TestImages.h"
#include "tests/tone/ExpcorrReference.h"
#include "tone/ImageAdjustment.h"

namespace {

using testsupport::RandomBytes;

using testsupport::ScopedHeapFailure;
using testsupport::TestRandom;

// The defaults change nothing: gamma is in hundredths, so 100 means 1.0, and a highlight level of
// 255 and a shadow level of 0 both convert to 0 percent. Entry 0 is the main one, 1 to 3 belong to
// the channels.
struct Settings {
  int channels = 1;
  int brightness[4] = {0, 0, 0, 0};
  int contrast[4] = {0, 0, 0, 0};
  int gamma[4] = {100, 100, 100, 100};
  int invert = 0;
  int highlight[4] = {255, 255, 255, 255};
  int shadow[4] = {0, 0, 0, 0};
  int preBrightness = 0;
  int preContrast = 0;
};

// The settings arrive by value, so the arrays handed to Create are gone when this returns. Tests
// that call Apply afterwards rely on Create having taken over the values and not the pointers.
int CreateWith(CImageAdjustment& adjustment, Settings s) {
  return adjustment.Create(s.channels, s.brightness, s.contrast, s.gamma, s.invert, s.highlight, s.shadow,
                           s.preBrightness, s.preContrast);
}

// The record the settings stand for, written from their definitions.
tagECFILTERINFO RecordOf(const Settings& s) {
  tagECFILTERINFO info = {};
  for (int k = 0; k < 4; ++k) {
    // Entries beyond the given count repeat entry 0. With one entry the three channels therefore
    // get the main settings as well, and a colour byte is changed twice.
    const int e = k < s.channels ? k : 0;
    info.nBrightness[k] = s.brightness[e];
    info.nContrast[k] = s.contrast[e];
    info.dGamma[k] = s.gamma[e] / 100.0;
    // Levels become rounded percentages, and highlights count down from 255: level 230 gives 100 -
    // trunc(90.7) = 10, while shadow level 40 gives trunc(16.19) = 16.
    info.nHighlight[k] = 100 - static_cast<int>(std::trunc(s.highlight[e] / 255.0 * 100.0 + 0.5));
    info.nShadow[k] = static_cast<int>(std::trunc(s.shadow[e] / 255.0 * 100.0 + 0.5));
  }
  // Any nonzero setting becomes 1, the one value that reference::Apply accepts as a change by
  // inversion alone.
  info.bInvert = s.invert != 0 ? 1 : 0;
  return info;
}

// Computes the reference result for a strip without line padding. Depths other than 8 are laid out
// as three-byte pixels, so callers pass 8 or 24.
std::vector<uint8_t> Expected(const Settings& s, uint32_t width, uint32_t lines, uint32_t bpp,
                              const std::vector<uint8_t>& source) {
  tagECIMAGEINFO layout = {};
  layout.nFormat = bpp == 8 ? 5 : 3;
  layout.dwWidth = width;
  layout.dwBytesPerLine = width * bpp / 8;
  std::vector<uint8_t> out(source.size(), 0xEE);
  // A fatal ASSERT can only be used in a function returning void, so a failure here is recorded
  // and the test goes on to compare the buffer.
  EXPECT_TRUE(reference::Apply(RecordOf(s), layout, s.preBrightness, s.preContrast, source.data(), lines,
                               out.data()));
  return out;
}

// Uses a fresh object for each call, so no table or plane from earlier settings can influence the
// result. Apply works on a copy, which leaves the caller's source intact for the comparison, and
// must report the bytes of the strip: 17 x 6 at 24 bits is 306.
std::vector<uint8_t> Adjust(const Settings& s, uint32_t width, uint32_t lines, uint32_t bpp,
                            const std::vector<uint8_t>& source) {
  CImageAdjustment adjustment;
  EXPECT_EQ(CreateWith(adjustment, s), 1);
  std::vector<uint8_t> in = source, out(source.size(), 0xEE);
  EXPECT_EQ(adjustment.Apply(width, lines, bpp, in.data(), out.data()),
            static_cast<unsigned long>(width) * lines * bpp / 8);
  return out;
}

// Exact equality is required: with neutral settings each curve maps a level to itself and both
// local amounts are 0.
TEST(ImageAdjustment, NeutralSettingsCopyTheStrip) {
  for (uint32_t bpp : {8u, 24u}) {
    const std::vector<uint8_t> source = RandomBytes(17 * 6 * bpp / 8, bpp);
    EXPECT_EQ(Adjust(Settings(), 17, 6, bpp, source), source) << bpp;
  }
}

TEST(ImageAdjustment, SettingsBecomeTheCorrectionRecord) {
  // Each case differs from its neighbours in one conversion; a ramp of all
  // levels shows any difference in the record.
  struct Case {
    const char* name;
    Settings settings;
  };
  std::vector<Case> cases;
  Settings s;
  s.highlight[0] = 0;  // 100 percent
  cases.push_back({"highlight level 0", s});
  s = Settings();
  // The shadow cases reuse s without a reset, so they differ in this level alone.
  s.shadow[0] = 128;  // 50 percent
  cases.push_back({"shadow level 128", s});
  s.shadow[0] = 130;  // trunc(50.98 + 0.5) = 51 percent
  cases.push_back({"shadow level 130", s});
  s.shadow[0] = 1;  // trunc(0.39 + 0.5) = 0 percent: no local correction
  cases.push_back({"shadow level 1", s});
  s = Settings();
  s.highlight[0] = 201;  // 100 - trunc(79.3) = 21 percent
  cases.push_back({"highlight level 201", s});
  s = Settings();
  s.gamma[0] = 250;
  cases.push_back({"gamma 250", s});
  s = Settings();
  s.invert = -7;
  cases.push_back({"invert -7", s});
  s = Settings();
  s.channels = 4;
  const int brightness[4] = {5, -20, 0, 30}, contrast[4] = {10, 0, -40, 25}, gamma[4] = {90, 140, 100, 60};
  const int highlight[4] = {230, 255, 180, 255}, shadow[4] = {40, 0, 90, 10};
  for (int k = 0; k < 4; ++k) {
    s.brightness[k] = brightness[k];
    s.contrast[k] = contrast[k];
    s.gamma[k] = gamma[k];
    s.highlight[k] = highlight[k];
    s.shadow[k] = shadow[k];
  }
  cases.push_back({"four entries", s});
  // The arrays still hold four different entries. Entries 2 and 3 must now be ignored: the third
  // channel takes brightness 5 from entry 0, not its own 30.
  s.channels = 2;
  cases.push_back({"two entries, the rest repeat entry 0", s});
  s.channels = 1;
  s.preBrightness = 12;
  s.preContrast = -30;
  cases.push_back({"one entry with a pre-adjustment", s});
  std::vector<uint8_t> ramp(3 * 256 * 12);
  for (size_t i = 0; i < ramp.size(); ++i)
    ramp[i] = static_cast<uint8_t>((i / 3 + i % 3 * 85 + i / 768 * 7) % 256);
  for (const Case& c : cases) {
    for (uint32_t bpp : {8u, 24u}) {
      // The 8-bit run takes the first 3072 bytes. Its first three lines already contain all 256
      // levels.
      const std::vector<uint8_t> source(ramp.begin(), ramp.begin() + 256 * 12 * bpp / 8);
      EXPECT_EQ(Adjust(c.settings, 256, 12, bpp, source), Expected(c.settings, 256, 12, bpp, source))
          << c.name << " " << bpp;
    }
  }
}

// The 8-bit run supplies a single pass of the curve, and applying it to its own output predicts
// the colour run. By the reference formulas level 100 becomes 126 in gray and 159 in colour.
// Shadow and highlight stay neutral because the local correction would make a pixel depend on its
// neighbours.
TEST(ImageAdjustment, OneEntryColourPassesChannelThenMainCurve) {
  Settings s;
  s.contrast[0] = 30;
  s.gamma[0] = 150;
  std::vector<uint8_t> source(3 * 256);
  for (int i = 0; i < 256; ++i)
    source[3 * i] = source[3 * i + 1] = source[3 * i + 2] = static_cast<uint8_t>(i);
  const std::vector<uint8_t> colour = Adjust(s, 256, 1, 24, source);
  std::vector<uint8_t> levels(256);
  for (int i = 0; i < 256; ++i) levels[i] = static_cast<uint8_t>(i);
  const std::vector<uint8_t> gray = Adjust(s, 256, 1, 8, levels);
  for (int i = 0; i < 256; ++i) {
    const int twice = gray[gray[i]];
    EXPECT_EQ(colour[3 * i], twice) << i;
    EXPECT_EQ(colour[3 * i + 1], twice) << i;
    EXPECT_EQ(colour[3 * i + 2], twice) << i;
  }
}

TEST(ImageAdjustment, RandomSettingsMatchThePlainComputation) {
  TestRandom random(31);
  for (int trial = 0; trial < 40; ++trial) {
    Settings s;
    s.channels = 1 + static_cast<int>(random.Below(4));
    for (int k = 0; k < 4; ++k) {
      // Tone and local settings are drawn separately, so some entries stay neutral in one or both,
      // and runs with only one kind of correction can occur.
      if (random.Below(2) == 0) {
        s.brightness[k] = static_cast<int>(random.Below(101)) - 50;
        s.contrast[k] = static_cast<int>(random.Below(201)) - 100;
        s.gamma[k] = 40 + static_cast<int>(random.Below(260));
      }
      if (random.Below(2) == 0) {
        s.shadow[k] = static_cast<int>(random.Below(256));
        s.highlight[k] = static_cast<int>(random.Below(256));
      }
    }
    // Setting the lowest bit keeps the value nonzero whatever is drawn, so this branch always
    // inverts.
    s.invert = random.Below(3) == 0 ? static_cast<int>(random.Next()) | 1 : 0;
    if (random.Below(3) == 0) {
      s.preBrightness = static_cast<int>(random.Below(61)) - 30;
      s.preContrast = static_cast<int>(random.Below(61)) - 30;
    }
    const uint32_t bpp = random.Below(2) == 0 ? 8 : 24;
    // The sizes reach to both sides of the 9-pixel limit below which a smoothing pass is left out.
    const uint32_t width = 1 + random.Below(150), lines = 1 + random.Below(30);
    const std::vector<uint8_t> source = RandomBytes(width * lines * bpp / 8, random.Next());
    ASSERT_EQ(Adjust(s, width, lines, bpp, source), Expected(s, width, lines, bpp, source)) << trial;
  }
}

// One object corrects strips of 20 and 11 lines in turn, and each must match a computation that
// sees that strip alone. Lines left in a working plane by the taller strip, or smoothing carried
// over a strip border, would show as a difference.
TEST(ImageAdjustment, StripsAreCorrectedIndependently) {
  Settings s;
  s.contrast[0] = 25;
  s.shadow[0] = 100;
  s.preBrightness = 10;
  CImageAdjustment adjustment;
  ASSERT_EQ(CreateWith(adjustment, s), 1);
  std::vector<uint8_t> first = RandomBytes(3 * 40 * 20, 1), second = RandomBytes(3 * 40 * 11, 2);
  const std::vector<uint8_t> expectedFirst = Expected(s, 40, 20, 24, first);
  // Repeating the pair makes the taller strip follow the shorter one too, so a change of size is
  // tested in both directions.
  for (int round = 0; round < 3; ++round) {
    std::vector<uint8_t> out(first.size());
    ASSERT_EQ(adjustment.Apply(40, 20, 24, first.data(), out.data()), 3u * 40 * 20);
    EXPECT_EQ(out, expectedFirst) << round;
    std::vector<uint8_t> other(second.size());
    ASSERT_EQ(adjustment.Apply(40, 11, 24, second.data(), other.data()), 3u * 40 * 11);
    EXPECT_EQ(other, Expected(s, 40, 11, 24, second)) << round;
  }
}

// The order matters: the first Apply needs an object on which Create was never called, the next
// one an object on which it has only failed, and the bad Apply calls one that is ready, so that
// their own arguments are the reason for failure.
TEST(ImageAdjustment, BadCallsFail) {
  CImageAdjustment adjustment;
  std::vector<uint8_t> source(64, 100), out(64, 0xEE);
  EXPECT_EQ(adjustment.Apply(8, 2, 8, source.data(), out.data()), c_ulApplyFailed) << "before Create";
  Settings s;
  s.channels = 0;
  EXPECT_EQ(CreateWith(adjustment, s), 0);
  s.channels = 5;
  EXPECT_EQ(CreateWith(adjustment, s), 0);
  EXPECT_EQ(adjustment.Create(1, nullptr, s.contrast, s.gamma, 0, s.highlight, s.shadow, 0, 0), 0);
  EXPECT_EQ(adjustment.Apply(8, 2, 8, source.data(), out.data()), c_ulApplyFailed) << "no Create succeeded";
  s.channels = 1;
  s.brightness[0] = 10;
  ASSERT_EQ(CreateWith(adjustment, s), 1);
  struct Case {
    const char* name;
    unsigned int bpp;
    bool source, destination;
  };
  const Case cases[] = {
      {"1 bit", 1, true, true},    {"no source", 8, false, true}, {"no destination", 24, true, false},
      {"16 bits", 16, true, true}, {"32 bits", 32, true, true},   {"0 bits", 0, true, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(adjustment.Apply(8, 2, c.bpp, c.source ? source.data() : nullptr,
                               c.destination ? out.data() : nullptr),
              c_ulApplyFailed)
        << c.name;
  }
  // A refused call must leave the destination as it was.
  EXPECT_EQ(out, std::vector<uint8_t>(64, 0xEE));
  // Refused calls also leave the object usable: the same arguments with a good depth now succeed
  // and report 8 x 2 bytes.
  EXPECT_EQ(adjustment.Apply(8, 2, 8, source.data(), out.data()), 16u);
  // An 8-bit level passes the main curve once, so 100 becomes 110; the channel and main curves of
  // a colour pixel would add 10 twice.
  EXPECT_EQ(out[0], 110);
}

TEST(ImageAdjustment, ExhaustedMemoryFails) {
  TESTSUPPORT_REQUIRE_HEAP_SEAM();
  Settings s;
  s.shadow[0] = 128;
  CImageAdjustment adjustment;
  ASSERT_EQ(CreateWith(adjustment, s), 1);
  std::vector<uint8_t> source(3 * 20 * 12, 50), out(source.size(), 0xEE);
  {
    ScopedHeapFailure failure(0);
    EXPECT_EQ(adjustment.Apply(20, 12, 24, source.data(), out.data()), c_ulApplyFailed) << "local table";
  }
  ASSERT_EQ(adjustment.Apply(20, 12, 24, source.data(), out.data()), 3u * 20 * 12);
  EXPECT_EQ(out, std::vector<uint8_t>(source.size(), 76));
  // The table is kept; now a working plane is what fails.
  ScopedHeapFailure failure(0);
  EXPECT_EQ(adjustment.Apply(20, 12, 24, source.data(), out.data()), c_ulApplyFailed) << "working plane";
}

// Reaches the per-level formulas, which only a derived class can call.
class Formulas : public CImageAdjustment {
 public:
  using CImageAdjustment::SetBrightness;
  using CImageAdjustment::SetContrast;
  using CImageAdjustment::SetGamma;
  using CImageAdjustment::SetHighlight;
  using CImageAdjustment::SetInversion;
  using CImageAdjustment::SetShadow;
};

TEST(ImageAdjustment, PerLevelFormulas) {
  // Create is not called: the formulas have to work from their arguments alone.
  Formulas f;
  struct Case {
    const char* name;
    int result, expected;
  };
  // The results are computed while this table is initialised; the loop after it only compares
  // them. Most expected values show truncation toward zero, as in 270.94 giving 270 and -127.5
  // giving -127.
  const Case cases[] = {
      // ((v + 128) - 2.56 c) 256 / (256 - 2.55 c) - 128 + 0.5
      {"contrast 0", f.SetContrast(77, 0), 77},
      {"contrast 50 at 200", f.SetContrast(200, 50), 270},     // (328 - 128) 256 / 128.5 - 127.5 = 270.94
      {"contrast 100 at 128", f.SetContrast(128, 100), -127},  // (256 - 256) 256 / 1 - 127.5
      {"contrast 100 at 129", f.SetContrast(129, 100), 128},   // 256 - 127.5
      // (1 + 2.54 c / 255) v - 1.27 c
      {"contrast -50 at 200", f.SetContrast(200, -50), 163},  // 0.50196 * 200 + 63.5 = 163.89
      {"contrast -100 at 0", f.SetContrast(0, -100), 127},
      {"brightness 10", f.SetBrightness(100, 10), 112},   // 112.8
      {"brightness -10", f.SetBrightness(100, -10), 87},  // 87.2
      {"gamma below the range", f.SetGamma(20, 10, 90, 200), 20},
      {"gamma at its top", f.SetGamma(230, 10, 90, 200), 230},  // 229.5 is the top, excluded
      {"gamma 2.0 midway", f.SetGamma(128, 0, 100, 200), 181},  // (128/255)^0.5 * 100 * 2.55 + 0.5 = 181.2
      {"gamma 0.5", f.SetGamma(64, 0, 100, 50), 16},            // (64/255)^2 * 255 + 0.5 = 16.56
      {"inversion", f.SetInversion(30), 225},
      {"highlight caps", f.SetHighlight(250, 50),
       127},  // the double nearest 2.55 lies below it: 127.99999...
      {"highlight keeps", f.SetHighlight(100, 50), 100},
      {"shadow lifts", f.SetShadow(10, 50), 127},  // 127.5
      {"shadow keeps", f.SetShadow(200, 50), 200},
  };
  for (const Case& c : cases) EXPECT_EQ(c.result, c.expected) << c.name;
  // Arguments far outside their ranges give held results, not undefined ones.
  EXPECT_EQ(f.SetContrast(INT_MAX, 100), INT_MAX);
  // The steep slope at contrast 100 carries the result far below the range of int, so it has to be
  // held at the lowest value.
  EXPECT_EQ(f.SetContrast(INT_MIN, 100), INT_MIN);
  for (int extreme : {INT_MIN, -1000000, 1000000, INT_MAX}) {
    // 255 - INT_MIN does not fit an int, so the held result is INT_MAX. The condition also keeps
    // the test from computing that difference itself.
    EXPECT_EQ(f.SetInversion(extreme), extreme == INT_MIN ? INT_MAX : 255 - extreme);
    // The results of these calls are not compared; they are made to run the conversions with
    // extreme arguments, including a gamma of 0.
    f.SetContrast(100, extreme);
    f.SetBrightness(extreme, extreme);
    f.SetGamma(extreme, extreme, extreme, 0);
    f.SetGamma(100, 0, 100, extreme);
    f.SetHighlight(extreme, extreme);
    f.SetShadow(extreme, extreme);
  }
}

}  // namespace
