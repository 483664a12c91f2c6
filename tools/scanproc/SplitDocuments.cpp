// SPDX-License-Identifier: MIT
#include "tools/scanproc/SplitDocuments.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "Include/ImageProcessing.h"
#include "tools/scanproc/PnmFormat.h"
#include "tools/scanproc/System.h"

namespace scanproc {
namespace {

double Millimetres(double pixels, unsigned dpi) { return pixels * 25.4 / dpi; }

struct Found {
  tagDOCUMENT_OUTLINE outline;
  double top, bottom, left, centreY;
};

// Moves each corner outward by `pixels` along both sides of the turned
// rectangle.
void Widen(tagDOCUMENT_OUTLINE* o, double pixels) {
  const double a = o->degrees * 3.14159265358979323846 / 180;
  const double ax = std::cos(a) * pixels, ay = std::sin(a) * pixels;  // along the top side
  const double dx = -ay, dy = ax;                                     // down the left side
  const double along[4] = {-1, 1, 1, -1}, down[4] = {-1, -1, 1, 1};
  for (int k = 0; k < 4; ++k) {
    o->x[k] += along[k] * ax + down[k] * dx;
    o->y[k] += along[k] * ay + down[k] * dy;
  }
}

void ReadingOrder(std::vector<Found>* found) {
  std::sort(found->begin(), found->end(), [](const Found& a, const Found& b) { return a.top < b.top; });
  for (size_t first = 0; first < found->size();) {
    size_t end = first + 1;
    while (end < found->size() && (*found)[end].centreY <= (*found)[first].bottom) ++end;
    std::stable_sort(found->begin() + first, found->begin() + end,
                     [](const Found& a, const Found& b) { return a.left < b.left; });
    first = end;
  }
}

}  // namespace

bool SplitDocuments(const Image& scan, const SplitSettings& settings, std::vector<SplitDocument>* documents,
                    std::vector<std::string>* skipped, std::string* error) {
  documents->clear();
  skipped->clear();
  const ImageInfo& info = scan.info;
  const unsigned char bytes = static_cast<unsigned char>(info.bpp / 8);
  CImageDocumentFinder finder;
  if (!finder.Create(bytes, settings.dpi) || finder.Apply(scan.pixels.data(), info.width, info.height) == 0) {
    *error = "the document finder failed on a " + Describe(info) + " image";
    return false;
  }
  std::vector<Found> found;
  for (unsigned long i = 0; i < finder.getCount(); ++i) {
    Found f;
    f.outline = *finder.getRefinedDocument(i);
    Widen(&f.outline, settings.marginMm * settings.dpi / 25.4);
    const double* y = f.outline.y;
    f.top = std::min(std::min(y[0], y[1]), std::min(y[2], y[3]));
    f.bottom = std::max(std::max(y[0], y[1]), std::max(y[2], y[3]));
    f.left = std::min(std::min(f.outline.x[0], f.outline.x[1]), std::min(f.outline.x[2], f.outline.x[3]));
    f.centreY = (y[0] + y[1] + y[2] + y[3]) / 4;
    found.push_back(f);
  }
  ReadingOrder(&found);
  char text[200];
  for (size_t i = 0; i < found.size(); ++i) {
    const tagDOCUMENT_OUTLINE& o = found[i].outline;
    CImageDocumentCut cut;
    if (!cut.Create(bytes, info.width, info.height, o.x, o.y)) {
      snprintf(text, sizeof text, "document at %.0f, %.0f: degenerate outline, skipped", o.x[0], o.y[0]);
      skipped->push_back(text);
      continue;
    }
    const double width = Millimetres(cut.getWidth(), settings.dpi);
    const double height = Millimetres(cut.getHeight(), settings.dpi);
    if (width < settings.minimumMm || height < settings.minimumMm) {
      snprintf(text, sizeof text,
               "document at %.0f, %.0f: %.1f x %.1f mm, below the minimum of %g mm, skipped", o.x[0], o.y[0],
               width, height, settings.minimumMm);
      skipped->push_back(text);
      continue;
    }
    SplitDocument document;
    std::copy(o.x, o.x + 4, document.x);
    std::copy(o.y, o.y + 4, document.y);
    document.degrees = cut.getDegrees();
    ImageInfo layout = info;
    layout.width = static_cast<uint32_t>(cut.getWidth());
    layout.height = static_cast<uint32_t>(cut.getHeight());
    if (!document.image.Allocate(layout)) {
      *error = "a document of " + Describe(layout) + " is too large";
      return false;
    }
    if (cut.Apply(scan.pixels.data(), 0, layout.height, document.image.pixels.data()) == c_ulApplyFailed) {
      *error = "the document cut failed on a " + Describe(layout) + " document";
      return false;
    }
    documents->push_back(std::move(document));
  }
  return true;
}

std::string NumberedName(const std::string& path, size_t number) {
  const size_t slash = path.find_last_of(kPathSeparators);
  const size_t base = slash == std::string::npos ? 0 : slash + 1;
  const size_t dot = path.find_last_of('.');
  const std::string suffix = "-" + std::to_string(number);
  if (dot == std::string::npos || dot <= base) return path + suffix;
  return path.substr(0, dot) + suffix + path.substr(dot);
}

bool WriteWholeImage(const Image& image, const std::string& path, const WriteOptions& options,
                     std::string* error) {
  std::unique_ptr<ImageWriter> writer =
      OutputFormatOf(path).empty() ? CreatePnmWriter(path, error) : CreateImageWriter(path, options, error);
  return writer != nullptr && writer->Begin(image.info, error) &&
         writer->WriteRows(image.pixels.data(), image.info.height, error) && writer->Finish(error);
}

}  // namespace scanproc
