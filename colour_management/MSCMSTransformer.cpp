// SPDX-License-Identifier: MIT
// Colour transforms over "mscms.dll": both profiles opened from their files,
// one multi-profile transform in the system's best mode, and each block
// translated as one row of pixels. Every call into the module runs under the
// structured-exception guard.
#include "colour_management/MSCMSTransformer.h"

#include <cstring>

#include "Include/Services/Win/ModuleLogger.h"
#include "colour_management/GuardedCall.h"

namespace {

constexpr uint32_t kTransformFailed = 0xFFFFFFFFu;

HPROFILE OpenProfileFile(PFN_OpenColorProfileA open, const char* path) {
  if (path == nullptr) return nullptr;
  PROFILE profile;
  profile.dwType = PROFILE_FILENAME;
  profile.pProfileData = const_cast<char*>(path);
  profile.cbDataSize = static_cast<DWORD>(strlen(path) + 1);
  return open(&profile, PROFILE_READ, FILE_SHARE_READ, OPEN_EXISTING);
}

}  // namespace

CMSCMSTransformer::CMSCMSTransformer() = default;

CMSCMSTransformer::~CMSCMSTransformer() { clear(); }

bool CMSCMSTransformer::isLoaded() { return system_.isLoaded(); }

bool CMSCMSTransformer::isCreated() {
  return input_ != nullptr && output_ != nullptr && transform_ != nullptr;
}

void CMSCMSTransformer::clear() {
  if (!isLoaded()) {
    ModuleLogger()->PrintLine("CMSCMSTransformer::clear: mscms not loaded yet");
    return;
  }
  DWORD code = 0;
  const bool completed = RunGuarded(
      [this] {
        if (transform_ != nullptr) {
          system_.pfnDeleteColorTransform(transform_);
          transform_ = nullptr;
        }
        if (input_ != nullptr) {
          system_.pfnCloseColorProfile(input_);
          input_ = nullptr;
        }
        if (output_ != nullptr) {
          system_.pfnCloseColorProfile(output_);
          output_ = nullptr;
        }
      },
      &code);
  if (!completed) {
    ModuleLogger()->PrintLine("CMSCMSTransformer::clear: unhandled exception 0x%X in mscms.dll",
                              static_cast<unsigned>(code));
  }
}

bool CMSCMSTransformer::create(const char* sourcePath, const char* destinationPath, uint32_t intent,
                               bool triplets) {
  clear();
  // Handles a faulting clear could not release would pass for the new
  // transform.
  if (input_ != nullptr || output_ != nullptr || transform_ != nullptr) return false;
  if (!isLoaded()) {
    ModuleLogger()->PrintLine("CMSCMSTransformer::create: MSCMS not loaded!");
    return false;
  }
  DWORD code = 0;
  const bool completed = RunGuarded(
      [&] {
        input_ = OpenProfileFile(system_.pfnOpenColorProfileA, sourcePath);
        if (input_ == nullptr)
          ModuleLogger()->PrintLine("CMSCMSTransformer::create: Open Input Profile Error");
        output_ = OpenProfileFile(system_.pfnOpenColorProfileA, destinationPath);
        if (output_ == nullptr)
          ModuleLogger()->PrintLine("CMSCMSTransformer::create: Open Output Profile Error");
        HPROFILE profiles[2] = {input_, output_};
        DWORD intents[2] = {intent, 0};
        transform_ =
            system_.pfnCreateMultiProfileTransform(profiles, 2, intents, 2, BEST_MODE, INDEX_DONT_CARE);
        if (transform_ == nullptr)
          ModuleLogger()->PrintLine("CMSCMSTransformer::create: create transform error");
        format_ = triplets ? BM_RGBTRIPLETS : BM_BGRTRIPLETS;
      },
      &code);
  if (!completed) {
    ModuleLogger()->PrintLine("CMSCMSTransformer::create: unhandled exception %#X in mscms.dll",
                              static_cast<unsigned>(code));
  }
  return isCreated();
}

uint32_t CMSCMSTransformer::transform(unsigned char* source, unsigned char* destination, uint32_t count,
                                      uint32_t, uint32_t) {
  if (!isCreated() || !isLoaded()) {
    ModuleLogger()->PrintLine("CMSCMSTransformer::transform: no valid handlers!");
    return kTransformFailed;
  }
  // The stride of the one row must fit the 32-bit argument.
  if (count > 0xFFFFFFFFu / 3) {
    ModuleLogger()->PrintLine("CMSCMSTransformer::transform: Translate Bitmap Error");
    return kTransformFailed;
  }
  const DWORD stride = count * 3;
  BOOL translated = FALSE;
  DWORD code = 0;
  const bool completed = RunGuarded(
      [&] {
        translated = system_.pfnTranslateBitmapBits(transform_, source, format_, count, 1, stride,
                                                    destination, format_, stride, nullptr, 0);
      },
      &code);
  if (!completed) {
    ModuleLogger()->PrintLine("CMSCMSTransformer::transform: unhandled exception %#X in mscms.dll",
                              static_cast<unsigned>(code));
    return kTransformFailed;
  }
  if (!translated) {
    ModuleLogger()->PrintLine("CMSCMSTransformer::transform: Translate Bitmap Error");
    return kTransformFailed;
  }
  return count;
}
