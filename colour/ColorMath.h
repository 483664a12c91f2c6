// SPDX-License-Identifier: MIT
// CColorMath: a 256-entry palette and the entry nearest to a colour, found
// exactly by a full search or quickly through a table of 65,536 entries, one
// per 16-bit colour key, built when the palette is set.
#pragma once

#include "platform/Export.h"
#include "platform/PublicTypes.h"

// The key of (red, green, blue) is (red >> 3) | ((green >> 2) << 5) |
// ((blue >> 3) << 11); its table entry is the exact answer for the upper end
// of its cell (red and blue | 7, green | 3). Distances are squared Euclidean
// distances in red, green and blue; of equally near entries the lowest index
// wins.
class IMAGEPROCESSING_API CColorMath {
 public:
  // Allocates the palette and the table, both zeroed. If that fails, the
  // object has neither: SetPalette does nothing, GetPalette answers null and
  // the other members entry 0 or a zero entry.
  CColorMath();
  ~CColorMath();
  CColorMath(const CColorMath&) = delete;
  CColorMath& operator=(const CColorMath&) = delete;

  // Copies 256 entries when `palette` is not null, then rebuilds the table.
  void SetPalette(RGBQUAD* palette);
  RGBQUAD* GetPalette();
  // The entry at `index`; a zero entry for an index outside 0 to 255.
  RGBQUAD operator[](int index);
  // The table's answer when all three lie within 0 to 255, else the exact
  // nearest entry to the values as given.
  unsigned char GetNearestColor(int red, int green, int blue);
  // The table's answer for the colour clamped to 0 to 255.
  unsigned char GetNearestColorUI(int red, int green, int blue);

 private:
  friend class CImageConvertor;

  // The exact nearest entry, by a full search in index order.
  unsigned char GetNearestColor2(int red, int green, int blue);

  RGBQUAD* m_palette;
  unsigned char* m_table;
};
