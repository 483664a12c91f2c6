// SPDX-License-Identifier: MIT
// POSIX implementation of the GDI services declared in Gdi.h. Device contexts
// and GDI objects live in one table of slots; each kind is a class derived
// from GdiObject, and the calls taking an object look it up with its own
// type. A handle's value is (slot + 1) << 16 | serial, the serial changing
// each time the slot is reused; stale and foreign handles answer
// ERROR_INVALID_HANDLE. Bitmap sections keep their rows as Windows does
// (bottom-up for a positive height, each padded to 4 bytes); StretchDIBits
// resamples through plain tables of source columns, kept by the target bitmap
// for the next call of the same geometry, and of source rows.
#include "platform/Gdi.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/PlatformTestHooks.h"

namespace {

enum class GdiKind { kDeviceContext, kPalette, kBitmap };

class GdiObject {
 public:
  explicit GdiObject(GdiKind kind) : kind_(kind) {}
  virtual ~GdiObject() = default;
  GdiKind Kind() const { return kind_; }

 private:
  GdiKind kind_;
};

// The handle SelectObject answers for a context's default bitmap. Its slot
// number is 0, so the table never hands it out for an object of its own.
void* const kDefaultBitmap = reinterpret_cast<void*>(uintptr_t{1});

// A memory context: the bitmap selected into it (kDefaultBitmap for none)
// and the state the drawing calls read.
class DeviceContext : public GdiObject {
 public:
  static constexpr GdiKind kKind = GdiKind::kDeviceContext;
  DeviceContext() : GdiObject(kKind) {}
  void* selected = kDefaultBitmap;
  int stretchMode = BLACKONWHITE;
  POINT brushOrigin = {0, 0};
};

class Palette : public GdiObject {
 public:
  static constexpr GdiKind kKind = GdiKind::kPalette;
  explicit Palette(std::vector<PALETTEENTRY> entries) : GdiObject(kKind), entries_(std::move(entries)) {}
  const std::vector<PALETTEENTRY>& Entries() const { return entries_; }

 private:
  std::vector<PALETTEENTRY> entries_;
};

// Bytes of one DIB row: width x depth bits padded to 4 bytes.
uint64_t DibStride(uint64_t width, uint32_t depth) { return ((width * depth + 31) >> 5) << 2; }

// Colour-table entries of a DIB header by Windows' rule: biClrUsed, or all
// 2^depth when it is 0 (or more than those), none above 8 bits.
uint32_t TableEntries(const BITMAPINFOHEADER& header) {
  if (header.biBitCount > 8) return 0;
  const uint32_t all = 1u << header.biBitCount;
  return header.biClrUsed == 0 || header.biClrUsed > all ? all : header.biClrUsed;
}

// The formats stood in: uncompressed, one plane, 1, 8 or 24 bits.
bool SupportedHeader(const BITMAPINFOHEADER& header) {
  return header.biSize >= sizeof(BITMAPINFOHEADER) && header.biWidth > 0 && header.biHeight != 0 &&
         header.biPlanes == 1 && header.biCompression == BI_RGB &&
         (header.biBitCount == 1 || header.biBitCount == 8 || header.biBitCount == 24);
}

// Which source pixels (0 .. sourceLength - 1 of the source rectangle) make
// destination pixel i of destLength. For averaging, every source pixel the
// destination pixel's area overlaps, weighted by the overlap in units of
// 1 / destLength source pixels, so that the weights add up to sourceLength.
// For the other modes, the pixels from floor(i * s / d) up to but excluding
// floor((i + 1) * s / d), and at least that first one.
struct Span {
  int64_t first;
  int64_t count;
  size_t weights;  // index of the first weight (averaging only)
};

// The spans of destination columns from .. to - 1 for one geometry, kept by
// the target bitmap: a preview draws strip after strip with the same widths,
// and the map would otherwise be rebuilt for every strip.
struct ColumnMap {
  bool built = false;
  int64_t destLength = 0;
  int64_t sourceLength = 0;
  int64_t from = 0;
  int64_t to = 0;
  bool averaging = false;
  std::vector<Span> spans;
  std::vector<uint64_t> weights;
  // Dropping: the byte offset of each column's pixel in a 24-bit row, and
  // how many leading columns may be moved four bytes at a time (see
  // CopyPickedPixels).
  std::vector<uint32_t> offsets;
  size_t wide = 0;
};

// A bitmap section: zeroed pixels from the process heap, its colour table,
// and the context it is selected into (null for none). A section whose
// address nobody asked for is zeroed only when its pixels are first used,
// so that the whiteness fill that usually follows writes them once.
class Bitmap : public GdiObject {
 public:
  static constexpr GdiKind kKind = GdiKind::kBitmap;
  Bitmap(const BITMAPINFOHEADER& header, const RGBQUAD* colours, BYTE* pixels, bool zeroed)
      : GdiObject(kKind),
        width(header.biWidth),
        height(header.biHeight < 0 ? -static_cast<int64_t>(header.biHeight) : header.biHeight),
        topDown(header.biHeight < 0),
        depth(header.biBitCount),
        stride(static_cast<uint32_t>(DibStride(static_cast<uint64_t>(header.biWidth), header.biBitCount))),
        table(colours, colours + TableEntries(header)),
        pixels(pixels),
        zeroed(zeroed) {}
  ~Bitmap() override { HeapFree(GetProcessHeap(), 0, pixels); }
  Bitmap(const Bitmap&) = delete;
  Bitmap& operator=(const Bitmap&) = delete;

