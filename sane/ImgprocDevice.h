// SPDX-License-Identifier: MIT
// One open imgproc device: the wrapped device's handle, its options followed
// by the "Image processing" group, and the frame being scanned. With no
// processing chosen every call goes straight to the wrapped device.
#pragma once

#include <memory>

#include <sane/sane.h>

#include <vector>

#include "sane/FramePipeline.h"
#include "sane/ProcessingOptions.h"
#include "sane/WrappedBackend.h"

namespace imgproc {

class ImgprocDevice {
 public:
  ImgprocDevice(const WrappedBackend& backend, SANE_Handle wrapped);
  ~ImgprocDevice();  // cancels a scan and closes the wrapped device
  ImgprocDevice(const ImgprocDevice&) = delete;
  ImgprocDevice& operator=(const ImgprocDevice&) = delete;

  const SANE_Option_Descriptor* Descriptor(SANE_Int option) const;
  SANE_Status Control(SANE_Int option, SANE_Action action, void* value, SANE_Int* info);
  SANE_Status Parameters(SANE_Parameters* parameters);
  SANE_Status Start();
  SANE_Status Read(SANE_Byte* data, SANE_Int most, SANE_Int* length);
  void Cancel();
  SANE_Status SetIoMode(SANE_Bool nonBlocking);
  SANE_Status SelectFd(SANE_Int* fd);

 private:
  enum class State { kIdle, kPassing, kProcessing, kEnded, kCancelled };

  SANE_Int WrappedCount() const;
  // The wrapped device's "resolution" option in dots per inch, 0 when it has none.
  uint32_t WrappedResolution() const;
  SANE_Status StartProcessing(const SANE_Parameters& wrapped);
  // Reads the wrapped frame to its end through the pipeline.
  SANE_Status ReadWholeFrame();
  // One read of the wrapped device into the pipeline.
  SANE_Status Pull();
  void Fail();

  const BackendEntries& wrapped_;
  SANE_Handle handle_;
  ProcessingOptions options_;
  State state_ = State::kIdle;
  std::unique_ptr<FramePipeline> pipeline_;
  SANE_Parameters frame_ = {};
  bool wrappedEnded_ = false;
  std::vector<SANE_Byte> chunk_;
};

}  // namespace imgproc
