// SPDX-License-Identifier: MIT
// The built-in samples, synthetic colour scans: a text page on tinted paper
// at 300 dpi, its text with colour fringes, with light gray and colour ramps
// and a light photo; and a picture printed with a 65-line screen between
// ruled lines, copied at 200 dpi; and the whole glass with a letter and a
// photograph lying on it, turned. Each names the regions where the steps
// that suit it act.
#pragma once

#include <string>
#include <vector>

#include "tools/scanproc/Image.h"

namespace scanproc {

// Columns left..right-1, rows top..bottom-1.
struct SampleRegion {
  const char* name;
  uint32_t left, top, right, bottom;
};

struct SampleScan {
  const char* name;
  Image image;  // 24 bits
  std::vector<SampleRegion> regions;
  // The region of that name; null when there is none.
  const SampleRegion* Region(const std::string& name) const;
};

SampleScan MakeTextPage();
SampleScan MakeHalftonePage();
// A letter and a photograph lying turned on the lid of the glass, at 150 dpi.
SampleScan MakeGlassScan();

}  // namespace scanproc
