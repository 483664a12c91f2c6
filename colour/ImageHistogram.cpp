// SPDX-License-Identifier: MIT
// The counting is done into copies of the histograms on the stack, taken in
// turn by consecutive samples, so that runs of one level (paper, black text)
// do not wait on their own previous increment; the copies are added to the
// counters at the end of each block.
#include "colour/ImageHistogram.h"

#include <cstdint>
#include <cstring>

#include "frame/PixelHelpers.h"
#include "platform/Platform.h"

namespace {

constexpr int kLevels = 256;
constexpr int kChannels = 4;
constexpr size_t kCounterBytes = sizeof(unsigned int) * kChannels * kLevels;

// No copy counts more than this many samples before it is added in, so that
// its 32-bit counters cannot wrap before the histogram's own would.
constexpr uint64_t kLargestRun = 0x40000000u;

void CountGray(const unsigned char* data, size_t size, unsigned int* counts) {
  uint32_t copies[4][kLevels];
  memset(copies, 0, sizeof copies);
  size_t i = 0;
  for (; i + 4 <= size; i += 4) {
    ++copies[0][data[i]];
    ++copies[1][data[i + 1]];
    ++copies[2][data[i + 2]];
    ++copies[3][data[i + 3]];
  }
  for (; i < size; ++i) ++copies[0][data[i]];
  for (int level = 0; level < kLevels; ++level) {
    counts[level] += copies[0][level] + copies[1][level] + copies[2][level] + copies[3][level];
  }
}

// `pixels` pixels of bytes blue, green, red.
void CountColour(const unsigned char* data, size_t pixels, unsigned int* counts) {
  uint32_t copies[2][kChannels][kLevels];
  memset(copies, 0, sizeof copies);
  const unsigned char* end = data + 3 * pixels;
  const unsigned char* p = data;
  for (; p + 6 <= end; p += 6) {
    ++copies[0][0][PixelBrightness(p[2], p[1], p[0])];
    ++copies[0][1][p[2]];
    ++copies[0][2][p[1]];
    ++copies[0][3][p[0]];
    ++copies[1][0][PixelBrightness(p[5], p[4], p[3])];
    ++copies[1][1][p[5]];
    ++copies[1][2][p[4]];
    ++copies[1][3][p[3]];
  }
  if (p < end) {
    ++copies[0][0][PixelBrightness(p[2], p[1], p[0])];
    ++copies[0][1][p[2]];
    ++copies[0][2][p[1]];
    ++copies[0][3][p[0]];
  }
  for (int channel = 0; channel < kChannels; ++channel) {
    for (int level = 0; level < kLevels; ++level) {
      counts[channel * kLevels + level] += copies[0][channel][level] + copies[1][channel][level];
    }
  }
}

}  // namespace

CImageHistogram::CImageHistogram()
    : m_depth(0),
      m_counts(static_cast<unsigned int*>(HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, kCounterBytes))) {}

CImageHistogram::~CImageHistogram() {
  if (m_counts != nullptr) HeapFree(GetProcessHeap(), 0, m_counts);
}

bool CImageHistogram::Create(unsigned int bpp) {
  if (m_counts == nullptr) return false;
  memset(m_counts, 0, kCounterBytes);
  if (bpp != 8 && bpp != 24) return false;
  m_depth = bpp;
  return true;
}

bool CImageHistogram::AddStatistics(unsigned char* data, unsigned long size) {
  if (m_counts == nullptr) return false;
  if (m_depth != 8 && m_depth != 24) return false;
  if (data == nullptr) return size == 0;
  if (m_depth == 8) {
    for (uint64_t done = 0; done < size;) {
      const uint64_t run = size - done < kLargestRun ? size - done : kLargestRun;
      CountGray(data + done, static_cast<size_t>(run), m_counts);
      done += run;
    }
    return true;
  }
  const uint64_t pixels = size / 3;
  for (uint64_t done = 0; done < pixels;) {
    const uint64_t run = pixels - done < kLargestRun ? pixels - done : kLargestRun;
    CountColour(data + 3 * done, static_cast<size_t>(run), m_counts);
    done += run;
  }
  return true;
}

const unsigned int* CImageHistogram::Channel(int channel) const {
  if (m_counts == nullptr) return nullptr;
  if (m_depth == 8) return m_counts;
  if (channel < 0 || channel >= kChannels) return nullptr;
  return m_counts + channel * kLevels;
}

unsigned int* CImageHistogram::GetHistogram(int channel) const {
  return const_cast<unsigned int*>(Channel(channel));
}

double CImageHistogram::GetMean(int channel, unsigned long* total) {
  const unsigned int* counts = Channel(channel);
  if (counts == nullptr) return 0.0;
  // Each product in 64 bits: a level of 255 holding more than 16,843,009
  // samples (a 600-dpi page of white) would wrap a 32-bit product.
  double sum = 0.0;
  uint32_t samples = 0;
  for (int level = 0; level < kLevels; ++level) {
    sum += static_cast<double>(static_cast<uint64_t>(level) * counts[level]);
    samples += counts[level];
  }
  if (total != nullptr) *total = samples;
  if (samples == 0) return 0.0;
  return sum / static_cast<double>(samples);
}

unsigned long CImageHistogram::GetMaxCount(int channel, unsigned char* level) {
  const unsigned int* counts = Channel(channel);
  if (counts == nullptr) return 0;
  unsigned int largest = counts[0];
  int at = 0;
  for (int i = 1; i < kLevels; ++i) {
    if (counts[i] > largest) {
      largest = counts[i];
      at = i;
    }
  }
  if (level != nullptr) *level = static_cast<unsigned char>(at);
  return largest;
}

unsigned long CImageHistogram::GetCount(int channel, unsigned long threshold) {
  const unsigned int* counts = Channel(channel);
  if (counts == nullptr) return 0;
  unsigned long levels = 0;
  for (int i = 0; i < kLevels; ++i) levels += counts[i] > threshold ? 1 : 0;
  return levels;
}
