// SPDX-License-Identifier: MIT
// The table is filled block by block: for a block of 8 red x 4 green x 4
// blue keys, only the entries that can be nearest to some colour of the
// block are searched (an entry whose least distance to the block exceeds the
// greatest distance of some other entry to the block never can), in index
// order. Entries repeating an earlier one are left out, since the earlier
// one wins every tie. Every answer is the one the full search gives.
#include "colour/ColorMath.h"

#include <cstdint>
#include <cstring>

#include "colour/ColorMathStorage.h"
#include "colour/ColourKey.h"

namespace {

constexpr int kEntries = 256;
constexpr size_t kPaletteBytes = sizeof(RGBQUAD) * kEntries;

// Keys per block along red, green and blue; red runs along a table row.
constexpr int kBlockRed = 8;
constexpr int kBlockGreen = 4;
constexpr int kBlockBlue = 4;

// The colour at the upper end of the cell of each key component.
constexpr int32_t RedOf(int index) { return 8 * index + 7; }
constexpr int32_t GreenOf(int index) { return 4 * index + 3; }
constexpr int32_t BlueOf(int index) { return 8 * index + 7; }

int Clamp(int value) { return value < 0 ? 0 : value > 255 ? 255 : value; }

// Entries of a palette as the search reads them, in index order.
struct EntryList {
  int count = 0;
  int32_t red[kEntries];
  int32_t green[kEntries];
  int32_t blue[kEntries];
  int32_t index[kEntries];
};

// The palette without the entries that repeat an earlier one.
void DistinctEntries(const RGBQUAD* palette, EntryList* list) {
  list->count = 0;
  for (int i = 0; i < kEntries; ++i) {
    bool repeated = false;
    for (int k = 0; k < list->count && !repeated; ++k) {
      repeated = list->red[k] == palette[i].rgbRed && list->green[k] == palette[i].rgbGreen &&
                 list->blue[k] == palette[i].rgbBlue;
    }
    if (repeated) continue;
    const int k = list->count++;
    list->red[k] = palette[i].rgbRed;
    list->green[k] = palette[i].rgbGreen;
    list->blue[k] = palette[i].rgbBlue;
    list->index[k] = i;
  }
}

int32_t Square(int32_t value) { return value * value; }

// Squared distance from `value` to the nearest and the farthest point of [low, high].
int32_t NearestInRange(int32_t value, int32_t low, int32_t high) {
  return value < low ? Square(low - value) : value > high ? Square(value - high) : 0;
}
int32_t FarthestInRange(int32_t value, int32_t low, int32_t high) {
  const int32_t below = Square(value - low);
  const int32_t above = Square(high - value);
  return below > above ? below : above;
}

// The entries that can be nearest to a colour of the block whose lowest key
// components are (red, green, blue).
void BlockCandidates(const EntryList& entries, int red, int green, int blue, EntryList* candidates) {
  const int32_t rLow = RedOf(red), rHigh = RedOf(red + kBlockRed - 1);
  const int32_t gLow = GreenOf(green), gHigh = GreenOf(green + kBlockGreen - 1);
  const int32_t bLow = BlueOf(blue), bHigh = BlueOf(blue + kBlockBlue - 1);
  int32_t nearest[kEntries];
  int32_t bound = INT32_MAX;  // no colour of the block is farther than this from its nearest entry
  for (int k = 0; k < entries.count; ++k) {
    nearest[k] = NearestInRange(entries.red[k], rLow, rHigh) + NearestInRange(entries.green[k], gLow, gHigh) +
                 NearestInRange(entries.blue[k], bLow, bHigh);
    const int32_t farthest = FarthestInRange(entries.red[k], rLow, rHigh) +
                             FarthestInRange(entries.green[k], gLow, gHigh) +
                             FarthestInRange(entries.blue[k], bLow, bHigh);
    if (farthest < bound) bound = farthest;
  }
  candidates->count = 0;
  for (int k = 0; k < entries.count; ++k) {
    if (nearest[k] > bound) continue;
    const int c = candidates->count++;
    candidates->red[c] = entries.red[k];
    candidates->green[c] = entries.green[k];
    candidates->blue[c] = entries.blue[k];
    candidates->index[c] = entries.index[k];
  }
}

// Fills the block's keys: for each row of eight red keys, the first of the
// candidates at the least distance.
void SearchBlock(const EntryList& candidates, int red, int green, int blue, unsigned char* table) {
  int32_t reds[kBlockRed];
  for (int j = 0; j < kBlockRed; ++j) reds[j] = RedOf(red + j);
  for (int b = blue; b < blue + kBlockBlue; ++b) {
    for (int g = green; g < green + kBlockGreen; ++g) {
      int32_t best[kBlockRed];
      int32_t index[kBlockRed];
      for (int j = 0; j < kBlockRed; ++j) {
        best[j] = INT32_MAX;
        index[j] = 0;
      }
      for (int k = 0; k < candidates.count; ++k) {
        const int32_t dg = GreenOf(g) - candidates.green[k];
        const int32_t db = BlueOf(b) - candidates.blue[k];
        const int32_t rest = dg * dg + db * db;
        const int32_t entryRed = candidates.red[k];
        const int32_t entry = candidates.index[k];
        for (int j = 0; j < kBlockRed; ++j) {
          const int32_t dr = reds[j] - entryRed;
          const int32_t distance = dr * dr + rest;
          const bool nearer = distance < best[j];
          best[j] = nearer ? distance : best[j];
          index[j] = nearer ? entry : index[j];
        }
      }
      unsigned char* row = table + ColourKey(RedOf(red), GreenOf(g), BlueOf(b));
      for (int j = 0; j < kBlockRed; ++j) row[j] = static_cast<unsigned char>(index[j]);
    }
  }
}

void BuildTable(ColorMathStorage* storage) {
  EntryList entries;
  EntryList candidates;
  DistinctEntries(storage->palette, &entries);
  for (int blue = 0; blue < 32; blue += kBlockBlue) {
    for (int green = 0; green < 64; green += kBlockGreen) {
      for (int red = 0; red < 32; red += kBlockRed) {
        BlockCandidates(entries, red, green, blue, &candidates);
        SearchBlock(candidates, red, green, blue, storage->table);
      }
    }
  }
  uint32_t packed[kEntries];
  for (int i = 0; i < kEntries; ++i) {
    const RGBQUAD& entry = storage->palette[i];
    packed[i] = uint32_t{entry.rgbRed} | uint32_t{entry.rgbGreen} << 8 | uint32_t{entry.rgbBlue} << 16 |
                static_cast<uint32_t>(i) << 24;
    storage->red[i] = entry.rgbRed;
    storage->green[i] = entry.rgbGreen;
    storage->blue[i] = entry.rgbBlue;
  }
  for (size_t key = 0; key < sizeof storage->table; ++key)
    storage->nearest[key] = packed[storage->table[key]];
}

}  // namespace

