// SPDX-License-Identifier: MIT
// --preview: the image that comes out of the steps is appended strip by
// strip to a CImage, as a driver shows a scan while it comes in, and the
// preview is saved when the image is complete.
#pragma once

#include <memory>
#include <string>

#include "Include/ImageProcessing.h"
#include "tools/scanproc/ImageFiles.h"

namespace scanproc {

struct PreviewOptions {
  std::string path;    // ".bmp" is saved by the preview itself, others by scanproc's writers
  uint32_t width = 0;  // 0: fit within kPreviewLimit x kPreviewLimit
  uint32_t height = 0;
  UpdateDirection direction = udDown;
};

constexpr uint32_t kPreviewLimit = 1000;

// Parses "FILE[,size=WxH][,direction=down|up|right|left]".
bool ParsePreviewOption(const std::string& text, PreviewOptions* options, std::string* error);

// The display size of an image of width x height that fits within limit x
// limit keeping its aspect; smaller images keep their size.
void FitPreview(uint32_t width, uint32_t height, uint32_t limit, uint32_t* displayWidth,
                uint32_t* displayHeight);

// A writer that passes everything on to `output` and appends the rows to a
// preview of the options, saved before `output` is finished: a preview that
// cannot be made or saved fails the run and so leaves no output. Down
// appends each strip as it comes; up, right and left hold the image until
// its last row and then append it in strips from the bottom, from the left
// or from the right, so that the preview shows the image upright.
std::unique_ptr<ImageWriter> WithPreview(std::unique_ptr<ImageWriter> output, const PreviewOptions& options,
                                         const WriteOptions& writeOptions);

}  // namespace scanproc
