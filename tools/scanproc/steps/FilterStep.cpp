// SPDX-License-Identifier: MIT
// Step "filter": convolution with a predefined kernel, by number or by name,
// or with a kernel given on the command line (CImageFilter).
#include <cstdint>
#include <string>
#include <vector>

#include "tools/scanproc/Step.h"

namespace scanproc {
namespace {

struct KernelName {
  const char* name;
  SystemFilter value;
};

// Names are matched exactly, and the error message lists them in this order. Predefined kernels
// without a name here are reached by number.
const KernelName kKernelNames[] = {
    {"smooth", sfSmooth3},
    {"smooth-soft", sfSmooth3B},
    {"smooth5", sfSmooth5},
    {"sharpen", sfSharpen3},
    {"sharpen-more", sfSharpen3B},
    {"sharpen5", sfSharpen5},
    {"laplace", sfLaplace4},
    {"laplace8", sfLaplace8},
    {"emboss", sfReliefUpLeft},
    {"edges-x", sfGradientX},
    {"edges-y", sfGradientDown},
    {"mean", sfMeanCross3},
    {"bell3", sfBell3},
    {"bell5", sfBell5},
    {"bell7", sfBell7},
    {"bell9", sfBell9},
    {"bell11", sfBell11},
};

std::string KernelNameList() {
  std::string names;
  for (const KernelName& entry : kKernelNames) names += std::string(names.empty() ? "" : ", ") + entry.name;
  return names;
}

// Begin builds the filter and learns the kernel's reach, Process regroups the incoming strips into
// the sequence the filter expects, and Call runs one strip through it and emits whatever rows come
// out. Those may be fewer than went in, since rows can be held back until fsLast.
class FilterStep : public Step {
 public:
  FilterStep(int kernel, std::string description) : kernel_(kernel), description_(std::move(description)) {}
  // A kernel_ of -1 marks a custom kernel; Begin picks the Create overload by its sign.
  FilterStep(std::vector<int> coefficients, long size, long weight, long add, std::string description)
      : kernel_(-1),
        coefficients_(std::move(coefficients)),
        size_(size),
        weight_(weight),
        add_(add),
        description_(std::move(description)) {}

  bool Begin(const ImageInfo& input, std::string* error) override {
    if (!AcceptsGrayOrColour(input, error)) return false;
    // scanproc's rows are packed: row alignment 1.
    const int created =
        kernel_ >= 0 ? filter_.Create(static_cast<SystemFilter>(kernel_), 1)
                     : filter_.Create(static_cast<unsigned int>(size_), static_cast<unsigned int>(weight_),
                                      static_cast<unsigned int>(add_), coefficients_.data(), 1);
    if (created != 1 || filter_.GetFilterInfo() == nullptr) {
      *error = "the filter refused the kernel";
      return false;
    }
    // The kernel's reach to each side of its centre: 1 for size 3, 2 for size 5. For a predefined
    // kernel the size is known only from the filter, so the width check has to follow Create.
    half_ = (filter_.GetFilterInfo()->size - 1) / 2;
    if (input.width < 2 * half_) {
      *error = "needs an image at least " + std::to_string(2 * half_) + " pixels wide for this kernel";
      return false;
    }
    layout_ = input;
    gathered_.clear();
    gatheredRows_ = 0;
    started_ = false;
    return true;
  }

