// SPDX-License-Identifier: MIT
// expcorr: the exposure-correction filter with its settings given field by
// field.
#include "tools/scanproc/steps/ExpcorrStep.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace scanproc {
namespace {

// "a/b/c" into at most four integers within [low, high].
bool ReadIntegers(const StepOptions& options, const char* key, long low, long high, int32_t* entries,
                  std::string* error) {
  std::vector<long> values;
  if (!options.IntegerList(key, low, high, &values, error)) return false;
  // Four is the size of the arrays in the record, so the check has to come before the copy.
  if (values.size() > 4) {
    *error = std::string("'") + key + "' takes at most four entries";
    return false;
  }
  // Only the entries given are written: "10/20" sets the first two and leaves the other two as the
  // caller had them, and an empty list changes nothing.
  for (size_t k = 0; k < values.size(); ++k) entries[k] = static_cast<int32_t>(values[k]);
  return true;
}

// Walks the text from slash to slash and stores each number as soon as it passes. After a failure
// the entries before the bad one are therefore already changed, and the caller has to drop the
// settings, as CreateExpcorrStep does.
bool ReadGammas(const StepOptions& options, double* entries, std::string* error) {
  if (!options.Has("dGamma")) return true;
  const std::string text = options.Text("dGamma", "");
  size_t begin = 0;
  for (int k = 0;; ++k) {
    // Without a further slash, find returns npos and min turns that into the text's length, which
    // is what ends the loop below. For "1.2/" the second round starts at the end of the text,
    // finds an empty item and is refused.
    const size_t end = std::min(text.find('/', begin), text.size());
    const std::string item = text.substr(begin, end - begin);
    char* stop = nullptr;
    errno = 0;
    const double value = item.empty() ? 0 : strtod(item.c_str(), &stop);
    // The order matters: k == 4 stops a fifth number before it is stored, and an empty item leaves
    // stop null, so it must be caught before *stop is read. The range is tested in negated form
    // because strtod also accepts "nan", which fails both comparisons and is refused this way.
    if (k == 4 || item.empty() || *stop != '\0' || errno != 0 || !(value >= 0.05 && value <= 20)) {
      *error = "'dGamma' must be up to four numbers from 0.05 to 20 separated by '/', not '" + text + "'";
      return false;
    }
    entries[k] = value;
    if (end == text.size()) return true;
    begin = end + 1;
  }
}

// Prints up to the last entry that differs from neutral, but at least the first: with neutral 0,
// {0, 30, 0, 0} gives "0/30" and {20, 0, 0, 0} gives "20".
std::string Entries(const int32_t* values, int32_t neutral) {
  std::string text;
  int last = 0;
  for (int k = 0; k < 4; ++k) last = values[k] != neutral ? k : last;
  for (int k = 0; k <= last; ++k) text += (k > 0 ? "/" : "") + std::to_string(values[k]);
  return text;
}

}  // namespace

// Zero is the neutral value of the integer fields, so filter() covers them; a gamma is neutral at
// 1 and has to be set separately.
ExpcorrSettings::ExpcorrSettings() : filter() {
  for (double& gamma : filter.dGamma) gamma = 1.0;
}

const std::vector<std::string>& ExpcorrOptionKeys() {
  static const std::vector<std::string> keys = {"nBrightness", "nContrast", "dGamma",        "nShadow",
                                                "nHighlight",  "bInvert",   "preBrightness", "preContrast"};
  return keys;
}

// What `settings` holds on entry serves as the default for absent options. The arrays are filled
// in place while the three single values are stored only after everything has been read, so after
// a false return the record may be partly changed.
bool ReadExpcorrSettings(const StepOptions& options, ExpcorrSettings* settings, std::string* error) {
  tagECFILTERINFO& f = settings->filter;
  long invert = f.bInvert, preBrightness = settings->preBrightness, preContrast = settings->preContrast;
  if (!ReadIntegers(options, "nBrightness", -255, 255, f.nBrightness, error) ||
      !ReadIntegers(options, "nContrast", -100, 100, f.nContrast, error) ||
      !ReadGammas(options, f.dGamma, error) || !ReadIntegers(options, "nShadow", 0, 100, f.nShadow, error) ||
      !ReadIntegers(options, "nHighlight", 0, 100, f.nHighlight, error) ||
      !options.Integer("bInvert", invert, 0, 1, &invert, error) ||
      !options.Integer("preBrightness", preBrightness, -255, 255, &preBrightness, error) ||
      !options.Integer("preContrast", preContrast, -100, 100, &preContrast, error)) {
    return false;
  }
  f.bInvert = static_cast<int32_t>(invert);
  settings->preBrightness = static_cast<int>(preBrightness);
  settings->preContrast = static_cast<int>(preContrast);
  return true;
}

