// SPDX-License-Identifier: MIT
#include "tools/scanproc/Step.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace scanproc {

// Shared groundwork for the steps: image storage, option parsing, step lookup, depth checks and
// the gathering of whole images. StepOptions::Parse splits the text into a map once, and the typed
// getters convert and check values when a step asks for them. WholeImageStep allocates the full
// image in Begin, copies strips into it in Process, and hands it to ProcessImage at fsLast.
// Failures return false, mostly with a message for the user. Allocate refuses layouts above 16 GiB
// before it changes the image, and otherwise zeroes the pixels.
bool Image::Allocate(const ImageInfo& layout) {
  const uint64_t bytes = static_cast<uint64_t>(layout.RowBytes()) * layout.height;
  if (bytes > (1ull << 34)) return false;
  info = layout;
  pixels.assign(static_cast<size_t>(bytes), 0);
  return true;
}

std::string Describe(const ImageInfo& info) {
  std::string text = std::to_string(info.width) + " x " + std::to_string(info.height) + ", " +
                     std::to_string(info.bpp) + (info.bpp == 1 ? " bit" : " bits");
  if (info.dpi > 0) text += ", " + std::to_string(static_cast<long>(info.dpi + 0.5)) + " dpi";
  return text;
}

bool StepOptions::Parse(const std::string& text, std::string* error) {
  values_.clear();
  size_t begin = 0;
  while (begin <= text.size() && !text.empty()) {
    size_t end = text.find(',', begin);
    if (end == std::string::npos) end = text.size();
    const std::string item = text.substr(begin, end - begin);
    if (item.empty()) {
      *error = "empty option in '" + text + "'";
      return false;
    }
    const size_t equals = item.find('=');
    const std::string key = equals == std::string::npos ? std::string() : item.substr(0, equals);
    const std::string value = equals == std::string::npos ? item : item.substr(equals + 1);
    if (values_.count(key) != 0) {
      *error =
          key.empty() ? "more than one bare option in '" + text + "'" : "option '" + key + "' given twice";
      return false;
    }
    values_[key] = value;
    begin = end + 1;
    if (end == text.size()) break;
  }
  return true;
}

std::string StepOptions::Text(const std::string& key, const std::string& fallback) const {
  auto found = values_.find(key);
  return found == values_.end() ? fallback : found->second;
}

namespace {
std::string OptionName(const std::string& key) { return key.empty() ? "the option" : "'" + key + "'"; }

bool ParseInteger(const std::string& text, long* value) {
  if (text.empty()) return false;
  char* end = nullptr;
  // strtol sets errno on overflow but does not clear it, so an old error would otherwise reject a
  // good number.
  errno = 0;
  const long parsed = strtol(text.c_str(), &end, 10);
  // Text left after the digits, as in "12px", makes the whole value invalid.
  if (errno != 0 || *end != '\0') return false;
  *value = parsed;
  return true;
}
}  // namespace

// An absent key stores the fallback without the range check, so a caller may pass one outside the
// range to recognise "not given". On failure the caller's value is left alone.
bool StepOptions::Integer(const std::string& key, long fallback, long low, long high, long* value,
                          std::string* error) const {
  auto found = values_.find(key);
  if (found == values_.end()) {
    *value = fallback;
    return true;
  }
  long parsed = 0;
  if (!ParseInteger(found->second, &parsed) || parsed < low || parsed > high) {
    *error = OptionName(key) + " must be an integer from " + std::to_string(low) + " to " +
             std::to_string(high) + ", not '" + found->second + "'";
    return false;
  }
  *value = parsed;
  return true;
}

bool StepOptions::Number(const std::string& key, double fallback, double low, double high, double* value,
                         std::string* error) const {
  auto found = values_.find(key);
  if (found == values_.end()) {
    *value = fallback;
    return true;
  }
  char* end = nullptr;
  const double parsed = strtod(found->second.c_str(), &end);
  if (found->second.empty() || *end != '\0' || !(parsed >= low && parsed <= high)) {
    *error = OptionName(key) + " must be a number from " + std::to_string(low) + " to " +
             std::to_string(high) + ", not '" + found->second + "'";
    return false;
  }
  *value = parsed;
  return true;
}