  bool Process(const uint8_t* rows, uint32_t count, FilterStage stage, StepOutput& output,
               std::string* error) override {
    const uint32_t rowBytes = layout_.RowBytes();
    if (!started_) {
      // The filter's first strip must hold half rows; gather them first.
      gathered_.insert(gathered_.end(), rows, rows + static_cast<size_t>(count) * rowBytes);
      gatheredRows_ += count;
      // With a 9 x 9 kernel half_ is 4: a first strip of 3 rows is only kept, and a second one
      // makes 6, which go to the filter together as fsFirst. If the image ends before half_ rows
      // are there, the step fails.
      if (gatheredRows_ < half_) {
        if (stage != fsLast) return true;
        *error = "the image has " + std::to_string(gatheredRows_) + " rows; this kernel needs at least " +
                 std::to_string(half_);
        return false;
      }
      started_ = true;
      if (!Call(gathered_.data(), gatheredRows_, fsFirst, output, error)) return false;
      // Only now may the gathered rows go, as the filter has just read from them. Later strips are
      // passed on directly, without this copy.
      gathered_.clear();
      gathered_.shrink_to_fit();
    } else if (count > 0 && !Call(rows, count, fsMiddle, output, error)) {
      return false;
    }
    // Rows that come with fsLast have already gone in above as fsFirst or fsMiddle, so the filter
    // sees exactly one closing call, without rows, that fetches what it still holds.
    return stage != fsLast || Call(nullptr, 0, fsLast, output, error);
  }

  // The numbers come from the filter, not from size_, weight_ and add_, because those stay 0 for a
  // predefined kernel. Before a kernel has been set up there may be no record, and the description
  // stands alone.
  std::string Summary() const override {
    const tagFILTERINFO* info = filter_.GetFilterInfo();
    if (info == nullptr) return description_;
    return description_ + ", " + std::to_string(info->size) + " x " + std::to_string(info->size) +
           ", weight " + std::to_string(info->weight) + ", add " + std::to_string(info->add);
  }

 private:
  bool Call(const uint8_t* rows, uint32_t count, FilterStage stage, StepOutput& output, std::string* error) {
    const uint32_t rowBytes = layout_.RowBytes();
    // There is no size query first, so out_ relies on this bound: a strip yields at most as many
    // rows as it brings, and fsLast at most half_ rows. It must hold for any kernel, or Apply
    // would write past the buffer.
    const uint32_t most = stage == fsLast ? half_ : count;
    out_.resize(static_cast<size_t>(most) * rowBytes);
    // Apply only reads its source.
    const unsigned long bytes =
        filter_.Apply(layout_.width, count, layout_.bpp, const_cast<uint8_t*>(rows), stage, out_.data());
    if (bytes == c_ulApplyFailed) {
      *error = std::string("the filter failed at ") + FilterStageName(stage);
      return false;
    }
    const uint32_t emitted = static_cast<uint32_t>(bytes / rowBytes);
    // No rows out is a normal result, for instance while the filter is still waiting for the rows
    // below, and counts as success.
    return emitted == 0 || output.Emit(layout_, out_.data(), emitted, error);
  }

