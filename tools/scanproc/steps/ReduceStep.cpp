// SPDX-License-Identifier: MIT
// reduce: CImageConvertor reduces colour (or gray) strips to a 256-entry
// palette by error diffusion, as 8-bit palette indexes or as the chosen
// colours. Indexes go to an indexed PNG or palette TIFF with their palette;
// formats without a palette get the indexes as gray and the palette written
// beside the output.
#include <cstring>
#include <vector>

#include "tools/scanproc/ImageFiles.h"
#include "tools/scanproc/Step.h"

namespace scanproc {
namespace {

// The 6 x 6 x 6 colour cube and 40 grays from 6 to 248 that the palette
// falls back to when the display has no halftone palette.
std::vector<RGBQUAD> CubePalette() {
  std::vector<RGBQUAD> palette;
  for (int g = 0; g < 6; ++g) {
    for (int r = 0; r < 6; ++r) {
      for (int b = 0; b < 6; ++b) {
        palette.push_back(RGBQUAD{static_cast<unsigned char>(51 * b), static_cast<unsigned char>(51 * g),
                                  static_cast<unsigned char>(51 * r), 0});
      }
    }
  }
  for (int j = 0; j < 40; ++j) {
    const unsigned char level = static_cast<unsigned char>(255 * (j + 1) / 41);
    palette.push_back(RGBQUAD{level, level, level, 0});
  }
  return palette;
}

class ReduceStep : public Step {
 public:
  // An empty `paletteFile` puts the palette into the output's layout.
  ReduceStep(std::vector<RGBQUAD> palette, const std::string& paletteName, bool toRgb,
             const std::string& paletteFile)
      : palette_(std::move(palette)), paletteName_(paletteName), toRgb_(toRgb), paletteFile_(paletteFile) {}

  bool Begin(const ImageInfo& input, std::string* error) override {
    if (!AcceptsGrayOrColour(input, error)) return false;
    input_ = input;
    output_ = input;
    output_.bpp = toRgb_ ? 24 : 8;
    if (!toRgb_ && paletteFile_.empty()) {
      for (const RGBQUAD& entry : palette_) {
        output_.palette.push_back(entry.rgbRed);
        output_.palette.push_back(entry.rgbGreen);
        output_.palette.push_back(entry.rgbBlue);
      }
    }
    convertor_.Create(palette_.data(), input.width);
    return true;
  }

  bool Process(const uint8_t* rows, uint32_t count, FilterStage stage, StepOutput& output,
               std::string* error) override {
    if (count > 0) {
      const size_t pixels = static_cast<size_t>(input_.width) * count;
      const uint8_t* colour = rows;
      if (input_.bpp == 8) {
        // Gray levels as colours of three equal bytes.
        expanded_.resize(3 * pixels);
        for (size_t i = 0; i < pixels; ++i) memset(&expanded_[3 * i], rows[i], 3);
        colour = expanded_.data();
      }
      converted_.resize(pixels * (toRgb_ ? 3 : 1));
      unsigned char* source = const_cast<unsigned char*>(colour);
      const unsigned long written = toRgb_ ? convertor_.Convert2RGB(count, source, converted_.data())
                                           : convertor_.Convert(count, source, converted_.data());
      if (written != pixels) {
        *error =
            "the conversion answered " + std::to_string(written) + " pixels for " + std::to_string(pixels);
        return false;
      }
      if (!output.Emit(output_, converted_.data(), count, error)) return false;
    }
    return stage != fsLast || toRgb_ || paletteFile_.empty() || WritePalette(error);
  }

  std::string Summary() const override {
    std::string text = "palette " + paletteName_ + ", " + (toRgb_ ? "24-bit colours" : "8-bit indexes");
    if (!toRgb_)
      text += paletteFile_.empty() ? ", palette in the output" : ", palette written to " + paletteFile_;
    return text;
  }

 private:
  // The palette as a PPM strip of 256 x 1 pixels, entry i at column i.
  bool WritePalette(std::string* error) const {
    // RGBQUAD stores blue first, while the strip is built red first, so the fields are copied by
    // name and not as a block.
    std::vector<uint8_t> strip;
    for (const RGBQUAD& entry : palette_) {
      strip.push_back(entry.rgbRed);
      strip.push_back(entry.rgbGreen);
      strip.push_back(entry.rgbBlue);
    }
    ImageInfo info;
    info.width = static_cast<uint32_t>(palette_.size());
    info.height = 1;
    info.bpp = 24;
    std::unique_ptr<ImageWriter> writer = CreateImageWriter(paletteFile_, WriteOptions(), error);
    // The chain stops at the first failure, so Finish runs only once the row has been written.
    return writer != nullptr && writer->Begin(info, error) && writer->WriteRows(strip.data(), 1, error) &&
           writer->Finish(error);
  }

  std::vector<RGBQUAD> palette_;
  std::string paletteName_;
  bool toRgb_;
  std::string paletteFile_;
  CImageConvertor convertor_;
  ImageInfo input_;
  ImageInfo output_;
  std::vector<uint8_t> expanded_;
  std::vector<uint8_t> converted_;
};

std::unique_ptr<Step> CreateReduce(const StepOptions& options, const StepContext& context,
                                   std::string* error) {
  if (!options.OnlyKnown({"palette", "output", "palette-file"}, "reduce", error)) return nullptr;
  const std::string name = options.Text("palette", "halftone");
  const std::string output = options.Text("output", "index");
  std::vector<RGBQUAD> palette(256);
  CImagePalette palettes;
  if (name == "halftone") {
    palettes.GetPalette(palette.data());
  } else if (name == "gray") {
    palettes.GetGrayPalette(palette.data());
  } else if (name == "cube") {
    palette = CubePalette();
  } else {
    *error = "'palette' must be halftone, gray or cube, not '" + name + "'";
    return nullptr;
  }
  if (output != "index" && output != "rgb") {
    *error = "'output' must be index or rgb, not '" + output + "'";
    return nullptr;
  }
  const bool toRgb = output == "rgb";
  std::string paletteFile = options.Text("palette-file", "");
  if (toRgb && !paletteFile.empty()) {
    *error = "'palette-file' goes with output=index";
    return nullptr;
  }
  const std::string format = OutputFormatOf(context.output);
  const bool holdsPalette = format == "png" || format == "tiff";
  if (!toRgb && paletteFile.empty() && !holdsPalette) {
    if (context.output.empty() || context.output == "-") {
      *error = "output=index to standard output needs palette-file=PATH";
      return nullptr;
    }
    paletteFile = context.output + ".palette.ppm";
  }
  return std::unique_ptr<Step>(new ReduceStep(std::move(palette), name, toRgb, paletteFile));
}

}  // namespace

extern const StepDefinition kReduceStep = {
    "reduce",
    "reduce:palette=halftone|gray|cube[,output=index|rgb][,palette-file=PATH]",
    "reduces the colours to a 256-entry palette by serpentine error diffusion\n"
    "palette: halftone (the display's, default), gray (256 levels), or cube\n"
    "  (6 x 6 x 6 colours and 40 grays)\n"
    "output=index (default) writes 8-bit palette indexes: an indexed PNG or a\n"
    "  palette TIFF holds its palette; other formats get the indexes as gray and\n"
    "  the palette as a 256 x 1 PPM, entry i at column i, in OUTPUT.palette.ppm\n"
    "  or PATH (palette-file=PATH always writes it there)\n"
    "output=rgb writes the chosen colours (a PPM)\n"
    "takes 8-bit gray or 24-bit colour; the dither noise differs from run to run",
    CreateReduce,
};

}  // namespace scanproc
