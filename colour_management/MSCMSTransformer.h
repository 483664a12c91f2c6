// SPDX-License-Identifier: MIT
// A colour transformer over the Windows colour system, with a function table
// of its own.
#pragma once

#include "colour_management/ColorTransformer.h"
#include "colour_management/MSCMSystem.h"

class CMSCMSTransformer : public IColorTransformer {
 public:
  CMSCMSTransformer();
  ~CMSCMSTransformer() override;
  CMSCMSTransformer(const CMSCMSTransformer&) = delete;
  CMSCMSTransformer& operator=(const CMSCMSTransformer&) = delete;

  bool isCreated() override;
  bool isLoaded() override;
  bool create(const char* sourcePath, const char* destinationPath, uint32_t intent, bool triplets) override;
  uint32_t transform(unsigned char* source, unsigned char* destination, uint32_t count, uint32_t width,
                     uint32_t height) override;
  void clear() override;

 private:
  CMSCMSystem system_;
  HPROFILE input_ = nullptr;
  HPROFILE output_ = nullptr;
  HTRANSFORM transform_ = nullptr;
  BMFORMAT format_ = BMFORMAT();
};
