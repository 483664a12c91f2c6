// SPDX-License-Identifier: MIT
// A caller that includes the public header and nothing else, in any C++
// standard from C++11 on, with every warning an error: one class of each
// folder used, and the platform layer's names and macros shown absent (a
// name the header declared would clash with the caller's own of that name).
#include "Include/ImageProcessing.h"

#if defined(TRUE) || defined(FALSE) || defined(MAX_PATH) || defined(WINAPI) || defined(ERROR_SUCCESS) || \
    defined(DLL_PROCESS_ATTACH) || defined(PLATFORM_FUNCTION_SIGNATURE) || defined(PLATFORM_AVX2_KERNELS)
#  error "the public header defines macros of the platform layer"
#endif

// Names of the platform layer that a caller may use for its own purposes.
struct DWORD {};
struct BOOL {};
struct BYTE {};
struct HANDLE {};
struct HINSTANCE {};
struct LPVOID {};
struct PALETTEENTRY {};
struct ProcessorLevel {};
void PlatformCapProcessorLevel() {}
void HeapAlloc() {}
void GetLastError() {}

namespace {

int g_failures = 0;

void Check(bool condition, const char* what) {
  if (!condition) {
    ++g_failures;
    // No <cstdio>: the header alone must suffice, so failures are counted.
    (void)what;
  }
}

}  // namespace

int main() {
  // frame: the strip protocol's records and values.
  tagIMAGE_RECT rect = {};
  Check(sizeof(rect) == 16, "tagIMAGE_RECT is four 32-bit values");
  Check(fsLast == 2 && c_ulApplyFailed == 0xFFFFFFFFul, "strip protocol values");

  // tone: background removal of a light page.
  unsigned char page[16 * 16];
  for (unsigned i = 0; i < sizeof page; ++i) page[i] = 200;
  unsigned char out[16 * 16] = {};
  CImageBkgRemoval removal;
  Check(removal.Create(52, 150, 4), "background removal created");
  Check(removal.Apply(16, 16, 8, page, out) == 16ul * 16ul, "background removal wrote every pixel");
  Check(out[0] == 255, "a light page becomes white");

  // filters: a sharpening filter over one strip that is the whole image.
  CImageFilter filter;
  Check(filter.Create(sfSharpen3, 1) != 0, "filter created");
  unsigned char sharpened[16 * 16];
  Check(filter.Apply(16, 16, 8, page, fsFirst, sharpened) != c_ulApplyFailed, "filter applied");

  // geometry: a half turn of a 2 x 1 gray image.
  unsigned char pair[2] = {1, 2};
  unsigned char turned[2] = {};
  Check(CImageTransform::Rotate180(2, 1, 8, pair, turned) != 0 && turned[0] == 2, "half turn");

  // colour: the histogram of the page, and a palette's colour table.
  CImageHistogram histogram;
  Check(histogram.Create(8), "histogram created");
  Check(histogram.AddStatistics(page, sizeof page), "histogram counted");
  unsigned long total = 0;
  Check(histogram.GetMean(0, &total) == 200.0 && total == sizeof page, "histogram mean");
  RGBQUAD entry = {1, 2, 3, 0};
  Check(entry.rgbRed == 3, "RGBQUAD is blue first");

  // geometry/autocrop: nothing on the glass gives the whole image.
  CImageAutoCrop crop;
  Check(crop.Create(1, 75, 0.0), "automatic crop created");
  Check(crop.Apply(page, 16, 16) != 0, "automatic crop applied");
  Check(crop.getBBox().right == 16 && crop.getBBox().bottom == 16, "an empty glass gives the whole image");

  // preview: no bitmap before Create, and none for a missing source.
  CImage preview;
  Check(static_cast<HBITMAP>(preview) == nullptr, "no preview bitmap before Create");
  SIZE display = {8, 8};
  Check(preview.Create(nullptr, cmTrueColor, &display, nullptr, udDown) == 0, "a missing source is refused");

  // colour_management: nothing to convert with before Create.
  CImageColorManagement management;
  unsigned char pixel[3] = {1, 2, 3};
  Check(management.Apply(1, 1, 24, pixel, pixel) == c_ulApplyFailed, "colour management before Create");

  // Resample: an object that has not been created.
  CImageResample resample;
  (void)resample;

  return g_failures == 0 ? 0 : 1;
}
