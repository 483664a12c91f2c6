// SPDX-License-Identifier: MIT
// scanproc's readers (PNM, PNG, TIFF, JPEG), chosen by signature as the
// program chooses them, on any file: the layout a reader announces is one
// scanproc can carry, and reading every row writes no byte past the rows
// asked for. Files of more than a few million pixels are opened but not read
// whole, so that one input stays quick.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

#include "fuzz/FuzzEnvironment.h"
#include "fuzz/FuzzInput.h"
#include "fuzz/GuardedBuffer.h"
#include "tools/scanproc/ImageFiles.h"

namespace {

std::string g_path;

const uint64_t kLargestImage = 4u << 20;  // bytes read in full
const uint32_t kStripRows = 7;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  g_path = fuzz::ScratchFolder() + "/input";
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FILE* file = fopen(g_path.c_str(), "wb");
  if (file == nullptr) abort();
  if (size != 0 && fwrite(data, 1, size, file) != size) abort();
  fclose(file);

  std::string error;
  std::unique_ptr<scanproc::ImageReader> reader = scanproc::OpenImageReader(g_path, &error);
  if (!reader) {
    FUZZ_EXPECT(!error.empty());
    return 0;
  }
  const scanproc::ImageInfo info = reader->Info();
  FUZZ_EXPECT(info.bpp == 1 || info.bpp == 8 || info.bpp == 24);
  FUZZ_EXPECT(info.width != 0 && info.height != 0);
  const uint64_t rowBytes = info.RowBytes();
  if (rowBytes * info.height > kLargestImage) return 0;
  for (uint32_t y = 0; y < info.height; y += kStripRows) {
    const uint32_t rows = info.height - y < kStripRows ? info.height - y : kStripRows;
    fuzz::GuardedBuffer strip(static_cast<size_t>(rowBytes) * rows);
    if (!reader->ReadRows(strip.Data(), rows, &error)) {
      FUZZ_EXPECT(!error.empty());
      FUZZ_EXPECT(strip.UntouchedFrom(strip.Size()));
      return 0;
    }
    FUZZ_EXPECT(strip.UntouchedFrom(strip.Size()));
  }
  return 0;
}
