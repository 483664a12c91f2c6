// SPDX-License-Identifier: MIT
#include "bench/SplitBaseline.h"

#include <cmath>

#if IMAGEPROCESSING_BENCH_OPENCV
#  include <opencv2/core.hpp>
#  include <opencv2/imgproc.hpp>
#endif

#include "bench/AutoCropBaseline.h"

namespace bench {

#if IMAGEPROCESSING_BENCH_OPENCV
namespace {

constexpr double kPi = 3.14159265358979323846;

cv::Mat Wrap(const uint8_t* pixels, uint32_t width, uint32_t height, uint32_t bytesPerPixel) {
  return cv::Mat(static_cast<int>(height), static_cast<int>(width), bytesPerPixel == 3 ? CV_8UC3 : CV_8UC1,
                 const_cast<uint8_t*>(pixels));
}

}  // namespace

std::vector<BaselineOutline> BaselineOutlines(const uint8_t* pixels, uint32_t width, uint32_t height,
                                              uint32_t bytesPerPixel, double dpi) {
  std::vector<BaselineOutline> outlines;
  for (const std::vector<cv::Point>& contour :
       BaselineDocumentContours(pixels, width, height, bytesPerPixel, dpi)) {
    const cv::RotatedRect r = cv::minAreaRect(contour);
    // The rectangle's angle is that of its width side, clockwise on the
    // image; bring it within +-45 degrees, swapping the sides.
    double degrees = r.angle, w = r.size.width, h = r.size.height;
    while (degrees > 45) {
      degrees -= 90;
      std::swap(w, h);
    }
    while (degrees < -45) {
      degrees += 90;
      std::swap(w, h);
    }
    BaselineOutline o;
    o.degrees = degrees;
    o.width = w;
    o.height = h;
    const double a = degrees * kPi / 180, c = std::cos(a), s = std::sin(a);
    const double u[4] = {-w / 2, w / 2, w / 2, -w / 2}, v[4] = {-h / 2, -h / 2, h / 2, h / 2};
    // Contour points are pixel indices; the outline is in edges, half a
    // pixel further out, as the finder answers it.
    for (int k = 0; k < 4; ++k) {
      o.corners[k].x = r.center.x + 0.5 + u[k] * c - v[k] * s;
      o.corners[k].y = r.center.y + 0.5 + u[k] * s + v[k] * c;
    }
    outlines.push_back(o);
  }
  return outlines;
}

size_t BaselineCutAll(const uint8_t* pixels, uint32_t width, uint32_t height, uint32_t bytesPerPixel,
                      const std::vector<BaselineOutline>& outlines) {
  const cv::Mat image = Wrap(pixels, width, height, bytesPerPixel);
  size_t bytes = 0;
  for (const BaselineOutline& o : outlines) {
    const double cx = (o.corners[0].x + o.corners[2].x) / 2 - 0.5,
                 cy = (o.corners[0].y + o.corners[2].y) / 2 - 0.5;
    // Turns by -degrees about the centre, then moves the centre to the
    // middle of the output.
    cv::Mat m =
        cv::getRotationMatrix2D(cv::Point2f(static_cast<float>(cx), static_cast<float>(cy)), o.degrees, 1.0);
    const int w = static_cast<int>(std::lround(o.width)), h = static_cast<int>(std::lround(o.height));
    m.at<double>(0, 2) += (w - 1) / 2.0 - cx;
    m.at<double>(1, 2) += (h - 1) / 2.0 - cy;
    cv::Mat out;
    cv::warpAffine(image, out, m, cv::Size(w, h), cv::INTER_LINEAR, cv::BORDER_CONSTANT,
                   cv::Scalar::all(255));
    bytes += out.total() * out.elemSize();
  }
  return bytes;
}
#endif

}  // namespace bench