CColorMath::CColorMath() : m_palette(nullptr), m_table(nullptr) {
  // One block for all, so that the object has either everything or nothing.
  ColorMathStorage* storage =
      static_cast<ColorMathStorage*>(HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, sizeof(ColorMathStorage)));
  if (storage == nullptr) return;
  m_palette = storage->palette;
  m_table = storage->table;
}

CColorMath::~CColorMath() {
  if (m_palette != nullptr) HeapFree(GetProcessHeap(), 0, m_palette);
}

void CColorMath::SetPalette(RGBQUAD* palette) {
  if (m_palette == nullptr) return;
  if (palette != nullptr) memmove(m_palette, palette, kPaletteBytes);
  BuildTable(reinterpret_cast<ColorMathStorage*>(m_palette));
}

RGBQUAD* CColorMath::GetPalette() { return m_palette; }

RGBQUAD CColorMath::operator[](int index) {
  if (m_palette == nullptr || index < 0 || index >= kEntries) return RGBQUAD{0, 0, 0, 0};
  return m_palette[index];
}

unsigned char CColorMath::GetNearestColor2(int red, int green, int blue) {
  if (m_palette == nullptr) return 0;
  // Read from the palette itself, which its owner may have changed in place
  // since the last SetPalette. In 64 bits: the squares of values far outside
  // 0 to 255 (grown diffusion errors) do not fit 32 bits.
  uint64_t best = UINT64_MAX;
  int chosen = 0;
  for (int i = 0; i < kEntries; ++i) {
    const int64_t dr = static_cast<int64_t>(red) - m_palette[i].rgbRed;
    uint64_t distance = static_cast<uint64_t>(dr * dr);
    if (distance > best) continue;
    const int64_t dg = static_cast<int64_t>(green) - m_palette[i].rgbGreen;
    distance += static_cast<uint64_t>(dg * dg);
    if (distance > best) continue;
    const int64_t db = static_cast<int64_t>(blue) - m_palette[i].rgbBlue;
    distance += static_cast<uint64_t>(db * db);
    if (distance < best) {
      best = distance;
      chosen = i;
    }
  }
  return static_cast<unsigned char>(chosen);
}

unsigned char CColorMath::GetNearestColor(int red, int green, int blue) {
  if (m_table == nullptr) return 0;
  if ((static_cast<unsigned>(red) | static_cast<unsigned>(green) | static_cast<unsigned>(blue)) <= 255u) {
    return m_table[ColourKey(red, green, blue)];
  }
  return GetNearestColor2(red, green, blue);
}

unsigned char CColorMath::GetNearestColorUI(int red, int green, int blue) {
  if (m_table == nullptr) return 0;
  return m_table[ColourKey(Clamp(red), Clamp(green), Clamp(blue))];
}

namespace {

PLATFORM_KERNEL_INLINE unsigned char NearestEntryNearbyBuild(const ColorMathStorage& storage, int32_t red,
                                                             int32_t green, int32_t blue) {
  // Each distance is below 2^24 within the reach, so distance << 8 | index
  // orders by distance first and index second: its least value names the
  // first of the nearest entries.
  uint32_t least = UINT32_MAX;
  for (uint32_t i = 0; i < kEntries; ++i) {
    const int32_t dr = red - storage.red[i];
    const int32_t dg = green - storage.green[i];
    const int32_t db = blue - storage.blue[i];
    const uint32_t ranked = static_cast<uint32_t>(dr * dr + dg * dg + db * db) << 8 | i;
    least = ranked < least ? ranked : least;
  }
  return static_cast<unsigned char>(least & 0xFF);
}

}  // namespace

unsigned char NearestEntryNearby(const ColorMathStorage& storage, int32_t red, int32_t green, int32_t blue) {
  return PlatformRunKernel<&NearestEntryNearbyBuild>(storage, red, green, blue);
}