// An absent key gives an empty list and success, while a present one gives at least one number, as
// empty parts are refused. "10/0/0/-5" yields four values and "10//5" fails. After a failure the
// list may hold the numbers read before the bad one.
bool StepOptions::IntegerList(const std::string& key, long low, long high, std::vector<long>* values,
                              std::string* error) const {
  values->clear();
  auto found = values_.find(key);
  if (found == values_.end()) return true;
  size_t begin = 0;
  const std::string& text = found->second;
  for (;;) {
    size_t end = text.find('/', begin);
    if (end == std::string::npos) end = text.size();
    long parsed = 0;
    if (!ParseInteger(text.substr(begin, end - begin), &parsed) || parsed < low || parsed > high) {
      *error = OptionName(key) + " must be integers from " + std::to_string(low) + " to " +
               std::to_string(high) + " separated by '/', not '" + text + "'";
      return false;
    }
    values->push_back(parsed);
    if (end == text.size()) return true;
    begin = end + 1;
  }
}

// A bare option passes only if `known` contains the empty string. The map is sorted, so a refused
// bare option is reported before a named one.
bool StepOptions::OnlyKnown(const std::vector<std::string>& known, const std::string& step,
                            std::string* error) const {
  for (const auto& entry : values_) {
    bool found = false;
    for (const std::string& key : known) found = found || key == entry.first;
    if (!found) {
      *error = entry.first.empty() ? "step '" + step + "' takes no bare option '" + entry.second + "'"
                                   : "step '" + step + "' has no option '" + entry.first + "'";
      return false;
    }
  }
  return true;
}

const StepDefinition* FindStep(const std::string& name) {
  for (const StepDefinition* step : AllSteps()) {
    if (name == step->name) return step;
  }
  return nullptr;
}

bool AcceptsGrayOrColour(const ImageInfo& input, std::string* error) {
  if (!input.palette.empty()) {
    *error = "needs an 8-bit gray or 24-bit colour image, not palette indexes";
    return false;
  }
  if (input.bpp == 8 || input.bpp == 24) return true;
  *error = "needs an 8-bit gray or 24-bit colour image, not " + std::to_string(input.bpp) + " bits";
  return false;
}

bool AcceptsColour(const ImageInfo& input, std::string* error) {
  if (input.bpp == 24) return true;
  *error =
      "needs a 24-bit colour image, not " + std::to_string(input.bpp) + (input.bpp == 1 ? " bit" : " bits");
  return false;
}

bool AcceptsAnyDepth(const ImageInfo& input, std::string* error) {
  if (input.bpp == 1 || input.bpp == 8 || input.bpp == 24) return true;
  *error = "needs a 1-bit, 8-bit or 24-bit image, not " + std::to_string(input.bpp) + " bits";
  return false;
}

bool WholeImageStep::Accepts(const ImageInfo& input, std::string* error) const {
  return AcceptsGrayOrColour(input, error);
}

bool WholeImageStep::Begin(const ImageInfo& input, std::string* error) {
  if (!Accepts(input, error)) return false;
  rows_ = 0;
  if (!image_.Allocate(input)) {
    *error = "image too large to hold: " + Describe(input);
    return false;
  }
  return true;
}

bool WholeImageStep::Process(const uint8_t* rows, uint32_t count, FilterStage stage, StepOutput& output,
                             std::string* error) {
  if (count > image_.info.height - rows_) {
    *error = "more rows than the image holds";
    return false;
  }
  if (count > 0) memcpy(image_.Row(rows_), rows, static_cast<size_t>(count) * image_.info.RowBytes());
  rows_ += count;
  if (stage != fsLast) return true;
  image_.info.height = rows_;
  const bool done = ProcessImage(image_, output, error);
  image_.pixels.clear();
  image_.pixels.shrink_to_fit();
  return done;
}

}  // namespace scanproc
