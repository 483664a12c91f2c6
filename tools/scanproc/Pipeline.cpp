// SPDX-License-Identifier: MIT
#include "tools/scanproc/Pipeline.h"

namespace scanproc {
namespace {

// Runs the rows of an image through a chain of links, one for each step and a last one for the
// writer. Pipeline::Run feeds strips to the first link; a step's Process gets its own link as
// output, and Emit passes the rows straight to the next link, so everything downstream runs inside
// the upstream call. Each link hands on the layout before any rows. After the last strip, Finish
// travels down the same chain and ends by finishing the writer.
typedef std::chrono::steady_clock Clock;

constexpr uint64_t kLargestStrip = uint64_t{1} << 30;

// Where one step's output goes: the next step, or the writer.
class Link : public StepOutput {
 public:
  Link(Step* step, Link* next, ImageWriter* writer, StepTiming* timing, const std::string& name)
      : step_(step), next_(next), writer_(writer), timing_(timing), name_(name) {}

  // Rows arriving from upstream, with their layout.
  bool Feed(const ImageInfo& layout, const uint8_t* rows, uint32_t count, std::string* error) {
    if (writer_ != nullptr) {
      // Only the first layout reaches the writer. An empty strip is enough to start it, so a step
      // can announce its layout before it has rows.
      if (!started_ && !writer_->Begin(layout, error)) return false;
      started_ = true;
      return count == 0 || writer_->WriteRows(rows, count, error);
    }
    if (!begun_) {
      if (!step_->Begin(layout, error)) return Fail(error);
      begun_ = true;
    }
    // A step sees fsFirst with its first rows, never without any.
    if (count == 0) return true;
    const FilterStage stage = fed_ ? fsMiddle : fsFirst;
    fed_ = true;
    return Call(rows, count, stage, error);
  }

  // Upstream is done: the step's fsLast, then the rest of the chain.
  bool Finish(std::string* error) {
    if (writer_ != nullptr) return started_ ? writer_->EndPage(error) : NoOutput(error);
    if (!fed_) return NoOutput(error);
    return Call(nullptr, 0, fsLast, error) && next_->Finish(error);
  }

  bool Emit(const ImageInfo& layout, const uint8_t* rows, uint32_t count, std::string* error) override {
    // Time spent downstream is not this step's.
    const Clock::time_point paused = Clock::now();
    const bool fed = next_->Feed(layout, rows, count, error);
    resumed_ += Clock::now() - paused;
    // A failure downstream (a later step, the writer) is not this step's.
    downstreamFailed_ = !fed;
    return fed;
  }

 private:
  bool Call(const uint8_t* rows, uint32_t count, FilterStage stage, std::string* error) {
    resumed_ = Clock::duration::zero();
    downstreamFailed_ = false;
    const Clock::time_point begin = Clock::now();
    const bool done = step_->Process(rows, count, stage, *this, error);
    timing_->seconds += std::chrono::duration<double>(Clock::now() - begin - resumed_).count();
    return done || (!downstreamFailed_ && Fail(error));
  }

  bool Fail(std::string* error) {
    *error = name_ + ": " + *error;
    return false;
  }

  bool NoOutput(std::string* error) {
    *error = "the steps produced no image";
    return false;
  }

  Step* step_;
  Link* next_;
  ImageWriter* writer_;
  StepTiming* timing_;
  std::string name_;
  bool started_ = false;  // the writer has its layout
  bool begun_ = false;    // the step has its layout
  bool fed_ = false;      // the step has had rows
  bool downstreamFailed_ = false;
  Clock::duration resumed_{};
};

}  // namespace

void Pipeline::Add(const std::string& name, std::unique_ptr<Step> step) {
  names_.push_back(name);
  steps_.push_back(std::move(step));
}

bool Pipeline::Run(ImageReader& reader, ImageWriter& writer, uint32_t stripRows,
                   const std::function<void(double)>& progress, std::string* error) {
  return RunPage(reader, writer, stripRows, progress, error) && writer.Finish(error);
}

bool Pipeline::RunPage(ImageReader& reader, ImageWriter& writer, uint32_t stripRows,
                       const std::function<void(double)>& progress, std::string* error) {
  timings_.assign(steps_.size(), StepTiming());
  std::vector<std::unique_ptr<Link>> links(steps_.size() + 1);
  links[steps_.size()].reset(new Link(nullptr, nullptr, &writer, nullptr, "output"));
  for (size_t i = steps_.size(); i-- > 0;) {
    timings_[i].name = names_[i];
    links[i].reset(new Link(steps_[i].get(), links[i + 1].get(), nullptr, &timings_[i], names_[i]));
  }
  ImageInfo info = reader.Info();
  if (dpi_ > 0) info.dpi = dpi_;
  const uint32_t rowBytes = info.RowBytes();
  if (stripRows == 0) stripRows = 1;
  // No strip is higher than the image; one strip of absurd size is refused
  // rather than attempted.
  if (stripRows > info.height) stripRows = info.height;
  const uint64_t stripBytes = static_cast<uint64_t>(rowBytes) * stripRows;
  if (stripBytes > kLargestStrip) {
    *error = "strips of " + std::to_string(stripRows) + " rows of " + Describe(info) + " would take " +
             std::to_string(stripBytes >> 20) + " MB; give fewer --strip-rows";
    return false;
  }
  std::vector<uint8_t> strip(static_cast<size_t>(stripBytes));
  for (uint32_t done = 0; done < info.height;) {
    const uint32_t count = info.height - done < stripRows ? info.height - done : stripRows;
    if (!reader.ReadRows(strip.data(), count, error)) return false;
    if (!links[0]->Feed(info, strip.data(), count, error)) return false;
    done += count;
    if (progress) progress(static_cast<double>(done) / info.height);
  }
  return links[0]->Finish(error);
}

}  // namespace scanproc
