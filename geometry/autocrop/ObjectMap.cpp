// SPDX-License-Identifier: MIT
// Edge detection, two-class split, closing and labelling on the working
// image. The labelling is one raster pass: merges relabel only inside the
// box of the smaller component, and small components are dropped as soon as
// they end, which keeps the pool short on noisy scans.
#include "geometry/autocrop/ObjectMap.h"

#include <cstring>

#include "geometry/autocrop/CropRegion.h"
#include "platform/Vectorize.h"

namespace autocrop {

namespace {

struct Sums {
  uint64_t n0, s0, n1, s1;
};

double Score(const Sums& s) {
  double n0 = static_cast<double>(s.n0);
  double n1 = static_cast<double>(s.n1);
  double n = n0 + n1;
  double m0 = static_cast<double>(s.s0) / n0;
  double m1 = static_cast<double>(s.s1) / n1;
  return (m0 - m1) * (m0 - m1) * (n0 / n) * (n1 / n);
}

template <typename Value>
void Split(const Value* v, const uint32_t* c, uint32_t n, uint32_t* lowMean, uint32_t* highMean) {
  if (n == 0) {
    *lowMean = *highMean = 0;
    return;
  }
  if (n == 1) {
    *lowMean = *highMean = v[0];
    return;
  }
  if (n == 2) {
    *lowMean = v[0];
    *highMean = v[1];
    return;
  }
  const uint32_t k = n / 2;
  Sums start = {0, 0, 0, 0};
  for (uint32_t i = 0; i < n; ++i) {
    uint64_t weight = static_cast<uint64_t>(v[i]) * c[i];
    if (i < k) {
      start.n0 += c[i];
      start.s0 += weight;
    } else {
      start.n1 += c[i];
      start.s1 += weight;
    }
  }
  double best = Score(start);
  Sums kept = start;
  Sums s = start;
  for (uint32_t j = k - 1; j >= 1; --j) {  // entry j moves to the upper part
    uint64_t weight = static_cast<uint64_t>(v[j]) * c[j];
    s.n0 -= c[j];
    s.s0 -= weight;
    s.n1 += c[j];
    s.s1 += weight;
    double score = Score(s);
    if (!(score > best)) break;
    best = score;
    kept = s;
  }
  s = start;
  for (uint32_t j = k; j + 1 < n; ++j) {  // entry j moves to the lower part
    uint64_t weight = static_cast<uint64_t>(v[j]) * c[j];
    s.n0 += c[j];
    s.s0 += weight;
    s.n1 -= c[j];
    s.s1 -= weight;
    double score = Score(s);
    if (!(score > best)) break;
    best = score;
    kept = s;
  }
  *lowMean = kept.n0 != 0 ? static_cast<uint32_t>(kept.s0 / kept.n0) : 0;
  *highMean = kept.n1 != 0 ? static_cast<uint32_t>(kept.s1 / kept.n1) : 0;
}

// Edge strength: sqrt(gx^2 + gy^2) / 4 rounded half toward zero and limited
// to 255, from the integer s = gx^2 + gy^2 alone. The square root of an
// integer is correctly rounded and exact at squares, so the strength is at
// most k + 0.5 exactly when s <= (4k + 2)^2, and the strength is k for the
// smallest such k; from s = 1020^2 on it is 255. Those bounds lie at least
// 32 apart, so in every run of 32 values of s at most one is passed: a table
// of the strength at the start of each run, and one comparison, give it.
class StrengthTable {
 public:
  static constexpr int32_t kCap = 1020 * 1020;
  StrengthTable() {
    int32_t k = 0;
    for (int32_t run = 0; run < kRuns; ++run) {
      while ((4 * k + 2) * (4 * k + 2) < run * 32) ++k;
      start_[run] = static_cast<uint8_t>(k < 255 ? k : 255);
    }
  }
  uint8_t operator()(int32_t s) const {
    if (s >= kCap) return 255;
    const int32_t k = start_[s >> 5];
    return static_cast<uint8_t>(k + (s > (4 * k + 2) * (4 * k + 2) ? 1 : 0));
  }

