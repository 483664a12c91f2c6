// SPDX-License-Identifier: MIT
// What the resampling paths share inside the library: checked output sizes,
// the size record, and the heap blocks they hold.
#pragma once

#include <cstddef>
#include <cstdint>

#include "frame/ImageRecords.h"
#include "frame/PixelHelpers.h"
#include "frame/StripProtocol.h"
#include "platform/Platform.h"

namespace resample {

// Packed row bytes of `width` pixels and the bytes of `lines` such rows;
// false when the width, the line count or a byte count does not fit 32 bits.
inline bool LineBytes(uint64_t width, uint32_t bpp, uint32_t* rowBytes) {
  return width <= 0xFFFFFFFFull && CheckedRowBytes(width, bpp, 1, rowBytes);
}

inline bool BlockBytes(uint64_t width, uint64_t lines, uint32_t bpp, uint32_t* rowBytes, uint32_t* bytes) {
  return LineBytes(width, bpp, rowBytes) && CheckedBufferBytes(*rowBytes, lines, bytes);
}

inline void FillSize(IMAGEtagSIZE* size, uint32_t width, uint32_t lines) {
  if (size == nullptr) return;
  size->width = width;
  size->height = lines;
}

inline bool IsStage(FilterStage stage) { return stage == fsFirst || stage == fsMiddle || stage == fsLast; }

inline void* Allocate(size_t bytes) { return HeapAlloc(GetProcessHeap(), 0, bytes != 0 ? bytes : 1); }
inline void Free(void* memory) {
  if (memory != nullptr) HeapFree(GetProcessHeap(), 0, memory);
}

}  // namespace resample
