// SPDX-License-Identifier: MIT
// The object map's operations: two-class split, edge detection, closing,
// the component pool and the labelling.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "geometry/autocrop/ObjectMap.h"
#include "tests/support/ProcessorLevels.h"
#include "tests/support/TempFolder.h"
#include "tests/support/TestImages.h"

namespace {

using namespace autocrop;

// A map drawn as text: '#' an object pixel (0), anything else background.
struct Map {
  uint32_t W, H;
  std::vector<uint8_t> pixels;
  explicit Map(const std::vector<std::string>& rows)
      : W(uint32_t(rows[0].size())), H(uint32_t(rows.size())), pixels(size_t(W) * H) {
    for (uint32_t y = 0; y < H; ++y) {
      for (uint32_t x = 0; x < W; ++x) pixels[y * W + x] = rows[y][x] == '#' ? 0 : 255;
    }
  }
  Map(uint32_t w, uint32_t h) : W(w), H(h), pixels(size_t(w) * h, 255) {}
  void Fill(uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1) {
    for (uint32_t y = y0; y < y1; ++y) {
      for (uint32_t x = x0; x < x1; ++x) pixels[y * W + x] = 0;
    }
  }
  std::vector<std::string> Text() const {
    std::vector<std::string> rows;
    for (uint32_t y = 0; y < H; ++y) {
      std::string row;
      for (uint32_t x = 0; x < W; ++x) row += pixels[y * W + x] == 0 ? '#' : '.';
      rows.push_back(row);
    }
    return rows;
  }
};

struct Labelled {
  ComponentPool pool;
  std::vector<uint32_t> labels;
  bool ok;
  explicit Labelled(const Map& map) : labels(size_t(map.W) * map.H) {
    EXPECT_TRUE(InitPool(&pool, kInitialPoolCapacity));
    ok = LabelComponents(map.pixels.data(), map.W, map.H, labels.data(), &pool);
  }
  ~Labelled() { FreePool(&pool); }
  std::vector<ComponentRecord> Live() const {
    std::vector<ComponentRecord> live;
    for (int32_t k = 0; k < pool.nUsed; ++k) {
      if (pool.pRecords[k].count > 0) live.push_back(pool.pRecords[k]);
    }
    return live;
  }
};

TEST(CropSplit, SmallListsNeedNoClimb) {
  const uint8_t v[2] = {7, 90};
  const uint32_t c[2] = {5, 1};
  uint32_t low = 1, high = 1;
  SplitTwoClasses(v, c, 0, &low, &high);
  EXPECT_EQ(low, 0u);
  EXPECT_EQ(high, 0u);
  SplitTwoClasses(v, c, 1, &low, &high);
  EXPECT_EQ(low, 7u);
  EXPECT_EQ(high, 7u);
  SplitTwoClasses(v, c, 2, &low, &high);
  EXPECT_EQ(low, 7u);
  EXPECT_EQ(high, 90u);
}

TEST(CropSplit, ClimbsFromTheMiddleWhileTheScoreGrows) {
  // Start at k = 2 ({0, 1} | {2, 3, 250}); downward loses at once, upward
  // gains twice and stops where the upper part would be empty.
  const uint8_t v[5] = {0, 1, 2, 3, 250};
  const uint32_t c[5] = {1, 1, 1, 1, 1};
  uint32_t low, high;
  SplitTwoClasses(v, c, 5, &low, &high);
  EXPECT_EQ(low, 1u);  // 6 / 4, unsigned division
  EXPECT_EQ(high, 250u);
  // The middle split is already the best: the climb stays.
  const uint32_t wide[4] = {10, 20, 200, 210};
  const uint32_t ones[4] = {1, 1, 1, 1};
  SplitTwoClasses(wide, ones, 4, &low, &high);
  EXPECT_EQ(low, 15u);
  EXPECT_EQ(high, 205u);
  // Counts weigh the means, and a step that scores less ends the climb:
  const uint32_t local[6] = {5, 6, 7, 200, 201, 202};
  const uint32_t counts[6] = {1, 1000, 1, 1, 1, 1000};
  SplitTwoClasses(local, counts, 6, &low, &high);
  // start k = 3, {5, 6, 7} | {200, 201, 202}; moving 7 up or 200 down scores
  // less, so the start split stays.
  EXPECT_EQ(low, (5u + 6000u + 7u) / 1002u);
  EXPECT_EQ(high, (200u + 201u + 202000u) / 1002u);
}

TEST(CropEdges, UniformImageMakesEveryPixelAnObject) {
  std::vector<uint8_t> gray(12 * 9, 180), map(12 * 9, 7);
  DetectEdges(gray.data(), map.data(), 12, 9);
  for (uint8_t m : map) EXPECT_EQ(m, 0);
}

// Every squared gradient a 3 x 3 Sobel window can give, and more, at every
// level and in runs that end anywhere inside the wide build's 32 values:
// the strength is the smallest k with s <= (4k + 2)^2, at most 255, which is
// sqrt(s) / 4 rounded half toward zero.
TEST(CropEdges, EveryLevelGivesEveryStrengthOfTheDefinition) {
  const int32_t kValues = 1 << 21;
  std::vector<int32_t> squares(kValues);
  for (int32_t s = 0; s < kValues; ++s) squares[s] = s;
  std::vector<uint8_t> expected(kValues);
  int32_t k = 0;
  for (int32_t s = 0; s < kValues; ++s) {
    while (k < 255 && s > (4 * k + 2) * (4 * k + 2)) ++k;
    expected[s] = static_cast<uint8_t>(k);
  }
  EXPECT_EQ(expected[4], 0);
  EXPECT_EQ(expected[5], 1);
  EXPECT_EQ(expected[1020 * 1020], 255);
  testsupport::AtEveryProcessorLevel([&] {
    std::vector<uint8_t> strengths(kValues, 0xEE);
    EdgeStrengths(squares.data(), kValues, strengths.data());
    EXPECT_EQ(strengths, expected);
    for (uint32_t count : {1u, 31u, 33u, 70u}) {
      std::vector<uint8_t> run(count + 1, 0xEE);
      EdgeStrengths(squares.data() + 1018 * 1018 - 20, count, run.data());
      for (uint32_t i = 0; i < count; ++i) EXPECT_EQ(run[i], expected[1018 * 1018 - 20 + i]) << count;
      EXPECT_EQ(run[count], 0xEE) << "written past the run of " << count;
    }
  });
}

// Random images, whose gradients reach every strength, give each level the
// plain level's map.
TEST(CropEdges, EveryLevelGivesThePlainMap) {
  const uint32_t sizes[][2] = {{3, 3}, {37, 5}, {258, 7}, {620, 40}};
  for (const auto& size : sizes) {
    const uint32_t W = size[0], H = size[1];
    testsupport::TestRandom random(W * 7 + H);
    std::vector<uint8_t> gray(size_t(W) * H);
    // Flat patches with steps, so that the split's threshold is not trivial.
    for (size_t i = 0; i < gray.size(); ++i)
      gray[i] = static_cast<uint8_t>((i / 5) % 3 == 0 ? random.Below(256) : 200);
    testsupport::ExpectSameBytesAtEveryLevel([&] {
      std::vector<uint8_t> map(gray.size(), 7);
      DetectEdges(gray.data(), map.data(), W, H);
      return std::vector<unsigned char>(map.begin(), map.end());
    });
  }
}

TEST(CropEdges, StepEdgeGivesTwoColumnsOfEdgePixels) {
  // Columns 0..4 at 100, 5..9 at 180: m = 80 at columns 4 and 5 of the inner
  // rows, 0 elsewhere; the split gives 0 and 80, T = 80 / 3 = 26.
  const uint32_t W = 10, H = 6;
  std::vector<uint8_t> gray(W * H), map(W * H);
  for (uint32_t y = 0; y < H; ++y) {
    for (uint32_t x = 0; x < W; ++x) gray[y * W + x] = x < 5 ? 100 : 180;
  }
  DetectEdges(gray.data(), map.data(), W, H);
  for (uint32_t y = 0; y < H; ++y) {
    for (uint32_t x = 0; x < W; ++x) {
      const bool edge = y >= 1 && y <= H - 2 && (x == 4 || x == 5);
      EXPECT_EQ(map[y * W + x], edge ? 0 : 255) << x << "," << y;
    }
  }
  // The threshold follows the image: a step of 20 splits {0, 20} into T = 6,
  // so the weaker step is found as well.
  for (uint32_t y = 0; y < H; ++y) {
    for (uint32_t x = 5; x < W; ++x) gray[y * W + x] = 120;
  }
  DetectEdges(gray.data(), map.data(), W, H);
  EXPECT_EQ(map[2 * W + 4], 0);
  EXPECT_EQ(map[2 * W + 7], 255);
}

TEST(CropClosing, BridgesGapsAndFillsHoles) {
  const struct {
    std::vector<std::string> before, after;
  } cases[] = {
      // A one-pixel gap in a line.
      {{"............", "............", "...###.###..", "............", "............"},
       {"............", "............", "...#######..", "............", "............"}},
      // A single background pixel inside an object.
      {{".......", ".......", "..###..", "..#.#..", "..###..", ".......", "......."},
       {".......", ".......", "..###..", "..###..", "..###..", ".......", "......."}},
      // A lone object pixel stays; so does one in the corner (4-pixel block).
      {{"#......", ".......", ".......", "...#...", ".......", "......."},
       {"#......", ".......", ".......", "...#...", ".......", "......."}},
      // A gap of two pixels closes as well; one of three stays open.
      {{"...........", "...........", "..##..##...", "...........", "..........."},
       {"...........", "...........", "..######...", "...........", "..........."}},
      {{"...........", "...........", "..##...##..", "...........", "..........."},
       {"...........", "...........", "..##...##..", "...........", "..........."}},
      // The neighbourhoods stop at the image: a pixel next to the border
      // has no background beyond it, so an object one pixel from the
      // border reaches it.
      {{".....", ".....", "..#..", "....."}, {".....", ".....", "..#..", "..#.."}},
  };
  for (const auto& c : cases) {
    Map map(c.before);
    std::vector<uint8_t> scratch(map.pixels.size());
    CloseObjectMap(map.pixels.data(), map.W, map.H, scratch.data());
    EXPECT_EQ(map.Text(), c.after);
  }
}

TEST(CropPool, HandsOutReleasedLabelsLastReleasedFirst) {
  ComponentPool pool;
  ASSERT_TRUE(InitPool(&pool, -5));  // a negative capacity counts as 1
  EXPECT_EQ(pool.nCapacity, 1);
  uint32_t ids[3];
  for (uint32_t& id : ids) {
    ComponentRecord* r = NewComponent(&pool);
    ASSERT_NE(r, nullptr);
    r->count = 5;
    id = r->id;
  }
  EXPECT_EQ(ids[0], 1u);
  EXPECT_EQ(ids[2], 3u);
  EXPECT_EQ(pool.nCapacity, 4);  // 1, then 2, then 4
  EXPECT_EQ(pool.nCapacity2, 4);
  EXPECT_EQ(pool.pRecords[0].count, 5);  // kept through the growth
  ReleaseComponent(&pool, &pool.pRecords[0]);
  ReleaseComponent(&pool, &pool.pRecords[2]);
  EXPECT_EQ(NewComponent(&pool)->id, 3u);
  ComponentRecord* again = NewComponent(&pool);
  EXPECT_EQ(again->id, 1u);
  EXPECT_EQ(again->count, 0);
  EXPECT_EQ(NewComponent(&pool)->id, 4u);
  FreePool(&pool);
  EXPECT_EQ(pool.pRecords, nullptr);
}

TEST(CropPool, GrowthThatCannotAllocateFails) {
  TESTSUPPORT_REQUIRE_HEAP_SEAM();
  ComponentPool pool;
  ASSERT_TRUE(InitPool(&pool, 2));
  ASSERT_NE(NewComponent(&pool), nullptr);
  ASSERT_NE(NewComponent(&pool), nullptr);
  {
    testsupport::ScopedHeapFailure failure(0);
    EXPECT_EQ(NewComponent(&pool), nullptr);
  }
  EXPECT_EQ(pool.nCapacity, 2);
  EXPECT_EQ(pool.nUsed, 2);
  FreePool(&pool);
  testsupport::ScopedHeapFailure failure(1);
  EXPECT_FALSE(InitPool(&pool, 10));
  EXPECT_EQ(pool.pFree, nullptr);
  EXPECT_EQ(pool.pRecords, nullptr);
}

TEST(CropLabelling, ArmsMeetingInALaterRowBecomeOneComponent) {
  // A U: two arms 3 wide, joined by a bar in the last two rows.
  Map map(24, 26);
  map.Fill(5, 2, 8, 22);
  map.Fill(15, 2, 18, 22);
  map.Fill(5, 20, 18, 22);
  Labelled result(map);
  ASSERT_TRUE(result.ok);
  auto live = result.Live();
  ASSERT_EQ(live.size(), 1u);
  EXPECT_EQ(live[0].count, 2 * 3 * 20 + 2 * 7);
  EXPECT_EQ(live[0].x0, 5);
  EXPECT_EQ(live[0].y0, 2);
  EXPECT_EQ(live[0].x1, 18);
  EXPECT_EQ(live[0].y1, 22);
  for (uint32_t y = 0; y < map.H; ++y) {
    for (uint32_t x = 0; x < map.W; ++x) {
      EXPECT_EQ(result.labels[y * map.W + x], map.pixels[y * map.W + x] == 0 ? live[0].id : 0u);
    }
  }
}

TEST(CropLabelling, ComponentsBelowEightyPixelsAreDropped) {
  const struct {
    uint32_t pixels;
    bool lastRow;
    bool kept;
  } cases[] = {{79, false, false}, {80, false, true}, {79, true, false}, {80, true, true}};
  for (const auto& c : cases) {
    // 8 columns x 10 rows, minus the last pixel for 79; ending in the last
    // row of the image or above it.
    Map map(12, c.lastRow ? 12 : 16);
    map.Fill(2, 2, 10, 12);
    if (c.pixels == 79) map.pixels[11 * map.W + 9] = 255;
    Labelled result(map);
    ASSERT_TRUE(result.ok);
    auto live = result.Live();
    ASSERT_EQ(live.size(), c.kept ? 1u : 0u) << c.pixels << " " << c.lastRow;
    uint32_t labelled = 0;
    for (uint32_t l : result.labels) labelled += l != 0;
    EXPECT_EQ(labelled, c.kept ? c.pixels : 0u);
  }
}

TEST(CropLabelling, BorderColumnsAndTheTopRowAreNeverLabelled) {
  // Object pixels only in column 0, column W - 1 and row 0.
  Map map(20, 120);
  map.Fill(0, 0, 20, 1);
  map.Fill(0, 0, 1, 120);
  map.Fill(19, 0, 20, 120);
  Labelled result(map);
  ASSERT_TRUE(result.ok);
  EXPECT_TRUE(result.Live().empty());
  for (uint32_t l : result.labels) EXPECT_EQ(l, 0u);
}

// Tangled random maps: U shapes, rings, diagonal strokes and specks, so
// that runs meet components from above, labels come back within a row and
// small pieces end and are dropped.
std::vector<uint8_t> TangledMap(uint32_t W, uint32_t H, uint32_t seed) {
  testsupport::TestRandom random(seed);
  std::vector<uint8_t> map(size_t(W) * H, 255);
  auto set = [&](int64_t x, int64_t y) {
    if (x >= 0 && y >= 0 && x < W && y < H) map[size_t(y) * W + size_t(x)] = 0;
  };
  for (int shape = 0; shape < 120; ++shape) {
    const int64_t cx = random.Below(W), cy = random.Below(H), r = 3 + random.Below(14);
    switch (random.Below(5)) {
      case 0:  // a ring
        for (int64_t y = -r; y <= r; ++y) {
          for (int64_t x = -r; x <= r; ++x) {
            const int64_t d = x * x + y * y;
            if (d <= r * r && d >= (r - 2) * (r - 2)) set(cx + x, cy + y);
          }
        }
        break;
      case 1:  // a U opening upwards
        for (int64_t y = 0; y <= r; ++y) {
          set(cx - r, cy + y);
          set(cx + r, cy + y);
        }
        for (int64_t x = -r; x <= r; ++x) set(cx + x, cy + r);
        break;
      case 2:  // a diagonal stroke, either way
        for (int64_t t = 0; t < 3 * r; ++t) set(cx + ((shape & 1) ? t : -t), cy + t);
        break;
      case 3:  // a block with holes
        for (int64_t y = 0; y < r; ++y) {
          for (int64_t x = 0; x < 2 * r; ++x) {
            if (random.Below(5) != 0) set(cx + x, cy + y);
          }
        }
        break;
      default:  // a speck
        for (int64_t y = 0; y < 3; ++y) {
          for (int64_t x = 0; x < 3; ++x) set(cx + x, cy + y);
        }
        break;
    }
  }
  for (int k = 0; k < 300; ++k) {
    // In two statements: the order of a call's arguments is the compiler's.
    const int64_t x = random.Below(W);
    set(x, random.Below(H));
  }
  return map;
}

// FNV-1a over the labels, the records in use and the free list.
uint64_t LabellingDigest(const std::vector<uint32_t>& labels, const ComponentPool& pool) {
  uint64_t h = 1469598103934665603ull;
  auto add = [&](uint64_t v) {
    for (int b = 0; b < 8; ++b) {
      h ^= (v >> (8 * b)) & 0xFF;
      h *= 1099511628211ull;
    }
  };
  for (uint32_t l : labels) add(l);
  for (int32_t k = 0; k < pool.nUsed; ++k) {
    const ComponentRecord& r = pool.pRecords[k];
    add(r.id);
    add(uint64_t(int64_t(r.count)));
    add(uint64_t(int64_t(r.x0)) ^ (uint64_t(int64_t(r.y0)) << 32));
    add(uint64_t(int64_t(r.x1)) ^ (uint64_t(int64_t(r.y1)) << 32));
  }
  for (int32_t k = 0; k < pool.nFree; ++k) add(pool.pFree[k]);
  add(uint64_t(pool.nUsed));
  return h;
}

// Labels, records and free list of tangled maps, pinned as the labelling
// made them before its run steps were shortened: the label numbers decide
// the order of the regions downstream.
TEST(CropLabelling, TangledMapsKeepTheirLabels) {
  const struct {
    uint32_t W, H, seed;
    uint64_t digest;
  } cases[] = {{160, 120, 1, 0x587b7ad9e8611553ull},
               {97, 211, 2, 0x0e220506541f08a2ull},
               {300, 80, 3, 0xaa1f940316251518ull},
               {64, 64, 4, 0x0ad70d0154bd94b7ull}};
  for (const auto& c : cases) {
    Map map(c.W, c.H);
    map.pixels = TangledMap(c.W, c.H, c.seed);
    Labelled result(map);
    ASSERT_TRUE(result.ok);
    EXPECT_FALSE(result.Live().empty());
    EXPECT_EQ(LabellingDigest(result.labels, result.pool), c.digest) << c.W << "x" << c.H;
  }
}

// 324 squares of 81 pixels: more components than the pool's first room.
Map ManySquares() {
  Map map(200, 200);
  for (uint32_t gy = 0; gy < 18; ++gy) {
    for (uint32_t gx = 0; gx < 18; ++gx) map.Fill(2 + gx * 11, 2 + gy * 11, 11 + gx * 11, 11 + gy * 11);
  }
  return map;
}

TEST(CropLabelling, PoolGrowsByDoublingPastThreeHundred) {
  Map map = ManySquares();
  Labelled result(map);
  ASSERT_TRUE(result.ok);
  auto live = result.Live();
  EXPECT_EQ(live.size(), 324u);
  EXPECT_EQ(result.pool.nCapacity, 600);
  for (const auto& c : live) EXPECT_EQ(c.count, 81);
}

TEST(CropLabelling, RunningOutOfMemoryFails) {
  TESTSUPPORT_REQUIRE_HEAP_SEAM();
  Map map = ManySquares();
  for (long successes : {0L, 1L}) {
    ComponentPool pool;
    ASSERT_TRUE(InitPool(&pool, kInitialPoolCapacity));
    std::vector<uint32_t> labels(size_t(map.W) * map.H);
    {
      // 0: the row lists; 1: the pool's growth.
      testsupport::ScopedHeapFailure failure(successes);
      EXPECT_FALSE(LabelComponents(map.pixels.data(), map.W, map.H, labels.data(), &pool));
    }
    FreePool(&pool);
  }
}

}  // namespace
