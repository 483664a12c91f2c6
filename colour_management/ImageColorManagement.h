// SPDX-License-Identifier: MIT
// Colour management of 24-bit scans: from the scanner's ICC profile to the
// monitor's or the standard sRGB profile, over the system's colour engine
// loaded at run time. Profiles are named by file name only and looked for in
// the library's installation folder and the system's colour folder; a
// missing or unusable profile falls back to sRGB. Every decision goes to the
// module logger.
#pragma once

#include "colour_management/MonitorProfiles.h"
#include "colour_management/RenderingIntent.h"
#include "platform/Export.h"

class IColorTransformer;

class IMAGEPROCESSING_API CImageColorManagement {
 public:
  // Acquires the process-wide colour-system binding.
  CImageColorManagement();
  // Destroys the transformer and releases the binding.
  ~CImageColorManagement();
  CImageColorManagement(const CImageColorManagement&) = delete;
  CImageColorManagement& operator=(const CImageColorManagement&) = delete;

  // Chooses the source and destination profiles and builds the transform.
  // `triplets` chooses the pixel layout: true for blue, green, red in
  // memory, false for red, green, blue. A second call replaces the earlier
  // transform. False when the colour system is missing or the transform
  // cannot be built.
  bool Create(RenderingIntent intent, char const* recommendedScannerProfileName,
              char const* recommendedMonitorProfileName, bool triplets);
  // Converts width x height pixels of 3 bytes each, packed row after row, in
  // one call: no strip stage and no rows held back. Answers the bytes written,
  // width x height x 3, or c_ulApplyFailed (0xFFFFFFFF).
  unsigned long Apply(unsigned long width, unsigned long height, unsigned int bitsPerPixel,
                      unsigned char* source, unsigned char* destination);
  // Whether colour management can work on this machine.
  bool IsSupported();

  // Writes the file name (no folder) of the profile used when no monitor
  // profile is usable into `name`, which holds MAX_PATH (260) bytes; a name
  // that does not fit is refused.
  bool GetAcceptableMonitorProfileName(char* name);
  // Lists the RGB monitor and colour-space profiles of the system's colour
  // folder, by file name, in the order the folder search reports them. The
  // caller frees the list with its release().
  bool GetMonitorProfiles(IMonitorProfilesList** profileList);

 private:
  IColorTransformer* m_pTransformer;
  // This object's acquire of the shared binding succeeded, so its destructor
  // releases it.
  bool m_bSystemAcquired;
};
