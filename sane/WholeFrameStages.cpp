// SPDX-License-Identifier: MIT
// Whole-frame stages. The gathered frame is handed to the estimate, then
// corrected in strips of kStripRows as scanproc's steps do it.
#include "sane/WholeFrameStages.h"

#include <algorithm>

#include "sane/SaneLog.h"

namespace imgproc {

namespace {

constexpr uint32_t kStripRows = 64;

class WholeFrameStage : public StripStage {
 public:
  explicit WholeFrameStage(const FrameLayout& layout) : layout_(layout) {}

  bool Process(const uint8_t* rows, uint32_t count, FilterStage stage, std::vector<uint8_t>* out) final {
    frame_.insert(frame_.end(), rows, rows + count * layout_.RowBytes());
    if (stage != fsLast) return true;
    const uint32_t height = static_cast<uint32_t>(frame_.size() / layout_.RowBytes());
    if (height == 0) return true;
    const bool done = ProcessFrame(height, out);
    std::vector<uint8_t>().swap(frame_);
    return done;
  }

 protected:
  virtual bool ProcessFrame(uint32_t height, std::vector<uint8_t>* out) = 0;

  uint8_t* Row(uint32_t y) { return frame_.data() + y * layout_.RowBytes(); }

  FrameLayout layout_;
  std::vector<uint8_t> frame_;
};

class AutoBackgroundStage : public WholeFrameStage {
 public:
  using WholeFrameStage::WholeFrameStage;

 protected:
  bool ProcessFrame(uint32_t height, std::vector<uint8_t>* out) override {
    CImageBkgRemoval removal;
    removal.setMidToneValue(static_cast<unsigned char>(CImageBkgRemoval::DEFAULT_MIDTONE_VALUE));
    const int strength = removal.CalcAutoBackgroundLevel(CImageBkgRemoval::DEFAULT_BLOCK_SIZE, layout_.width,
                                                         height, layout_.bpp, frame_.data());
    if (strength == CImageBkgRemoval::BAD_BACKGROUND_STRENGTH_VALUE) {
      Log(1, "cannot estimate the background of a %u x %u frame", layout_.width, height);
      return false;
    }
    Log(2, "automatic background strength %d", strength);
    const size_t at = out->size();
    out->resize(at + frame_.size());
    if (strength == 0) {
      std::copy(frame_.begin(), frame_.end(), out->begin() + static_cast<std::ptrdiff_t>(at));
      return true;
    }
    removal.Create(strength, static_cast<unsigned char>(CImageBkgRemoval::DEFAULT_MIDTONE_VALUE), 1);
    for (uint32_t y = 0; y < height; y += kStripRows) {
      const uint32_t count = std::min(kStripRows, height - y);
      const unsigned long bytes = count * layout_.RowBytes();
      if (removal.Apply(layout_.width, count, layout_.bpp, Row(y),
                        out->data() + at + y * layout_.RowBytes()) != bytes) {
        Log(1, "the background removal failed on %u rows", count);
        return false;
      }
    }
    return true;
  }
};

class AutoExposureStage : public WholeFrameStage {
 public:
  using WholeFrameStage::WholeFrameStage;

 protected:
  bool ProcessFrame(uint32_t height, std::vector<uint8_t>* out) override {
    tagECIMAGEINFO image = {};
    image.nFormat = layout_.bpp == 8 ? 5 : 3;  // gray, or red, green, blue as channels 1, 2, 3
    image.dwWidth = layout_.width;
    image.dwHeight = height;
    image.dwBytesPerLine = static_cast<uint32_t>(layout_.RowBytes());
    CDefineExpcorrParams estimator;
    if (estimator.Create(&image, 0, 0) != 1) {
      Log(1, "the exposure estimate refused a %u x %u frame", layout_.width, height);
      return false;
    }
    for (uint32_t y = 0; y < height; y += kStripRows) {
      if (estimator.AddData(std::min(kStripRows, height - y), Row(y), y == 0 ? fsFirst : fsMiddle) != 1) {
        Log(1, "the exposure estimate cannot read this frame");
        return false;
      }
    }
    tagECFILTERINFO settings = {};
    estimator.GetFilterInfo(&settings);
    CExpcorrFilter filter;
    if (filter.Create(&settings, &image, 0, 0) != 1) {
      Log(1, "the exposure correction could not be set up");
      return false;
    }
    const size_t at = out->size();
    out->resize(at + frame_.size());
    for (uint32_t y = 0; y < height; y += kStripRows) {
      const uint32_t count = std::min(kStripRows, height - y);
      if (filter.Apply(count, Row(y), y == 0 ? fsFirst : fsMiddle,
                       out->data() + at + y * layout_.RowBytes()) != count) {
        Log(1, "the exposure correction failed");
        return false;
      }
    }
    return true;
  }
};

class ColourCastStage : public WholeFrameStage {
 public:
  using WholeFrameStage::WholeFrameStage;

