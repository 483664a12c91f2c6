// SPDX-License-Identifier: MIT
// CImageAutoCrop: checks its settings and the image, hands the detection its
// parameters and turns the detection's answer into the box.
#include "geometry/autocrop/ImageAutoCrop.h"

#include <climits>

#include "geometry/autocrop/DetectBoundingBox.h"

CImageAutoCrop::CImageAutoCrop()
    : m_bbox{0, 0, 0, 0}, m_dwResolution(0), m_dwBytesPerPixel(0), m_dMargin(0.0) {}

CImageAutoCrop::CImageAutoCrop(const CImageAutoCrop& other) = default;

CImageAutoCrop& CImageAutoCrop::operator=(const CImageAutoCrop& other) = default;

CImageAutoCrop::~CImageAutoCrop() = default;

bool CImageAutoCrop::Create(unsigned char bytesPerPixel, unsigned long resolution, double margin) {
  if (bytesPerPixel != 1 && bytesPerPixel != 3) return false;
  if (resolution == 0 || resolution > UINT32_MAX) return false;
  m_dwBytesPerPixel = bytesPerPixel;
  m_dwResolution = static_cast<uint32_t>(resolution);
  m_dMargin = margin;
  return true;
}

unsigned long CImageAutoCrop::Apply(unsigned char const* image, unsigned long width, unsigned long height) {
  m_bbox = tagIMAGE_RECT{0, 0, 0, 0};
  if (width == 0 || height == 0 || image == nullptr || m_dwResolution == 0) return 0;
  if (m_dwBytesPerPixel != 1 && m_dwBytesPerPixel != 3) return 0;
  if (width > UINT32_MAX || height > UINT32_MAX) return 0;
  // The byte count is the answer, so it must fit.
  if (width > ULONG_MAX / m_dwBytesPerPixel / height) return 0;
  const autocrop::AutoCropParams params = {m_dwResolution, autocrop::kWorkResolution, m_dMargin,
                                           autocrop::kJoinGap};
  autocrop::AutoCropAnswer answer;
  if (autocrop::DetectBoundingBox(image, static_cast<uint32_t>(width), static_cast<uint32_t>(height),
                                  8 * m_dwBytesPerPixel, params, &answer) != 1) {
    return 0;
  }
  m_bbox = tagIMAGE_RECT{answer.left, answer.top, answer.right, answer.bottom};
  return m_dwBytesPerPixel * width * height;
}

unsigned long CImageAutoCrop::getLeft() const { return m_bbox.left; }
unsigned long CImageAutoCrop::getTop() const { return m_bbox.top; }
unsigned long CImageAutoCrop::getRight() const { return m_bbox.right; }
unsigned long CImageAutoCrop::getBottom() const { return m_bbox.bottom; }
tagIMAGE_RECT const& CImageAutoCrop::getBBox() const { return m_bbox; }
