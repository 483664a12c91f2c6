// SPDX-License-Identifier: MIT
// The documents on the glass as separate upright images, for the split step
// and the demo: CImageDocumentFinder finds their outlines (the refined ones,
// measured on the full image), CImageDocumentCut straightens and cuts each
// one, and the documents are put in reading order.
#pragma once

#include <string>
#include <vector>

#include "tools/scanproc/ImageFiles.h"

namespace scanproc {

struct SplitDocument {
  double x[4];     // corners in scan pixels, widened by the margin:
  double y[4];     // top-left, top-right, bottom-right, bottom-left
  double degrees;  // the skew that was straightened
  Image image;     // the document upright, at the scan's depth and resolution
};

struct SplitSettings {
  unsigned dpi = 0;
  double marginMm = 0;   // added round each document
  double minimumMm = 0;  // documents narrower or lower than this are left out
};

// The documents of an 8- or 24-bit scan in reading order: rows of documents
// from top to bottom (a document whose centre lies within the vertical
// extent of a row's first document joins that row), each row from left to
// right. Documents left out (below the minimum, or a degenerate outline)
// are described in `skipped`. False with a message when the finder fails.
bool SplitDocuments(const Image& scan, const SplitSettings& settings, std::vector<SplitDocument>* documents,
                    std::vector<std::string>* skipped, std::string* error);

// `path` with "-N" before its extension ("scan.png" gives "scan-2.png"), or
// at its end when it has none ("scan" gives "scan-2"; a name starting with
// a dot has no extension).
std::string NumberedName(const std::string& path, size_t number);

// Writes a whole image; a path without extension is written as PNM.
bool WriteWholeImage(const Image& image, const std::string& path, const WriteOptions& options,
                     std::string* error);

}  // namespace scanproc
