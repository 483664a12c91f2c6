// SPDX-License-Identifier: MIT
// Colour transforms over Little CMS version 1: the engine's errors are
// ignored, both profiles are opened from their files and the pixels of a
// block are converted in one call. Every call into the engine runs under the
// structured-exception guard.
#include "colour_management/LCMSTransformer.h"

#include "Include/Services/Win/ModuleLogger.h"
#include "colour_management/GuardedCall.h"

namespace {

constexpr uint32_t kTransformFailed = 0xFFFFFFFFu;
// Version 1's error action that lets the engine go on without a report.
constexpr int LCMS_ERROR_IGNORE = 2;
// Version 1's 8-bit triplet layouts.
constexpr DWORD TYPE_BGR_8 = 0x40419;
constexpr DWORD TYPE_RGB_8 = 0x40019;

}  // namespace

CLCMSTransformer::CLCMSTransformer() = default;

CLCMSTransformer::~CLCMSTransformer() { clear(); }

bool CLCMSTransformer::isLoaded() { return system_.isLoaded(); }

bool CLCMSTransformer::isCreated() {
  return input_ != nullptr && output_ != nullptr && transform_ != nullptr;
}

void CLCMSTransformer::clear() {
  if (!isLoaded()) {
    ModuleLogger()->PrintLine("CLCMSTransformer::clear: lcms not loaded yet");
    return;
  }
  DWORD code = 0;
  const bool completed = RunGuarded(
      [this] {
        if (transform_ != nullptr) {
          system_.pfnDeleteTransform(transform_);
          transform_ = nullptr;
        }
        if (input_ != nullptr) {
          system_.pfnCloseProfile(input_);
          input_ = nullptr;
        }
        if (output_ != nullptr) {
          system_.pfnCloseProfile(output_);
          output_ = nullptr;
        }
      },
      &code);
  if (!completed) {
    ModuleLogger()->PrintLine("CLCMSTransformer::clear: unhandled exception 0x%X in lcms.dll",
                              static_cast<unsigned>(code));
  }
}

bool CLCMSTransformer::create(const char* sourcePath, const char* destinationPath, uint32_t intent,
                              bool triplets) {
  clear();
  // Handles a faulting clear could not release would pass for the new
  // transform.
  if (input_ != nullptr || output_ != nullptr || transform_ != nullptr) return false;
  if (!isLoaded()) {
    ModuleLogger()->PrintLine("CLCMSTransformer::create: LCMS not loaded!");
    return false;
  }
  DWORD code = 0;
  const bool completed = RunGuarded(
      [&] {
        system_.pfnErrorAction(LCMS_ERROR_IGNORE);
        input_ = sourcePath != nullptr ? system_.pfnOpenProfileFromFile(sourcePath, "r") : nullptr;
        output_ = destinationPath != nullptr ? system_.pfnOpenProfileFromFile(destinationPath, "r") : nullptr;
        const DWORD format = triplets ? TYPE_BGR_8 : TYPE_RGB_8;
        // The engine is not asked for a transform without both profiles.
        if (input_ != nullptr && output_ != nullptr) {
          transform_ =
              system_.pfnCreateTransform(input_, format, output_, format, static_cast<int>(intent), 0);
        }
      },
      &code);
  if (!completed) {
    ModuleLogger()->PrintLine("CLCMSTransformer::create: unhandled exception 0x%X in lcms.dll",
                              static_cast<unsigned>(code));
  }
  return isCreated();
}

uint32_t CLCMSTransformer::transform(unsigned char* source, unsigned char* destination, uint32_t count,
                                     uint32_t, uint32_t) {
  if (!isCreated() || !isLoaded()) {
    ModuleLogger()->PrintLine("CLCMSTransformer::transform: no valid handlers!");
    return kTransformFailed;
  }
  DWORD code = 0;
  const bool completed =
      RunGuarded([&] { system_.pfnDoTransform(transform_, source, destination, count); }, &code);
  if (!completed) {
    ModuleLogger()->PrintLine("CLCMSTransformer::transform: unhandled exception %#X in lcms.dll",
                              static_cast<unsigned>(code));
    return kTransformFailed;
  }
  return count;
}
