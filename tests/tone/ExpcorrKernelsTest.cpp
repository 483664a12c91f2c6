// SPDX-License-Identifier: MIT
// The exposure correction's pixel kernels, in the plain, the AVX2 and the
// AVX-512 build, against straightforward computations written here: the
// smoothing with the filter's weights and with other tables, the curves over
// planes of bytes and of three-byte pixels, and the write-back of three-byte
// pixels. The vector cases are skipped on a processor without their level.
#include <algorithm>
#include <cstdlib>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/PlatformTestHooks.h"
#include "platform/Vectorize.h"
#include "tests/support/ProcessorLevels.h"
#include "tests/support/TestImages.h"
#include "tests/tone/ExpcorrReference.h"
#include "tone/ExpcorrKernels.h"

namespace {

using testsupport::TestRandom;

enum class Build { kPlain, kAvx2, kAvx512 };

bool Avx2Runs() { return PLATFORM_AVX2_KERNELS && PlatformProcessorLevel() >= ProcessorLevel::kAvx2; }
bool Avx512Runs() { return PLATFORM_AVX512_KERNELS && PlatformProcessorHasVbmi(); }

// Why an AVX2 or AVX-512 build does not run here.
const char* const kNoAvx2 =
    PLATFORM_AVX2_KERNELS ? "no AVX2 on this processor" : "this build has no AVX2 kernels";
const char* const kNoAvx512 =
    PLATFORM_AVX512_KERNELS ? "no AVX-512 VBMI on this processor" : "this build has no AVX-512 kernels";

// 511 weights, entry d + 255 for a difference d, from a weight by |d|.
template <typename ByDifference>
std::vector<int32_t> Weights(ByDifference byDifference) {
  std::vector<int32_t> weights(511);
  for (int d = -255; d <= 255; ++d) weights[d + 255] = byDifference(std::abs(d));
  return weights;
}

// The smoothing as its definition reads: along the lines when they are wider
// than 9 pixels, then down the columns when there are more than 9 lines.
std::vector<uint8_t> Smoothed(const std::vector<uint8_t>& plane, uint32_t w, uint32_t h,
                              const std::vector<int32_t>& weights) {
  auto mean = [&](const uint8_t* first, size_t step) {
    const int centre = first[4 * step];
    uint64_t sum = 0, total = 0;
    for (int i = 0; i < 9; ++i) {
      const int p = first[i * step];
      sum += static_cast<uint64_t>(weights[centre - p + 255]) * p;
      total += weights[centre - p + 255];
    }
    return static_cast<uint8_t>(sum / total);
  };
  std::vector<uint8_t> across = plane;
  for (uint32_t y = 0; w > 9 && y < h; ++y) {
    for (uint32_t x = 4; x + 4 < w; ++x) across[y * w + x] = mean(&plane[y * w + x - 4], 1);
  }
  std::vector<uint8_t> result = across;
  for (uint32_t y = 4; h > 9 && y + 4 < h; ++y) {
    for (uint32_t x = 0; x < w; ++x) result[y * w + x] = mean(&across[(y - 4) * w + x], w);
  }
  return result;
}

// Runs one build; false where it declined (and then must have written nothing).
bool Smooth(Build build, const std::vector<uint8_t>& source, uint32_t w, uint32_t h,
            const std::vector<int32_t>& weights, std::vector<uint8_t>* out) {
  std::vector<uint8_t> copy(static_cast<size_t>(w) * h + kSmoothingCopyPadding, 0x5A);
  out->assign(static_cast<size_t>(w) * h, 0xEE);
  if (build == Build::kPlain) {
    SmoothValuePlanePlain(source.data(), copy.data(), out->data(), w, h, weights.data());
    return true;
  }
  if constexpr (PLATFORM_AVX512_KERNELS) {
    if (build == Build::kAvx512) {
      return SmoothValuePlaneAvx512(source.data(), copy.data(), out->data(), w, h, weights.data());
    }
  }
  if constexpr (PLATFORM_AVX2_KERNELS) {
    return SmoothValuePlaneAvx2(source.data(), copy.data(), out->data(), w, h, weights.data());
  }
  return false;
}

// Planes of four kinds: noise (mostly small weights), a noisy ramp with
// steps (large weights, near-flat windows), black and white (the largest
// differences), and stripes whose differences all lie below 128 but many
// from 64 on (where the AVX2 build stops taking its short lookups).
std::vector<uint8_t> Plane(int kind, uint32_t w, uint32_t h, TestRandom& random) {
  std::vector<uint8_t> plane(static_cast<size_t>(w) * h);
  for (uint32_t y = 0; y < h; ++y) {
    for (uint32_t x = 0; x < w; ++x) {
      uint32_t value = random.Next() >> 24;
      if (kind == 1) value = (x * 3 + y * 5) % 200 + (x / 17 % 2) * 40 + random.Below(4);
      if (kind == 2) value = random.Below(3) == 0 ? 255 : 0;
      if (kind == 3) value = 60 + (x + y) % 2 * (64 + random.Below(40)) + random.Below(8);
      plane[static_cast<size_t>(y) * w + x] = static_cast<uint8_t>(value);
    }
  }
  return plane;
}

void CheckSmoothingSizes(Build build, const std::vector<int32_t>& weights, const char* name) {
  struct Size {
    uint32_t w, h;
  };
  // The 9/10 borders of both passes, and widths about the blocks of columns
  // the builds handle at a time (128, 256, 512 and the 9-column window).
  const Size sizes[] = {{1, 1},    {9, 9},    {10, 10},  {9, 30},    {30, 9},   {13, 10},
                        {40, 11},  {130, 3},  {137, 12}, {255, 13},  {256, 14}, {257, 15},
                        {520, 10}, {521, 11}, {529, 12}, {1100, 10}, {77, 64}};
  TestRandom random(404);
  for (const Size& size : sizes) {
    for (int kind = 0; kind < 4; ++kind) {
      const std::vector<uint8_t> plane = Plane(kind, size.w, size.h, random);
      std::vector<uint8_t> out;
      ASSERT_TRUE(Smooth(build, plane, size.w, size.h, weights, &out)) << name;
      ASSERT_EQ(out, Smoothed(plane, size.w, size.h, weights))
          << name << " " << size.w << " x " << size.h << " kind " << kind;
    }
  }
}

// The filter's weights and others the builds must handle alike: all 1 (a box
// mean), the largest the AVX2 sums hold, and uneven ones that rise and fall.
void CheckSmoothing(Build build) {
  CheckSmoothingSizes(build, Weights([](int d) { return reference::Weight(d); }), "filter weights");
  CheckSmoothingSizes(build, Weights([](int) { return 1; }), "weights of 1");
  CheckSmoothingSizes(build, Weights([](int d) { return d < 64 ? 7281 : 255; }), "largest weights");
  TestRandom random(77);
  std::vector<int32_t> uneven(256);
  for (int d = 0; d < 256; ++d) uneven[d] = 1 + static_cast<int32_t>(random.Below(d < 64 ? 7281 : 255));
  CheckSmoothingSizes(build, Weights([&](int d) { return uneven[d]; }), "uneven weights");
}

TEST(ExpcorrKernels, PlainSmoothingFollowsItsDefinition) { CheckSmoothing(Build::kPlain); }

TEST(ExpcorrKernels, Avx2SmoothingFollowsItsDefinition) {
  if (!Avx2Runs()) GTEST_SKIP() << kNoAvx2;
  CheckSmoothing(Build::kAvx2);
}

TEST(ExpcorrKernels, Avx512SmoothingFollowsItsDefinition) {
  if (!Avx512Runs()) GTEST_SKIP() << kNoAvx512;
  CheckSmoothing(Build::kAvx512);
}

void CheckDeclines(Build build) {
  struct Case {
    const char* name;
    int difference;  // the weight of -difference is changed too, unless asymmetric
    int32_t weight;
    bool asymmetric;
  };
  const Case cases[] = {{"7282 at 0", 0, 7282, false},
                        {"256 at 64", 64, 256, false},
                        {"0 at 200", 200, 0, false},
                        {"asymmetric at 5", 5, 900, true}};
  TestRandom random(5);
  const std::vector<uint8_t> plane = Plane(0, 40, 20, random);
  for (const Case& c : cases) {
    std::vector<int32_t> weights = Weights([](int d) { return reference::Weight(d); });
    weights[255 + c.difference] = c.weight;
    if (!c.asymmetric) weights[255 - c.difference] = c.weight;
    std::vector<uint8_t> out;
    EXPECT_FALSE(Smooth(build, plane, 40, 20, weights, &out)) << c.name;
    EXPECT_EQ(out, std::vector<uint8_t>(out.size(), 0xEE)) << c.name;
  }
  // Just inside the limits it smooths.
  std::vector<int32_t> weights = Weights([](int d) { return d < 64 ? 7281 : 255; });
  std::vector<uint8_t> out;
  EXPECT_TRUE(Smooth(build, plane, 40, 20, weights, &out));
  EXPECT_EQ(out, Smoothed(plane, 40, 20, weights));
}

TEST(ExpcorrKernels, Avx2SmoothingDeclinesWeightsItCannotSum) {
  if (!Avx2Runs()) GTEST_SKIP() << kNoAvx2;
  CheckDeclines(Build::kAvx2);
}

TEST(ExpcorrKernels, Avx512SmoothingDeclinesWeightsItCannotSum) {
  if (!Avx512Runs()) GTEST_SKIP() << kNoAvx512;
  CheckDeclines(Build::kAvx512);
}

typedef bool (*MapBytesBuild)(const unsigned char*, size_t, unsigned char*, size_t, size_t, size_t,
                              const unsigned char*);

void CheckCurveOverAPlane(MapBytesBuild mapBytes) {
  TestRandom random(9);
  std::vector<unsigned char> curve(256);
  for (unsigned char& entry : curve) entry = static_cast<unsigned char>(random.Next() >> 24);
  // Tails of every length after whole runs of 32 and 64, and padded lines.
  for (uint32_t count : {0u, 1u, 31u, 32u, 33u, 63u, 64u, 65u, 100u, 257u}) {
    for (uint32_t padding : {0u, 7u}) {
      const uint32_t stride = count + padding;
      const uint32_t lines = 3;
      std::vector<unsigned char> source(stride * lines);
      for (unsigned char& byte : source) byte = static_cast<unsigned char>(random.Next() >> 24);
      std::vector<unsigned char> out(stride * lines, 0xEE), expected = out;
      for (uint32_t y = 0; y < lines; ++y) {
        for (uint32_t x = 0; x < count; ++x) expected[y * stride + x] = curve[source[y * stride + x]];
      }
      ASSERT_TRUE(mapBytes(source.data(), stride, out.data(), stride, count, lines, curve.data()));
      EXPECT_EQ(out, expected) << count << " + " << padding;
    }
  }
}

TEST(ExpcorrKernels, Avx2CurveOverAPlane) {
  if (!Avx2Runs()) GTEST_SKIP() << kNoAvx2;
  if constexpr (PLATFORM_AVX2_KERNELS) CheckCurveOverAPlane(MapBytesAvx2);
}

TEST(ExpcorrKernels, Avx512CurveOverAPlane) {
  if (!Avx512Runs()) GTEST_SKIP() << kNoAvx512;
  if constexpr (PLATFORM_AVX512_KERNELS) CheckCurveOverAPlane(MapBytesAvx512);
}

TEST(ExpcorrKernels, Avx512CurvesOverThreeBytePixels) {
  if (!Avx512Runs()) GTEST_SKIP() << kNoAvx512;
  if constexpr (PLATFORM_AVX512_KERNELS) {
    TestRandom random(31);
    std::vector<unsigned char> tables(3 * 256);
    for (unsigned char& entry : tables) entry = static_cast<unsigned char>(random.Next() >> 24);
    const unsigned char* const curves[3] = {tables.data(), tables.data() + 256, tables.data() + 512};
    // Tails of every kind after whole runs of 64 pixels, padded lines, and
    // lines filtered in place.
    for (uint32_t width : {0u, 1u, 21u, 63u, 64u, 65u, 128u, 150u}) {
      for (uint32_t padding : {0u, 5u}) {
        for (bool inPlace : {false, true}) {
          const uint32_t stride = 3 * width + padding, lines = 3;
          std::vector<unsigned char> source(stride * lines);
          for (unsigned char& byte : source) byte = static_cast<unsigned char>(random.Next() >> 24);
          std::vector<unsigned char> out =
              inPlace ? source : std::vector<unsigned char>(stride * lines, 0xEE);
          std::vector<unsigned char> expected = out;
          for (uint32_t y = 0; y < lines; ++y) {
            for (uint32_t b = 0; b < 3 * width; ++b)
              expected[y * stride + b] = curves[b % 3][source[y * stride + b]];
          }
          const unsigned char* in = inPlace ? out.data() : source.data();
          ASSERT_TRUE(MapTriplesAvx512(in, stride, out.data(), stride, width, lines, curves));
          EXPECT_EQ(out, expected) << width << " + " << padding << (inPlace ? " in place" : "");
        }
      }
    }
  }
}

TEST(ExpcorrKernels, Avx2WriteBackOfThreeBytePixels) {
  if (!Avx2Runs()) GTEST_SKIP() << kNoAvx2;
  if constexpr (PLATFORM_AVX2_KERNELS) {
    TestRandom random(12);
    std::vector<unsigned char> table(256 * 256);
    for (unsigned char& entry : table) entry = static_cast<unsigned char>(random.Next() >> 24);
    for (uint32_t width : {1u, 15u, 16u, 17u, 31u, 32u, 33u, 100u}) {
      for (uint32_t padding : {0u, 5u}) {
        const uint32_t stride = 3 * width + padding, lines = 3;
        std::vector<unsigned char> pixels(stride * lines, 0xEE), values(width * lines),
            smoothed(width * lines);
        for (uint32_t y = 0; y < lines; ++y) {
          for (uint32_t x = 0; x < width; ++x) {
            unsigned char* p = &pixels[y * stride + 3 * x];
            // Every fourth pixel black; the others with bytes of any size.
            const uint32_t range = (x + y) % 4 == 0 ? 1 : 1 + random.Below(256);
            for (uint32_t c = 0; c < 3; ++c) p[c] = static_cast<unsigned char>(random.Below(range));
            values[y * width + x] = std::max({p[0], p[1], p[2]});
            smoothed[y * width + x] = static_cast<unsigned char>(random.Next() >> 24);
          }
        }
        std::vector<unsigned char> expected = pixels;
        for (uint32_t y = 0; y < lines; ++y) {
          for (uint32_t x = 0; x < width; ++x) {
            const unsigned v = values[y * width + x];
            const unsigned n = table[v * 256 + smoothed[y * width + x]];
            unsigned char* p = &expected[y * stride + 3 * x];
            for (uint32_t c = 0; c < 3; ++c) {
              p[c] = v == 0 ? 0 : static_cast<unsigned char>((p[c] * (n * 4096 / v) + 2048) / 4096);
            }
          }
        }
        ASSERT_TRUE(CorrectTriplesAvx2(pixels.data(), stride, values.data(), smoothed.data(), width, lines,
                                       table.data()));
        EXPECT_EQ(pixels, expected) << width << " + " << padding;
      }
    }
  }
}

TEST(ExpcorrKernels, Avx2BuildsStandDownWithoutAvx2) {
  if (!Avx2Runs()) GTEST_SKIP() << kNoAvx2;
  if constexpr (PLATFORM_AVX2_KERNELS) {
    testsupport::ScopedProcessorLevel plain(ProcessorLevel::kPlain);
    EXPECT_EQ(PlatformProcessorLevel(), ProcessorLevel::kPlain);
    std::vector<unsigned char> plane(40 * 20, 7), copy(40 * 20 + kSmoothingCopyPadding), out(40 * 20, 0xEE);
    const std::vector<int32_t> weights = Weights([](int d) { return reference::Weight(d); });
    EXPECT_FALSE(SmoothValuePlaneAvx2(plane.data(), copy.data(), out.data(), 40, 20, weights.data()));
    std::vector<unsigned char> curve(256, 1), table(256 * 256, 3);
    EXPECT_FALSE(MapBytesAvx2(plane.data(), 40, out.data(), 40, 40, 20, curve.data()));
    std::vector<unsigned char> pixels(3 * 40, 7);
    EXPECT_FALSE(CorrectTriplesAvx2(pixels.data(), 120, plane.data(), plane.data(), 40, 1, table.data()));
    EXPECT_EQ(out, std::vector<unsigned char>(out.size(), 0xEE));
    EXPECT_EQ(pixels, std::vector<unsigned char>(pixels.size(), 7));
  }
}

TEST(ExpcorrKernels, Avx512BuildsStandDownBelowTheirLevel) {
  if (!Avx512Runs()) GTEST_SKIP() << kNoAvx512;
  if constexpr (PLATFORM_AVX512_KERNELS) {
    testsupport::ScopedProcessorLevel avx2(ProcessorLevel::kAvx2);
    EXPECT_FALSE(PlatformProcessorHasVbmi());
    std::vector<unsigned char> plane(40 * 20, 7), copy(40 * 20 + kSmoothingCopyPadding), out(40 * 20, 0xEE);
    const std::vector<int32_t> weights = Weights([](int d) { return reference::Weight(d); });
    EXPECT_FALSE(SmoothValuePlaneAvx512(plane.data(), copy.data(), out.data(), 40, 20, weights.data()));
    std::vector<unsigned char> curve(256, 1);
    const unsigned char* const curves[3] = {curve.data(), curve.data(), curve.data()};
    EXPECT_FALSE(MapBytesAvx512(plane.data(), 40, out.data(), 40, 40, 20, curve.data()));
    EXPECT_FALSE(MapTriplesAvx512(plane.data(), 120, out.data(), 120, 40, 1, curves));
    EXPECT_EQ(out, std::vector<unsigned char>(out.size(), 0xEE));
  }
}

}  // namespace
