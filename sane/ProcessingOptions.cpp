// SPDX-License-Identifier: MIT
// Descriptors and values of the "Image processing" group.
#include "sane/ProcessingOptions.h"

#include <cstring>

#include "sane/SaneLog.h"

namespace imgproc {

namespace {

enum Index {
  kGroup,
  kDescreen,
  kFringeRemoval,
  kBackgroundAuto,
  kBackgroundStrength,
  kSharpen,
  kExposure,
  kColourCast,
  kAutoCrop,
  kCropMargin,
};

const SANE_String_Const kSharpenNames[] = {"None", "Sharpen", "Sharpen more", "Sharpen 5x5", nullptr};
const SANE_String_Const kExposureNames[] = {"Off", "Automatic", nullptr};
// Strings travel in buffers of the longest name and its terminator.
constexpr SANE_Int kSharpenSize = sizeof "Sharpen more";
constexpr SANE_Int kExposureSize = sizeof "Automatic";

const SANE_Range kStrengthRange = {-100, 100, 1};
const SANE_Range kMarginRange = {0, SANE_FIX(25.4), 0};

constexpr SANE_Int kSettable = SANE_CAP_SOFT_SELECT | SANE_CAP_SOFT_DETECT;

SANE_Option_Descriptor Option(SANE_String_Const name, SANE_String_Const title, SANE_String_Const desc,
                              SANE_Value_Type type, SANE_Unit unit, SANE_Int size) {
  SANE_Option_Descriptor d = {};
  d.name = name;
  d.title = title;
  d.desc = desc;
  d.type = type;
  d.unit = unit;
  d.size = size;
  d.cap = kSettable;
  d.constraint_type = SANE_CONSTRAINT_NONE;
  return d;
}

// Index of `text` in a null-ended list, or -1; the text must end within `size`.
int ListIndex(const SANE_String_Const* list, const void* value, SANE_Int size) {
  const char* text = static_cast<const char*>(value);
  if (memchr(text, '\0', static_cast<size_t>(size)) == nullptr) return -1;
  for (int i = 0; list[i] != nullptr; ++i) {
    if (strcmp(list[i], text) == 0) return i;
  }
  return -1;
}

void SetActive(SANE_Option_Descriptor* d, bool active) {
  if (active) {
    d->cap &= ~SANE_CAP_INACTIVE;
  } else {
    d->cap |= SANE_CAP_INACTIVE;
  }
}

}  // namespace

bool ProcessingSettings::Any() const {
  return descreen || fringeRemoval || backgroundAuto || backgroundStrength != 0 || sharpen != kSharpenNone ||
         NeedsWholeFrame();
}

bool ProcessingSettings::NeedsWholeFrame() const {
  return backgroundAuto || exposureAuto || colourCast || autoCrop;
}

ProcessingOptions::ProcessingOptions() {
  descriptors_[kGroup] = Option("", "Image processing", "", SANE_TYPE_GROUP, SANE_UNIT_NONE, 0);
  descriptors_[kGroup].cap = 0;
  descriptors_[kDescreen] = Option("descreen", "Descreen",
                                   "Removes the halftone screen of printed originals while text and lines "
                                   "stay sharp (gray and colour).",
                                   SANE_TYPE_BOOL, SANE_UNIT_NONE, sizeof(SANE_Word));
  descriptors_[kFringeRemoval] = Option("fringe-removal", "Fringe removal",
                                        "Removes red and blue fringes round dark text (colour only; gray "
                                        "passes unchanged).",
                                        SANE_TYPE_BOOL, SANE_UNIT_NONE, sizeof(SANE_Word));
  descriptors_[kBackgroundAuto] = Option("background-auto", "Automatic background removal",
                                         "Estimates the background strength from the whole frame, which is "
                                         "held until the scan ends.",
                                         SANE_TYPE_BOOL, SANE_UNIT_NONE, sizeof(SANE_Word));
  descriptors_[kBackgroundStrength] = Option("background-strength", "Background removal strength",
                                             "Lifts the light paper background to white: 0 is off, 100 the "
                                             "strongest; negative strengths keep the levels.",
                                             SANE_TYPE_INT, SANE_UNIT_NONE, sizeof(SANE_Word));
  descriptors_[kBackgroundStrength].constraint_type = SANE_CONSTRAINT_RANGE;
  descriptors_[kBackgroundStrength].constraint.range = &kStrengthRange;
  descriptors_[kSharpen] = Option("sharpen", "Sharpening", "The sharpening kernel run over the frame.",
                                  SANE_TYPE_STRING, SANE_UNIT_NONE, kSharpenSize);
  descriptors_[kSharpen].constraint_type = SANE_CONSTRAINT_STRING_LIST;
  descriptors_[kSharpen].constraint.string_list = kSharpenNames;
  descriptors_[kExposure] = Option("exposure", "Exposure correction",
                                   "Automatic: brightness, contrast and shadows estimated from the whole "
                                   "frame, which is held until the scan ends.",
                                   SANE_TYPE_STRING, SANE_UNIT_NONE, kExposureSize);
  descriptors_[kExposure].constraint_type = SANE_CONSTRAINT_STRING_LIST;
  descriptors_[kExposure].constraint.string_list = kExposureNames;
  descriptors_[kColourCast] = Option("colour-cast", "Colour-cast correction",
                                     "Corrects the colour cast proposed from the whole frame, which is held "
                                     "until the scan ends (colour only; gray passes unchanged).",
                                     SANE_TYPE_BOOL, SANE_UNIT_NONE, sizeof(SANE_Word));
  descriptors_[kAutoCrop] = Option("auto-crop", "Automatic crop",
                                   "Crops the frame to the documents lying on the glass; the frame is held "
                                   "until the scan ends and its size is known only then.",
                                   SANE_TYPE_BOOL, SANE_UNIT_NONE, sizeof(SANE_Word));
  descriptors_[kCropMargin] =
      Option("crop-margin", "Crop margin", "Space kept round the documents by the automatic crop.",
             SANE_TYPE_FIXED, SANE_UNIT_MM, sizeof(SANE_Word));
  descriptors_[kCropMargin].constraint_type = SANE_CONSTRAINT_RANGE;
  descriptors_[kCropMargin].constraint.range = &kMarginRange;
  UpdateActivity();
}

const SANE_Option_Descriptor* ProcessingOptions::Descriptor(int index) const {
  return index >= 0 && index < kCount ? &descriptors_[index] : nullptr;
}

void ProcessingOptions::UpdateActivity() {
  SetActive(&descriptors_[kBackgroundStrength], !settings_.backgroundAuto);
  SetActive(&descriptors_[kCropMargin], settings_.autoCrop);
}

SANE_Status ProcessingOptions::Control(int index, SANE_Action action, void* value, SANE_Int* info) {
  if (info != nullptr) *info = 0;
  if (index <= kGroup || index >= kCount || value == nullptr) return SANE_STATUS_INVAL;
  if (action == SANE_ACTION_GET_VALUE) {
    Get(index, value);
    return SANE_STATUS_GOOD;
  }
  if (action != SANE_ACTION_SET_VALUE) return SANE_STATUS_INVAL;  // no option is automatic
  if ((descriptors_[index].cap & SANE_CAP_INACTIVE) != 0) {
    Log(1, "option %s is inactive", descriptors_[index].name);
    return SANE_STATUS_INVAL;
  }
  return Set(index, value, info);
}

void ProcessingOptions::Get(int index, void* value) const {
  SANE_Word* word = static_cast<SANE_Word*>(value);
  switch (index) {
    case kDescreen: *word = settings_.descreen; break;
    case kFringeRemoval: *word = settings_.fringeRemoval; break;
    case kBackgroundAuto: *word = settings_.backgroundAuto; break;
    case kBackgroundStrength: *word = settings_.backgroundStrength; break;
    case kSharpen: strcpy(static_cast<char*>(value), kSharpenNames[settings_.sharpen]); break;
    case kExposure: strcpy(static_cast<char*>(value), kExposureNames[settings_.exposureAuto ? 1 : 0]); break;
    case kColourCast: *word = settings_.colourCast; break;
    case kAutoCrop: *word = settings_.autoCrop; break;
    case kCropMargin: *word = SANE_FIX(settings_.cropMarginMm); break;
    default: break;
  }
}

SANE_Status ProcessingOptions::Set(int index, const void* value, SANE_Int* info) {
  const SANE_Option_Descriptor& d = descriptors_[index];
  const SANE_Word word = *static_cast<const SANE_Word*>(value);
  int listed = 0;
  if (d.type == SANE_TYPE_BOOL && word != SANE_FALSE && word != SANE_TRUE) {
    Log(1, "option %s takes only true or false, not %d", d.name, word);
    return SANE_STATUS_INVAL;
  }
  if (d.constraint_type == SANE_CONSTRAINT_RANGE &&
      (word < d.constraint.range->min || word > d.constraint.range->max)) {
    Log(1, "option %s: %d is outside %d..%d", d.name, word, d.constraint.range->min, d.constraint.range->max);
    return SANE_STATUS_INVAL;
  }
  if (d.constraint_type == SANE_CONSTRAINT_STRING_LIST) {
    listed = ListIndex(d.constraint.string_list, value, d.size);
    if (listed < 0) {
      Log(1, "option %s: the value is not one of its list", d.name);
      return SANE_STATUS_INVAL;
    }
  }
  const bool on = word == SANE_TRUE;
  switch (index) {
    case kDescreen: settings_.descreen = on; break;
    case kFringeRemoval: settings_.fringeRemoval = on; break;
    case kBackgroundAuto: settings_.backgroundAuto = on; break;
    case kBackgroundStrength: settings_.backgroundStrength = word; break;
    case kSharpen: settings_.sharpen = static_cast<SharpenKernel>(listed); break;
    case kExposure: settings_.exposureAuto = listed == 1; break;
    case kColourCast: settings_.colourCast = on; break;
    case kAutoCrop: settings_.autoCrop = on; break;
    case kCropMargin: settings_.cropMarginMm = SANE_UNFIX(word); break;
    default: return SANE_STATUS_INVAL;
  }
  if (info != nullptr && (index == kBackgroundAuto || index == kAutoCrop)) {
    // Another option became active or inactive; the crop changes the frame size.
    *info |= SANE_INFO_RELOAD_OPTIONS | (index == kAutoCrop ? SANE_INFO_RELOAD_PARAMS : 0);
  }
  UpdateActivity();
  return SANE_STATUS_GOOD;
}

}  // namespace imgproc
