// SPDX-License-Identifier: MIT
// CImageFilter: the kernel record and its row tables in one heap block, the
// context rows carried between strips, and the per-sample form of the sum.
#include "filters/ImageFilter.h"

#include <cstddef>
#include <cstring>
#include <new>

#include "Include/Services/Win/ModuleLogger.h"
#include "filters/RowConvolution.h"
#include "filters/SystemFilters.h"
#include "frame/PixelHelpers.h"
#include "platform/Platform.h"

namespace {

// Blocks beyond this are refused rather than requested (a 32-bit process
// could not hold them).
constexpr uint64_t kLargestBlock = 0x7FFFFFFFull;

uint64_t RoundUp(uint64_t value) { return (value + 63) & ~static_cast<uint64_t>(63); }

// Mirror-symmetric about the centre row and the centre column.
bool KernelIsSymmetric(const int* data, uint32_t size) {
  const uint32_t half = (size - 1) / 2;
  const uint32_t last = size - 1;
  auto at = [&](uint32_t i, uint32_t j) { return data[static_cast<size_t>(i) * size + j]; };
  for (uint32_t i = 0; i < half; ++i) {
    for (uint32_t j = 0; j < half; ++j) {
      const int value = at(i, j);
      if (at(last - i, j) != value || at(i, last - j) != value || at(last - i, last - j) != value) {
        return false;
      }
    }
    if (at(i, half) != at(last - i, half) || at(half, i) != at(half, last - i)) return false;
  }
  return true;
}

void FreeBlock(void* block) {
  if (block != nullptr) HeapFree(GetProcessHeap(), 0, block);
}

}  // namespace

CImageFilter::CImageFilter()
    : filter_(nullptr),
      context_(nullptr),
      half_(0),
      symmetric_(0),
      rowAlignment_(1),
      rows_(nullptr),
      window_(nullptr),
      contextWidth_(0),
      contextBpp_(0),
      contextRowBytes_(0) {}

CImageFilter::~CImageFilter() {
  FreeContext();
  FreeBlock(filter_);
}

void CImageFilter::FreeContext() {
  FreeBlock(context_);
  context_ = nullptr;
  contextWidth_ = 0;
  contextBpp_ = 0;
  contextRowBytes_ = 0;
}

int CImageFilter::Create(unsigned int size, unsigned int weight, unsigned int add, int* data,
                         unsigned int rowAlignment) {
  ModuleLogger()->PrintLine("CImageFilter::Create(size=%d, weight=%d, add=%d, data=%p)",
                            static_cast<int>(size), static_cast<int>(weight), static_cast<int>(add),
                            static_cast<void*>(data));
  rowAlignment_ = rowAlignment;
  if (size < 3 || size % 2 == 0 || data == nullptr) return 0;

  const int32_t signedWeight = weight == 0 ? 1 : static_cast<int32_t>(weight);
  const int32_t signedAdd = static_cast<int32_t>(add);
  // One block: the record, the row plan, the window of row pointers and the
  // plan's tables. It is made before the old one is freed, since `data` may
  // be the old record's own coefficients.
  const uint64_t cells = static_cast<uint64_t>(size) * size;
  const uint64_t recordBytes = offsetof(tagFILTERINFO, data) + cells * sizeof(int32_t);
  const uint32_t half = (size - 1) / 2;
  bool symmetric = false;
  RowConvolution plan;
  void* block = nullptr;
  uint64_t planOffset = 0;
  uint64_t windowOffset = 0;
  uint64_t tablesOffset = 0;
  // A kernel whose record alone would not fit the heap is refused before its
  // coefficients are read, like a failed allocation.
  if (recordBytes <= kLargestBlock) {
    symmetric = KernelIsSymmetric(data, size);
    if (plan.Choose(data, size, signedWeight, signedAdd, symmetric)) {
      planOffset = RoundUp(recordBytes);
      windowOffset = RoundUp(planOffset + sizeof(RowConvolution));
      tablesOffset = RoundUp(windowOffset + (2ull * half + 1) * sizeof(unsigned char*));
      const uint64_t total = tablesOffset + plan.MemoryBytes();
      if (total <= kLargestBlock) block = HeapAlloc(GetProcessHeap(), 0, static_cast<SIZE_T>(total));
    }
  }
  if (block == nullptr) {
    FreeContext();
    FreeBlock(filter_);
    filter_ = nullptr;
    rows_ = nullptr;
    window_ = nullptr;
    half_ = 0;
    symmetric_ = 0;
    return 0;
  }

  uint8_t* base = static_cast<uint8_t*>(block);
  tagFILTERINFO* record = reinterpret_cast<tagFILTERINFO*>(base);
  record->size = size;
  record->weight = signedWeight;
  record->add = signedAdd;
  memcpy(record->data, data, static_cast<size_t>(cells) * sizeof(int32_t));
  RowConvolution* rows = new (base + planOffset) RowConvolution(plan);
  rows->Build(record->data, base + tablesOffset);

  FreeContext();
  FreeBlock(filter_);
  filter_ = record;
  rows_ = rows;
  window_ = reinterpret_cast<const unsigned char**>(base + windowOffset);
  half_ = half;
  symmetric_ = symmetric ? 1 : 0;
  return 1;
}