// Lists just the settings that differ from neutral, in a fixed order: a first nShadow of 30 with a
// first dGamma of 1.2 reads "nShadow 30, dGamma 1.2".
std::string DescribeExpcorrSettings(const ExpcorrSettings& settings) {
  const tagECFILTERINFO& f = settings.filter;
  std::string text;
  auto add = [&text](const std::string& item) { text += (text.empty() ? "" : ", ") + item; };
  const struct {
    const char* name;
    const int32_t* values;
  } fields[] = {{"nBrightness", f.nBrightness},
                {"nContrast", f.nContrast},
                {"nShadow", f.nShadow},
                {"nHighlight", f.nHighlight}};
  for (const auto& field : fields) {
    // Entries returns "0" exactly when all four values are 0, so this comparison drops untouched
    // fields.
    if (Entries(field.values, 0) != "0") add(std::string(field.name) + " " + Entries(field.values, 0));
  }
  // Starts at -1, not 0 as in Entries, so that four gammas of 1 are left out altogether; {1, 1.2,
  // 1, 1} prints as "1/1.2".
  int lastGamma = -1;
  for (int k = 0; k < 4; ++k) lastGamma = f.dGamma[k] != 1.0 ? k : lastGamma;
  if (lastGamma >= 0) {
    std::string gammas;
    for (int k = 0; k <= lastGamma; ++k) {
      char number[32];
      snprintf(number, sizeof number, "%s%g", k > 0 ? "/" : "", f.dGamma[k]);
      gammas += number;
    }
    add("dGamma " + gammas);
  }
  if (f.bInvert != 0) add("bInvert 1");
  if (settings.preBrightness != 0 || settings.preContrast != 0) {
    add("pre-adjustment " + std::to_string(settings.preBrightness) + "/" +
        std::to_string(settings.preContrast));
  }
  return text.empty() ? "neutral" : text;
}

ExpcorrStep::ExpcorrStep(const ExpcorrSettings& settings) : settings_(settings) {}

bool ExpcorrStep::Begin(const ImageInfo& input, std::string* error) {
  if (!AcceptsGrayOrColour(input, error)) return false;
  layout_ = input;
  tagECIMAGEINFO image = {};
  image.nFormat = input.bpp == 8 ? 5 : 3;  // gray, or red, green, blue as channels 1, 2, 3
  image.dwWidth = input.width;
  image.dwHeight = input.height;
  image.dwBytesPerLine = input.RowBytes();
  // Create gets a copy, so settings_, which Summary prints, stays as it was given.
  tagECFILTERINFO filter = settings_.filter;
  if (filter_.Create(&filter, &image, settings_.preBrightness, settings_.preContrast) != 1) {
    *error = "the exposure correction could not be set up";
    return false;
  }
  return true;
}

bool ExpcorrStep::Process(const uint8_t* rows, uint32_t count, FilterStage stage, StepOutput& output,
                          std::string* error) {
  // Each strip is corrected and emitted in its own call, so nothing is left to flush at the end.
  // The closing call of AutoExpcorrStep, with null rows and fsLast, returns here.
  if (count == 0) return true;
  corrected_.resize(static_cast<size_t>(count) * layout_.RowBytes());
  // The filter only reads its source.
  unsigned char* source = const_cast<unsigned char*>(rows);
  // Apply answers in rows here, not bytes; any number but count is a failure.
  if (filter_.Apply(count, source, stage, corrected_.data()) != count) {
    *error = "the exposure correction failed";
    return false;
  }
  return output.Emit(layout_, corrected_.data(), count, error);
}

std::string ExpcorrStep::Summary() const { return DescribeExpcorrSettings(settings_); }

namespace {

// expcorr:auto. The estimator sees every strip as it arrives; the image is
// held meanwhile, and once the estimate is made it is corrected in the
// strips it came in, exactly as expcorr with the proposed settings would.
class AutoExpcorrStep : public Step {
 public:
  explicit AutoExpcorrStep(const ExpcorrSettings& pre) : settings_(pre) {}

  bool Begin(const ImageInfo& input, std::string* error) override {
    if (!AcceptsGrayOrColour(input, error)) return false;
    tagECIMAGEINFO layout = {};
    layout.nFormat = input.bpp == 8 ? 5 : 3;
    layout.dwWidth = input.width;
    layout.dwHeight = input.height;
    layout.dwBytesPerLine = input.RowBytes();
    // The estimator gets the same pre-adjustment that ExpcorrStep later passes to its filter, so
    // estimate and correction start from the same curve.
    if (estimator_.Create(&layout, settings_.preBrightness, settings_.preContrast) != 1 ||
        !image_.Allocate(input)) {
      *error = "image too large to hold: " + Describe(input);
      return false;
    }
    strips_.clear();
    rows_ = 0;
    return true;
  }

