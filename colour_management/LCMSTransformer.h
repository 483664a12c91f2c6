// SPDX-License-Identifier: MIT
// A colour transformer over Little CMS version 1 ("lcms.dll" beside the
// library). Nothing in the library creates one; it offers the same
// interface as CMSCMSTransformer over the other engine.
#pragma once

#include "colour_management/ColorTransformer.h"
#include "colour_management/LCMSystem.h"

class CLCMSTransformer : public IColorTransformer {
 public:
  CLCMSTransformer();
  ~CLCMSTransformer() override;
  CLCMSTransformer(const CLCMSTransformer&) = delete;
  CLCMSTransformer& operator=(const CLCMSTransformer&) = delete;

  bool isCreated() override;
  bool isLoaded() override;
  bool create(const char* sourcePath, const char* destinationPath, uint32_t intent, bool triplets) override;
  uint32_t transform(unsigned char* source, unsigned char* destination, uint32_t count, uint32_t width,
                     uint32_t height) override;
  void clear() override;

 private:
  CLCMSystem system_;
  LCMSHPROFILE input_ = nullptr;
  LCMSHPROFILE output_ = nullptr;
  LCMSHTRANSFORM transform_ = nullptr;
};
