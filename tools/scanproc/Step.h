// SPDX-License-Identifier: MIT
// A processing step of the pipeline: one library class driven strip by strip.
// The pipeline calls Begin with the layout of the image about to arrive, then
// Process for each strip with fsFirst, fsMiddle..., and finally once with
// fsLast and no rows. A step emits its output rows through StepOutput as soon
// as it has them, with their layout; it may emit nothing until fsLast.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Include/ImageProcessing.h"
#include "tools/scanproc/Image.h"
#include "tools/scanproc/ImageFiles.h"

namespace scanproc {

class StepOutput {
 public:
  virtual ~StepOutput() = default;
  // `count` packed rows in `layout` (whose height is the whole output's).
  virtual bool Emit(const ImageInfo& layout, const uint8_t* rows, uint32_t count, std::string* error) = 0;
};

class Step {
 public:
  virtual ~Step() = default;
  // Checks the input layout; a step refuses layouts its class cannot take.
  virtual bool Begin(const ImageInfo& input, std::string* error) = 0;
  virtual bool Process(const uint8_t* rows, uint32_t count, FilterStage stage, StepOutput& output,
                       std::string* error) = 0;
  // What the step decided (an automatic strength, a proposal), for --verbose
  // and the demo; empty when there is nothing to say.
  virtual std::string Summary() const { return std::string(); }
};

// Options of a step as given on the command line: NAME:key=value,key=value.
// A bare word without '=' is stored under the key "" (for rotate:90).
class StepOptions {
 public:
  // Parses "key=value,..." ; false with a message on malformed text.
  bool Parse(const std::string& text, std::string* error);

  bool Has(const std::string& key) const { return values_.count(key) != 0; }
  std::string Text(const std::string& key, const std::string& fallback) const;
  // Integer option within [low, high]; false with a message when it is not.
  bool Integer(const std::string& key, long fallback, long low, long high, long* value,
               std::string* error) const;
  bool Number(const std::string& key, double fallback, double low, double high, double* value,
              std::string* error) const;
  // Comma-free list "a/b/c" of integers, as in "brightness=10/0/0/-5".
  bool IntegerList(const std::string& key, long low, long high, std::vector<long>* values,
                   std::string* error) const;
  // False with a message naming the first key not in `known`.
  bool OnlyKnown(const std::vector<std::string>& known, const std::string& step, std::string* error) const;

 private:
  std::map<std::string, std::string> values_;
};

// What a step needs from the command line besides its own options.
struct StepContext {
  double dpi = 0;  // --dpi, else the input's resolution, else 0
  bool verbose = false;
  bool quiet = false;
  std::string output;  // the OUTPUT argument ("-" for standard output), for files written beside it
  std::string input;   // the INPUT argument, for what the input file carries besides its pixels
  // A colour profile the output file is to carry, set by a step; null when
  // the caller does not write one.
  std::vector<uint8_t>* outputProfile = nullptr;
  WriteOptions write;  // --compression and --quality, for those files
};

struct StepDefinition {
  const char* name;
  const char* synopsis;  // "filter:kernel=N|NAME" as --list shows it
  const char* help;      // one or more lines describing the options
  std::unique_ptr<Step> (*create)(const StepOptions& options, const StepContext& context, std::string* error);
};

// Every step scanproc knows, in the order --list shows them.
const std::vector<const StepDefinition*>& AllSteps();
const StepDefinition* FindStep(const std::string& name);

// Whether a step's class can take the layout; false with a message if not.
bool AcceptsGrayOrColour(const ImageInfo& input, std::string* error);  // 8 or 24 bits
bool AcceptsColour(const ImageInfo& input, std::string* error);        // 24 bits
bool AcceptsAnyDepth(const ImageInfo& input, std::string* error);      // 1, 8 or 24 bits

// A step that needs the whole image (rotation, a whole-image estimate): it
// gathers the strips and processes the image at fsLast.
class WholeImageStep : public Step {
 public:
  bool Begin(const ImageInfo& input, std::string* error) override;
  bool Process(const uint8_t* rows, uint32_t count, FilterStage stage, StepOutput& output,
               std::string* error) final;

 protected:
  // The gathered image; emit the result through `output`.
  virtual bool ProcessImage(const Image& image, StepOutput& output, std::string* error) = 0;
  // Whether the step can take this layout; the default takes 8 and 24 bits.
  virtual bool Accepts(const ImageInfo& input, std::string* error) const;

 private:
  Image image_;
  uint32_t rows_ = 0;
};

}  // namespace scanproc
