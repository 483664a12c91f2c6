// SPDX-License-Identifier: MIT
// The calls of one open device.
#include "sane/ImgprocDevice.h"

#include <cstring>

#include <sane/saneopts.h>

#include "sane/SaneLog.h"

namespace imgproc {

namespace {

// Bytes asked of the wrapped device per read.
constexpr SANE_Int kChunkBytes = 65536;

}  // namespace

ImgprocDevice::ImgprocDevice(const WrappedBackend& backend, SANE_Handle wrapped)
    : wrapped_(backend.Entries()), handle_(wrapped) {}

ImgprocDevice::~ImgprocDevice() {
  if (state_ == State::kPassing || state_ == State::kProcessing || state_ == State::kEnded)
    wrapped_.cancel(handle_);
  wrapped_.close(handle_);
}

SANE_Int ImgprocDevice::WrappedCount() const {
  SANE_Int count = 0;
  if (wrapped_.controlOption(handle_, 0, SANE_ACTION_GET_VALUE, &count, nullptr) != SANE_STATUS_GOOD ||
      count < 1) {
    return 1;
  }
  return count;
}

const SANE_Option_Descriptor* ImgprocDevice::Descriptor(SANE_Int option) const {
  const SANE_Int count = WrappedCount();
  if (option >= 0 && option < count) return wrapped_.getOptionDescriptor(handle_, option);
  return options_.Descriptor(option - count);
}

SANE_Status ImgprocDevice::Control(SANE_Int option, SANE_Action action, void* value, SANE_Int* info) {
  if (info != nullptr) *info = 0;
  const SANE_Int count = WrappedCount();
  if (option == 0) {
    if (action != SANE_ACTION_GET_VALUE || value == nullptr) return SANE_STATUS_INVAL;
    *static_cast<SANE_Int*>(value) = count + ProcessingOptions::kCount;
    return SANE_STATUS_GOOD;
  }
  if (option > 0 && option < count) return wrapped_.controlOption(handle_, option, action, value, info);
  if (option < count || option >= count + ProcessingOptions::kCount) return SANE_STATUS_INVAL;
  if (action != SANE_ACTION_GET_VALUE && (state_ == State::kPassing || state_ == State::kProcessing)) {
    return SANE_STATUS_DEVICE_BUSY;
  }
  return options_.Control(option - count, action, value, info);
}

uint32_t ImgprocDevice::WrappedResolution() const {
  const SANE_Int count = WrappedCount();
  for (SANE_Int option = 1; option < count; ++option) {
    const SANE_Option_Descriptor* d = wrapped_.getOptionDescriptor(handle_, option);
    if (d == nullptr || d->name == nullptr || strcmp(d->name, SANE_NAME_SCAN_RESOLUTION) != 0) continue;
    if ((d->type != SANE_TYPE_INT && d->type != SANE_TYPE_FIXED) || d->size != sizeof(SANE_Word)) return 0;
    SANE_Word value = 0;
    if (wrapped_.controlOption(handle_, option, SANE_ACTION_GET_VALUE, &value, nullptr) != SANE_STATUS_GOOD) {
      return 0;
    }
    const double dpi = d->type == SANE_TYPE_FIXED ? SANE_UNFIX(value) : value;
    return dpi >= 1 && dpi <= 100000 ? static_cast<uint32_t>(dpi + 0.5) : 0;
  }
  return 0;
}

SANE_Status ImgprocDevice::Parameters(SANE_Parameters* parameters) {
  if (parameters == nullptr) return SANE_STATUS_INVAL;
  if (state_ == State::kProcessing || state_ == State::kEnded) {
    *parameters = frame_;
    return SANE_STATUS_GOOD;
  }
  const SANE_Status status = wrapped_.getParameters(handle_, parameters);
  // Until the frame is cropped, its height is not known.
  if (status == SANE_STATUS_GOOD && state_ != State::kPassing && options_.Settings().autoCrop)
    parameters->lines = -1;
  return status;
}

namespace {

// Whether the processing classes take frames of these parameters: single
// pass, 8-bit gray or colour, packed rows. False with the reason logged.
bool Processable(const SANE_Parameters& p) {
  const bool single = p.format == SANE_FRAME_GRAY || p.format == SANE_FRAME_RGB;
  const SANE_Int pixelBytes = p.format == SANE_FRAME_RGB ? 3 : 1;
  if (single && p.depth == 8 && p.pixels_per_line > 0 && p.bytes_per_line == p.pixels_per_line * pixelBytes) {
    return true;
  }
  Log(1,
      "the processing takes single-pass 8-bit gray or colour frames with packed rows, not format %d, depth "
      "%d, "
      "%d pixels in %d bytes",
      static_cast<int>(p.format), p.depth, p.pixels_per_line, p.bytes_per_line);
  return false;
}

}  // namespace

SANE_Status ImgprocDevice::Start() {
  if (state_ == State::kPassing || state_ == State::kProcessing) return SANE_STATUS_DEVICE_BUSY;
  pipeline_.reset();
  wrappedEnded_ = false;
  state_ = State::kIdle;
  const bool processing = options_.Settings().Any();
  // Read before the scan starts: some devices refuse option reads meanwhile.
  const uint32_t dpi = processing ? WrappedResolution() : 0;
  if (processing) {
    // A frame the classes cannot take is refused before the device starts,
    // as far as its parameters tell it in advance.
    SANE_Parameters expected = {};
    if (wrapped_.getParameters(handle_, &expected) == SANE_STATUS_GOOD && !Processable(expected)) {
      return SANE_STATUS_UNSUPPORTED;
    }
    if (dpi == 0) {
      Log(1, "the wrapped device has no usable resolution option; the processing needs one");
      return SANE_STATUS_UNSUPPORTED;
    }
  }
  const SANE_Status status = wrapped_.start(handle_);
  if (status != SANE_STATUS_GOOD) return status;
  if (!processing) {
    state_ = State::kPassing;
    return SANE_STATUS_GOOD;
  }
  SANE_Parameters wrapped = {};
  const SANE_Status known = wrapped_.getParameters(handle_, &wrapped);
  if (known != SANE_STATUS_GOOD || !Processable(wrapped)) {
    wrapped_.cancel(handle_);
    return known != SANE_STATUS_GOOD ? known : SANE_STATUS_UNSUPPORTED;
  }
  frame_ = wrapped;
  FrameLayout layout;
  layout.width = static_cast<uint32_t>(wrapped.pixels_per_line);
  layout.bpp = wrapped.format == SANE_FRAME_RGB ? 24 : 8;
  layout.dpi = dpi;
  pipeline_ = FramePipeline::Create(options_.Settings(), layout);
  if (!pipeline_) {
    wrapped_.cancel(handle_);
    return SANE_STATUS_INVAL;
  }
  state_ = State::kProcessing;
  if (!options_.Settings().NeedsWholeFrame()) return SANE_STATUS_GOOD;
  return ReadWholeFrame();
}

SANE_Status ImgprocDevice::ReadWholeFrame() {
  while (!wrappedEnded_) {
    const SANE_Status status = Pull();
    if (status != SANE_STATUS_GOOD) {
      Fail();
      state_ = State::kIdle;
      return status;
    }
  }
  // The frame's true size is known now.
  const FrameLayout output = pipeline_->Output();
  frame_.pixels_per_line = static_cast<SANE_Int>(output.width);
  frame_.bytes_per_line = static_cast<SANE_Int>(output.RowBytes());
  frame_.lines = static_cast<SANE_Int>(pipeline_->OutputRows());
  return SANE_STATUS_GOOD;
}

SANE_Status ImgprocDevice::Pull() {
  chunk_.resize(kChunkBytes);
  SANE_Int got = 0;
  const SANE_Status status = wrapped_.read(handle_, chunk_.data(), kChunkBytes, &got);
  if (status == SANE_STATUS_EOF) {
    wrappedEnded_ = true;
    return pipeline_->Finish() ? SANE_STATUS_GOOD : SANE_STATUS_IO_ERROR;
  }
  if (status != SANE_STATUS_GOOD) return status;
  if (got < 0 || got > kChunkBytes) return SANE_STATUS_IO_ERROR;
  return pipeline_->Feed(chunk_.data(), static_cast<size_t>(got)) ? SANE_STATUS_GOOD : SANE_STATUS_IO_ERROR;
}

void ImgprocDevice::Fail() {
  wrapped_.cancel(handle_);
  pipeline_.reset();
  std::vector<SANE_Byte>().swap(chunk_);
}

SANE_Status ImgprocDevice::Read(SANE_Byte* data, SANE_Int most, SANE_Int* length) {
  if (length != nullptr) *length = 0;
  if (data == nullptr || length == nullptr || most < 0) return SANE_STATUS_INVAL;
  switch (state_) {
    case State::kIdle: return SANE_STATUS_INVAL;
    case State::kCancelled: return SANE_STATUS_CANCELLED;
    case State::kEnded: return SANE_STATUS_EOF;
    case State::kPassing: {
      const SANE_Status status = wrapped_.read(handle_, data, most, length);
      if (status == SANE_STATUS_EOF) state_ = State::kEnded;
      return status;
    }
    case State::kProcessing: break;
  }
  while (pipeline_->Waiting() == 0) {
    if (wrappedEnded_) {
      state_ = State::kEnded;
      return SANE_STATUS_EOF;
    }
    const SANE_Status status = Pull();
    if (status != SANE_STATUS_GOOD) {
      Log(1, "the frame was lost: status %d", static_cast<int>(status));
      Fail();
      state_ = State::kCancelled;
      return status;
    }
  }
  *length = static_cast<SANE_Int>(pipeline_->Take(data, static_cast<size_t>(most)));
  return SANE_STATUS_GOOD;
}

void ImgprocDevice::Cancel() {
  wrapped_.cancel(handle_);
  pipeline_.reset();
  std::vector<SANE_Byte>().swap(chunk_);
  state_ = State::kCancelled;
}

SANE_Status ImgprocDevice::SetIoMode(SANE_Bool nonBlocking) {
  if (state_ != State::kPassing && state_ != State::kProcessing) return SANE_STATUS_INVAL;
  return nonBlocking == SANE_FALSE ? SANE_STATUS_GOOD : SANE_STATUS_UNSUPPORTED;
}

// There is no descriptor to wait on: reads block.
SANE_Status ImgprocDevice::SelectFd(SANE_Int*) { return SANE_STATUS_UNSUPPORTED; }

}  // namespace imgproc
