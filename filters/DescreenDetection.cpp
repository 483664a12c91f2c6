// SPDX-License-Identifier: MIT
// The detection steps of CImageDescreen as members, one call per step: the
// window, the flatness test, the median of nine, the connectivity flags and
// the edge count. Apply runs the same inline functions in its pixel loop.
#include "filters/DescreenDetection.h"

#include "filters/ImageDescreen.h"

// Adapts the inline detection functions to the object's window, flatness flags and resolution. For
// each pixel the window has to be brought to the column before edges are detected, since detection
// reads only what the window holds. Columns must be visited from 0 upwards without gaps: both the
// window and the flag stores are shifted in place by one column per call. Only plane 0 takes part
// in the edge decision; the other two planes are followed for 24-bit data alone and otherwise keep
// their old contents.
void CImageDescreen::windowGeneration(unsigned char* pLinesY, unsigned char* pLinesCb,
                                      unsigned char* pLinesCr, int x, int width, unsigned int bpp) {
  descreen::FollowColumn(&m_window[0][0][0], pLinesY, x, width);
  if (bpp == 24) {
    descreen::FollowColumn(&m_window[1][0][0], pLinesCb, x, width);
    descreen::FollowColumn(&m_window[2][0][0], pLinesCr, x, width);
  }
}

bool CImageDescreen::minMax(int threshold, unsigned char a1, unsigned char a2, unsigned char a3,
                            unsigned char a4, unsigned char a5, unsigned char a6, unsigned char a7,
                            unsigned char a8) {
  const int values[8] = {a1, a2, a3, a4, a5, a6, a7, a8};
  return descreen::SpanAtMost(threshold, values);
}

bool CImageDescreen::medianValueCalculation(int& median, int a1, int a2, int a3, int a4, int a5, int a6,
                                            int a7, int a8, int a9) {
  const int values[9] = {a1, a2, a3, a4, a5, a6, a7, a8, a9};
  return descreen::MedianOfNine(median, values);
}

int CImageDescreen::ccFlag(int median, int unique, unsigned char s1, unsigned char s2, unsigned char s3,
                           unsigned char s4, unsigned char s5, unsigned char s6, unsigned char s7,
                           unsigned char s8, unsigned char s9, int* pLow, int* pHigh) {
  const int samples[9] = {s1, s2, s3, s4, s5, s6, s7, s8, s9};
  descreen::GridFlags(median, unique != 0, samples, pLow, pHigh);
  return 1;
}

int CImageDescreen::realEdgeDetection(int width, int xCentre, unsigned char* pFlagsLow,
                                      unsigned char* pFlagsHigh, unsigned char* pRecentLow,
                                      unsigned char* pRecentHigh) {
  static_assert(T_MIN_MAX1 == descreen::kFlatThreshold, "one flatness threshold");
  const descreen::EdgeState state = {&m_window[0][0][0], &m_bFlatHere, &m_bFlatNext, CC_MASK};
  switch (descreen::ResolutionOf(m_nDpi)) {
    case descreen::Resolution::k600:
      return descreen::DetectEdges<descreen::Resolution::k600>(state, width, xCentre, pFlagsLow, pFlagsHigh,
                                                               pRecentLow, pRecentHigh);
    case descreen::Resolution::k300:
      return descreen::DetectEdges<descreen::Resolution::k300>(state, width, xCentre, pFlagsLow, pFlagsHigh,
                                                               pRecentLow, pRecentHigh);
    case descreen::Resolution::kNone: break;
  }
  return descreen::DetectEdges<descreen::Resolution::kNone>(state, width, xCentre, pFlagsLow, pFlagsHigh,
                                                            pRecentLow, pRecentHigh);
}
