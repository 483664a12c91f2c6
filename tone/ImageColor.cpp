// SPDX-License-Identifier: MIT
// The colour buffer, the single-precision channel means and the proposal
// drawn from them, and the saturating per-channel offsets of Apply.
#include "tone/ImageColor.h"

#include <cmath>
#include <cstring>

#include "frame/PixelHelpers.h"
#include "platform/Platform.h"

namespace {

bool ValidFormat(int32_t format) { return format >= 0 && format <= 4; }

// Bytes of channels 1, 2 and 3 within a pixel, per layout code.
constexpr uint32_t kChannelByte[5][3] = {{1, 2, 3}, {2, 1, 0}, {2, 3, 1}, {2, 1, 0}, {2, 1, 0}};

// Channel sums over a region, each addition rounded to single precision in
// scan order: the order is part of the result once a sum passes 2^24, so
// the loop stays sequential.
template <uint32_t Step, uint32_t O1, uint32_t O2, uint32_t O3>
void SumRegion(const uint8_t* buffer, uint32_t bytesPerLine, uint32_t left, uint32_t right, uint32_t top,
               uint32_t bottom, float (&sums)[3]) {
  float sum1 = 0.0f;
  float sum2 = 0.0f;
  float sum3 = 0.0f;
  for (uint32_t y = top; y < bottom; ++y) {
    const uint8_t* p = buffer + static_cast<size_t>(y) * bytesPerLine + static_cast<size_t>(left) * Step;
    for (uint32_t x = left; x < right; ++x, p += Step) {
      sum1 += p[O1];
      sum2 += p[O2];
      sum3 += p[O3];
    }
  }
  sums[0] = sum1;
  sums[1] = sum2;
  sums[2] = sum3;
}

void SumChannels(int32_t format, const uint8_t* buffer, uint32_t bytesPerLine, uint32_t left, uint32_t right,
                 uint32_t top, uint32_t bottom, float (&sums)[3]) {
  switch (format) {
    case 0: return SumRegion<4, 1, 2, 3>(buffer, bytesPerLine, left, right, top, bottom, sums);
    case 1: return SumRegion<4, 2, 1, 0>(buffer, bytesPerLine, left, right, top, bottom, sums);
    case 2: return SumRegion<4, 2, 3, 1>(buffer, bytesPerLine, left, right, top, bottom, sums);
    default: return SumRegion<3, 2, 1, 0>(buffer, bytesPerLine, left, right, top, bottom, sums);
  }
}

int32_t LimitOffset(int32_t offset) { return offset < -100 ? -100 : offset > 100 ? 100 : offset; }

// trunc((average - mean) x C) limited to -100..100, in double precision:
// only the stored means and average are single-precision values, the offset
// is not rounded to single precision before it is truncated. Limiting first
// keeps an extreme C from reaching the integer conversion.
int32_t ProposedOffset(float average, float mean, float c) {
  const double offset = (static_cast<double>(average) - static_cast<double>(mean)) * static_cast<double>(c);
  if (std::isnan(offset)) return 0;
  if (offset <= -100.0) return -100;
  if (offset >= 100.0) return 100;
  return static_cast<int32_t>(offset);
}

// Apply works on runs of 16 pixels: the offsets of one run are a fixed
// pattern of bytes, so the run is a plain byte loop the compiler vectorises
// into saturating adds and subtracts.
constexpr uint32_t kRunPixels = 16;

struct OffsetPattern {
  uint8_t add[4 * kRunPixels];  // what is added to each byte of a run, saturating at 255
  uint8_t sub[4 * kRunPixels];  // what is then subtracted, saturating at 0
};

inline uint8_t OffsetByte(uint8_t x, uint8_t add, uint8_t sub) {
  uint8_t up = static_cast<uint8_t>(x + add);
  up = up < x ? 255 : up;
  return up > sub ? static_cast<uint8_t>(up - sub) : 0;
}

// `pixels` whole pixels of Step bytes; each run is read completely before it
// is written, so source and destination may be the same.
template <uint32_t Step>
void OffsetPixels(const uint8_t* source, uint8_t* destination, size_t pixels, const OffsetPattern& pattern) {
  constexpr uint32_t kRunBytes = Step * kRunPixels;
  size_t done = 0;
  for (; done + kRunPixels <= pixels; done += kRunPixels, source += kRunBytes, destination += kRunBytes) {
    uint8_t run[kRunBytes];
    for (uint32_t j = 0; j < kRunBytes; ++j) run[j] = OffsetByte(source[j], pattern.add[j], pattern.sub[j]);
    memcpy(destination, run, kRunBytes);
  }
  const size_t rest = (pixels - done) * Step;
  for (size_t j = 0; j < rest; ++j) destination[j] = OffsetByte(source[j], pattern.add[j], pattern.sub[j]);
}

}  // namespace

