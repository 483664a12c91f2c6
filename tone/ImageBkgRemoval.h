// SPDX-License-Identifier: MIT
// Background removal: lifts the light paper background of a gray or colour
// page to white through one 256-entry contrast table, and estimates from a
// whole page the strength that does so.
#pragma once

#include <cstdint>

#include "platform/Export.h"
#include "tone/AutoBkgRemovalParams.h"

// The contrast table keeps levels up to the mid-tone A, stretches the levels
// from A to the background level B = 255 - ((255 - A) * strength + 50) / 100
// so that B reaches 255, and makes everything from B up white. A negative
// strength gives B = 255 and so the identity; strength 0 removes nothing.
//
// Apply keeps no rows between calls: every call processes and emits exactly
// the rows it is given, so an image may arrive in any number of strips. Lines
// are `m_alignment`-byte aligned; the bytes after the pixels of a line are
// neither read nor written.
class IMAGEPROCESSING_API CImageBkgRemoval {
 public:
  static const uint8_t DEFAULT_MIDTONE_VALUE = 150;
  // Luminance from which a pixel counts as light in the estimate.
  static const uint8_t DEFAULT_HIGHLIGTH_THRESHOLD = 150;
  // Lowest background level the estimate proposes.
  static const uint8_t DEFAULT_MIN_MONOABS_LEVEL = 180;
  static const uint32_t DEFAULT_BACKGROUND_STD_THRESHOLD = 5000;
  static const int32_t DEFAULT_BACKGROUND_OFFSET = 10;
  // What the estimate answers when it cannot run: outside the strength range.
  static const int32_t BAD_BACKGROUND_STRENGTH_VALUE = 101;
  static const uint32_t BACKGROUND_LEVEL_STD_THRESHOLD1 = 225;
  // Largest variance of a background block.
  static const uint32_t BACKGROUND_LEVEL_STD_THRESHOLD2 = 400;
  // Fewest light pixels in a background block.
  static const uint32_t HIGHLIGHT_PIXEL_THRESHOLD = 512;
  static const uint32_t DEFAULT_BLOCK_SIZE = 32;

  // Strength 0, mid-tone 150, alignment 1: removes nothing until a strength
  // is set.
  CImageBkgRemoval();

  // Stores the line alignment in bytes (a power of two up to 256 for Apply
  // and the estimate to accept the lines), sets strength and mid-tone and
  // builds the table. False when the strength is 0 (nothing will be removed);
  // an out-of-range strength is reported and used limited to -100..100.
  bool Create(int nBkgStrength, unsigned char midTone, unsigned int alignment);

  // Limits the strength to -100..100; false (with a report) when it had to.
  bool setBackgroundStrength(int nBkgStrength);
  int getBackgroundStrength() const;
  bool setMidToneValue(unsigned char midTone);
  unsigned int getMidToneValue() const;
  // Strength 0, mid-tone 150; the alignment stays.
  void resetToDefault();
  // The table for the current strength and mid-tone (built if needed), or
  // null when the strength is 0.
  const unsigned char* contrastTable();

  // Removes the background of `height` lines of `width` pixels at 8 (gray)
  // or 24 (red, green, blue) bits from `src` into `dst`. Answers the bytes of
  // the lines, also when `dst` is null (then nothing else happens); 0 when the
  // strength is 0; c_ulApplyFailed on invalid arguments.
  unsigned long Apply(unsigned long width, unsigned long height, unsigned int bitsPerPixel,
                      unsigned char* src, unsigned char* dst);

  // A strength for the whole page in `src` (-100..100; in practice 0..71 at
  // the default mid-tone), from the share and levels of its light, uniform
  // blocks; BAD_BACKGROUND_STRENGTH_VALUE when the arguments are refused.
  // The object's strength does not change.
  int CalcAutoBackgroundLevel(const SAutoBkgRemovalParams& params, unsigned long width, unsigned long height,
                              unsigned int bitsPerPixel, unsigned char* src);
  // The same with default parameters of the given block size.
  int CalcAutoBackgroundLevel(unsigned int blockSize, unsigned long width, unsigned long height,
                              unsigned int bitsPerPixel, unsigned char* src);

 protected:
  // Builds the table unless it is valid; false when the strength is 0.
  bool buildContrastTable();
  // Validates the estimate's arguments, reporting the first fault.
  bool checkParameters(const SAutoBkgRemovalParams& params, unsigned long width, unsigned long height,
                       unsigned int bitsPerPixel, unsigned char* src);

 private:
  uint8_t m_midTone;
  int32_t m_nBkgStrength;
  bool m_bTableValid;
  uint8_t m_contrastTable[256];
  uint32_t m_alignment;
};