  // Row y counted from the top of the picture.
  BYTE* Row(int64_t y) const { return pixels + static_cast<size_t>(topDown ? y : height - 1 - y) * stride; }
  size_t Bytes() const { return static_cast<size_t>(height) * stride; }
  // Before the pixels are read or partly written.
  void Zero() {
    if (!zeroed) std::memset(pixels, 0, Bytes());
    zeroed = true;
  }

  const int64_t width;
  const int64_t height;
  const bool topDown;
  const uint32_t depth;
  const uint32_t stride;
  std::vector<RGBQUAD> table;
  BYTE* const pixels;
  const void* selectedInto = nullptr;
  bool zeroed;
  ColumnMap columns;
};

constexpr uintptr_t kSerialBits = 16;
constexpr uintptr_t kSerialMask = (uintptr_t{1} << kSerialBits) - 1;

// Never destroyed, so that handles stay usable from static destructors.
class GdiTable {
 public:
  static GdiTable& Instance() {
    static GdiTable* table = new GdiTable;
    return *table;
  }

  void* Add(std::unique_ptr<GdiObject> object) {
    std::lock_guard<std::mutex> lock(mutex_);
    size_t slot = 0;
    while (slot < slots_.size() && slots_[slot].object != nullptr) ++slot;
    if (slot == slots_.size()) slots_.emplace_back();
    Slot& entry = slots_[slot];
    entry.serial = (entry.serial + 1) & kSerialMask;
    if (entry.serial == 0) entry.serial = 1;
    entry.object = std::move(object);
    ++live_;
    return reinterpret_cast<void*>(((slot + 1) << kSerialBits) | entry.serial);
  }

  // Runs `use` on the object of `handle` if it is alive and of type T;
  // answers whether it was.
  template <typename T, typename Use>
  bool With(const void* handle, Use use) {
    std::lock_guard<std::mutex> lock(mutex_);
    T* object = Get<T>(handle);
    if (object == nullptr) return false;
    use(*object);
    return true;
  }

  // Runs `use` with the table locked, for calls that take several objects;
  // `use` reaches them with Get.
  template <typename Use>
  auto Locked(Use use) {
    std::lock_guard<std::mutex> lock(mutex_);
    return use(*this);
  }

  // The object of `handle` if it is alive and of type T; only under the lock.
  template <typename T>
  T* Get(const void* handle) {
    Slot* entry = Find(handle);
    if (entry == nullptr || entry->object->Kind() != T::kKind) return nullptr;
    return static_cast<T*>(entry->object.get());
  }

  // Deletes the object of `handle` if it is alive and `accept` takes it;
  // `accept` runs under the lock and may reach other objects with Get.
  template <typename Accept>
  bool Remove(const void* handle, Accept accept) {
    std::lock_guard<std::mutex> lock(mutex_);
    Slot* entry = Find(handle);
    if (entry == nullptr || !accept(*this, *entry->object)) return false;
    entry->object.reset();
    --live_;
    return true;
  }

  size_t Live() {
    std::lock_guard<std::mutex> lock(mutex_);
    return live_;
  }

 private:
  struct Slot {
    uintptr_t serial = 0;
    std::unique_ptr<GdiObject> object;
  };

  Slot* Find(const void* handle) {
    const uintptr_t value = reinterpret_cast<uintptr_t>(handle);
    const uintptr_t slot = value >> kSerialBits;
    if (slot == 0 || slot > slots_.size()) return nullptr;
    Slot& entry = slots_[slot - 1];
    if (entry.object == nullptr || entry.serial != (value & kSerialMask)) return nullptr;
    return &entry;
  }