  CImageFilter filter_;
  int kernel_;
  std::vector<int> coefficients_;
  long size_ = 0;
  long weight_ = 0;
  long add_ = 0;
  std::string description_;
  ImageInfo layout_;
  uint32_t half_ = 0;
  std::vector<uint8_t> gathered_;
  uint32_t gatheredRows_ = 0;
  bool started_ = false;
  std::vector<uint8_t> out_;
};

std::unique_ptr<Step> CreateFilter(const StepOptions& options, const StepContext&, std::string* error) {
  if (!options.OnlyKnown({"kernel", "size", "weight", "add", "coefficients"}, "filter", error)) {
    return nullptr;
  }
  // The presence of 'coefficients' decides between the two forms. Keys that belong to the other
  // form are refused rather than silently ignored.
  if (!options.Has("coefficients")) {
    if (options.Has("size") || options.Has("weight") || options.Has("add")) {
      *error = "'size', 'weight' and 'add' describe a kernel given by 'coefficients'";
      return nullptr;
    }
    const std::string kernel = options.Text("kernel", "sharpen");
    for (const KernelName& entry : kKernelNames) {
      if (kernel == entry.name) return std::unique_ptr<Step>(new FilterStep(entry.value, "kernel " + kernel));
    }
    long value = 0;
    std::string ignored;
    // Names were tried first, so "7" arrives here and is read as a number. Integer's own message
    // is thrown away because the one below also lists the names.
    if (!options.Integer("kernel", 0, 0, 49, &value, &ignored)) {
      *error =
          "'kernel' must be a number from 0 to 49 or one of " + KernelNameList() + ", not '" + kernel + "'";
      return nullptr;
    }
    return std::unique_ptr<Step>(new FilterStep(static_cast<int>(value), "kernel " + std::to_string(value)));
  }
  if (options.Has("kernel")) {
    *error = "give either 'kernel' or 'coefficients', not both";
    return nullptr;
  }
  std::vector<long> values;
  long size = 0;
  long add = 0;
  if (!options.IntegerList("coefficients", -2147483647 - 1, 2147483647, &values, error) ||
      !options.Integer("size", 0, 3, 101, &size, error) ||
      !options.Integer("add", 0, -2147483647 - 1, 2147483647, &add, error)) {
    return nullptr;
  }
  // Takes the smallest square that holds the values: 25 values give 5. A count that is no odd
  // square is caught by the next check: 12 values give 4, which is even, and 24 give 5, but 25
  // values would be needed.
  if (!options.Has("size")) {
    while (size * size < static_cast<long>(values.size())) ++size;
  }
  if (size < 3 || size % 2 == 0 || static_cast<size_t>(size * size) != values.size()) {
    *error = "'coefficients' must hold size x size values for an odd size of at least 3; " +
             std::to_string(values.size()) + " given";
    return nullptr;
  }
  // Summed in 64 bits because long may have only 32, where a few large coefficients would overflow
  // before the range check.
  int64_t sum = 0;
  for (long value : values) sum += value;
  // Without a weight, the kernel keeps the brightness: it divides by the sum.
  const bool sumFits = sum >= -2147483647 - 1 && sum <= 2147483647;
  if (!options.Has("weight") && !sumFits) {
    *error = "the coefficients sum beyond 32 bits; give a 'weight'";
    return nullptr;
  }
  long weight = 0;
  // Nine coefficients of 1 get weight 9, so a flat area keeps its value; a sum of 0, as in an edge
  // kernel, gets 1 to avoid dividing by zero. The !sumFits case gets here only when a weight was
  // given, so its 1 is a mere placeholder that avoids a narrowing cast.
  if (!options.Integer("weight", sum == 0 || !sumFits ? 1 : static_cast<long>(sum), -2147483647 - 1,
                       2147483647, &weight, error)) {
    return nullptr;
  }
  // The narrowing to int loses nothing, as IntegerList was given the 32-bit limits.
  std::vector<int> coefficients(values.begin(), values.end());
  return std::unique_ptr<Step>(new FilterStep(std::move(coefficients), size, weight, add, "custom kernel"));
}

}  // namespace

// The kernel names and the range 0..49 in this help are written out by hand, so a change to
// kKernelNames or CreateFilter has to be repeated here.
extern const StepDefinition kFilterStep = {
    "filter",
    "filter[:kernel=N|NAME] or filter:coefficients=C/C/...[,size=N][,weight=W][,add=A]",
    "convolution with a square kernel, on 8-bit gray or 24-bit colour; the\n"
    "outermost (size - 1) / 2 pixels of each side are copied unfiltered\n"
    "kernel: a predefined kernel 0..49, or smooth, smooth-soft, smooth5, sharpen\n"
    "  (the default), sharpen-more, sharpen5, laplace, laplace8, emboss, edges-x,\n"
    "  edges-y, mean, bell3, bell5, bell7, bell9, bell11\n"
    "coefficients: a custom kernel row by row, size x size values (size odd,\n"
    "  3..101, by default the square root of the count)\n"
    "weight: divides the sum, toward zero (default: the sum of the coefficients,\n"
    "  or 1 when that is 0)\n"
    "add: added after the division (default 0)",
    CreateFilter,
};

}  // namespace scanproc
