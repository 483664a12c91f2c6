// SPDX-License-Identifier: MIT
// icc: colour management with CImageColorManagement, from a profile file, the
// profile the input carries or sRGB, to a profile file, sRGB or the screen's
// profile. The library looks for profiles by file name in its own folder and
// the system's colour folder, so the step hands it a private colour folder
// holding copies of the profiles named on the command line. The output file
// carries the destination profile.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <lcms2.h>

#include <string>
#include <vector>

#include "tools/scanproc/EmbeddedProfile.h"
#include "tools/scanproc/Step.h"
#include "tools/scanproc/System.h"

namespace scanproc {
namespace {

const char* const kSourceName = "scanproc-from.icc";
const char* const kDestinationName = "scanproc-to.icc";
const char* const kColorFolderVariable = "IMAGEPROCESSING_COLOR_DIRECTORY";
const char* const kMonitorVariable = "IMAGEPROCESSING_MONITOR_PROFILE";

struct IntentName {
  const char* name;
  RenderingIntent intent;
};
const IntentName kIntents[] = {{"perceptual", riPerceptual},
                               {"relative", riRelativeColorimetric},
                               {"saturation", riSaturation},
                               {"absolute", riAbsoluteColorimetric}};

bool ReadProfileFile(const std::string& path, std::vector<uint8_t>* bytes, std::string* error) {
  if (!ReadWholeFile(path, bytes, error)) return false;
  // Every ICC profile has 'acsp' at byte 36 of its 128-byte header.
  if (bytes->size() < 128 || bytes->size() > kLargestEmbeddedProfile ||
      memcmp(bytes->data() + 36, "acsp", 4) != 0) {
    *error = path + " is no colour profile";
    return false;
  }
  return true;
}

bool WriteFile(const std::string& path, const std::vector<uint8_t>& bytes, std::string* error) {
  FILE* file = fopen(path.c_str(), "wb");
  bool written = file != nullptr && fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  if (file != nullptr && fclose(file) != 0) written = false;
  if (!written) *error = "cannot write " + path;
  return written;
}

// The standard sRGB profile the output carries when it is the destination:
// Little CMS's own, from which the colour system's standard profile is made.
std::vector<uint8_t> StandardProfile() {
  std::vector<uint8_t> bytes;
  cmsHPROFILE profile = cmsCreate_sRGBProfile();
  cmsUInt32Number size = 0;
  if (profile != nullptr && cmsSaveProfileToMem(profile, nullptr, &size) && size != 0) {
    bytes.resize(size);
    if (!cmsSaveProfileToMem(profile, bytes.data(), &size)) bytes.clear();
  }
  if (profile != nullptr) cmsCloseProfile(profile);
  return bytes;
}

// A colour folder of the step's own, made for the first profile it holds
// and removed with its profiles when the transform is built; the library
// reads the folder from the environment, which is put back as it was.
class PrivateColorFolder {
 public:
  ~PrivateColorFolder() {
    for (const std::string& file : files_) RemoveFile(file);
    if (path_.empty()) return;
    RemoveFolder(path_);
    SetEnvironment(kColorFolderVariable, hadPrevious_ ? previous_.c_str() : nullptr);
  }

  bool Add(const char* name, const std::vector<uint8_t>& profile, std::string* error) {
    if (path_.empty() && !Make(error)) return false;
    files_.push_back(path_ + "/" + name);
    return WriteFile(files_.back(), profile, error);
  }

 private:
  bool Make(std::string* error) {
    if (const char* unsupported = ColourFolderUnsupported()) {
      *error = std::string("only from=srgb and to=srgb or to=monitor work here: ") + unsupported;
      return false;
    }
    if (!MakeTemporaryFolder("scanproc-icc-", &path_)) {
      *error = "cannot make a folder for the colour profiles";
      return false;
    }
    const char* previous = getenv(kColorFolderVariable);
    hadPrevious_ = previous != nullptr;
    if (hadPrevious_) previous_ = previous;
    SetEnvironment(kColorFolderVariable, path_.c_str());
    return true;
  }

  std::string path_;
  std::vector<std::string> files_;
  std::string previous_;
  bool hadPrevious_ = false;
};

class IccStep : public Step {
 public:
  IccStep(const std::string& from, const std::string& to, const IntentName& intent,
          const StepContext& context)
      : from_(from), to_(to), intent_(intent), context_(context) {}