  bool Process(const uint8_t* rows, uint32_t count, FilterStage stage, StepOutput& output,
               std::string* error) override {
    // Until fsLast, strips are only stored and measured. The fsLast call is taken to bring no
    // rows: its rows and count are not read.
    if (stage != fsLast) {
      // rows_ never exceeds the height, so the subtraction cannot wrap, whereas rows_ + count
      // could. With height 100 and 90 rows held, a strip of 11 is refused.
      if (count > image_.info.height - rows_) {
        *error = "more rows than the image holds";
        return false;
      }
      const size_t bytes = static_cast<size_t>(count) * image_.info.RowBytes();
      std::copy(rows, rows + bytes, image_.Row(rows_));
      if (estimator_.AddData(count, image_.Row(rows_), stage) != 1) {
        *error = "the exposure estimate cannot read this layout";
        return false;
      }
      rows_ += count;
      strips_.push_back(count);
      return true;
    }
    // The proposal goes into settings_, from which both the correction below and Summary take it,
    // so Summary is meaningful only after this call.
    estimator_.GetFilterInfo(&settings_.filter);
    ExpcorrStep correction(settings_);
    ImageInfo layout = image_.info;
    // The correction is set up for the rows that really arrived, which may be fewer than the input
    // announced.
    layout.height = rows_;
    if (!correction.Begin(layout, error)) return false;
    uint32_t y = 0;
    for (size_t i = 0; i < strips_.size(); ++i) {
      // Strips of 64, 64 and 20 rows are replayed from y = 0, 64 and 128, the first as fsFirst and
      // the others as fsMiddle; fsLast follows separately after the loop.
      if (!correction.Process(image_.Row(y), strips_[i], i == 0 ? fsFirst : fsMiddle, output, error)) {
        return false;
      }
      y += strips_[i];
    }
    // All strips have been emitted by now, so the held image can go; clear alone would keep its
    // memory.
    image_.pixels.clear();
    image_.pixels.shrink_to_fit();
    return correction.Process(nullptr, 0, fsLast, output, error);
  }

  std::string Summary() const override { return "proposed " + DescribeExpcorrSettings(settings_); }

 private:
  ExpcorrSettings settings_;
  CDefineExpcorrParams estimator_;
  Image image_;
  uint32_t rows_ = 0;
  std::vector<uint32_t> strips_;
};

std::unique_ptr<Step> CreateExpcorrStep(const StepOptions& options, const StepContext&, std::string* error) {
  ExpcorrSettings settings;
  if (options.Has("")) {
    if (options.Text("", "") != "auto") {
      *error = "the bare option of expcorr is 'auto', not '" + options.Text("", "") + "'";
      return nullptr;
    }
    // The fields of the main curve are refused with auto because the estimate would overwrite
    // them. OnlyKnown has to be asked here since ReadExpcorrSettings does not look for unknown
    // keys.
    if (!options.OnlyKnown({"", "preBrightness", "preContrast"}, "expcorr:auto", error) ||
        !ReadExpcorrSettings(options, &settings, error)) {
      return nullptr;
    }
    return std::unique_ptr<Step>(new AutoExpcorrStep(settings));
  }
  if (!options.OnlyKnown(ExpcorrOptionKeys(), "expcorr", error)) return nullptr;
  if (!ReadExpcorrSettings(options, &settings, error)) return nullptr;
  return std::unique_ptr<Step>(new ExpcorrStep(settings));
}

}  // namespace

extern const StepDefinition kExpcorrStep = {
    "expcorr",
    "expcorr:nBrightness=B[/B1/B2/B3],nContrast=C[/...],dGamma=G[/...],nShadow=S[/...],"
    "nHighlight=H[/...],bInvert=0|1,preBrightness=B,preContrast=C | "
    "expcorr:auto[,preBrightness=B,preContrast=C]",
    "Exposure correction of 8-bit gray and 24-bit colour images, strip by strip.\n"
    "The keys are the fields of the correction record. nBrightness, nContrast,\n"
    "dGamma, nShadow and nHighlight take up to four entries separated by '/':\n"
    "every pixel, then red, green and blue; missing entries are neutral.\n"
    "nBrightness -255..255 and nContrast -100..100 (0: none), dGamma 0.05..20\n"
    "(1: none), nShadow and nHighlight 0..100 percent of local shadow lift and\n"
    "highlight compression (0: none), bInvert 1 inverts the main curve.\n"
    "preBrightness -255..255 and preContrast -100..100 make a curve that acts\n"
    "before the main one.\n"
    "expcorr:auto estimates brightness, contrast and shadow lift from the whole\n"
    "image (with the pre-adjustment curve, if given), then corrects it; --verbose\n"
    "prints the proposal.",
    CreateExpcorrStep,
};

}  // namespace scanproc