  std::mutex mutex_;
  std::vector<Slot> slots_;
  size_t live_ = 0;
};

PALETTEENTRY Entry(int red, int green, int blue) {
  return PALETTEENTRY{static_cast<BYTE>(red), static_cast<BYTE>(green), static_cast<BYTE>(blue), 0};
}

std::vector<PALETTEENTRY> MakeHalftoneEntries() {
  static const int kFirstStatic[10][3] = {
      {0, 0, 0},     {128, 0, 0},   {0, 128, 0},     {128, 128, 0},   {0, 0, 128},
      {128, 0, 128}, {0, 128, 128}, {192, 192, 192}, {192, 220, 192}, {166, 202, 240},
  };
  static const int kLastStatic[10][3] = {
      {255, 251, 240}, {160, 160, 164}, {128, 128, 128}, {255, 0, 0},   {0, 255, 0},
      {255, 255, 0},   {0, 0, 255},     {255, 0, 255},   {0, 255, 255}, {255, 255, 255},
  };
  std::vector<PALETTEENTRY> entries;
  for (const auto& colour : kFirstStatic) entries.push_back(Entry(colour[0], colour[1], colour[2]));
  for (int blue = 0; blue < 6; ++blue) {
    for (int green = 0; green < 6; ++green) {
      for (int red = 0; red < 6; ++red) entries.push_back(Entry(51 * red, 51 * green, 51 * blue));
    }
  }
  // Twenty grays evenly between black and white; none falls on a cube level.
  for (int i = 1; i <= 20; ++i) entries.push_back(Entry(255 * i / 21, 255 * i / 21, 255 * i / 21));
  for (const auto& colour : kLastStatic) entries.push_back(Entry(colour[0], colour[1], colour[2]));
  return entries;
}

struct GdiSettings {
  std::mutex mutex;
  int halftoneEntries = 256;
  bool failDeviceContexts = false;
};

GdiSettings& Settings() {
  static GdiSettings* settings = new GdiSettings;
  return *settings;
}

// --- pixels -----------------------------------------------------------------

struct Bgr {
  BYTE blue;
  BYTE green;
  BYTE red;
};
static_assert(sizeof(Bgr) == 3, "24-bit rows are read as arrays of Bgr");

// The colour-table entry nearest to `colour` (squared distance, the first of
// equals), remembering the last answer since neighbours tend to repeat.
class NearestEntry {
 public:
  explicit NearestEntry(const std::vector<RGBQUAD>& table) : table_(table) {}
  BYTE operator()(const Bgr& colour) {
    if (haveLast_ && colour.blue == last_.blue && colour.green == last_.green && colour.red == last_.red) {
      return lastIndex_;
    }
    int best = 0;
    int bestDistance = 1 << 30;
    for (size_t i = 0; i < table_.size(); ++i) {
      const int blue = colour.blue - table_[i].rgbBlue;
      const int green = colour.green - table_[i].rgbGreen;
      const int red = colour.red - table_[i].rgbRed;
      const int distance = blue * blue + green * green + red * red;
      if (distance < bestDistance) {
        bestDistance = distance;
        best = static_cast<int>(i);
      }
    }
    haveLast_ = true;
    last_ = colour;
    lastIndex_ = static_cast<BYTE>(best);
    return lastIndex_;
  }

 private:
  const std::vector<RGBQUAD>& table_;
  bool haveLast_ = false;
  Bgr last_ = {0, 0, 0};
  BYTE lastIndex_ = 0;
};

// Writes pixel x of a destination row in the bitmap's depth.
void StorePixel(const Bitmap& bitmap, BYTE* row, int64_t x, const Bgr& colour, NearestEntry& nearest) {
  switch (bitmap.depth) {
    case 24:
      row[3 * x] = colour.blue;
      row[3 * x + 1] = colour.green;
      row[3 * x + 2] = colour.red;
      break;
    case 8: row[x] = nearest(colour); break;
    default: {
      const BYTE mask = static_cast<BYTE>(0x80u >> (x & 7));
      if (nearest(colour) != 0) {
        row[x >> 3] = static_cast<BYTE>(row[x >> 3] | mask);
      } else {
        row[x >> 3] = static_cast<BYTE>(row[x >> 3] & ~mask);
      }
    }
  }
}

// A DIB handed to StretchDIBits: its rows by top-down index, each expanded
// to blue, green, red from `sourceX` on; 24-bit rows are read in place.
class SourceRows {
 public:
  SourceRows(const BITMAPINFO& info, const void* bits, int64_t sourceX, int64_t width)
      : header_(info.bmiHeader),
        colours_(info.bmiColors),
        entries_(TableEntries(info.bmiHeader)),
        bits_(static_cast<const BYTE*>(bits)),
        height_(header_.biHeight < 0 ? -static_cast<int64_t>(header_.biHeight) : header_.biHeight),
        stride_(DibStride(static_cast<uint64_t>(header_.biWidth), header_.biBitCount)),
        sourceX_(sourceX),
        expanded_(header_.biBitCount == 24 ? 0 : static_cast<size_t>(width)) {}

  // Row y from the top of the source, pixels sourceX .. sourceX + width - 1.
  const Bgr* Row(int64_t y) {
    const int64_t memoryRow = header_.biHeight < 0 ? y : height_ - 1 - y;
    const BYTE* row = bits_ + static_cast<size_t>(memoryRow) * stride_;
    if (header_.biBitCount == 24) return reinterpret_cast<const Bgr*>(row) + sourceX_;
    for (size_t i = 0; i < expanded_.size(); ++i) {
      const int64_t x = sourceX_ + static_cast<int64_t>(i);
      const uint32_t index = header_.biBitCount == 8 ? row[x] : (row[x >> 3] >> (7 - (x & 7))) & 1u;
      // An index past the table has no colour; it is taken as black.
      const RGBQUAD entry = index < entries_ ? colours_[index] : RGBQUAD{0, 0, 0, 0};
      expanded_[i] = Bgr{entry.rgbBlue, entry.rgbGreen, entry.rgbRed};
    }
    return expanded_.data();
  }

