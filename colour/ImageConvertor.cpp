// SPDX-License-Identifier: MIT
// The diffusion loop is written once per direction and output kind, so that
// the pixel loop holds no test of either. An error within -2 to 2 is turned
// into 0 before it is spread: it then adds nothing and leaves the carry at
// the error row's value, which is what not spreading it means, without a
// branch that the data would mispredict.
#include "colour/ImageConvertor.h"

#include "colour/ColourKey.h"
#include "colour/ErrorNoise.h"
#include "frame/PixelHelpers.h"

namespace {

constexpr int kChannels = 3;

// The error if it is to be spread, else 0.
inline int32_t Spread(int32_t error) { return static_cast<uint32_t>(error + 2) > 4u ? error : 0; }

inline uint32_t Clamp(int32_t value) {
  return static_cast<uint32_t>(value < 0 ? 0 : value > 255 ? 255 : value);
}

// Spreads the error of channel value `source` given the chosen `level`:
// updates the row around x and answers the carry to the next pixel.
inline int32_t SpreadError(int32_t* row, intptr_t x, intptr_t step, int32_t source, int32_t level) {
  const int32_t error = Spread(source - level);
  const int32_t ahead = row[x + step];  // read before this pixel adds to it
  row[x - step] += (3 * error) >> 4;
  row[x] += (5 * error) >> 4;
  row[x + step] = ahead + (error >> 4);
  return ((7 * error) >> 4) + ahead;
}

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
    for (int k = 0; k < kChannels; ++k) m_errorRows[k] = m_errorStorage + static_cast<size_t>(k) * (width + 2) + 1;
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
  for (int k = kChannels; k-- > 0;) FillErrorNoise(m_errorRows[k] - 1, static_cast<size_t>(m_width) + 2);
}

unsigned long CImageConvertor::Convert(unsigned long rows, unsigned char* source, unsigned char* destination) {
  return Diffuse<false>(rows, source, destination);
}

unsigned long CImageConvertor::Convert2RGB(unsigned long rows, unsigned char* source, unsigned char* destination) {
  return Diffuse<true>(rows, source, destination);
}

template <bool kToRgb>
unsigned long CImageConvertor::Diffuse(unsigned long rows, const unsigned char* source, unsigned char* destination) {
  const unsigned long answer = static_cast<unsigned long>(m_width) * rows;
  if (source == nullptr || destination == nullptr || m_width == 0 || m_errorStorage == nullptr) return answer;
  const unsigned char* table = m_colorMath.m_table;
  const RGBQUAD* palette = m_colorMath.m_palette;
  int32_t* const red = m_errorRows[0];
  int32_t* const green = m_errorRows[1];
  int32_t* const blue = m_errorRows[2];
  const intptr_t width = m_width;
  const size_t outputBytes = kToRgb ? 3 : 1;
  for (unsigned long y = 0; y < rows; ++y) {
    const unsigned char* in = source + static_cast<size_t>(y) * 3 * static_cast<size_t>(width);
    unsigned char* out = destination + static_cast<size_t>(y) * outputBytes * static_cast<size_t>(width);
    const bool leftToRight = ((m_rowsDone + y) & 1) == 0;
    const intptr_t step = leftToRight ? 1 : -1;
    intptr_t x = leftToRight ? 0 : width - 1;
    int32_t carryRed = red[x];
    int32_t carryGreen = green[x];
    int32_t carryBlue = blue[x];
    for (intptr_t n = 0; n < width; ++n, x += step) {
      const unsigned char* pixel = in + 3 * x;
      const int32_t r = pixel[0];
      const int32_t g = pixel[1];
      const int32_t b = pixel[2];
      const int32_t wantedRed = r + carryRed;
      const int32_t wantedGreen = g + carryGreen;
      const int32_t wantedBlue = b + carryBlue;
      unsigned char chosen;
      if (kToRgb) {
        chosen = table[ColourKey(Clamp(wantedRed), Clamp(wantedGreen), Clamp(wantedBlue))];
      } else if ((static_cast<uint32_t>(wantedRed) | static_cast<uint32_t>(wantedGreen) |
                  static_cast<uint32_t>(wantedBlue)) <= 255u) {
        chosen = table[ColourKey(wantedRed, wantedGreen, wantedBlue)];
      } else {
        chosen = m_colorMath.GetNearestColor2(wantedRed, wantedGreen, wantedBlue);
      }
      const RGBQUAD entry = palette[chosen];
      carryRed = SpreadError(red, x, step, r, entry.rgbRed);
      carryGreen = SpreadError(green, x, step, g, entry.rgbGreen);
      carryBlue = SpreadError(blue, x, step, b, entry.rgbBlue);
      if (kToRgb) {
        out[3 * x] = entry.rgbRed;
        out[3 * x + 1] = entry.rgbGreen;
        out[3 * x + 2] = entry.rgbBlue;
      } else {
        out[x] = chosen;
      }
    }
  }
  m_rowsDone += static_cast<uint32_t>(rows);
  return answer;
}
