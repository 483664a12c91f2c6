// SPDX-License-Identifier: MIT
// The hand-written builds of the document cut's inside columns: positions
// in 40.24 fixed point, one lane per output column, the neighbour pairs of
// the upper and the lower scan row fetched by gathers (32-bit for gray,
// 64-bit for colour) or, near upright, picked out of windows of the scan
// rows, and the blend done as the plain build does it, so every build gives
// the same bytes.
#pragma once

#include <cstddef>
#include <cstdint>

// Fixed-point bits below the pixel of the cut's scan positions.
constexpr int kDocumentCutFraction = 24;

// Inside columns of one output row: the scan and the bytes of its rows, the
// scan position of the first column and the step from one column to the
// next (|step| at most one pixel). The kernels take it by value, a copy the
// stores of their output cannot touch, so its fields stay in registers.
struct DocumentCutSpan {
  const uint8_t* image;
  size_t stride;
  int64_t x;
  int64_t y;
  int64_t stepX;
  int64_t stepY;
};

// Columns a hand-written build takes at once; it needs that many at least.
constexpr int64_t kDocumentCutAvx2Columns = 8;
constexpr int64_t kDocumentCutAvx512Columns = 16;

// Writes `count` output pixels of 1 (gray) or 3 (colour) bytes at `out`,
// each the blend of its four scan neighbours, all inside the scan, with the
// weights in 1/256 that the position's fraction gives. Each read goes at most
// two bytes past a right neighbour, and the row under the first column's
// lower neighbours is asked for ahead, so no lower neighbour may lie in the
// scan's last row. Defined where PLATFORM_AVX2_KERNELS (PLATFORM_AVX512_KERNELS)
// is 1; call them only where PlatformProcessorLevel() reaches their level.
void DocumentCutGrayAvx2(DocumentCutSpan span, int64_t count, uint8_t* out);
void DocumentCutColourAvx2(DocumentCutSpan span, int64_t count, uint8_t* out);
void DocumentCutGrayAvx512(DocumentCutSpan span, int64_t count, uint8_t* out);
void DocumentCutColourAvx512(DocumentCutSpan span, int64_t count, uint8_t* out);
// The same where the document is turned by less than about 19 degrees
// either way, not upside down: step x > 0 and 3 |step y| below one pixel,
// so that any four columns in a row read two neighbouring pairs of scan
// rows at most, within 16 bytes of each row. The neighbours come from such
// windows, starting at a column's left neighbour, by byte shuffles, without
// gathers. A window may run past its row into the next, the windows read
// the row under the lower neighbours, and the next two rows are asked for
// ahead, so no lower neighbour may lie in the scan's last three rows, and the
// scan's rows must hold 16 bytes at least.
void DocumentCutGrayNearUprightAvx2(DocumentCutSpan span, int64_t count, uint8_t* out);
void DocumentCutColourNearUprightAvx2(DocumentCutSpan span, int64_t count, uint8_t* out);
void DocumentCutGrayNearUprightAvx512(DocumentCutSpan span, int64_t count, uint8_t* out);
void DocumentCutColourNearUprightAvx512(DocumentCutSpan span, int64_t count, uint8_t* out);
