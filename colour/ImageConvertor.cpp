// SPDX-License-Identifier: MIT
// The diffusion loop is written once per direction and output kind, so that
// the pixel loop holds no test of either. The four shares of each possible
// error (-255 to 255) come from one small table, in which an error within
// -2 to 2 has four zero shares: adding them leaves the rows unchanged and
// the carry at the error row's value, which is what not spreading it means,
// without a branch that the data would mispredict.
#include "colour/ImageConvertor.h"

#include "colour/ColorMathStorage.h"
#include "colour/ColourKey.h"
#include "colour/ErrorNoise.h"
#include "frame/PixelHelpers.h"

namespace {

constexpr int kChannels = 3;

// What an error adds to the carry and to the error row behind, at and
// ahead of the pixel: 7e >> 4, 3e >> 4, 5e >> 4 and e >> 4, arithmetic
// shifts, or nothing for an error within -2 to 2.
struct Shares {
  int8_t carry;
  int8_t behind;
  int8_t here;
  int8_t ahead;
};

struct ShareTable {
  Shares byError[511];  // error + 255
};

constexpr ShareTable MakeShareTable() {
  ShareTable table{};
  for (int error = -255; error <= 255; ++error) {
    const int spread = error < -2 || error > 2 ? error : 0;
    table.byError[error + 255] =
        Shares{static_cast<int8_t>((7 * spread) >> 4), static_cast<int8_t>((3 * spread) >> 4),
               static_cast<int8_t>((5 * spread) >> 4), static_cast<int8_t>(spread >> 4)};
  }
  return table;
}

constexpr ShareTable kShares = MakeShareTable();

inline int32_t Clamp(int32_t value) { return value < 0 ? 0 : value > 255 ? 255 : value; }

}  // namespace

CImageConvertor::CImageConvertor() : m_errorStorage(nullptr), m_errorRows{}, m_width(0), m_rowsDone(0) {}

CImageConvertor::~CImageConvertor() { FreeErrors(); }

void CImageConvertor::FreeErrors() {
  if (m_errorStorage != nullptr) HeapFree(GetProcessHeap(), 0, m_errorStorage);
  m_errorStorage = nullptr;
  for (int32_t*& row : m_errorRows) row = nullptr;
  m_width = 0;
}

void CImageConvertor::Create(RGBQUAD* palette, unsigned long width) {
  m_rowsDone = 0;
  if (m_colorMath.GetPalette() == nullptr || width > 0xFFFFFFFFul) {
    FreeErrors();
    return;
  }
  if (m_errorStorage == nullptr || m_width < width) {
    FreeErrors();
    uint32_t rowBytes = 0;
    uint32_t bytes = 0;
    if (!CheckedRowBytes(static_cast<uint64_t>(width) + 2, 32, 1, &rowBytes) ||
        !CheckedBufferBytes(rowBytes, kChannels, &bytes)) {
      return;
    }
    m_errorStorage = static_cast<int32_t*>(HeapAlloc(GetProcessHeap(), 0, bytes));
    if (m_errorStorage == nullptr) return;
    for (int k = 0; k < kChannels; ++k)
      m_errorRows[k] = m_errorStorage + static_cast<size_t>(k) * (width + 2) + 1;
    m_width = static_cast<uint32_t>(width);
    ResetErrors();
  }
  m_width = static_cast<uint32_t>(width);
  m_colorMath.SetPalette(palette);
}

void CImageConvertor::ResetErrors() {
  m_rowsDone = 0;
  if (m_errorStorage == nullptr) return;
  // Each row from position -1 to width, last row first; the rows may lie
  // farther apart than that when they were made for a wider image.
  int32_t* const rows[kChannels] = {m_errorRows[0] - 1, m_errorRows[1] - 1, m_errorRows[2] - 1};
  FillErrorNoise(rows, kChannels, static_cast<size_t>(m_width) + 2);
}

unsigned long CImageConvertor::Convert(unsigned long rows, unsigned char* source,
                                       unsigned char* destination) {
  return Diffuse<false>(rows, source, destination);
}

unsigned long CImageConvertor::Convert2RGB(unsigned long rows, unsigned char* source,
                                           unsigned char* destination) {
  return Diffuse<true>(rows, source, destination);
}

uint32_t CImageConvertor::Outside(const ColorMathStorage& storage, int32_t red, int32_t green, int32_t blue) {
  const unsigned char index = WithinNearbyReach(red) && WithinNearbyReach(green) && WithinNearbyReach(blue)
                                  ? NearestEntryNearby(storage, red, green, blue)
                                  : m_colorMath.GetNearestColor2(red, green, blue);
  const RGBQUAD& entry = storage.palette[index];
  return uint32_t{entry.rgbRed} | uint32_t{entry.rgbGreen} << 8 | uint32_t{entry.rgbBlue} << 16 |
         static_cast<uint32_t>(index) << 24;
}

