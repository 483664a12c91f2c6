// SPDX-License-Identifier: MIT
// The documents on the scanner glass one by one: the detection of the
// automatic crop run on a whole image, answering each accepted document's
// outline and skew instead of one box round them all. The same detection
// gives CImageAutoCrop its box, so the box round these outlines is that box.
#pragma once

#include <cstdint>

#include "frame/ImageRecords.h"
#include "platform/Export.h"

// One document found on the glass. The corners are in pixels of the full
// image, as edges (pixel k spans k .. k + 1), in the order top-left,
// top-right, bottom-right, bottom-left of the upright document; they may lie
// outside the image where a document runs over its border. The skew is in
// degrees, positive when the top side falls to the right (clockwise on the
// image, rows growing downward).
struct tagDOCUMENT_OUTLINE {
  double x[4];
  double y[4];
  double degrees;
};

// Sides of an outline: side k runs from corner k to corner k + 1.
enum : unsigned {
  c_uTopSide = 1u << 0,
  c_uRightSide = 1u << 1,
  c_uBottomSide = 1u << 2,
  c_uLeftSide = 1u << 3,
};

// Usage: Create with the bytes per pixel (1 for 8-bit gray, 3 for 24-bit
// colour) and the resolution in dots per inch, then Apply with the whole
// image (rows packed without padding, top row first), then read the
// documents in the detection's order (largest region first). The image is
// never changed. The object holds the outlines of the last Apply; it cannot
// be copied, since copying them could fail.
//
// Every document has two outlines. The detection's, measured at 75 dpi, has
// corners on whole working pixels and a skew good to a few tenths of a
// degree; the box is built from it. The refined one is measured again in the
// full image: each side's edge is located across the detected side to a
// fraction of a pixel and a line fitted through it, and the corners are
// where neighbouring lines meet; its skew is the mean direction of those
// sides. A side with too little evidence (it runs outside the image, or
// along something as dark as the document, or its edges fit no line near
// the detected one) keeps the detected line, and a document none of whose
// sides could be refined keeps the detection's outline. Cut documents
// upright with the refined outline.
class IMAGEPROCESSING_API CImageDocumentFinder {
 public:
  CImageDocumentFinder();
  CImageDocumentFinder(const CImageDocumentFinder& other) = delete;
  CImageDocumentFinder& operator=(const CImageDocumentFinder& other) = delete;
  ~CImageDocumentFinder();

  // Stores the settings and answers true; answers false and changes nothing
  // when the bytes per pixel are neither 1 nor 3, or when the resolution is 0
  // or does not fit 32 bits.
  bool Create(unsigned char bytesPerPixel, unsigned long resolution);

  // Forgets the last documents, analyses the image and answers its byte
  // count (bytes per pixel x width x height); a scan without any document
  // answers the byte count with no document. Answers 0 with no document when
  // the width or height is 0, the image is null, no successful Create came
  // first, the sizes are beyond what can be analysed, or memory ran out.
  unsigned long Apply(unsigned char const* image, unsigned long width, unsigned long height);

  // How many documents the last Apply found, and each of them; null for an
  // index beyond the count.
  unsigned long getCount() const;
  tagDOCUMENT_OUTLINE const* getDocument(unsigned long index) const;
  // The refined outline of a document, null for an index beyond the count.
  tagDOCUMENT_OUTLINE const* getRefinedDocument(unsigned long index) const;
  // The sides the refinement located (c_uTopSide and so on); the others keep
  // the detection's line. 0 for an index beyond the count and for a
  // document whose refined outline is the detection's.
  unsigned getRefinedSides(unsigned long index) const;

  // The box round the documents' corners, widened by the margin with the
  // rule and the units of CImageAutoCrop (25.4 adds 75 pixels on each side;
  // sides next to a dark border band stop at the band); the whole image when
  // there is no document. False, with the box (0, 0, 0, 0), when no Apply
  // succeeded.
  bool getBBox(double margin, tagIMAGE_RECT* box) const;

 private:
  struct Found;
  void Forget();

  Found* m_pDocuments;  // m_dwCount records from the process heap
  uint32_t m_dwCount;
  uint32_t m_dwResolution;     // dots per inch
  uint32_t m_dwBytesPerPixel;  // 1 or 3
  // What the box rule needs of the last detection.
  bool m_bAnalysed;
  uint32_t m_dwWidth;
  uint32_t m_dwHeight;
  int32_t m_nWorkWidth;
  int32_t m_nWorkHeight;
  double m_dScale;          // full-image pixels per working pixel
  int32_t m_nBandWidth[4];  // erased border bands: left, right, top, bottom
  int32_t m_nBandClear[4];
};
