// SPDX-License-Identifier: MIT
// CImageHistogram: level counts of 8-bit gray or 24-bit colour data fed in
// blocks of any size, and the mean, most frequent level and number of
// occupied levels of each channel.
#pragma once

#include "platform/Export.h"

// Four histograms of 256 unsigned 32-bit counters, by channel:
//   channel  8-bit data   24-bit data (bytes blue, green, red as in bitmaps)
//   0        gray level   brightness (77 byte 2 + 150 byte 1 + 29 byte 0 + 128) >> 8
//   1        -            byte 2 (red)
//   2        -            byte 1 (green)
//   3        -            byte 0 (blue)
// At depth 8 every query reads channel 0 whatever channel is asked. The
// object holds nothing but its counters: blocks are counted whole, a trailing
// partial pixel is ignored, and counts accumulate until the next Create.
class IMAGEPROCESSING_API CImageHistogram {
 public:
  // Allocates and zeroes the counters; depth not set (0).
  CImageHistogram();
  virtual ~CImageHistogram();
  CImageHistogram(const CImageHistogram&) = delete;
  CImageHistogram& operator=(const CImageHistogram&) = delete;

  // Zeroes the counters; stores 8 or 24 as the depth and answers true. Other
  // depths answer false and keep the depth; without counters, false.
  bool Create(unsigned int bpp);
  // Counts `size` bytes of data at the depth set; false without counters or
  // depth, and for null data of a nonzero size.
  bool AddStatistics(unsigned char* data, unsigned long size);

  // The 256 counters of a channel (0 to 3), or null for another channel.
  unsigned int* GetHistogram(int channel) const;
  // Mean level of a channel, 0.0 when it is empty or not valid; the number of
  // samples is written through `total` when it is given and the channel valid.
  double GetMean(int channel, unsigned long* total);
  // The largest counter of a channel, its lowest level through `level`; 0
  // with level 0 for an empty histogram, 0 for a channel that is not valid.
  unsigned long GetMaxCount(int channel, unsigned char* level);
  // Number of levels of a channel whose counter exceeds `threshold`.
  unsigned long GetCount(int channel, unsigned long threshold);

 private:
  // The counters of a channel as the queries read them, or null.
  const unsigned int* Channel(int channel) const;

  unsigned int m_depth;
  unsigned int* m_counts;  // 4 x 256
};