 private:
  const BITMAPINFOHEADER& header_;
  const RGBQUAD* colours_;
  uint32_t entries_;
  const BYTE* bits_;
  int64_t height_;
  uint64_t stride_;
  int64_t sourceX_;
  std::vector<Bgr> expanded_;
};

std::vector<Span> Spans(int64_t destLength, int64_t sourceLength, int64_t from, int64_t to, bool averaging,
                        std::vector<uint64_t>* weights) {
  std::vector<Span> spans;
  spans.reserve(static_cast<size_t>(to - from));
  // floor(i * s / d) stepped along i without a division per pixel.
  const int64_t step = sourceLength / destLength;
  const int64_t stepRemainder = sourceLength % destLength;
  int64_t first = from * sourceLength / destLength;
  int64_t remainder = from * sourceLength % destLength;
  for (int64_t i = from; i < to; ++i) {
    int64_t next = first + step;
    int64_t nextRemainder = remainder + stepRemainder;
    if (nextRemainder >= destLength) {
      ++next;
      nextRemainder -= destLength;
    }
    Span span;
    span.first = first;
    if (averaging) {
      // Up to the pixel holding the area's end, in units of 1 / destLength.
      const int64_t begin = i * sourceLength;
      const int64_t end = begin + sourceLength;
      span.count = next - first + (nextRemainder != 0 ? 1 : 0);
      span.weights = weights->size();
      for (int64_t k = first; k < first + span.count; ++k) {
        weights->push_back(
            static_cast<uint64_t>(std::min(end, (k + 1) * destLength) - std::max(begin, k * destLength)));
      }
    } else {
      span.count = std::max<int64_t>(1, next - first);
      span.weights = 0;
    }
    spans.push_back(span);
    first = next;
    remainder = nextRemainder;
  }
  return spans;
}

// The column map of `target` for this geometry, rebuilt only when it differs
// from the last one drawn.
const ColumnMap& Columns(Bitmap& target, int64_t destLength, int64_t sourceLength, int64_t from, int64_t to,
                         bool averaging) {
  ColumnMap& map = target.columns;
  if (map.built && map.destLength == destLength && map.sourceLength == sourceLength && map.from == from &&
      map.to == to && map.averaging == averaging) {
    return map;
  }
  map.built = false;
  map.weights.clear();
  map.spans = Spans(destLength, sourceLength, from, to, averaging, &map.weights);
  map.offsets.resize(averaging ? 0 : map.spans.size());
  map.wide = 0;
  for (size_t c = 0; c < map.offsets.size(); ++c) {
    map.offsets[c] = static_cast<uint32_t>(3 * map.spans[c].first);
    // Four bytes from this pixel stay inside the source rectangle, and the
    // fourth lands on the next destination pixel, which is written after.
    if (c + 1 < map.offsets.size() && map.spans[c].first + 1 < sourceLength) map.wide = c + 1;
  }
  map.destLength = destLength;
  map.sourceLength = sourceLength;
  map.from = from;
  map.to = to;
  map.averaging = averaging;
  map.built = true;
  return map;
}

// Pixel c of `out` = the 24-bit pixel at byte offset[c] of `row`. The first
// `wide` pixels move as one four-byte word each, in order, the spare byte
// overwritten by the next pixel; the rest move byte by byte, so nothing is
// read past the source rectangle nor written past the destination's.
void CopyPickedPixels(const BYTE* row, const uint32_t* offset, size_t wide, size_t count, BYTE* out) {
  for (size_t c = 0; c < wide; ++c) std::memcpy(out + 3 * c, row + offset[c], 4);
  for (size_t c = wide; c < count; ++c) {
    const BYTE* const pixel = row + offset[c];
    out[3 * c] = pixel[0];
    out[3 * c + 1] = pixel[1];
    out[3 * c + 2] = pixel[2];
  }
}

struct Rect {
  int64_t x;
  int64_t y;
  int64_t width;
  int64_t height;
};

// n / d rounded down, through a reciprocal and one step of correction: the
// division per channel would dominate the averaging.
class Divider {
 public:
  explicit Divider(uint64_t divisor) : divisor_(divisor), reciprocal_(1.0 / static_cast<double>(divisor)) {}
  uint64_t operator()(uint64_t n) const {
    uint64_t q = static_cast<uint64_t>(static_cast<double>(n) * reciprocal_);
    if (q * divisor_ > n) {
      --q;
    } else if ((q + 1) * divisor_ <= n) {
      ++q;
    }
    return q;
  }

