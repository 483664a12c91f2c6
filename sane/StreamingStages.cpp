// SPDX-License-Identifier: MIT
// Strip-by-strip stages. Each drives its class exactly as scanproc's step of
// the same name does, so that a scan through the backend and a scan run
// through scanproc afterwards give the same bytes.
#include "sane/StreamingStages.h"

#include "sane/SaneLog.h"

namespace imgproc {

namespace {

// Appends `bytes` of `rows` to `out`.
void Append(std::vector<uint8_t>* out, const uint8_t* rows, size_t bytes) {
  out->insert(out->end(), rows, rows + bytes);
}

// Descreen and fringe removal share one call shape: Apply with no
// destination answers the size the real call writes.
template <typename Filter>
class SizedFilterStage : public StripStage {
 public:
  SizedFilterStage(const FrameLayout& layout, const char* name) : layout_(layout), name_(name) {
    filter_.Create(layout.dpi, 1);  // packed rows: alignment 1
  }

  bool Process(const uint8_t* rows, uint32_t count, FilterStage stage, std::vector<uint8_t>* out) override {
    // The last call brings no rows; a source that is not null spares the
    // filter's report of a missing one.
    static const uint8_t kNoRows = 0;
    const uint8_t* source = rows != nullptr ? rows : &kNoRows;
    const unsigned long size = filter_.Apply(layout_.width, count, layout_.bpp, source, stage, nullptr);
    if (size == c_ulApplyFailed) {
      Log(1, "%s refused a strip of %u rows", name_, count);
      return false;
    }
    // A null destination would make the real call a second size query.
    buffer_.resize(size > 0 ? size : 1);
    const unsigned long written =
        filter_.Apply(layout_.width, count, layout_.bpp, source, stage, buffer_.data());
    if (written == c_ulApplyFailed || written > size || written % layout_.RowBytes() != 0) {
      Log(1, "%s failed on a strip of %u rows", name_, count);
      return false;
    }
    Append(out, buffer_.data(), written);
    return true;
  }

 private:
  FrameLayout layout_;
  const char* name_;
  Filter filter_;
  std::vector<uint8_t> buffer_;
};

class BackgroundStage : public StripStage {
 public:
  BackgroundStage(const FrameLayout& layout, int strength) : layout_(layout) {
    removal_.Create(strength, static_cast<unsigned char>(CImageBkgRemoval::DEFAULT_MIDTONE_VALUE), 1);
  }

  bool Process(const uint8_t* rows, uint32_t count, FilterStage, std::vector<uint8_t>* out) override {
    if (count == 0) return true;
    const size_t bytes = count * layout_.RowBytes();
    const size_t at = out->size();
    out->resize(at + bytes);
    // Apply only reads its source.
    const unsigned long written =
        removal_.Apply(layout_.width, count, layout_.bpp, const_cast<uint8_t*>(rows), out->data() + at);
    if (written != bytes) {
      Log(1, "the background removal failed on %u rows", count);
      return false;
    }
    return true;
  }

 private:
  FrameLayout layout_;
  CImageBkgRemoval removal_;
};

// The filter's first call must bring at least half a kernel of rows, so the
// first rows are gathered until there are enough.
class SharpenStage : public StripStage {
 public:
  SharpenStage(const FrameLayout& layout, uint32_t half) : layout_(layout), half_(half) {}

  CImageFilter& Filter() { return filter_; }

  bool Process(const uint8_t* rows, uint32_t count, FilterStage stage, std::vector<uint8_t>* out) override {
    if (!started_) {
      Append(&gathered_, rows, count * layout_.RowBytes());
      gatheredRows_ += count;
      if (gatheredRows_ < half_) {
        if (stage != fsLast) return true;
        Log(1, "the frame has %u rows; the sharpening kernel needs at least %u", gatheredRows_, half_);
        return false;
      }
      started_ = true;
      if (!Call(gathered_.data(), gatheredRows_, fsFirst, out)) return false;
      std::vector<uint8_t>().swap(gathered_);
    } else if (count > 0 && !Call(rows, count, fsMiddle, out)) {
      return false;
    }
    return stage != fsLast || Call(nullptr, 0, fsLast, out);
  }

 private:
  bool Call(const uint8_t* rows, uint32_t count, FilterStage stage, std::vector<uint8_t>* out) {
    const uint32_t most = stage == fsLast ? half_ : count;
    buffer_.resize(most * layout_.RowBytes());
    const unsigned long bytes =
        filter_.Apply(layout_.width, count, layout_.bpp, const_cast<uint8_t*>(rows), stage, buffer_.data());
    if (bytes == c_ulApplyFailed) {
      Log(1, "the sharpening filter failed at %s", FilterStageName(stage));
      return false;
    }
    Append(out, buffer_.data(), bytes);
    return true;
  }

  FrameLayout layout_;
  uint32_t half_;
  CImageFilter filter_;
  std::vector<uint8_t> gathered_;
  uint32_t gatheredRows_ = 0;
  bool started_ = false;
  std::vector<uint8_t> buffer_;
};

}  // namespace

std::unique_ptr<StripStage> MakeDescreenStage(const FrameLayout& layout) {
  return std::unique_ptr<StripStage>(new SizedFilterStage<CImageDescreen>(layout, "the descreen filter"));
}

std::unique_ptr<StripStage> MakeFringeRemovalStage(const FrameLayout& layout) {
  return std::unique_ptr<StripStage>(new SizedFilterStage<CImageFringeRemoval>(layout, "the fringe removal"));
}

std::unique_ptr<StripStage> MakeBackgroundStage(const FrameLayout& layout, int strength) {
  return std::unique_ptr<StripStage>(new BackgroundStage(layout, strength));
}

std::unique_ptr<StripStage> MakeFilterStage(const FrameLayout& layout, SystemFilter kernel) {
  CImageFilter probe;
  if (probe.Create(kernel, 1) != 1 || probe.GetFilterInfo() == nullptr) {
    Log(1, "the sharpening filter refused kernel %d", static_cast<int>(kernel));
    return nullptr;
  }
  const uint32_t half = (probe.GetFilterInfo()->size - 1) / 2;
  if (layout.width < 2 * half) {
    Log(1, "the frame is %u pixels wide; the sharpening kernel needs %u", layout.width, 2 * half);
    return nullptr;
  }
  std::unique_ptr<SharpenStage> stage(new SharpenStage(layout, half));
  stage->Filter().Create(kernel, 1);
  return std::unique_ptr<StripStage>(stage.release());
}

}  // namespace imgproc