CImageColor::CImageColor()
    : m_nFormat(-1),
      m_pBuffer(nullptr),
      m_dwStored(0),
      m_dwBytesPerPixel(0),
      m_dwBytesPerLine(0),
      m_dwWidth(0),
      m_dwHeight(0),
      m_colorValue{0, 0, 0},
      m_fAverage(-1.0f),
      m_fC(0.5f) {}

CImageColor::~CImageColor() { Release(); }

void CImageColor::Release() {
  if (m_pBuffer != nullptr) HeapFree(GetProcessHeap(), 0, m_pBuffer);
  m_pBuffer = nullptr;
}

int CImageColor::Create(ImageFormat format, unsigned long width, unsigned long height,
                        unsigned int alignment) {
  const int32_t code = format;
  if (!ValidFormat(code)) {
    m_nFormat = -1;
    return 0;
  }
  Release();
  m_nFormat = -1;
  m_dwStored = 0;
  m_dwBytesPerPixel = 0;
  m_dwBytesPerLine = 0;
  m_dwWidth = 0;
  m_dwHeight = 0;
  m_fAverage = -1.0f;
  const uint32_t bytesPerPixel = code <= 2 ? 4 : 3;
  uint32_t bytesPerLine = 0;
  uint32_t bufferBytes = 0;
  if (!CheckedRowBytes(width, 8ull * bytesPerPixel, alignment, &bytesPerLine) ||
      !CheckedBufferBytes(bytesPerLine, height, &bufferBytes)) {
    return 0;
  }
  m_pBuffer = static_cast<unsigned char*>(HeapAlloc(GetProcessHeap(), 0, bufferBytes));
  if (m_pBuffer == nullptr) return 0;
  m_nFormat = code;
  m_dwBytesPerPixel = bytesPerPixel;
  m_dwBytesPerLine = bytesPerLine;
  m_dwWidth = static_cast<uint32_t>(width);
  m_dwHeight = static_cast<uint32_t>(height);
  return 1;
}

int CImageColor::AddData(unsigned long lines, unsigned char* pixels, FilterStage stage) {
  if (m_pBuffer == nullptr) return 0;
  if (stage == fsFirst) {
    m_dwStored = 0;
    m_fAverage = -1.0f;
  } else if (stage != fsMiddle && stage != fsLast) {
    return 0;
  }
  // More lines than the image holds never fit, unless lines hold no bytes;
  // refusing them first keeps the byte count below from overflowing.
  if (m_dwBytesPerLine != 0 && lines > m_dwHeight) return 0;
  const uint64_t bytes = static_cast<uint64_t>(lines) * m_dwBytesPerLine;
  if (m_dwStored + bytes > static_cast<uint64_t>(m_dwHeight) * m_dwBytesPerLine) return 0;
  if (bytes == 0) return 1;
  if (pixels == nullptr) return 0;
  memcpy(m_pBuffer + m_dwStored, pixels, static_cast<size_t>(bytes));
  m_dwStored += static_cast<uint32_t>(bytes);
  return 1;
}

