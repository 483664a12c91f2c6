// SPDX-License-Identifier: MIT
// POSIX implementation of the GDI services declared in Gdi.h. Device contexts
// and GDI objects live in one table of slots; each kind is a class derived
// from GdiObject, so that a new kind (a bitmap section) is one more class and
// the calls taking it look it up with its own type. A handle's value is
// (slot + 1) << 16 | serial, the serial changing each time the slot is
// reused; stale and foreign handles answer ERROR_INVALID_HANDLE.
#include "platform/Gdi.h"

#include <memory>
#include <mutex>
#include <vector>

#include "platform/PlatformTestHooks.h"

namespace {

enum class GdiKind { kDeviceContext, kPalette };

class GdiObject {
 public:
  explicit GdiObject(GdiKind kind) : kind_(kind) {}
  virtual ~GdiObject() = default;
  GdiKind Kind() const { return kind_; }

 private:
  GdiKind kind_;
};

// A memory context; it holds no state yet beyond being one.
class DeviceContext : public GdiObject {
 public:
  static constexpr GdiKind kKind = GdiKind::kDeviceContext;
  DeviceContext() : GdiObject(kKind) {}
};

class Palette : public GdiObject {
 public:
  static constexpr GdiKind kKind = GdiKind::kPalette;
  explicit Palette(std::vector<PALETTEENTRY> entries) : GdiObject(kKind), entries_(std::move(entries)) {}
  const std::vector<PALETTEENTRY>& Entries() const { return entries_; }

 private:
  std::vector<PALETTEENTRY> entries_;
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
    Slot* entry = Find(handle);
    if (entry == nullptr || entry->object->Kind() != T::kKind) return false;
    use(static_cast<const T&>(*entry->object));
    return true;
  }

  // Deletes the object of `handle` if it is alive and `accept` takes its kind.
  template <typename Accept>
  bool Remove(const void* handle, Accept accept) {
    std::lock_guard<std::mutex> lock(mutex_);
    Slot* entry = Find(handle);
    if (entry == nullptr || !accept(entry->object->Kind())) return false;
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
      {0, 0, 0},       {128, 0, 0},     {0, 128, 0},     {128, 128, 0},   {0, 0, 128},
      {128, 0, 128},   {0, 128, 128},   {192, 192, 192}, {192, 220, 192}, {166, 202, 240},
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
  if (dc != nullptr && !GdiTable::Instance().With<DeviceContext>(dc, [](const DeviceContext&) {})) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  return static_cast<HDC>(GdiTable::Instance().Add(std::unique_ptr<GdiObject>(new DeviceContext)));
}

BOOL DeleteDC(HDC dc) {
  if (!GdiTable::Instance().Remove(dc, [](GdiKind kind) { return kind == GdiKind::kDeviceContext; })) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  return TRUE;
}

HPALETTE CreateHalftonePalette(HDC dc) {
  if (!GdiTable::Instance().With<DeviceContext>(dc, [](const DeviceContext&) {})) {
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
  return static_cast<HPALETTE>(GdiTable::Instance().Add(std::unique_ptr<GdiObject>(new Palette(std::move(chosen)))));
}

UINT GetPaletteEntries(HPALETTE palette, UINT start, UINT entries, LPPALETTEENTRY out) {
  UINT copied = 0;
  const bool found = GdiTable::Instance().With<Palette>(palette, [&](const Palette& object) {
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
  if (!GdiTable::Instance().Remove(object, [](GdiKind kind) { return kind != GdiKind::kDeviceContext; })) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  return TRUE;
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
