// SPDX-License-Identifier: MIT
// The chain of stages one frame runs through, in a fixed order: descreen,
// fringe removal, background removal, exposure correction, colour cast,
// sharpening, crop. Bytes come in as the wrapped device's sane_read gives
// them; whole rows go down the chain in strips of kStripRows (what scanproc
// uses by default, so both give the same bytes), and the processed bytes
// wait in a queue for the front end's sane_read.
#pragma once

#include <memory>
#include <vector>

#include "sane/ProcessingOptions.h"
#include "sane/StripStage.h"

namespace imgproc {

class FramePipeline {
 public:
  static constexpr uint32_t kStripRows = 64;

  // Null, logged, when a stage cannot take the layout. Colour-only stages
  // are left out of gray frames.
  static std::unique_ptr<FramePipeline> Create(const ProcessingSettings& settings, const FrameLayout& layout);

  // False when a stage failed; the frame is lost then.
  bool Feed(const uint8_t* bytes, size_t count);
  // The end of the frame: the last rows, and what the stages held back.
  // False when a stage failed or the frame ended inside a row.
  bool Finish();

  // Moves up to `most` processed bytes to `destination`; answers how many.
  size_t Take(uint8_t* destination, size_t most);
  size_t Waiting() const { return queue_.size() - taken_; }

  // The layout of the output, final once Finish succeeded.
  FrameLayout Output() const;
  // Processed rows so far (all of them after Finish).
  uint64_t OutputRows() const { return outputBytes_ / Output().RowBytes(); }

 private:
  explicit FramePipeline(const FrameLayout& layout) : layout_(layout) {}
  bool Push(size_t index, const uint8_t* rows, uint32_t count);
  bool Close(size_t index);
  bool PushWholeRows(bool all);
  void Queue(const uint8_t* bytes, size_t count);

  FrameLayout layout_;
  std::vector<std::unique_ptr<StripStage>> stages_;
  std::vector<bool> started_;
  std::vector<std::vector<uint8_t>> scratch_;  // one stage's output of one call
  std::vector<uint8_t> incoming_;              // bytes not yet a full strip
  std::vector<uint8_t> queue_;
  size_t taken_ = 0;
  uint64_t outputBytes_ = 0;
  bool anyRows_ = false;
};

}  // namespace imgproc
