// SPDX-License-Identifier: MIT
// The interface of a colour transformer: two profiles and one transform
// between them, built from profile file paths, applied to 24-bit pixels.
#pragma once

#include <cstdint>

class IColorTransformer {
 public:
  virtual ~IColorTransformer() = default;
  // Holds an input profile, an output profile and a transform.
  virtual bool isCreated() = 0;
  // Its function table is loaded.
  virtual bool isLoaded() = 0;
  // Builds the transform from the source to the destination profile with the
  // ICC rendering intent; the triplet flag chooses the pixel layout (true:
  // blue byte first, false: red first). Answers isCreated().
  virtual bool create(const char* sourcePath, const char* destinationPath, uint32_t intent,
                      bool triplets) = 0;
  // Converts `count` pixels, 3 bytes each, as one row; answers `count`, or
  // 0xFFFFFFFF on failure.
  virtual uint32_t transform(unsigned char* source, unsigned char* destination, uint32_t count,
                             uint32_t width, uint32_t height) = 0;
  // Releases the transform and both profiles.
  virtual void clear() = 0;
};
