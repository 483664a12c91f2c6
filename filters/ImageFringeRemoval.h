// SPDX-License-Identifier: MIT
// Removal of colour fringes round dark text in 24-bit colour strips.
#pragma once

#include <cstdint>

#include "filters/ImageBuffer.h"
#include "filters/Vector.h"
#include "filters/YIQTripple.h"
#include "frame/StripProtocol.h"
#include "platform/Export.h"

// The chroma |I| + |Q| from which a pixel counts as coloured.
extern IMAGEPROCESSING_API const double c_nFringeTextThreshold;

// Finds pixels that carry colour although the neighbourhood round them is
// dark, low-colour text (the fringes a colour sensor leaves where its rows do
// not quite meet) and replaces their colour, not their brightness, by the
// median colour of the neighbourhood. Pixels of 3 bytes, red first; source and
// destination rows padded to the alignment given to Create, padding neither
// read nor written.
//
// The window is M rows by M columns, sampled every `step` pixels: M = 3 below
// 300 dpi, 5 up to 599 dpi, 9 from 600 dpi. Between strips the filter keeps
// the last M rows (in YIQ) and the last half = M / 2 source rows, and emits
// each row half rows after it came in: a call with n new rows writes
// calcOutputHeight(n, stage) rows, which is 0 until more than half rows have
// arrived, n after that, and at fsLast n plus the half rows still held. The
// first and last half rows and columns of an image pass unchanged.
//
// fsLast flushes and frees the window; so do Create and fsFirst, which
// therefore never lets a new image see rows of one abandoned without fsLast.
class IMAGEPROCESSING_API CImageFringeRemoval {
 public:
  CImageFringeRemoval();
  ~CImageFringeRemoval();
  CImageFringeRemoval(const CImageFringeRemoval&) = delete;
  CImageFringeRemoval& operator=(const CImageFringeRemoval&) = delete;

  // Chooses the window for the resolution and frees every buffer. `align` is
  // the row alignment of source and destination (a power of two up to 256).
  void Create(unsigned int dpi, unsigned int align);
  // The window side M; 0 before Create.
  unsigned int GetBufferSize() const;
  // One strip of `height` rows. Without a destination answers the bytes the
  // call would write and takes no rows; with one (also when it will receive
  // nothing) takes the rows, writes those it can emit and answers their bytes;
  // c_ulApplyFailed on failure; 0 for a stage that is none of the three.
  unsigned long Apply(unsigned long width, unsigned long height, unsigned int bpp, unsigned char const* src,
                      FilterStage stage, unsigned char* dst);

 protected:
  // Rows a call of `stage` with `height` new rows emits.
  unsigned long calcOutputHeight(unsigned long height, FilterStage stage);
  // Takes one source row (null while flushing) and writes at most one row to
  // dst; true when it wrote one.
  bool process(unsigned char const* src, unsigned char* dst, unsigned long width);
  // process without the filtering: every row comes out unchanged, half rows
  // late.
  bool processBorder(unsigned char const* src, unsigned char* dst, unsigned long width);

 private:
  bool CreateBuffers(unsigned long width);
  void ReleaseBuffers();
  // Whether process may run on a row of `width` pixels: the window exists and
  // is at least that wide.
  bool CanProcess(unsigned long width) const;
  // The border case of process: emits the oldest delayed row once the window
  // holds more than half rows and no more than half of them are empty.
  bool EmitDelayedRow(unsigned char* dst, unsigned long width);
  void FilterCentreRow(unsigned char* dst, unsigned long width);
  // Whether the neighbourhood of column x of the centre row is text, whose
  // pixel then takes the neighbourhood's median colour; the caller has found
  // that no more than half of its samples are coloured. Writes the I and Q of
  // sample k to is[k * kMiddleValueLanes] and qs[k * kMiddleValueLanes].
  bool IsTextNeighbourhood(const SYIQTripple* const* lines, unsigned long x, double* is, double* qs);

  uint32_t m_nRowsOut;                    // rows emitted since fsFirst
  uint32_t m_nRowsIn;                     // source rows taken since fsFirst
  uint32_t m_nRowAlignment;               // of source and destination rows
  uint32_t m_nMaskSize;                   // window side M
  uint32_t m_nHalf;                       // M / 2
  int32_t m_nHitThreshold;                // dark, low-colour samples that mark a text neighbourhood
  uint32_t m_nStep;                       // sampling step of the window
  CImageBuffer<SYIQTripple> m_YIQWindow;  // the last M rows
  CImageBuffer<SRGBTripple> m_RGBDelay;   // the last half source rows as they came
  CVector<double> m_vChroma;              // per sample of the window: |I| + |Q|
  CVector<double> m_vSamples;             // and brightness Y
};
