// SPDX-License-Identifier: MIT
// PNM as other programs write it: plain (ASCII) files, maximum values other
// than 255 (16-bit scanner output among them), PAM, and damaged files.
#include <algorithm>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/scanproc/ScanprocRunner.h"
#include "tests/support/TempFolder.h"

namespace {

using scanproctest::Result;
using scanproctest::RunScanproc;
using testsupport::TempFolder;

// Big-endian 16-bit samples, as binary PNM stores them.
std::string Samples16(const std::vector<unsigned>& values) {
  std::string bytes;
  for (unsigned v : values) {
    bytes += static_cast<char>(v >> 8);
    bytes += static_cast<char>(v & 0xFF);
  }
  return bytes;
}

// A literal with its zero bytes.
template <size_t N>
std::string Bytes(const char (&text)[N]) {
  return std::string(text, N - 1);
}

TEST(PnmReading, PlainAndWideSamplesBecomeEightBits) {
  TempFolder folder;
  struct Case {
    const char* name;
    std::string bytes;
    std::string expected;  // scanproc's binary PNM of the image
  };
  const std::vector<Case> cases = {
      {"plain pbm", "P1\n# made by hand\n10 2\n1 0 1 1 0 0 0 0 1 1\n0000000001\n",
       Bytes("P4\n10 2\n\xB0\xC0\x00\x40")},
      {"plain pbm without blanks", "P1 3 1 101", Bytes("P4\n3 1\n\xA0")},
      {"plain pgm", "P2\n3 2\n255\n0 17 255\n  128\n1\n\n254\n",
       Bytes("P5\n3 2\n255\n\x00\x11\xFF\x80\x01\xFE")},
      {"plain pgm, maximum 15", "P2 2 1 15 15 7", Bytes("P5\n2 1\n255\n\xFF\x77")},
      {"plain ppm", "P3\n2 1\n255\n255 0 0  0 0 255\n", Bytes("P6\n2 1\n255\n\xFF\x00\x00\x00\x00\xFF")},
      {"16-bit pgm", "P5\n3 1\n65535\n" + Samples16({0, 0x8000, 0xFFFF}),
       Bytes("P5\n3 1\n255\n\x00\x80\xFF")},
      {"16-bit ppm", "P6\n1 1\n65535\n" + Samples16({0xFFFF, 0x0101, 0x7F7F}),
       Bytes("P6\n1 1\n255\n\xFF\x01\x7F")},
      {"12-bit pgm", "P5\n2 1\n4095\n" + Samples16({4095, 2048}), Bytes("P5\n2 1\n255\n\xFF\x80")},
      {"maximum 100", Bytes("P5\n3 1\n100\n\x00\x32\x64"), Bytes("P5\n3 1\n255\n\x00\x80\xFF")},
      {"plain pgm, 16 bits", "P2\n2 1\n65535\n65535 257\n", Bytes("P5\n2 1\n255\n\xFF\x01")},
  };
  for (const Case& c : cases) {
    folder.Write("in.pnm", c.bytes);
    const Result result = RunScanproc({"--strip-rows", "1", folder.File("in.pnm"), "-"});
    ASSERT_EQ(result.status, 0) << c.name << ": " << result.err;
    EXPECT_TRUE(result.out == c.expected) << c.name;
    // Through standard input as well.
    const Result piped = RunScanproc({"-", "-"}, c.bytes);
    EXPECT_TRUE(piped.out == c.expected) << c.name << " piped: " << piped.err;
  }
}

TEST(PnmReading, VerboseSaysHowSamplesWereScaled) {
  TempFolder folder;
  folder.Write("16.pgm", "P5\n1 1\n65535\n" + Samples16({300}));
  folder.Write("15.pgm", "P2 1 1 15 3");
  EXPECT_NE(
      RunScanproc({"--verbose", folder.File("16.pgm"), "-"}).err.find("16-bit samples reduced to 8 bits"),
      std::string::npos);
  EXPECT_NE(
      RunScanproc({"--verbose", folder.File("15.pgm"), "-"}).err.find("samples up to 15 scaled to 8 bits"),
      std::string::npos);
}

TEST(PnmReading, DamagedFilesFailWithOneLineAndNoOutput) {
  TempFolder folder;
  struct Case {
    const char* name;
    std::string bytes;
    const char* message;  // part of the one line
    std::vector<std::string> options = {};
  };
  const std::vector<Case> cases = {
      {"PAM", "P7\nWIDTH 2\nHEIGHT 1\nDEPTH 1\nMAXVAL 255\nTUPLTYPE GRAYSCALE\nENDHDR\nab",
       "is a PAM file (P7)"},
      {"truncated 16-bit", "P5\n4 2\n65535\n" + Samples16({1, 2, 3, 4, 5}), "truncated"},
      {"truncated plain pgm", "P2\n3 2\n255\n1 2 3 4", "truncated"},
      {"truncated plain pbm", "P1\n3 2\n1 0 1 0", "truncated"},
      {"plain pgm, a letter", "P2\n2 1\n255\n12 x4\n", "corrupt sample in row 1"},
      {"plain pbm, a 2", "P1\n2 2\n1 0\n2 1\n", "corrupt sample in row 2"},
      {"plain pgm, above its maximum", "P2\n2 1\n15\n3 16\n", "above its maximum 15"},
      {"16-bit, above its maximum", "P5\n2 1\n1000\n" + Samples16({1000, 1001}), "above its maximum 1000"},
      {"maximum 0", "P5\n1 1\n0\nx", "maximum sample value 0"},
      {"maximum above 16 bits", "P2\n1 1\n70000\n5\n", "maximum sample value 70000"},
      {"no maximum", "P2\n1 1\n", "corrupt PNM header"},
      {"absurd width", "P2\n2000000 1\n255\n0\n", "unusable dimensions 2000000 x 1"},
      {"zero height", "P3\n1 0\n255\n", "unusable dimensions 1 x 0"},
      {"width beyond 32 bits", "P1\n99999999999 1\n1\n", "corrupt PNM header"},
      {"huge, truncated", "P6\n1048576 1048576\n255\nabc", "truncated"},
      {"huge, in huge strips",
       "P6\n1048576 1048576\n255\nabc",
       "give fewer --strip-rows",
       {"--strip-rows", "1048576"}},
      {"huge, held whole",
       "P5\n1048576 1048576\n255\n" + std::string(1u << 20, 'x'),
       "rotate: image too large to hold",
       {"--strip-rows", "1", "--step", "rotate:90"}},
  };
  for (const Case& c : cases) {
    folder.Write("bad.pnm", c.bytes);
    std::vector<std::string> arguments = c.options;
    arguments.push_back(folder.File("bad.pnm"));
    arguments.push_back(folder.File("out.pnm"));
    const Result result = RunScanproc(arguments);
    EXPECT_EQ(result.status, 1) << c.name;
    EXPECT_EQ(result.err.rfind("scanproc: ", 0), 0u) << c.name << ": " << result.err;
    EXPECT_NE(result.err.find(c.message), std::string::npos) << c.name << ": " << result.err;
    EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << c.name << ": " << result.err;
    EXPECT_FALSE(folder.Exists("out.pnm")) << c.name;
  }
}

}  // namespace