  bool Begin(const ImageInfo& input, std::string* error) override {
    if (!AcceptsColour(input, error)) return false;
    layout_ = input;
    PrivateColorFolder folder;
    const char* sourceName = "";
    if (from_ != "srgb") {
      std::vector<uint8_t> profile;
      if (from_ == "embedded") {
        if (!ReadEmbeddedProfile(context_.input, &profile, error)) return false;
        if (profile.empty()) {
          *error = context_.input + " carries no colour profile";
          return false;
        }
      } else if (!ReadProfileFile(from_, &profile, error)) {
        return false;
      }
      if (!folder.Add(kSourceName, profile, error)) return false;
      sourceName = kSourceName;
    }
    const char* destinationName = "";
    std::string destinationFile = to_;
    if (to_ == "monitor") {
      const char* screen = getenv(kMonitorVariable);
      destinationFile = screen != nullptr && KindOfPath(screen) == PathKind::File ? screen : "";
    }
    if (to_ != "srgb" && !destinationFile.empty()) {
      if (!ReadProfileFile(destinationFile, &destinationProfile_, error)) return false;
      if (!folder.Add(kDestinationName, destinationProfile_, error)) return false;
      destinationName = kDestinationName;
    }
    // scanproc's colour rows are red, green, blue: not the triplet layout.
    if (!management_.Create(intent_.intent, sourceName, destinationName, false)) {
      *error = "the colour transform could not be built (the library's log says why)";
      return false;
    }
    if (destinationName[0] == '\0') destinationProfile_ = StandardProfile();
    if (context_.outputProfile != nullptr) *context_.outputProfile = destinationProfile_;
    summary_ = "from " + (sourceName[0] != '\0' ? from_ : std::string("sRGB")) + " to " +
               (destinationName[0] != '\0' ? destinationFile : std::string("sRGB")) + ", intent " +
               intent_.name;
    return true;
  }

  bool Process(const uint8_t* rows, uint32_t count, FilterStage, StepOutput& output,
               std::string* error) override {
    if (count == 0) return true;
    strip_.assign(rows, rows + static_cast<size_t>(count) * layout_.RowBytes());
    if (management_.Apply(layout_.width, count, 24, strip_.data(), strip_.data()) == c_ulApplyFailed) {
      *error = "the colour conversion failed";
      return false;
    }
    return output.Emit(layout_, strip_.data(), count, error);
  }

  std::string Summary() const override { return summary_; }

 private:
  std::string from_;
  std::string to_;
  IntentName intent_;
  StepContext context_;
  ImageInfo layout_;
  CImageColorManagement management_;
  std::vector<uint8_t> destinationProfile_;
  std::vector<uint8_t> strip_;
  std::string summary_;
};

std::unique_ptr<Step> CreateIccStep(const StepOptions& options, const StepContext& context,
                                    std::string* error) {
  if (!options.OnlyKnown({"from", "to", "intent"}, "icc", error)) return nullptr;
  const std::string from = options.Text("from", "");
  const std::string to = options.Text("to", "");
  if (from.empty() || to.empty()) {
    *error = "needs from=FILE|embedded|srgb and to=FILE|srgb|monitor";
    return nullptr;
  }
  const std::string intentName = options.Text("intent", "perceptual");
  for (const IntentName& intent : kIntents) {
    if (intentName == intent.name) return std::unique_ptr<Step>(new IccStep(from, to, intent, context));
  }
  *error = "intent is perceptual, relative, saturation or absolute, not '" + intentName + "'";
  return nullptr;
}

}  // namespace

extern const StepDefinition kIccStep = {
    "icc", "icc:from=FILE|embedded|srgb,to=FILE|srgb|monitor[,intent=NAME]",
    "colour management with ICC profiles (24-bit colour)\n"
    "from: a profile file, the profile the input carries, or sRGB\n"
    "to: a profile file, sRGB, or the screen's profile ($IMAGEPROCESSING_MONITOR_PROFILE, else sRGB)\n"
    "intent: perceptual (default), relative, saturation or absolute\n"
    "the output carries the destination profile where its format can",
    CreateIccStep};

}  // namespace scanproc