template <bool kToRgb>
unsigned long CImageConvertor::Diffuse(unsigned long rows, const unsigned char* source,
                                       unsigned char* destination) {
  const unsigned long answer = static_cast<unsigned long>(m_width) * rows;
  if (source == nullptr || destination == nullptr || m_width == 0 || m_errorStorage == nullptr) return answer;
  const size_t inRow = 3 * static_cast<size_t>(m_width);
  const size_t outRow = (kToRgb ? 3 : 1) * static_cast<size_t>(m_width);
  for (unsigned long y = 0; y < rows; ++y) {
    const unsigned char* in = source + y * inRow;
    unsigned char* out = destination + y * outRow;
    if (((m_rowsDone + y) & 1) == 0) {
      DiffuseRow<1, kToRgb>(in, out);
    } else {
      DiffuseRow<-1, kToRgb>(in, out);
    }
  }
  m_rowsDone += static_cast<uint32_t>(rows);
  return answer;
}

template <int kStep, bool kToRgb>
void CImageConvertor::DiffuseRow(const unsigned char* source, unsigned char* destination) {
  const ColorMathStorage& storage = *StorageOf(m_colorMath.m_palette);
  const uint32_t* const nearest = storage.nearest;
  const Shares* const shares = kShares.byError + 255;
  const intptr_t first = kStep > 0 ? 0 : static_cast<intptr_t>(m_width) - 1;
  int32_t* red = m_errorRows[0] + first;
  int32_t* green = m_errorRows[1] + first;
  int32_t* blue = m_errorRows[2] + first;
  const unsigned char* pixel = source + 3 * first;
  unsigned char* target = destination + (kToRgb ? 3 : 1) * first;
  int32_t carryRed = red[0];
  int32_t carryGreen = green[0];
  int32_t carryBlue = blue[0];
  for (uint32_t n = m_width; n > 0; --n) {
    const int32_t r = pixel[0];
    const int32_t g = pixel[1];
    const int32_t b = pixel[2];
    // The rows ahead as the previous rows left them, read before this
    // pixel adds to them.
    const int32_t aheadRed = red[kStep];
    const int32_t aheadGreen = green[kStep];
    const int32_t aheadBlue = blue[kStep];
    const int32_t wantedRed = r + carryRed;
    const int32_t wantedGreen = g + carryGreen;
    const int32_t wantedBlue = b + carryBlue;
    // The chosen entry's red, green, blue and index, in one word.
    uint32_t found;
    if (kToRgb) {
      found = nearest[ColourKey(Clamp(wantedRed), Clamp(wantedGreen), Clamp(wantedBlue))];
    } else if ((static_cast<uint32_t>(wantedRed) | static_cast<uint32_t>(wantedGreen) |
                static_cast<uint32_t>(wantedBlue)) <= 255u) {
      found = nearest[ColourKey(wantedRed, wantedGreen, wantedBlue)];
    } else {
      found = Outside(storage, wantedRed, wantedGreen, wantedBlue);
    }
    const int32_t levelRed = static_cast<int32_t>(found & 0xFF);
    const int32_t levelGreen = static_cast<int32_t>((found >> 8) & 0xFF);
    const int32_t levelBlue = static_cast<int32_t>((found >> 16) & 0xFF);
    // The error is that of the source byte, without its carry.
    const Shares& sharesRed = shares[r - levelRed];
    const Shares& sharesGreen = shares[g - levelGreen];
    const Shares& sharesBlue = shares[b - levelBlue];
    red[-kStep] += sharesRed.behind;
    green[-kStep] += sharesGreen.behind;
    blue[-kStep] += sharesBlue.behind;
    red[0] += sharesRed.here;
    green[0] += sharesGreen.here;
    blue[0] += sharesBlue.here;
    red[kStep] = aheadRed + sharesRed.ahead;
    green[kStep] = aheadGreen + sharesGreen.ahead;
    blue[kStep] = aheadBlue + sharesBlue.ahead;
    carryRed = sharesRed.carry + aheadRed;
    carryGreen = sharesGreen.carry + aheadGreen;
    carryBlue = sharesBlue.carry + aheadBlue;
    if (kToRgb) {
      target[0] = static_cast<unsigned char>(levelRed);
      target[1] = static_cast<unsigned char>(levelGreen);
      target[2] = static_cast<unsigned char>(levelBlue);
    } else {
      target[0] = static_cast<unsigned char>(found >> 24);
    }
    red += kStep;
    green += kStep;
    blue += kStep;
    pixel += 3 * kStep;
    target += (kToRgb ? 3 : 1) * kStep;
  }
}