int CImageColor::GetBestColor(tagColorInfo* colorInfo, tagIMAGE_RECT* rect) {
  if (colorInfo == nullptr) return 0;
  uint32_t available = 0;
  if (m_dwBytesPerLine != 0) {
    available = m_dwStored / m_dwBytesPerLine;
    if (available > m_dwHeight) available = m_dwHeight;
  }
  uint32_t left = 0;
  uint32_t right = m_dwWidth;
  uint32_t top = 0;
  uint32_t bottom = available;
  if (rect != nullptr) {
    right = rect->right < m_dwWidth ? rect->right : m_dwWidth;
    left = rect->left < right ? rect->left : right;
    top = rect->top < available ? rect->top : available;
    bottom = rect->bottom < available ? rect->bottom : available;
    if (bottom < top) bottom = top;
  }
  if (left == right || top == bottom) {
    *colorInfo = tagColorInfo{0, 0, 0};
    m_fAverage = -1.0f;
    return 1;
  }
  if (!ValidFormat(m_nFormat)) return 0;

  float sums[3];
  SumChannels(m_nFormat, m_pBuffer, m_dwBytesPerLine, left, right, top, bottom, sums);
  // Each mean and the average are evaluated in double precision and rounded
  // to single precision once, when they are stored.
  const double columns = static_cast<double>(right - left);
  const double rows = static_cast<double>(bottom - top);
  float means[3];
  for (int k = 0; k < 3; ++k) means[k] = static_cast<float>(static_cast<double>(sums[k]) / columns / rows);
  m_fAverage = static_cast<float>(
      (static_cast<double>(means[0]) + static_cast<double>(means[1]) + static_cast<double>(means[2])) / 3.0);
  colorInfo->nChannel1 = ProposedOffset(m_fAverage, means[0], m_fC);
  colorInfo->nChannel2 = ProposedOffset(m_fAverage, means[1], m_fC);
  colorInfo->nChannel3 = ProposedOffset(m_fAverage, means[2], m_fC);
  return 1;
}

void CImageColor::SetColorValue(tagColorInfo colorInfo) {
  m_colorValue[0] = LimitOffset(colorInfo.nChannel1);
  m_colorValue[1] = LimitOffset(colorInfo.nChannel2);
  m_colorValue[2] = LimitOffset(colorInfo.nChannel3);
}

void CImageColor::SetCParam(float c) { m_fC = c; }

float CImageColor::GetCParam() { return m_fC; }

unsigned long CImageColor::Apply(unsigned long lines, unsigned char* source, unsigned char* destination) {
  uint32_t bytes = 0;
  if (!CheckedBufferBytes(m_dwBytesPerLine, lines, &bytes) || bytes == 0xFFFFFFFFu) return c_ulApplyFailed;
  if (bytes == 0) return 0;
  const uint32_t step = m_dwBytesPerPixel;
  const uint32_t pixelsPerLine = step == 0 ? 0 : m_dwBytesPerLine / step;
  if (pixelsPerLine > 0 && !ValidFormat(m_nFormat)) return c_ulApplyFailed;
  if (source == nullptr || destination == nullptr) return c_ulApplyFailed;
  if (pixelsPerLine == 0) {
    memmove(destination, source, bytes);
    return bytes;
  }

  OffsetPattern pattern = {};
  for (uint32_t j = 0; j < step * kRunPixels; ++j) {
    for (int k = 0; k < 3; ++k) {
      if (kChannelByte[m_nFormat][k] != j % step) continue;
      const int32_t offset = m_colorValue[k];
      pattern.add[j] = static_cast<uint8_t>(offset > 0 ? offset : 0);
      pattern.sub[j] = static_cast<uint8_t>(offset < 0 ? -offset : 0);
    }
  }
  void (*offsetPixels)(const uint8_t*, uint8_t*, size_t, const OffsetPattern&) =
      step == 4 ? OffsetPixels<4> : OffsetPixels<3>;
  const uint32_t tail = m_dwBytesPerLine - pixelsPerLine * step;
  if (tail == 0) {
    // Whole lines of whole pixels: the strip is one run of pixels.
    offsetPixels(source, destination, bytes / step, pattern);
    return bytes;
  }
  // The last bytes of each line make no whole pixel: they are copied, so
  // that no pixel reaches into the next line or past the strip.
  for (unsigned long y = 0; y < lines; ++y) {
    const size_t start = static_cast<size_t>(y) * m_dwBytesPerLine;
    offsetPixels(source + start, destination + start, pixelsPerLine, pattern);
    memmove(destination + start + pixelsPerLine * step, source + start + pixelsPerLine * step, tail);
  }
  return bytes;
}
