// SPDX-License-Identifier: MIT
// CImage, the preview bitmap: Create with a decoded source header (sizes from
// 0 and negative to huge, any depth, image sizes short or long, any colour
// mode, display size and direction), a sequence of AppendData and
// AppendRawData chunks of random sizes, some past the end of the source image
// or with null data, then Save. The display bitmap read back through
// GetDIBits keeps its size and depth and fills exactly its rows; the saved
// file holds exactly the headers, the colour table and those rows.
//
// Input layout: source width and height codes (a byte and 32 bits each),
// depth, compression, image size code (a byte and 16 bits), colours-used code,
// colour mode, display size (a byte, then two 16-bit values), palette and
// direction bytes, the number of chunks, then per chunk a kind byte (bit 0:
// raw rows; bits 1, 4 and 5 all set: null data; bits 2-3: size rule), 16 bits
// of size and 16 of raw width; the rest is the pool every chunk and colour
// table is filled from.
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include <sys/stat.h>

#include <vector>

#include "fuzz/FuzzEnvironment.h"
#include "fuzz/GuardedBuffer.h"
#include "platform/Platform.h"
#include "preview/Image.h"

namespace {

using fuzz::FuzzInput;
using fuzz::GuardedBuffer;

// Sections and row buffers beyond this are real allocations of the size asked
// for, not faults: such inputs (or chunks) are skipped so that one input
// stays quick.
const uint64_t kLargestBuffer = 64u << 20;
const unsigned long kLargestChunk = 1u << 20;

uint64_t Stride(uint64_t width, uint64_t depth) { return (width * depth + 31) / 32 * 4; }

LONG DecodeSide(FuzzInput& in) {
  static const LONG kOutside[] = {0, -1, -300, INT32_MIN, INT32_MAX, 0x10000000, 70000, 1};
  const uint8_t code = in.U8();
  const uint32_t value = in.U32();
  if ((code & 3) != 0) return static_cast<LONG>(1u + value % 300u);
  return kOutside[(code >> 2) % (sizeof kOutside / sizeof kOutside[0])];
}

struct Source {
  BITMAPINFOHEADER header;
  RGBQUAD colours[256];
};

Source DecodeSource(FuzzInput& in) {
  static const WORD kDepths[] = {1, 8, 24, 1, 8, 24, 0, 4, 16, 32, 2};
  Source source = {};
  BITMAPINFOHEADER& h = source.header;
  h.biSize = sizeof(BITMAPINFOHEADER);
  h.biWidth = DecodeSide(in);
  h.biHeight = DecodeSide(in);
  h.biPlanes = 1;
  h.biBitCount = in.Pick(kDepths);
  const uint8_t compression = in.U8();
  h.biCompression = compression < 240 ? BI_RGB : compression;
  // The image size: 0 (rows padded to 4 bytes), exact, short, long or any.
  const uint8_t sizeCode = in.U8();
  const uint16_t sizeValue = in.U16();
  const uint64_t rows = Stride(h.biWidth > 0 ? h.biWidth : 0, h.biBitCount) *
                        static_cast<uint64_t>(h.biHeight > 0 ? h.biHeight : 0);
  const uint32_t exact = rows > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(rows);
  switch (sizeCode % 5) {
    case 0: h.biSizeImage = 0; break;
    case 1: h.biSizeImage = exact; break;
    case 2: h.biSizeImage = exact - (sizeValue % 64 + 1u); break;
    case 3: h.biSizeImage = exact + sizeValue; break;
    default: h.biSizeImage = static_cast<DWORD>(sizeValue) << 8 | sizeCode; break;
  }
  const uint8_t used = in.U8();
  h.biClrUsed = used < 200 ? 0 : used;
  return source;
}

struct Chunk {
  bool raw = false;
  bool nullData = false;
  unsigned long size = 0;
  unsigned long rawWidth = 0;
};

std::vector<Chunk> DecodeChunks(FuzzInput& in, const BITMAPINFOHEADER& source) {
  const uint64_t rows = Stride(source.biWidth > 0 ? source.biWidth : 0, source.biBitCount) *
                        static_cast<uint64_t>(source.biHeight > 0 ? source.biHeight : 0);
  const uint64_t image = source.biSizeImage != 0 ? source.biSizeImage : rows;
  std::vector<Chunk> chunks(in.U8() % 16u);
  for (Chunk& chunk : chunks) {
    const uint8_t kind = in.U8();
    const uint16_t size = in.U16();
    const uint16_t width = in.U16();
    chunk.raw = (kind & 1) != 0;
    chunk.nullData = (kind & 0x32) == 0x32;
    uint64_t bytes = 0;
    switch (kind >> 2 & 3) {
      case 0: bytes = size % 64u; break;
      case 1: bytes = size; break;
      case 2: bytes = image + size % 512u; break;  // past the end of the source image
      default: bytes = static_cast<uint64_t>(size) * 16u; break;
    }
    chunk.size = static_cast<unsigned long>(bytes < kLargestChunk ? bytes : kLargestChunk);
    // The source's width most often, so that raw rows fill whole rows.
    chunk.rawWidth =
        (width & 3) != 0 && source.biWidth > 0 ? static_cast<unsigned long>(source.biWidth) : width % 400u;
  }
  return chunks;
}

// Checks the display bitmap through a context of its own, as a window would
// read it: its size and depth as Create made it, and exactly its rows copied.
void CheckDisplay(HBITMAP bitmap, LONG width, LONG height, WORD depth) {
  Source format = {};
  format.header.biSize = sizeof(BITMAPINFOHEADER);
  HDC dc = CreateCompatibleDC(nullptr);
  FUZZ_EXPECT(GetDIBits(dc, bitmap, 0, 0, nullptr, reinterpret_cast<BITMAPINFO*>(&format), DIB_RGB_COLORS) !=
              0);
  FUZZ_EXPECT(format.header.biWidth == width && format.header.biHeight == height);
  FUZZ_EXPECT(format.header.biBitCount == depth);
  const uint64_t bytes = Stride(static_cast<uint64_t>(width), depth) * static_cast<uint64_t>(height);
  GuardedBuffer rows(static_cast<size_t>(bytes));
  FUZZ_EXPECT(GetDIBits(dc, bitmap, 0, static_cast<UINT>(height), rows.Data(),
                        reinterpret_cast<BITMAPINFO*>(&format), DIB_RGB_COLORS) == height);
  FUZZ_EXPECT(rows.UntouchedFrom(static_cast<size_t>(bytes)));
  DeleteDC(dc);
}

long FileSize(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0 ? static_cast<long>(info.st_size) : -1;
}

class SavingImage : public CImage {
 public:
  using CImage::Save;
};

std::string g_file;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::SwitchLogOn();
  g_file = fuzz::ScratchFolder() + "/preview.bmp";
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzInput in(data, size);
  Source source = DecodeSource(in);
  const int32_t colorMode = in.U8() % 7;
  const uint8_t displayCode = in.U8();
  SIZE display = {static_cast<LONG>(in.U16() % 400u), static_cast<LONG>(in.U16() % 400u)};
  if ((displayCode & 0x30) == 0x30) display = {static_cast<LONG>(display.cx) - 200, INT32_MAX};
  const bool nullDisplay = (displayCode & 3) == 0;
  const bool nullPalette = (in.U8() & 1) != 0;
  const int32_t direction = in.U8() % 5;
  const std::vector<Chunk> chunks = DecodeChunks(in, source.header);
  in.Pixels(reinterpret_cast<uint8_t*>(source.colours), sizeof source.colours, 0);