int CImageFilter::Create(SystemFilter filter, unsigned int rowAlignment) {
  if (filter == sfNone) return 1;
  const SystemKernel* kernel = FindSystemKernel(filter);
  if (kernel == nullptr) {
    ModuleLogger()->PrintLine("ERROR: CImageFilter::Create: Using undefined filter type %i",
                              static_cast<int>(filter));
    return 0;
  }
  // The table is only read; the custom form takes a writable pointer.
  return Create(kernel->size, static_cast<unsigned int>(kernel->weight),
                static_cast<unsigned int>(kernel->add), const_cast<int*>(kernel->data), rowAlignment);
}

int CImageFilter::Create(tagFILTERINFO* info, unsigned int rowAlignment) {
  if (info == nullptr) return 0;
  return Create(info->size, static_cast<unsigned int>(info->weight), static_cast<unsigned int>(info->add),
                info->data, rowAlignment);
}

int CImageFilter::IsSymmetric() const { return symmetric_; }

tagFILTERINFO* CImageFilter::GetFilterInfo() const { return filter_; }

unsigned int CImageFilter::GetHalf() { return filter_ == nullptr ? 0 : (filter_->size - 1) / 2; }

unsigned char CImageFilter::Process(unsigned char* centre, unsigned int step, unsigned long stride) {
  if (filter_ == nullptr) return 0;
  const int32_t* k = filter_->data;
  const ptrdiff_t x = static_cast<ptrdiff_t>(step);
  const ptrdiff_t y = static_cast<ptrdiff_t>(stride);
  int64_t sum = 0;
  if (filter_->size == 3) {
    const unsigned char* up = centre - y;
    const unsigned char* down = centre + y;
    sum = static_cast<int64_t>(k[0]) * up[-x] + static_cast<int64_t>(k[1]) * up[0] +
          static_cast<int64_t>(k[2]) * up[x] + static_cast<int64_t>(k[3]) * centre[-x] +
          static_cast<int64_t>(k[4]) * centre[0] + static_cast<int64_t>(k[5]) * centre[x] +
          static_cast<int64_t>(k[6]) * down[-x] + static_cast<int64_t>(k[7]) * down[0] +
          static_cast<int64_t>(k[8]) * down[x];
  } else if (symmetric_ != 0) {
    // Each coefficient of the upper-left quadrant weighs up to four samples.
    const ptrdiff_t half = static_cast<ptrdiff_t>(half_);
    const size_t size = filter_->size;
    for (ptrdiff_t i = 0; i <= half; ++i) {
      const unsigned char* above = centre - (half - i) * y;
      const unsigned char* below = centre + (half - i) * y;
      for (ptrdiff_t j = 0; j <= half; ++j) {
        const ptrdiff_t dx = (half - j) * x;
        int64_t samples = above[-dx];
        if (j < half) samples += above[dx];
        if (i < half) samples += j < half ? below[-dx] + below[dx] : below[-dx];
        sum += static_cast<int64_t>(k[static_cast<size_t>(i) * size + static_cast<size_t>(j)]) * samples;
      }
    }
  } else {
    const ptrdiff_t half = static_cast<ptrdiff_t>(half_);
    const ptrdiff_t size = static_cast<ptrdiff_t>(filter_->size);
    for (ptrdiff_t r = 0; r < size; ++r) {
      const unsigned char* row = centre + (r - half) * y;
      for (ptrdiff_t c = 0; c < size; ++c) sum += static_cast<int64_t>(k[r * size + c]) * row[(c - half) * x];
    }
  }
  return FinishSample(sum, filter_->weight, filter_->add);
}