 private:
  static constexpr int32_t kRuns = (kCap >> 5) + 1;
  uint8_t start_[kRuns];
};

// Columns whose squared gradients are held at a time.
constexpr uint32_t kSobelRun = 256;

// gx^2 + gy^2 of the Sobel operator at `count` pixels of the middle row, each
// pointer at the column left of the first pixel.
PLATFORM_KERNEL_INLINE void SquaredGradients(const uint8_t* up, const uint8_t* mid, const uint8_t* down,
                                             uint32_t count, int32_t* squares) {
  // No vectorisation pragma: clang cannot honour it in the plain build once
  // the kernel is inlined; the loop vectorises with run-time overlap checks.
  for (size_t i = 0; i < count; ++i) {
    const int32_t gx = up[i + 2] + 2 * mid[i + 2] + down[i + 2] - up[i] - 2 * mid[i] - down[i];
    const int32_t gy = down[i] + 2 * down[i + 1] + down[i + 2] - up[i] - 2 * up[i + 1] - up[i + 2];
    squares[i] = gx * gx + gy * gy;
  }
}

// One pass of the closing: out = 255 where the sum of the clipped 3 x 3
// neighbourhood is below 255 per cell, 0 elsewhere. A sum of bytes stays
// below that exactly when one of them is below 255, so the pass takes the
// neighbourhood's minimum; repeating the edge row or column leaves a minimum
// unchanged, which clips the neighbourhood to the image.
void ClosePass(const uint8_t* in, uint8_t* out, uint32_t W, uint32_t H) {
  if (W == 0) return;
  auto min = [](uint8_t a, uint8_t b) { return a < b ? a : b; };
  for (uint32_t y = 0; y < H; ++y) {
    const uint8_t* above = in + static_cast<size_t>(y > 0 ? y - 1 : 0) * W;
    const uint8_t* mid = in + static_cast<size_t>(y) * W;
    const uint8_t* below = in + static_cast<size_t>(y + 1 < H ? y + 1 : y) * W;
    uint8_t* row = out + static_cast<size_t>(y) * W;
    auto column = [&](uint32_t x) { return min(min(above[x], mid[x]), below[x]); };
    if (W == 1) {
      row[0] = column(0) < 255 ? 255 : 0;
      continue;
    }
    row[0] = min(column(0), column(1)) < 255 ? 255 : 0;
    for (uint32_t x = 1; x + 1 < W; ++x) {
      const uint8_t m = min(min(column(x - 1), column(x)), column(x + 1));
      row[x] = m < 255 ? 255 : 0;
    }
    row[W - 1] = min(column(W - 2), column(W - 1)) < 255 ? 255 : 0;
  }
}

// A list of the labels met in one row, at most W long.
struct LabelList {
  uint32_t* labels;
  uint32_t size;

