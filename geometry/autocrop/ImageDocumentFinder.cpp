// SPDX-License-Identifier: MIT
// CImageDocumentFinder: runs the automatic crop's detection and keeps each
// accepted document's outline, scaled from working to full-image pixels,
// beside that outline refined on the full image. The box is rebuilt from the
// detection's corners with the crop's own rule, so it matches
// CImageAutoCrop's box.
#include "geometry/autocrop/ImageDocumentFinder.h"

#include <climits>
#include <cmath>

#include "geometry/autocrop/DetectBoundingBox.h"
#include "geometry/autocrop/OutlineRefinement.h"

namespace {

constexpr double kDegreesPerRadian = 180.0 / 3.14159265358979323846;

}  // namespace

struct CImageDocumentFinder::Found {
  tagDOCUMENT_OUTLINE detected;
  tagDOCUMENT_OUTLINE refined;
  unsigned refinedSides;
};

CImageDocumentFinder::CImageDocumentFinder()
    : m_pDocuments(nullptr),
      m_dwCount(0),
      m_dwResolution(0),
      m_dwBytesPerPixel(0),
      m_bAnalysed(false),
      m_dwWidth(0),
      m_dwHeight(0),
      m_nWorkWidth(0),
      m_nWorkHeight(0),
      m_dScale(0.0),
      m_nBandWidth{0, 0, 0, 0},
      m_nBandClear{0, 0, 0, 0} {}

CImageDocumentFinder::~CImageDocumentFinder() { Forget(); }

void CImageDocumentFinder::Forget() {
  autocrop::ReleaseWork(m_pDocuments);
  m_pDocuments = nullptr;
  m_dwCount = 0;
  m_bAnalysed = false;
}

bool CImageDocumentFinder::Create(unsigned char bytesPerPixel, unsigned long resolution) {
  if (bytesPerPixel != 1 && bytesPerPixel != 3) return false;
  if (resolution == 0 || resolution > UINT32_MAX) return false;
  m_dwBytesPerPixel = bytesPerPixel;
  m_dwResolution = static_cast<uint32_t>(resolution);
  return true;
}

unsigned long CImageDocumentFinder::Apply(unsigned char const* image, unsigned long width,
                                          unsigned long height) {
  Forget();
  if (width == 0 || height == 0 || image == nullptr || m_dwResolution == 0) return 0;
  if (m_dwBytesPerPixel != 1 && m_dwBytesPerPixel != 3) return 0;
  if (width > UINT32_MAX || height > UINT32_MAX) return 0;
  if (width > ULONG_MAX / m_dwBytesPerPixel / height) return 0;
  // The margin plays no part in the detection, only in the box.
  const autocrop::AutoCropParams params = {m_dwResolution, autocrop::kWorkResolution, 0.0,
                                           autocrop::kJoinGap};
  autocrop::AutoCropDetection detection;
  const int found =
      autocrop::DetectDocuments(image, static_cast<uint32_t>(width), static_cast<uint32_t>(height),
                                8 * m_dwBytesPerPixel, params, &detection);
  const uint32_t count = found > 0 ? detection.documentCount : 0;
  void* block = found > 0 ? autocrop::AllocateWork(count, sizeof(Found), false) : nullptr;
  Found* documents = static_cast<Found*>(block);
  if (documents == nullptr) {
    autocrop::ReleaseDetection(&detection);
    return 0;
  }
  const double scale = detection.scale;
  for (uint32_t i = 0; i < count; ++i) {
    const autocrop::CropRegion& r = detection.documents[i];
    // Round the outline: top-left, top-right, bottom-right, bottom-left.
    const int corners[4] = {autocrop::kTopLeft, autocrop::kTopRight, autocrop::kBottomRight,
                            autocrop::kBottomLeft};
    tagDOCUMENT_OUTLINE& detected = documents[i].detected;
    for (int k = 0; k < 4; ++k) {
      detected.x[k] = r.QuadX(corners[k]) * scale;
      detected.y[k] = r.QuadY(corners[k]) * scale;
    }
    detected.degrees = r.angle == autocrop::kNoAngle ? 0.0 : r.angle * kDegreesPerRadian;
    documents[i].refinedSides =
        autocrop::RefineOutline(image, static_cast<uint32_t>(width), static_cast<uint32_t>(height),
                                m_dwBytesPerPixel, scale, detected, &documents[i].refined);
  }
  m_pDocuments = documents;
  m_dwCount = count;
  m_bAnalysed = true;
  m_dwWidth = static_cast<uint32_t>(width);
  m_dwHeight = static_cast<uint32_t>(height);
  m_nWorkWidth = detection.W;
  m_nWorkHeight = detection.H;
  m_dScale = scale;
  for (int side = 0; side < 4; ++side) {
    m_nBandWidth[side] = detection.bands[side].width;
    m_nBandClear[side] = detection.bands[side].clear;
  }
  autocrop::ReleaseDetection(&detection);
  return m_dwBytesPerPixel * width * height;
}

unsigned long CImageDocumentFinder::getCount() const { return m_dwCount; }

tagDOCUMENT_OUTLINE const* CImageDocumentFinder::getDocument(unsigned long index) const {
  return index < m_dwCount ? &m_pDocuments[index].detected : nullptr;
}

tagDOCUMENT_OUTLINE const* CImageDocumentFinder::getRefinedDocument(unsigned long index) const {
  return index < m_dwCount ? &m_pDocuments[index].refined : nullptr;
}

unsigned CImageDocumentFinder::getRefinedSides(unsigned long index) const {
  return index < m_dwCount ? m_pDocuments[index].refinedSides : 0;
}

bool CImageDocumentFinder::getBBox(double margin, tagIMAGE_RECT* box) const {
  *box = tagIMAGE_RECT{0, 0, 0, 0};
  if (!m_bAnalysed) return false;
  autocrop::AutoCropDetection detection{};
  detection.W = m_nWorkWidth;
  detection.H = m_nWorkHeight;
  detection.scale = m_dScale;
  detection.marginPixels = autocrop::MarginPixels(margin);
  for (int side = 0; side < 4; ++side)
    detection.bands[side] = autocrop::BorderBand{m_nBandWidth[side], m_nBandClear[side]};
  detection.wholeImage = m_dwCount == 0;
  autocrop::WorkingBox united = {m_nWorkWidth, 0, m_nWorkHeight, 0};
  for (uint32_t i = 0; i < m_dwCount; ++i) {
    const tagDOCUMENT_OUTLINE& d = m_pDocuments[i].detected;
    // Back to working pixels, where the corners are whole numbers; the
    // division undoes the scaling up to rounding, which the rounding removes.
    int64_t x[4], y[4];
    const int from[4] = {0, 1, 3, 2};  // outline order to the detection's corner order
    for (int k = 0; k < 4; ++k) {
      x[k] = autocrop::RoundHalfTowardZero(d.x[from[k]] / m_dScale);
      y[k] = autocrop::RoundHalfTowardZero(d.y[from[k]] / m_dScale);
    }
    autocrop::IncludeQuad(x, y, &united);
  }
  autocrop::AutoCropAnswer answer;
  autocrop::BoxFromUnion(united, detection, m_dwWidth, m_dwHeight, &answer);
  *box = tagIMAGE_RECT{answer.left, answer.top, answer.right, answer.bottom};
  return true;
}
