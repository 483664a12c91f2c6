// SPDX-License-Identifier: MIT
// CImageFilter: predefined kernels (known and unknown codes), custom kernels
// of any size, weight and offset, by coefficients and by record, any row
// alignment, then strips in any order of stages.
#include <cstdint>
#include <memory>
#include <vector>

#include "filters/ImageFilter.h"
#include "fuzz/FuzzEnvironment.h"
#include "fuzz/StripDriver.h"

namespace {

using fuzz::FuzzInput;
using fuzz::StripCall;
using fuzz::StripGeometry;

class FilterUnderTest : public fuzz::StripClass {
 public:
  CImageFilter filter;

  unsigned long Apply(const StripGeometry& g, const StripCall& call, const uint8_t* source,
                      uint8_t* destination) override {
    return filter.Apply(g.width, call.rows, g.bpp, const_cast<uint8_t*>(source), call.stage, destination);
  }
  bool HasSizeQuery() const override { return false; }
  // The header's rule: fsFirst writes height - half rows, fsMiddle height,
  // fsLast half; never more.
  int64_t StatedBytes(const StripGeometry& g, const StripCall& call) override {
    uint32_t rowBytes = 0;
    if (!CheckedRowBytes(g.width, g.bpp, g.alignment, &rowBytes)) return 0;
    const tagFILTERINFO* info = filter.GetFilterInfo();
    const uint32_t half = info == nullptr ? 0 : (info->size - 1) / 2;
    uint64_t rows = call.rows;
    if (call.stage == fsFirst) rows = call.rows > half ? call.rows - half : 0;
    if (call.stage == fsLast) rows = half;
    return static_cast<int64_t>(rows * rowBytes);
  }
  void DestinationRows(const StripGeometry& g, uint32_t* rowBytes, uint32_t* usedBytes) const override {
    if (!CheckedRowBytes(g.width, g.bpp, g.alignment, rowBytes)) *rowBytes = 0;
    *usedBytes = static_cast<uint32_t>((static_cast<uint64_t>(g.width) * g.bpp + 7) / 8);
  }
};

void CreateFilter(FuzzInput& in, CImageFilter& filter, uint32_t alignment) {
  static const uint32_t kSizes[] = {3, 5, 7, 9, 11, 3, 5, 0, 1, 2, 4, 13, 15};
  switch (in.U8() % 3) {
    case 0: {
      const int32_t code = in.Bit() ? static_cast<int32_t>(in.U8() % 54) - 2 : in.I32();
      filter.Create(static_cast<SystemFilter>(code), alignment);
      break;
    }
    case 1: {
      const uint32_t size = in.Pick(kSizes);
      const uint32_t weight = in.U32();
      const uint32_t add = in.U32();
      std::vector<int> data(static_cast<size_t>(size) * size);
      for (int& value : data) value = in.Bit() ? static_cast<int8_t>(in.U8()) : in.I32();
      filter.Create(size, weight, add, in.Bit() ? nullptr : data.data(), alignment);
      break;
    }
    default: {
      const uint32_t size = in.Pick(kSizes);
      std::vector<int32_t> record(3 + static_cast<size_t>(size) * size + 1);
      record[0] = static_cast<int32_t>(size);
      record[1] = in.I32();
      record[2] = in.I32();
      for (size_t i = 3; i < record.size(); ++i) record[i] = static_cast<int8_t>(in.U8());
      filter.Create(reinterpret_cast<tagFILTERINFO*>(record.data()), alignment);
      break;
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::SwitchLogOn();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzInput in(data, size);
  // Source and destination rows have the alignment the filter was created with.
  fuzz::RunStrips(in, [](FuzzInput& in, const StripGeometry& g) {
    std::unique_ptr<FilterUnderTest> object(new FilterUnderTest);
    CreateFilter(in, object->filter, g.alignment);
    return object;
  });
  return 0;
}