 private:
  uint64_t divisor_;
  double reciprocal_;
};

// The weighted sums of one 24-bit source row for each destination column,
// per channel. Apart, on plain pointers, so that the compiler keeps the sums
// in registers rather than in the caller's frame.
template <typename Sum>
void SumColumns(const BYTE* row, const Span* columns, size_t count, const Sum* weights, Sum* sums) {
  for (size_t c = 0; c < count; ++c) {
    const Sum* weight = weights + columns[c].weights;
    const BYTE* pixel = row + 3 * columns[c].first;
    const int64_t pixels = columns[c].count;
    Sum blue = 0, green = 0, red = 0;
    for (int64_t n = 0; n < pixels; ++n, pixel += 3) {
      blue += weight[n] * pixel[0];
      green += weight[n] * pixel[1];
      red += weight[n] * pixel[2];
    }
    sums[3 * c] = blue;
    sums[3 * c + 1] = green;
    sums[3 * c + 2] = red;
  }
}

// Halftone: the weighted mean of the overlapped area, rounded. Sum holds
// 255 x the source area: 32 bits where that fits, 64 otherwise.
template <typename Sum>
void StretchAveraging(Bitmap& target, const Rect& dest, int64_t x0, int64_t x1, int64_t y0, int64_t y1,
                      const Rect& source, SourceRows& rows, NearestEntry& nearest) {
  std::vector<uint64_t> rowWeights;
  const ColumnMap& map = Columns(target, dest.width, source.width, x0 - dest.x, x1 - dest.x, true);
  const std::vector<Span>& columns = map.spans;
  const std::vector<Span> lines =
      Spans(dest.height, source.height, y0 - dest.y, y1 - dest.y, true, &rowWeights);
  const std::vector<Sum> columnWeights(map.weights.begin(), map.weights.end());
  const uint64_t total = static_cast<uint64_t>(source.width) * static_cast<uint64_t>(source.height);
  const Divider divide(total);
  const size_t samples = 3 * columns.size();
  std::vector<Sum> rowSums(samples);
  std::vector<Sum> sums(samples);
  int64_t summedRow = -1;  // the source row rowSums holds; neighbouring lines share one
  for (size_t line = 0; line < lines.size(); ++line) {
    std::fill(sums.begin(), sums.end(), Sum{0});
    const Span& span = lines[line];
    for (int64_t k = 0; k < span.count; ++k) {
      const int64_t sourceRow = source.y + span.first + k;
      if (sourceRow != summedRow) {
        SumColumns(reinterpret_cast<const BYTE*>(rows.Row(sourceRow)), columns.data(), columns.size(),
                   columnWeights.data(), rowSums.data());
        summedRow = sourceRow;
      }
      const Sum weight = static_cast<Sum>(rowWeights[span.weights + static_cast<size_t>(k)]);
      for (size_t i = 0; i < samples; ++i) sums[i] += weight * rowSums[i];
    }
    BYTE* out = target.Row(y0 + static_cast<int64_t>(line));
    if (target.depth == 24) {
      BYTE* pixel = out + 3 * x0;
      for (size_t i = 0; i < samples; ++i) pixel[i] = static_cast<BYTE>(divide(sums[i] + total / 2));
      continue;
    }
    for (size_t c = 0; c < columns.size(); ++c) {
      const Bgr colour = {static_cast<BYTE>(divide(sums[3 * c] + total / 2)),
                          static_cast<BYTE>(divide(sums[3 * c + 1] + total / 2)),
                          static_cast<BYTE>(divide(sums[3 * c + 2] + total / 2))};
      StorePixel(target, out, x0 + static_cast<int64_t>(c), colour, nearest);
    }
  }
}

// Black on white (a Boolean AND of the pixels' colour values), white on
// black (a Boolean OR) and colour on colour (the first pixel only). On
// black and white the AND keeps black and the OR keeps white.
void StretchFolding(Bitmap& target, const Rect& dest, int64_t x0, int64_t x1, int64_t y0, int64_t y1,
                    const Rect& source, SourceRows& rows, NearestEntry& nearest, int mode) {
  const ColumnMap& map = Columns(target, dest.width, source.width, x0 - dest.x, x1 - dest.x, false);
  const std::vector<Span>& columns = map.spans;
  const std::vector<Span> lines = Spans(dest.height, source.height, y0 - dest.y, y1 - dest.y, false, nullptr);
  const bool dropping = mode == COLORONCOLOR;
  const bool anded = mode == BLACKONWHITE;
  if (dropping && target.depth == 24) {
    const size_t bytes = 3 * columns.size();
    for (size_t line = 0; line < lines.size(); ++line) {
      BYTE* const out = target.Row(y0 + static_cast<int64_t>(line)) + 3 * x0;
      // Enlarging repeats a source row on neighbouring lines: copy the line.
      if (line > 0 && lines[line].first == lines[line - 1].first) {
        std::memcpy(out, target.Row(y0 + static_cast<int64_t>(line) - 1) + 3 * x0, bytes);
        continue;
      }
      const BYTE* const row = reinterpret_cast<const BYTE*>(rows.Row(source.y + lines[line].first));
      CopyPickedPixels(row, map.offsets.data(), map.wide, columns.size(), out);
    }
    return;
  }
  std::vector<Bgr> folded(columns.size());
  for (size_t line = 0; line < lines.size(); ++line) {
    const Span& span = lines[line];
    const int64_t count = dropping ? 1 : span.count;
    for (int64_t k = 0; k < count; ++k) {
      const Bgr* row = rows.Row(source.y + span.first + k);
      for (size_t c = 0; c < columns.size(); ++c) {
        const Span& column = columns[c];
        Bgr colour = k == 0 ? row[column.first] : folded[c];
        const int64_t pixels = dropping ? 1 : column.count;
        for (int64_t n = 0; n < pixels; ++n) {
          const Bgr& pixel = row[column.first + n];
          colour.blue = static_cast<BYTE>(anded ? colour.blue & pixel.blue : colour.blue | pixel.blue);
          colour.green = static_cast<BYTE>(anded ? colour.green & pixel.green : colour.green | pixel.green);
          colour.red = static_cast<BYTE>(anded ? colour.red & pixel.red : colour.red | pixel.red);
        }
        folded[c] = colour;
      }
    }
    BYTE* out = target.Row(y0 + static_cast<int64_t>(line));
    for (size_t c = 0; c < columns.size(); ++c)
      StorePixel(target, out, x0 + static_cast<int64_t>(c), folded[c], nearest);
  }
}

// The object selected into a context, or null.
Bitmap* SelectedBitmap(GdiTable& table, HDC dc) {
  DeviceContext* context = table.Get<DeviceContext>(dc);
  return context == nullptr ? nullptr : table.Get<Bitmap>(context->selected);
}

}  // namespace