  bool Contains(uint32_t label) const {
    if (size != 0 && labels[size - 1] == label) return true;
    for (uint32_t i = 0; i < size; ++i) {
      if (labels[i] == label) return true;
    }
    return false;
  }
  void Remove(uint32_t label) {
    for (uint32_t i = 0; i < size; ++i) {
      if (labels[i] == label) {
        labels[i] = labels[--size];
        return;
      }
    }
  }
};

void Relabel(uint32_t* labels, uint32_t W, const ComponentRecord& box, uint32_t from, uint32_t to) {
  for (int32_t y = box.y0; y < box.y1; ++y) {
    uint32_t* row = labels + static_cast<size_t>(y) * W;
    for (int32_t x = box.x0; x < box.x1; ++x) {
      if (row[x] == from) row[x] = to;
    }
  }
}

// Drops every component of `ended` that is not in `current` and has fewer
// than the minimum pixels.
void DropEnded(const LabelList& ended, const LabelList* current, uint32_t* labels, uint32_t W,
               ComponentPool* pool) {
  for (uint32_t i = 0; i < ended.size; ++i) {
    uint32_t label = ended.labels[i];
    if (current != nullptr && current->Contains(label)) continue;
    ComponentRecord* record = &pool->pRecords[label - 1];
    if (record->count < kMinComponentPixels) {
      Relabel(labels, W, *record, label, 0);
      ReleaseComponent(pool, record);
    }
  }
}

}  // namespace

void SplitTwoClasses(const uint8_t* values, const uint32_t* counts, uint32_t n, uint32_t* lowMean,
                     uint32_t* highMean) {
  Split(values, counts, n, lowMean, highMean);
}

void SplitTwoClasses(const uint32_t* values, const uint32_t* counts, uint32_t n, uint32_t* lowMean,
                     uint32_t* highMean) {
  Split(values, counts, n, lowMean, highMean);
}

void EdgeStrengths(const int32_t* squares, uint32_t count, uint8_t* strengths) {
  // Built once: the table is as large as a small working image.
  static const StrengthTable table;
  uint32_t done = 0;
  if constexpr (PLATFORM_AVX2_KERNELS) done = EdgeStrengthsAvx2(squares, count, strengths);
  for (uint32_t i = done; i < count; ++i) strengths[i] = table(squares[i]);
}

void DetectEdges(const uint8_t* gray, uint8_t* destination, uint32_t W, uint32_t H) {
  const size_t total = static_cast<size_t>(W) * H;
  memset(destination, 0, total);
  // Four partial histograms taken in turn: runs of equal strengths, as on
  // the background, would otherwise wait on the same counter's last store.
  uint32_t partial[4][256] = {};
  int32_t squares[kSobelRun];
  for (uint32_t y = 1; y + 1 < H; ++y) {
    const uint8_t* up = gray + static_cast<size_t>(y - 1) * W;
    const uint8_t* mid = up + W;
    const uint8_t* down = mid + W;
    uint8_t* out = destination + static_cast<size_t>(y) * W;
    // The squared gradients of a run of columns first, in a loop the
    // compiler vectorises, then their strengths, then their counts, each
    // loop free of the next one's scattered accesses.
    for (uint32_t x = 1; x + 1 < W; x += kSobelRun) {
      const uint32_t n = W - 1 - x < kSobelRun ? W - 1 - x : kSobelRun;
      PlatformRunKernel<&SquaredGradients>(up + x - 1, mid + x - 1, down + x - 1, n, squares);
      EdgeStrengths(squares, n, out + x);
    }
    uint32_t x = 1;
    for (; x + 4 < W; x += 4) {
      ++partial[0][out[x]];
      ++partial[1][out[x + 1]];
      ++partial[2][out[x + 2]];
      ++partial[3][out[x + 3]];
    }
    for (; x + 1 < W; ++x) ++partial[0][out[x]];
  }
  uint32_t histogram[256];
  for (uint32_t v = 0; v < 256; ++v)
    histogram[v] = partial[0][v] + partial[1][v] + partial[2][v] + partial[3][v];
  uint8_t values[256];
  uint32_t counts[256];
  uint32_t n = 0;
  for (uint32_t v = 0; v < 256; ++v) {
    if (histogram[v] == 0) continue;
    values[n] = static_cast<uint8_t>(v);
    counts[n] = histogram[v];
    ++n;
  }
  uint32_t low, high;
  SplitTwoClasses(values, counts, n, &low, &high);
  const uint32_t threshold = (low + high) / 3;
  for (size_t i = 0; i < total; ++i) {
    destination[i] = destination[i] < threshold ? 255 : 0;
  }
}

void CloseObjectMap(uint8_t* map, uint32_t W, uint32_t H, uint8_t* scratch) {
  ClosePass(map, scratch, W, H);
  ClosePass(scratch, map, W, H);
}

bool InitPool(ComponentPool* pool, int32_t capacity) {
  if (capacity < 1) capacity = 1;
  *pool = ComponentPool{};
  pool->pFree = static_cast<uint32_t*>(AllocateWork(capacity, sizeof(uint32_t), false));
  pool->pRecords = static_cast<ComponentRecord*>(AllocateWork(capacity, sizeof(ComponentRecord), false));
  pool->nCapacity = pool->nCapacity2 = capacity;
  if (pool->pFree == nullptr || pool->pRecords == nullptr) {
    FreePool(pool);
    return false;
  }
  return true;
}

void FreePool(ComponentPool* pool) {
  ReleaseWork(pool->pFree);
  ReleaseWork(pool->pRecords);
  *pool = ComponentPool{};
}

ComponentRecord* NewComponent(ComponentPool* pool) {
  if (pool->nFree > 0) {
    uint32_t label = pool->pFree[--pool->nFree];
    return &pool->pRecords[label - 1];
  }
  if (pool->nUsed >= pool->nCapacity) {
    if (pool->nCapacity > INT32_MAX / 2) return nullptr;
    int32_t capacity = pool->nCapacity * 2;
    uint32_t* freeStack = static_cast<uint32_t*>(AllocateWork(capacity, sizeof(uint32_t), false));
    ComponentRecord* records =
        static_cast<ComponentRecord*>(AllocateWork(capacity, sizeof(ComponentRecord), false));
    if (freeStack == nullptr || records == nullptr) {
      ReleaseWork(freeStack);
      ReleaseWork(records);
      return nullptr;
    }
    memcpy(freeStack, pool->pFree, sizeof(uint32_t) * pool->nFree);
    memcpy(records, pool->pRecords, sizeof(ComponentRecord) * pool->nUsed);
    ReleaseWork(pool->pFree);
    ReleaseWork(pool->pRecords);
    pool->pFree = freeStack;
    pool->pRecords = records;
    pool->nCapacity = pool->nCapacity2 = capacity;
  }
  ComponentRecord* record = &pool->pRecords[pool->nUsed];
  *record = ComponentRecord{};
  record->id = static_cast<uint32_t>(pool->nUsed) + 1;
  ++pool->nUsed;
  return record;
}

void ReleaseComponent(ComponentPool* pool, ComponentRecord* record) {
  record->count = 0;
  record->x0 = record->y0 = record->x1 = record->y1 = 0;
  pool->pFree[pool->nFree++] = record->id;
}

bool LabelComponents(const uint8_t* map, uint32_t W, uint32_t H, uint32_t* labels, ComponentPool* pool) {
  WorkArray<uint32_t> lists;
  if (!lists.Allocate(2 * static_cast<size_t>(W), false)) return false;
  LabelList previous = {lists.Data(), 0};
  LabelList current = {lists.Data() + W, 0};
  // Unites the components of two labels; answers the one kept.
  auto fold = [&](uint32_t label, uint32_t other) {
    ComponentRecord* mine = &pool->pRecords[label - 1];
    ComponentRecord* theirs = &pool->pRecords[other - 1];
    // The smaller one is folded; on equal counts the neighbour's.
    bool foldMine = mine->count < theirs->count;
    ComponentRecord* folded = foldMine ? mine : theirs;
    ComponentRecord* keeper = foldMine ? theirs : mine;
    Relabel(labels, W, *folded, folded->id, keeper->id);
    keeper->count += folded->count;
    if (folded->x0 < keeper->x0) keeper->x0 = folded->x0;
    if (folded->y0 < keeper->y0) keeper->y0 = folded->y0;
    if (folded->x1 > keeper->x1) keeper->x1 = folded->x1;
    if (folded->y1 > keeper->y1) keeper->y1 = folded->y1;
    previous.Remove(folded->id);
    current.Remove(folded->id);
    ReleaseComponent(pool, folded);
    return keeper->id;
  };
  for (uint32_t y = 1; y < H; ++y) {
    const uint8_t* mapRow = map + static_cast<size_t>(y) * W;
    uint32_t* row = labels + static_cast<size_t>(y) * W;
    uint32_t* up = row - W;
    for (uint32_t x = 1; x + 1 < W; ++x) {
      if (mapRow[x] != 0) {
        // Background runs are long: the next object pixel is searched for
        // by the library's byte search instead of pixel by pixel.
        const void* next = memchr(mapRow + x, 0, W - 1 - x);
        if (next == nullptr) break;
        x = static_cast<uint32_t>(static_cast<const uint8_t*>(next) - mapRow);
      }
      if (row[x - 1] != 0) {
        // Inside a run: the left pixel's label is final, and its own
        // neighbours above (this pixel's upper left and upper ones) were
        // folded into it, so only the upper right one can differ, and the
        // label is already in this row's list. The same steps as below
        // without those that change nothing.
        uint32_t label = row[x - 1];
        ComponentRecord& record = pool->pRecords[label - 1];
        row[x] = label;
        ++record.count;
        if (static_cast<int32_t>(x) >= record.x1) record.x1 = static_cast<int32_t>(x + 1);
        const uint32_t other = up[x + 1];
        if (other == 0 || other == label) continue;
        label = fold(label, other);
        if (!current.Contains(label)) current.labels[current.size++] = label;
        continue;
      }
      // Neighbours already visited, in the order they are tried.
      uint32_t* neighbours[4] = {&row[x - 1], &up[x - 1], &up[x], &up[x + 1]};
      uint32_t label = 0;
      int first = 0;
      for (; first < 4; ++first) {
        if (*neighbours[first] != 0) break;
      }
      if (first < 4) {
        label = *neighbours[first];
        ComponentRecord& record = pool->pRecords[label - 1];
        row[x] = label;
        ++record.count;
        if (static_cast<int32_t>(x) < record.x0) record.x0 = static_cast<int32_t>(x);
        if (static_cast<int32_t>(x) >= record.x1) record.x1 = static_cast<int32_t>(x + 1);
        if (static_cast<int32_t>(y) < record.y0) record.y0 = static_cast<int32_t>(y);
        if (static_cast<int32_t>(y) >= record.y1) record.y1 = static_cast<int32_t>(y + 1);
        for (int n = first + 1; n < 4; ++n) {
          uint32_t other = *neighbours[n];
          if (other == 0 || other == label) continue;
          label = fold(label, other);
        }
      } else {
        ComponentRecord* record = NewComponent(pool);
        if (record == nullptr) return false;
        label = record->id;
        row[x] = label;
        record->count = 1;
        record->x0 = static_cast<int32_t>(x);
        record->y0 = static_cast<int32_t>(y);
        record->x1 = static_cast<int32_t>(x + 1);
        record->y1 = static_cast<int32_t>(y + 1);
      }
      if (!current.Contains(label)) current.labels[current.size++] = label;
    }
    DropEnded(previous, &current, labels, W, pool);
    LabelList swap = previous;
    previous = current;
    current = swap;
    current.size = 0;
  }
  DropEnded(previous, nullptr, labels, W, pool);
  return true;
}

}  // namespace autocrop