  const LONG width = nullDisplay ? source.header.biWidth : display.cx;
  const LONG height = nullDisplay ? source.header.biHeight : display.cy;
  const WORD depth = colorMode == cmTrueColor ? 24 : colorMode == cmPalette || colorMode == cmGray ? 8 : 1;
  if (width > 0 && height > 0) {
    // Sections past 2 GB are refused without being allocated, and still run.
    const uint64_t section = Stride(static_cast<uint64_t>(width), depth) * static_cast<uint64_t>(height);
    if (section > kLargestBuffer && section <= 0x7FFFFFFFu) return 0;
  }

  std::vector<RGBQUAD> palette(256);
  in.Pixels(reinterpret_cast<uint8_t*>(palette.data()), palette.size() * sizeof(RGBQUAD), 1024);
  const Source given = source;
  SavingImage preview;
  const int created =
      preview.Create(reinterpret_cast<BITMAPINFO*>(&source), static_cast<ColorMode>(colorMode),
                     nullDisplay ? nullptr : &display, nullPalette ? nullptr : palette.data(),
                     static_cast<UpdateDirection>(direction));
  FUZZ_EXPECT(memcmp(&given, &source, sizeof source) == 0);
  FUZZ_EXPECT(created == 0 || created == 1);
  FUZZ_EXPECT((created == 1) == (static_cast<HBITMAP>(preview) != nullptr));
  if (created == 1) FUZZ_EXPECT(width > 0 && height > 0 && colorMode >= cmBlackWhite && colorMode <= cmGray);

  size_t offset = 0;
  for (const Chunk& chunk : chunks) {
    // Raw rows are converted into a buffer of whole bitmap rows first.
    if (chunk.raw && chunk.rawWidth != 0) {
      const bool columns = direction == udRight || direction == udLeft;
      const uint64_t bitmapWidth = columns                     ? chunk.rawWidth
                                   : source.header.biWidth > 0 ? source.header.biWidth
                                                               : 0;
      if (chunk.size / (3u * chunk.rawWidth) * Stride(bitmapWidth, 24) > kLargestBuffer) continue;
    }
    std::vector<uint8_t> bytes(chunk.size);
    in.Pixels(bytes.data(), bytes.size(), offset);
    offset += bytes.size();
    const std::vector<uint8_t> original = bytes;
    void* pointer = chunk.nullData ? nullptr : bytes.empty() ? static_cast<void*>(&offset) : bytes.data();
    if (chunk.raw) {
      preview.AppendRawData(chunk.rawWidth, pointer, chunk.size);
    } else {
      preview.AppendData(pointer, chunk.size);
    }
    FUZZ_EXPECT(bytes == original);
  }
  if (created == 1) CheckDisplay(preview, width, height, depth);

  remove(g_file.c_str());
  preview.Save(g_file.c_str());
  if (created == 1) {
    const long table = depth == 24 ? 0 : 4L << depth;
    FUZZ_EXPECT(FileSize(g_file) == 54 + table + static_cast<long>(Stride(width, depth) * height));
  } else {
    FUZZ_EXPECT(FileSize(g_file) == -1);
  }
  return 0;
}