HDC CreateCompatibleDC(HDC dc) {
  {
    GdiSettings& settings = Settings();
    std::lock_guard<std::mutex> lock(settings.mutex);
    if (settings.failDeviceContexts) {
      SetLastError(ERROR_NOT_ENOUGH_MEMORY);
      return nullptr;
    }
  }
  if (dc != nullptr && !GdiTable::Instance().With<DeviceContext>(dc, [](DeviceContext&) {})) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  return static_cast<HDC>(GdiTable::Instance().Add(std::unique_ptr<GdiObject>(new DeviceContext)));
}

BOOL DeleteDC(HDC dc) {
  const bool removed = GdiTable::Instance().Remove(dc, [](GdiTable& table, GdiObject& object) {
    if (object.Kind() != GdiKind::kDeviceContext) return false;
    // Deleting a context releases the bitmap selected into it.
    if (Bitmap* bitmap = table.Get<Bitmap>(static_cast<DeviceContext&>(object).selected))
      bitmap->selectedInto = nullptr;
    return true;
  });
  if (!removed) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  return TRUE;
}

HPALETTE CreateHalftonePalette(HDC dc) {
  if (!GdiTable::Instance().With<DeviceContext>(dc, [](DeviceContext&) {})) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  int entries;
  {
    GdiSettings& settings = Settings();
    std::lock_guard<std::mutex> lock(settings.mutex);
    entries = settings.halftoneEntries;
  }
  if (entries < 0) {
    SetLastError(ERROR_INVALID_FUNCTION);
    return nullptr;
  }
  static const std::vector<PALETTEENTRY>* halftone = new std::vector<PALETTEENTRY>(MakeHalftoneEntries());
  std::vector<PALETTEENTRY> chosen(halftone->begin(), halftone->begin() + entries);
  return static_cast<HPALETTE>(
      GdiTable::Instance().Add(std::unique_ptr<GdiObject>(new Palette(std::move(chosen)))));
}

UINT GetPaletteEntries(HPALETTE palette, UINT start, UINT entries, LPPALETTEENTRY out) {
  UINT copied = 0;
  const bool found = GdiTable::Instance().With<Palette>(palette, [&](Palette& object) {
    const std::vector<PALETTEENTRY>& all = object.Entries();
    if (out == nullptr) {
      copied = static_cast<UINT>(all.size());
      return;
    }
    for (size_t i = start; i < all.size() && copied < entries; ++i) out[copied++] = all[i];
  });
  if (!found) SetLastError(ERROR_INVALID_HANDLE);
  return copied;
}

BOOL DeleteObject(HGDIOBJ object) {
  bool selected = false;
  const bool removed = GdiTable::Instance().Remove(object, [&](GdiTable&, GdiObject& found) {
    if (found.Kind() == GdiKind::kDeviceContext) return false;
    selected = found.Kind() == GdiKind::kBitmap && static_cast<Bitmap&>(found).selectedInto != nullptr;
    return !selected;
  });
  if (!removed) {
    SetLastError(selected ? ERROR_INVALID_PARAMETER : ERROR_INVALID_HANDLE);
    return FALSE;
  }
  return TRUE;
}

