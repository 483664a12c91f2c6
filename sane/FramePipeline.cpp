// SPDX-License-Identifier: MIT
// Building the chain and moving rows through it.
#include "sane/FramePipeline.h"

#include <algorithm>
#include <cstring>

#include "sane/SaneLog.h"
#include "sane/StreamingStages.h"
#include "sane/WholeFrameStages.h"

namespace imgproc {

namespace {

SystemFilter KernelOf(SharpenKernel kernel) {
  switch (kernel) {
    case kSharpen3More: return sfSharpen3B;
    case kSharpen5: return sfSharpen5;
    default: return sfSharpen3;
  }
}

}  // namespace

std::unique_ptr<FramePipeline> FramePipeline::Create(const ProcessingSettings& settings,
                                                     const FrameLayout& layout) {
  std::unique_ptr<FramePipeline> pipeline(new FramePipeline(layout));
  auto& stages = pipeline->stages_;
  const bool colour = layout.bpp == 24;
  if (settings.descreen) stages.push_back(MakeDescreenStage(layout));
  if (settings.fringeRemoval && colour) stages.push_back(MakeFringeRemovalStage(layout));
  if (settings.backgroundAuto) {
    stages.push_back(MakeAutoBackgroundStage(layout));
  } else if (settings.backgroundStrength != 0) {
    stages.push_back(MakeBackgroundStage(layout, settings.backgroundStrength));
  }
  if (settings.exposureAuto) stages.push_back(MakeAutoExposureStage(layout));
  if (settings.colourCast && colour) stages.push_back(MakeColourCastStage(layout));
  if (settings.sharpen != kSharpenNone) {
    std::unique_ptr<StripStage> sharpen = MakeFilterStage(layout, KernelOf(settings.sharpen));
    if (!sharpen) return nullptr;
    stages.push_back(std::move(sharpen));
  }
  // The crop changes the layout, so nothing may follow it.
  if (settings.autoCrop) stages.push_back(MakeAutoCropStage(layout, settings.cropMarginMm));
  pipeline->started_.assign(stages.size(), false);
  pipeline->scratch_.resize(stages.size());
  return pipeline;
}

bool FramePipeline::Feed(const uint8_t* bytes, size_t count) {
  incoming_.insert(incoming_.end(), bytes, bytes + count);
  return PushWholeRows(false);
}

bool FramePipeline::Finish() {
  if (!PushWholeRows(true)) return false;
  if (!incoming_.empty()) {
    Log(1, "the frame ended %zu bytes into a row", incoming_.size());
    return false;
  }
  // A frame without rows has nothing for the stages to finish.
  return !anyRows_ || Close(0);
}

bool FramePipeline::PushWholeRows(bool all) {
  const size_t rowBytes = layout_.RowBytes();
  const size_t stripBytes = kStripRows * rowBytes;
  size_t at = 0;
  while (incoming_.size() - at >= stripBytes || (all && incoming_.size() - at >= rowBytes)) {
    const uint32_t rows = static_cast<uint32_t>(std::min(stripBytes, incoming_.size() - at) / rowBytes);
    anyRows_ = true;
    if (!Push(0, incoming_.data() + at, rows)) return false;
    at += rows * rowBytes;
  }
  incoming_.erase(incoming_.begin(), incoming_.begin() + static_cast<std::ptrdiff_t>(at));
  return true;
}

bool FramePipeline::Push(size_t index, const uint8_t* rows, uint32_t count) {
  if (index == stages_.size()) {
    Queue(rows, count * layout_.RowBytes());
    return true;
  }
  const FilterStage stage = started_[index] ? fsMiddle : fsFirst;
  started_[index] = true;
  std::vector<uint8_t>& out = scratch_[index];
  out.clear();
  if (!stages_[index]->Process(rows, count, stage, &out)) return false;
  // Only the last stage (the crop) changes the layout, and it writes only
  // with fsLast, so rows handed on here have the input's layout.
  const uint32_t written = static_cast<uint32_t>(out.size() / layout_.RowBytes());
  return written == 0 || Push(index + 1, out.data(), written);
}

bool FramePipeline::Close(size_t index) {
  if (index == stages_.size()) return true;
  std::vector<uint8_t>& out = scratch_[index];
  out.clear();
  if (!stages_[index]->Process(nullptr, 0, fsLast, &out)) return false;
  if (index + 1 == stages_.size()) {
    Queue(out.data(), out.size());
    return true;
  }
  const uint32_t written = static_cast<uint32_t>(out.size() / layout_.RowBytes());
  return (written == 0 || Push(index + 1, out.data(), written)) && Close(index + 1);
}

void FramePipeline::Queue(const uint8_t* bytes, size_t count) {
  // Taken bytes are dropped once they are most of the queue.
  if (taken_ > 0 && taken_ >= queue_.size() / 2) {
    queue_.erase(queue_.begin(), queue_.begin() + static_cast<std::ptrdiff_t>(taken_));
    taken_ = 0;
  }
  queue_.insert(queue_.end(), bytes, bytes + count);
  outputBytes_ += count;
}

size_t FramePipeline::Take(uint8_t* destination, size_t most) {
  const size_t count = std::min(most, Waiting());
  if (count > 0) memcpy(destination, queue_.data() + taken_, count);
  taken_ += count;
  return count;
}

FrameLayout FramePipeline::Output() const {
  FrameLayout layout = layout_;
  for (const auto& stage : stages_) layout = stage->Output(layout);
  return layout;
}

}  // namespace imgproc
