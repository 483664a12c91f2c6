// SPDX-License-Identifier: MIT
// Convolution of 8-bit gray and 24-bit colour strips with one square kernel:
// a predefined one (SystemFilter) or one the caller supplies (tagFILTERINFO).
#pragma once

#include <cstdint>

#include "frame/StripProtocol.h"
#include "platform/Export.h"

// A kernel: side, divisor, offset and side x side coefficients row by row.
// Kernel row 0 applies to the row `half` rows above the centre, column 0 to
// the pixel `half` to the left. The record is variable-length: `data` is
// declared with one coefficient and the others follow it in the same block,
// so the (implicit) assignment copies the three header fields and data[0]
// only.
struct tagFILTERINFO {
  uint32_t size;    // odd, at least 3
  int32_t weight;   // the sum is divided by it, toward zero; 0 means 1
  int32_t add;      // added after the division
  int32_t data[1];  // size * size coefficients
};

// The predefined kernels. The numbers are what crosses the library boundary;
// letters tell apart kernels of the same kind and size.
enum SystemFilter : int32_t {
  sfNone = -1,  // no filter: Create leaves the object as it is
  sfSmooth3 = 0,
  sfSmooth3B = 1,
  sfSmooth5 = 2,
  sfSmooth5B = 3,
  sfSharpen3 = 4,
  sfSharpen3B = 5,
  sfSharpen5 = 6,
  sfSharpen5B = 7,
  sfLaplace4 = 8,          // 4-neighbour Laplacian, offset 128
  sfLaplace8 = 9,          // 8-neighbour Laplacian, offset 128
  sfLaplaceDiagonal = 10,  // 2 -1 2 / -1 -4 -1 / 2 -1 2
  sfLaplaceCross = 11,     // -1 2 -1 / 2 -4 2 / -1 2 -1
  sfLaplace5 = 12,
  sfReliefUpRight = 13,       // centre minus the upper-right neighbour, offset 128
  sfReliefUpLeft = 14,        // centre minus the upper-left neighbour, offset 128
  sfGradientFlatX = 15,       // left column minus right column, flat weights
  sfGradientFlatY = 16,       // bottom row minus top row, flat weights
  sfGradientX = 17,           // left minus right, 1-2-1 weights
  sfGradientDown = 18,        // bottom minus top, 1-2-1 weights
  sfGradientUp = 19,          // top minus bottom, 1-2-1 weights
  sfDifferenceDiagonal = 20,  // lower-right minus upper-left neighbour
  sfMeanCross3 = 21,          // flat means over a shape
  sfMeanDiamond5 = 22,
  sfMeanDisc5 = 23,
  sfMeanCross3B = 24,
  sfMeanX3 = 25,
  sfMeanX5 = 26,
  sfLaplace4B = 27,
  sfLaplace8B = 28,
  sfLaplaceCrossB = 29,
  sfDifferenceVertical = 30,   // upper minus lower neighbour
  sfDifferenceDiagonalB = 31,  // upper-left minus lower-right neighbour
  sfBell11 = 32,               // bell-shaped smoothing
  sfBell9 = 33,
  sfBell7 = 34,
  sfBell7B = 35,
  sfBell5 = 36,
  sfBell3 = 37,
  sfBell3B = 38,
  sfBell3C = 39,
  sfBell5B = 40,
  sfBell7C = 41,
  sfBell3D = 42,
  sfBell5C = 43,
  sfBell7D = 44,
  sfBell9B = 45,
  sfBell3E = 46,
  sfBell5D = 47,
  sfBell7E = 48,
  sfBell9C = 49,
};

struct RowConvolution;

// Each output sample is the kernel-weighted sum of the samples round it,
// divided by the weight toward zero, plus the offset, clamped to 0..255.
//
// Streaming: the object keeps 2 * half context rows (half = (size - 1) / 2)
// between calls and emits every row half rows late. fsFirst needs at least
// half rows and writes height - half rows; fsMiddle writes its height rows;
// fsLast reads no source and writes the last half rows. The first and last
// rows of the image are replicated above and below it; the leftmost and
// rightmost half pixels of every row are copied unfiltered. Source and
// destination rows have the same row bytes (the row alignment given to
// Create); padding bytes of destination rows are not written, and the
// destination must not overlap the source. Width, depth and row alignment
// stay the same from fsFirst to fsLast.
class IMAGEPROCESSING_API CImageFilter {
 public:
  CImageFilter();
  virtual ~CImageFilter();

  // A custom kernel of size x size coefficients, row by row, and the row
  // alignment in bytes. 1 on success, 0 on failure.
  int Create(unsigned int size, unsigned int weight, unsigned int add, int* data, unsigned int rowAlignment);
  // A predefined kernel; sfNone answers 1 and changes nothing.
  int Create(SystemFilter filter, unsigned int rowAlignment);
  // The kernel of a record; 0 for a null record.
  int Create(tagFILTERINFO* info, unsigned int rowAlignment);

  // 1 when the kernel is mirror-symmetric about its centre row and column.
  int IsSymmetric() const;
  // The object's own copy of the kernel, or null; the object keeps it.
  tagFILTERINFO* GetFilterInfo() const;

  // Filters one strip; answers the bytes written to `destination` or
  // c_ulApplyFailed (nothing written).
  unsigned long Apply(unsigned long width, unsigned long height, unsigned int bpp, unsigned char* source,
                      FilterStage stage, unsigned char* destination);

  CImageFilter(const CImageFilter&) = delete;
  CImageFilter& operator=(const CImageFilter&) = delete;

 protected:
  // (size - 1) / 2 of the kernel, 0 without one.
  unsigned int GetHalf();
  // One output sample from a pointer to the centre sample, the distance in
  // bytes to the next pixel of the same channel and to the next row.
  unsigned char Process(unsigned char* centre, unsigned int step, unsigned long stride);

 private:
  // Emits `rows` output rows: the working rows are the context rows followed
  // by `rows` new rows spaced `newStride` bytes apart (0 repeats one row).
  // Afterwards the context holds the last 2 * half working rows.
  void EmitRows(const unsigned char* newRows, uint32_t rows, uint32_t newStride, unsigned char* destination);
  void FreeContext();

  tagFILTERINFO* filter_;   // heads one block with the tables below
  unsigned char* context_;  // 2 * half rows of contextRowBytes_
  unsigned int half_;
  int symmetric_;
  unsigned int rowAlignment_;
  RowConvolution* rows_;          // in the block of filter_
  const unsigned char** window_;  // 2 * half + 1 row pointers, in the same block
  uint32_t contextWidth_;         // the image the context rows belong to
  uint32_t contextBpp_;
  uint32_t contextRowBytes_;
};