HBITMAP CreateDIBSection(HDC, const BITMAPINFO* info, UINT usage, void** bits, HANDLE section, DWORD) {
  if (bits != nullptr) *bits = nullptr;
  if (info == nullptr || usage != DIB_RGB_COLORS || section != nullptr || !SupportedHeader(info->bmiHeader)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  const BITMAPINFOHEADER& header = info->bmiHeader;
  const uint64_t height = header.biHeight < 0 ? -static_cast<int64_t>(header.biHeight) : header.biHeight;
  const uint64_t bytes = DibStride(static_cast<uint64_t>(header.biWidth), header.biBitCount) * height;
  // As on a 32-bit system: a section must fit in 2 GB.
  if (bytes > 0x7FFFFFFFu) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  const bool zeroed = bits != nullptr;
  BYTE* pixels = static_cast<BYTE*>(
      HeapAlloc(GetProcessHeap(), zeroed ? HEAP_ZERO_MEMORY : 0, static_cast<SIZE_T>(bytes)));
  if (pixels == nullptr) return nullptr;
  if (bits != nullptr) *bits = pixels;
  return static_cast<HBITMAP>(GdiTable::Instance().Add(
      std::unique_ptr<GdiObject>(new Bitmap(header, info->bmiColors, pixels, zeroed))));
}

BOOL GdiFlush() { return TRUE; }

int GetDIBits(HDC dc, HBITMAP bitmap, UINT start, UINT lines, void* bits, BITMAPINFO* info, UINT usage) {
  DWORD error = ERROR_SUCCESS;
  const int answer = GdiTable::Instance().Locked([&](GdiTable& table) -> int {
    Bitmap* source = table.Get<Bitmap>(bitmap);
    if (table.Get<DeviceContext>(dc) == nullptr || source == nullptr) {
      error = ERROR_INVALID_HANDLE;
      return 0;
    }
    if (info == nullptr || usage != DIB_RGB_COLORS || info->bmiHeader.biSize < sizeof(BITMAPINFOHEADER) ||
        source->selectedInto != nullptr) {
      error = ERROR_INVALID_PARAMETER;
      return 0;
    }
    BITMAPINFOHEADER& header = info->bmiHeader;
    if (bits == nullptr && header.biBitCount == 0) {
      header.biWidth = static_cast<LONG>(source->width);
      header.biHeight = static_cast<LONG>(source->topDown ? -source->height : source->height);
      header.biPlanes = 1;
      header.biBitCount = static_cast<WORD>(source->depth);
      header.biCompression = BI_RGB;
      header.biSizeImage = static_cast<DWORD>(source->Bytes());
      header.biXPelsPerMeter = 0;
      header.biYPelsPerMeter = 0;
      header.biClrUsed = static_cast<DWORD>(source->table.size());
      header.biClrImportant = 0;
      return 1;
    }
    if (header.biBitCount != source->depth || header.biCompression != BI_RGB || header.biWidth <= 0) {
      error = ERROR_INVALID_PARAMETER;
      return 0;
    }
    const uint64_t asked = header.biHeight < 0 ? -static_cast<int64_t>(header.biHeight) : header.biHeight;
    header.biSizeImage =
        static_cast<DWORD>(DibStride(static_cast<uint64_t>(header.biWidth), header.biBitCount) * asked);
    RGBQUAD* colours = info->bmiColors;
    if (source->depth <= 8) {
      const size_t entries = size_t{1} << source->depth;
      for (size_t i = 0; i < entries; ++i)
        colours[i] = i < source->table.size() ? source->table[i] : RGBQUAD{0, 0, 0, 0};
    }
    if (bits == nullptr) return 1;
    if (header.biWidth != source->width || header.biHeight <= 0) {
      error = ERROR_INVALID_PARAMETER;
      return 0;
    }
    const int64_t available = start < source->height ? source->height - start : 0;
    const int64_t copied = std::min<int64_t>(lines, available);
    source->Zero();
    BYTE* out = static_cast<BYTE*>(bits);
    for (int64_t n = 0; n < copied; ++n) {
      const int64_t scanLine = static_cast<int64_t>(start) + n;  // counted from the bottom
      const BYTE* row = source->Row(source->height - 1 - scanLine);
      std::copy(row, row + source->stride, out + static_cast<size_t>(n) * source->stride);
    }
    return static_cast<int>(copied);
  });
  if (answer == 0) SetLastError(error);
  return answer;
}

UINT GetDIBColorTable(HDC dc, UINT start, UINT entries, RGBQUAD* colors) {
  return GdiTable::Instance().Locked([&](GdiTable& table) -> UINT {
    Bitmap* bitmap = SelectedBitmap(table, dc);
    if (bitmap == nullptr || colors == nullptr) return 0;
    UINT copied = 0;
    for (size_t i = start; i < bitmap->table.size() && copied < entries; ++i)
      colors[copied++] = bitmap->table[i];
    return copied;
  });
}

HGDIOBJ SelectObject(HDC dc, HGDIOBJ object) {
  DWORD error = ERROR_SUCCESS;
  HGDIOBJ previous = GdiTable::Instance().Locked([&](GdiTable& table) -> HGDIOBJ {
    DeviceContext* context = table.Get<DeviceContext>(dc);
    Bitmap* bitmap = table.Get<Bitmap>(object);
    if (context == nullptr || (bitmap == nullptr && object != kDefaultBitmap)) {
      error = ERROR_INVALID_HANDLE;
      return nullptr;
    }
    if (bitmap != nullptr && bitmap->selectedInto != nullptr && bitmap->selectedInto != dc) {
      error = ERROR_INVALID_PARAMETER;
      return nullptr;
    }
    void* const old = context->selected;
    if (Bitmap* oldBitmap = table.Get<Bitmap>(old)) oldBitmap->selectedInto = nullptr;
    context->selected = object;
    if (bitmap != nullptr) bitmap->selectedInto = dc;
    return old;
  });
  if (previous == nullptr) SetLastError(error);
  return previous;
}

BOOL BitBlt(HDC dc, int x, int y, int width, int height, HDC, int, int, DWORD rop) {
  DWORD error = ERROR_SUCCESS;
  const BOOL done = GdiTable::Instance().Locked([&](GdiTable& table) -> BOOL {
    if (table.Get<DeviceContext>(dc) == nullptr) {
      error = ERROR_INVALID_HANDLE;
      return FALSE;
    }
    if (rop != WHITENESS || width < 0 || height < 0) {
      error = ERROR_INVALID_PARAMETER;
      return FALSE;
    }
    Bitmap* bitmap = SelectedBitmap(table, dc);
    if (bitmap == nullptr) return TRUE;
    const int64_t x0 = std::max<int64_t>(x, 0), x1 = std::min<int64_t>(int64_t{x} + width, bitmap->width);
    const int64_t y0 = std::max<int64_t>(y, 0), y1 = std::min<int64_t>(int64_t{y} + height, bitmap->height);
    if (!bitmap->zeroed && bitmap->depth == 24 && x0 == 0 && x1 == bitmap->width && y0 == 0 &&
        y1 == bitmap->height) {
      // White over a section never written: the pixels and the zero padding
      // it would have had, in one pass.
      const size_t filled = static_cast<size_t>(3 * bitmap->width);
      for (int64_t row = 0; row < bitmap->height; ++row) {
        BYTE* out = bitmap->Row(row);
        std::memset(out, 255, filled);
        std::memset(out + filled, 0, bitmap->stride - filled);
      }
      bitmap->zeroed = true;
      return TRUE;
    }
    bitmap->Zero();
    NearestEntry nearest(bitmap->table);
    for (int64_t row = y0; row < y1 && x0 < x1; ++row) {
      BYTE* out = bitmap->Row(row);
      if (bitmap->depth == 24) {
        std::fill(out + 3 * x0, out + 3 * x1, BYTE{255});
        continue;
      }
      for (int64_t column = x0; column < x1; ++column)
        StorePixel(*bitmap, out, column, Bgr{255, 255, 255}, nearest);
    }
    return TRUE;
  });
  if (!done) SetLastError(error);
  return done;
}

int SetStretchBltMode(HDC dc, int mode) {
  int previous = 0;
  if (mode < BLACKONWHITE || mode > HALFTONE) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  if (!GdiTable::Instance().With<DeviceContext>(dc, [&](DeviceContext& context) {
        previous = context.stretchMode;
        context.stretchMode = mode;
      })) {
    SetLastError(ERROR_INVALID_HANDLE);
  }
  return previous;
}

BOOL SetBrushOrgEx(HDC dc, int x, int y, LPPOINT previous) {
  if (!GdiTable::Instance().With<DeviceContext>(dc, [&](DeviceContext& context) {
        if (previous != nullptr) *previous = context.brushOrigin;
        context.brushOrigin = POINT{x, y};
      })) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  return TRUE;
}

int StretchDIBits(HDC dc, int destX, int destY, int destWidth, int destHeight, int sourceX, int sourceY,
                  int sourceWidth, int sourceHeight, const void* bits, const BITMAPINFO* info, UINT usage,
                  DWORD rop) {
  DWORD error = ERROR_SUCCESS;
  const int answer = GdiTable::Instance().Locked([&](GdiTable& table) -> int {
    DeviceContext* context = table.Get<DeviceContext>(dc);
    if (context == nullptr) {
      error = ERROR_INVALID_HANDLE;
      return 0;
    }
    if (bits == nullptr || info == nullptr || usage != DIB_RGB_COLORS || rop != SRCCOPY ||
        !SupportedHeader(info->bmiHeader) || destWidth < 0 || destHeight < 0 || sourceWidth < 0 ||
        sourceHeight < 0) {
      error = ERROR_INVALID_PARAMETER;
      return 0;
    }
    const BITMAPINFOHEADER& header = info->bmiHeader;
    const int64_t height = header.biHeight < 0 ? -static_cast<int64_t>(header.biHeight) : header.biHeight;
    // The source rectangle must lie within the source: nothing is read
    // outside the bits the header describes.
    if (sourceX < 0 || sourceY < 0 || int64_t{sourceX} + sourceWidth > header.biWidth ||
        int64_t{sourceY} + sourceHeight > height) {
      error = ERROR_INVALID_PARAMETER;
      return 0;
    }
    Bitmap* target = SelectedBitmap(table, dc);
    if (target == nullptr || destWidth == 0 || destHeight == 0 || sourceWidth == 0 || sourceHeight == 0)
      return 0;
    const Rect dest = {destX, destY, destWidth, destHeight};
    // The rectangle's top row, counted from the top of the source.
    const int64_t top = header.biHeight < 0 ? sourceY : height - (int64_t{sourceY} + sourceHeight);
    const Rect source = {sourceX, top, sourceWidth, sourceHeight};
    const int64_t x0 = std::max<int64_t>(dest.x, 0),
                  x1 = std::min<int64_t>(dest.x + dest.width, target->width);
    const int64_t y0 = std::max<int64_t>(dest.y, 0),
                  y1 = std::min<int64_t>(dest.y + dest.height, target->height);
    if (x0 < x1 && y0 < y1) {
      target->Zero();
      SourceRows rows(*info, bits, source.x, source.width);
      NearestEntry nearest(target->table);
      if (context->stretchMode == HALFTONE) {
        // 255 x the area plus the rounding term must fit in the sums.
        const uint64_t area = static_cast<uint64_t>(sourceWidth) * static_cast<uint64_t>(sourceHeight);
        if (area < (uint64_t{1} << 23)) {
          StretchAveraging<uint32_t>(*target, dest, x0, x1, y0, y1, source, rows, nearest);
        } else {
          StretchAveraging<uint64_t>(*target, dest, x0, x1, y0, y1, source, rows, nearest);
        }
      } else {
        StretchFolding(*target, dest, x0, x1, y0, y1, source, rows, nearest, context->stretchMode);
      }
    }
    return sourceHeight;
  });
  if (answer == 0 && error != ERROR_SUCCESS) SetLastError(error);
  return answer;
}

void PlatformSetHalftonePaletteEntries(int entries) {
  GdiSettings& settings = Settings();
  std::lock_guard<std::mutex> lock(settings.mutex);
  settings.halftoneEntries = entries < 0 ? -1 : entries > 256 ? 256 : entries;
}

void PlatformFailDeviceContexts(bool fail) {
  GdiSettings& settings = Settings();
  std::lock_guard<std::mutex> lock(settings.mutex);
  settings.failDeviceContexts = fail;
}

size_t PlatformLiveGdiObjects() { return GdiTable::Instance().Live(); }