 protected:
  bool ProcessFrame(uint32_t height, std::vector<uint8_t>* out) override {
    // Colour rows are red, green, blue: format code 3.
    const ImageFormat rgbRows = static_cast<ImageFormat>(3);
    CImageColor color;
    if (color.Create(rgbRows, layout_.width, height, 1) != 1) {
      Log(1, "cannot hold a %u x %u frame for the colour analysis", layout_.width, height);
      return false;
    }
    std::vector<uint8_t> strip;
    for (uint32_t y = 0; y < height; y += kStripRows) {
      const uint32_t count = std::min(kStripRows, height - y);
      strip.assign(Row(y), Row(y) + count * layout_.RowBytes());
      if (color.AddData(count, strip.data(), y == 0 ? fsFirst : fsMiddle) != 1) {
        Log(1, "the colour analysis refused the frame");
        return false;
      }
    }
    color.SetCParam(0.5f);
    tagColorInfo offsets = {};
    if (color.GetBestColor(&offsets, nullptr) != 1) {
      Log(1, "the colour analysis found no proposal");
      return false;
    }
    Log(2, "colour-cast offsets %d/%d/%d", offsets.nChannel3, offsets.nChannel2, offsets.nChannel1);
    color.SetColorValue(offsets);
    const size_t at = out->size();
    out->resize(at + frame_.size());
    for (uint32_t y = 0; y < height; y += kStripRows) {
      const uint32_t count = std::min(kStripRows, height - y);
      if (color.Apply(count, Row(y), out->data() + at + y * layout_.RowBytes()) == c_ulApplyFailed) {
        Log(1, "the colour-cast correction failed");
        return false;
      }
    }
    return true;
  }
};

class AutoCropStage : public WholeFrameStage {
 public:
  AutoCropStage(const FrameLayout& layout, double marginMm) : WholeFrameStage(layout), marginMm_(marginMm) {}

  FrameLayout Output(const FrameLayout& input) const override {
    FrameLayout output = input;
    if (cropped_) output.width = box_.right - box_.left;
    return output;
  }

 protected:
  bool ProcessFrame(uint32_t height, std::vector<uint8_t>* out) override {
    // The class widens the box by margin x 75 / 25.4 pixels whatever the
    // resolution, so a margin in millimetres at this resolution is scaled.
    const double margin = marginMm_ * layout_.dpi / 75.0;
    CImageAutoCrop crop;
    if (!crop.Create(static_cast<unsigned char>(layout_.bpp / 8), layout_.dpi, margin) ||
        crop.Apply(frame_.data(), layout_.width, height) == 0) {
      Log(1, "the automatic crop could not analyse a %u x %u frame", layout_.width, height);
      return false;
    }
    box_ = crop.getBBox();
    if (box_.right > layout_.width || box_.bottom > height || box_.left >= box_.right ||
        box_.top >= box_.bottom) {
      Log(1, "the automatic crop answered a box outside the frame");
      return false;
    }
    Log(2, "automatic crop %u,%u to %u,%u of %u x %u", box_.left, box_.top, box_.right, box_.bottom,
        layout_.width, height);
    cropped_ = true;
    const size_t pixelBytes = layout_.bpp / 8;
    for (uint32_t y = box_.top; y < box_.bottom; ++y) {
      const uint8_t* row = Row(y) + box_.left * pixelBytes;
      out->insert(out->end(), row, row + (box_.right - box_.left) * pixelBytes);
    }
    return true;
  }

 private:
  double marginMm_;
  tagIMAGE_RECT box_ = {0, 0, 0, 0};
  bool cropped_ = false;
};

}  // namespace

std::unique_ptr<StripStage> MakeAutoBackgroundStage(const FrameLayout& layout) {
  return std::unique_ptr<StripStage>(new AutoBackgroundStage(layout));
}

std::unique_ptr<StripStage> MakeAutoExposureStage(const FrameLayout& layout) {
  return std::unique_ptr<StripStage>(new AutoExposureStage(layout));
}

std::unique_ptr<StripStage> MakeColourCastStage(const FrameLayout& layout) {
  return std::unique_ptr<StripStage>(new ColourCastStage(layout));
}

std::unique_ptr<StripStage> MakeAutoCropStage(const FrameLayout& layout, double marginMm) {
  return std::unique_ptr<StripStage>(new AutoCropStage(layout, marginMm));
}

}  // namespace imgproc