void CImageFilter::EmitRows(const unsigned char* newRows, uint32_t rows, uint32_t newStride,
                            unsigned char* destination) {
  const size_t rowBytes = contextRowBytes_;
  const size_t step = contextBpp_ / 8;
  const size_t used = static_cast<size_t>(contextWidth_) * step;
  const size_t edge = half_ * step;
  const uint32_t kept = 2 * half_;
  auto working = [&](uint32_t w) -> const unsigned char* {
    return w < kept ? context_ + w * rowBytes : newRows + static_cast<size_t>(w - kept) * newStride;
  };
  for (uint32_t k = 0; k < rows; ++k) {
    for (uint32_t i = 0; i <= kept; ++i) window_[i] = working(k + i);
    const unsigned char* centre = window_[half_];
    unsigned char* out = destination + static_cast<size_t>(k) * rowBytes;
    memcpy(out, centre, edge);
    memcpy(out + used - edge, centre + used - edge, edge);
    rows_->Row(window_, step, edge, used - edge, out);
  }
  // The last 2 * half working rows become the context. Rows move toward the
  // start, so each is read before it is overwritten; with a zero stride the
  // repeated row is the old last context row, which is overwritten last.
  if (rows == 0) return;
  for (uint32_t t = 0; t < kept; ++t) memmove(context_ + t * rowBytes, working(rows + t), used);
}

unsigned long CImageFilter::Apply(unsigned long width, unsigned long height, unsigned int bpp,
                                  unsigned char* source, FilterStage stage, unsigned char* destination) {
  if (filter_ == nullptr || (bpp != 8 && bpp != 24)) return c_ulApplyFailed;
  if (stage != fsFirst && stage != fsMiddle && stage != fsLast) return c_ulApplyFailed;
  uint32_t rowBytes = 0;
  if (!CheckedRowBytes(width, bpp, rowAlignment_, &rowBytes)) return c_ulApplyFailed;
  // Every row needs half pixels on either side of its filtered part.
  if (width < 2ull * half_) return c_ulApplyFailed;
  const uint32_t kept = 2 * half_;

  if (stage == fsFirst) {
    // The first rows of the context replicate row 0, so the strip must hold
    // the half rows that follow it.
    if (height < half_ || source == nullptr) return c_ulApplyFailed;
    const unsigned long rows = height - half_;
    uint32_t bytes = 0;
    uint32_t contextBytes = 0;
    if (!CheckedBufferBytes(rowBytes, rows, &bytes) || bytes == c_ulApplyFailed) return c_ulApplyFailed;
    if (!CheckedBufferBytes(rowBytes, kept, &contextBytes)) return c_ulApplyFailed;
    if (rows > 0 && destination == nullptr) return c_ulApplyFailed;
    FreeContext();
    context_ = static_cast<unsigned char*>(HeapAlloc(GetProcessHeap(), 0, contextBytes));
    if (context_ == nullptr) return c_ulApplyFailed;
    contextWidth_ = static_cast<uint32_t>(width);
    contextBpp_ = bpp;
    contextRowBytes_ = rowBytes;
    const size_t used = static_cast<size_t>(width) * (bpp / 8);
    for (uint32_t t = 0; t < half_; ++t) {
      memcpy(context_ + static_cast<size_t>(t) * rowBytes, source, used);
      memcpy(context_ + static_cast<size_t>(half_ + t) * rowBytes, source + static_cast<size_t>(t) * rowBytes,
             used);
    }
    EmitRows(source + static_cast<size_t>(half_) * rowBytes, static_cast<uint32_t>(rows), rowBytes,
             destination);
    return bytes;
  }

  // The context rows were laid out for the image of the fsFirst call.
  if (context_ == nullptr || width != contextWidth_ || bpp != contextBpp_ || rowBytes != contextRowBytes_) {
    return c_ulApplyFailed;
  }
  if (stage == fsMiddle) {
    uint32_t bytes = 0;
    if (!CheckedBufferBytes(rowBytes, height, &bytes) || bytes == c_ulApplyFailed) return c_ulApplyFailed;
    if (height > 0 && (source == nullptr || destination == nullptr)) return c_ulApplyFailed;
    EmitRows(source, static_cast<uint32_t>(height), rowBytes, destination);
    return bytes;
  }
  // fsLast: the last row is replicated below the image.
  if (destination == nullptr) return c_ulApplyFailed;
  EmitRows(context_ + static_cast<size_t>(kept - 1) * rowBytes, half_, 0, destination);
  return static_cast<unsigned long>(half_) * rowBytes;
}
