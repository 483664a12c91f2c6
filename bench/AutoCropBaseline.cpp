// SPDX-License-Identifier: MIT
#include "bench/AutoCropBaseline.h"

#include <vector>

#if IMAGEPROCESSING_BENCH_OPENCV
#  include <opencv2/core.hpp>
#  include <opencv2/imgproc.hpp>
#endif

namespace bench {

#if IMAGEPROCESSING_BENCH_OPENCV
std::vector<std::vector<cv::Point>> BaselineDocumentContours(const uint8_t* pixels, uint32_t width,
                                                             uint32_t height, uint32_t bytesPerPixel,
                                                             double dpi) {
  const cv::Mat image(static_cast<int>(height), static_cast<int>(width),
                      bytesPerPixel == 3 ? CV_8UC3 : CV_8UC1, const_cast<uint8_t*>(pixels));
  cv::Mat gray;
  if (bytesPerPixel == 3) {
    cv::cvtColor(image, gray, cv::COLOR_RGB2GRAY);
  } else {
    gray = image;
  }
  cv::Mat mask;
  cv::threshold(gray, mask, 0, 255, cv::THRESH_BINARY_INV | cv::THRESH_OTSU);
  const int kernel = static_cast<int>(dpi / 10) | 1;
  cv::morphologyEx(mask, mask, cv::MORPH_CLOSE,
                   cv::getStructuringElement(cv::MORPH_RECT, cv::Size(kernel, kernel)));
  std::vector<std::vector<cv::Point>> contours;
  cv::findContours(mask, contours, cv::RETR_EXTERNAL, cv::CHAIN_APPROX_SIMPLE);
  std::vector<std::vector<cv::Point>> documents;
  for (std::vector<cv::Point>& contour : contours) {
    if (static_cast<double>(cv::boundingRect(contour).area()) >= dpi * dpi)
      documents.push_back(std::move(contour));
  }
  return documents;
}

testsupport::GlassBox BaselineCropBox(const uint8_t* pixels, uint32_t width, uint32_t height,
                                      uint32_t bytesPerPixel, double dpi) {
  cv::Rect box;
  for (const std::vector<cv::Point>& contour :
       BaselineDocumentContours(pixels, width, height, bytesPerPixel, dpi)) {
    const cv::Rect r = cv::boundingRect(contour);
    box = box.area() == 0 ? r : (box | r);
  }
  if (box.area() == 0) return {0, 0, static_cast<double>(width), static_cast<double>(height)};
  return {static_cast<double>(box.x), static_cast<double>(box.y), static_cast<double>(box.x + box.width),
          static_cast<double>(box.y + box.height)};
}
#endif

}  // namespace bench
