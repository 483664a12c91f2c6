// SPDX-License-Identifier: MIT
// The colour-management front: profile choice between the installation and
// colour folders with sRGB as the last chance, one MSCMS transformer per
// object, the per-block conversion and the list of monitor profiles.
#include "colour_management/ImageColorManagement.h"

#include <cstring>

#include "Include/Services/Win/ModuleLogger.h"
#include "colour_management/ColorSystemPaths.h"
#include "colour_management/FilePathComposer.h"
#include "colour_management/FileSearchWrapper.h"
#include "colour_management/GraphicsDeviceInterface.h"
#include "colour_management/HeapObject.h"
#include "colour_management/MSCMSTransformer.h"
#include "colour_management/MSCMSystem.h"
#include "colour_management/MSDeviceColorProfile.h"
#include "colour_management/MonitorProfilesList.h"
#include "frame/StripProtocol.h"

namespace {

constexpr unsigned kBytesPerPixel = 3;

bool IsEmptyName(const char* name) { return name == nullptr || name[0] == '\0'; }

}  // namespace

CImageColorManagement::CImageColorManagement() : m_pTransformer(nullptr), m_bSystemAcquired(false) {
  CMSCMSystem::create();
  m_bSystemAcquired = CMSCMSystem::instance() != nullptr;
}

CImageColorManagement::~CImageColorManagement() {
  DeleteOnHeap(m_pTransformer);
  if (m_bSystemAcquired && CMSCMSystem::instance() != nullptr) CMSCMSystem::release();
}

bool CImageColorManagement::Create(RenderingIntent intent, char const* scannerName, char const* monitorName,
                                   bool triplets) {
  AbstractLogger* log = ModuleLogger();
  log->PrintLine("CImageColorManagement::Create: ");
  // The transformer of an earlier Create goes first, whatever this one does.
  DeleteOnHeap(m_pTransformer);
  m_pTransformer = nullptr;
  if (IsEmptyName(scannerName))
    log->PrintLine("CImageColorManagement::Create: recommended_scanner_profile_name empty!");
  if (IsEmptyName(monitorName))
    log->PrintLine("CImageColorManagement::Create: recommended_monitor_profile_name empty!");

  HeapText colorFolder;
  if (!CreateColorDirectoryPath(&colorFolder)) {
    log->PrintLine("CImageColorManagement::Create: CreateColorDirectoryPath failed!");
    return false;
  }
  HeapText installationFolder;
  if (!CreateInstallationDirectoryPath(&installationFolder)) {
    log->PrintLine("CImageColorManagement::Create: CreateInstallationDirectoryPath failed!");
    return false;
  }

  // Both device profiles stay open until Create returns, on every path.
  HeapText dsSourcePath;
  if (!CFilePathComposer::compose(installationFolder.Get(), scannerName, &dsSourcePath)) {
    log->PrintLine("CImageColorManagement::Create: strDSScannerProfilePath.ComposePath failed!");
    return false;
  }
  CMSDeviceColorProfile dsProfile(dsSourcePath.Get());
  HeapText systemSourcePath;
  if (!CFilePathComposer::compose(colorFolder.Get(), scannerName, &systemSourcePath)) {
    log->PrintLine("CImageColorManagement::Create: strSystemScannerProfilePath.ComposePath failed!");
    return false;
  }
  CMSDeviceColorProfile systemProfile(systemSourcePath.Get());

  HeapText lastChancePath;
  CreateLastChanceProfilePath(&lastChancePath);

  const bool haveScannerName = !IsEmptyName(scannerName);
  const char* sourcePath = lastChancePath.Text();
  if (haveScannerName && dsProfile.isValid()) {
    sourcePath = dsSourcePath.Text();
  } else if (haveScannerName && systemProfile.isValid()) {
    sourcePath = systemSourcePath.Text();
  }

  HeapText monitorPath;
  if (!CFilePathComposer::compose(colorFolder.Get(), monitorName, &monitorPath)) {
    log->PrintLine("CImageColorManagement::Create: scanner_profile_file_path.ComposePath failed!");
    return false;
  }
  HeapText driverMonitorPath;
  if (!CFilePathComposer::compose(installationFolder.Get(), monitorName, &driverMonitorPath)) {
    log->PrintLine(
        "CImageColorManagement::Create: recommended_monitor_profile_driver_file_path.ComposePath failed!");
    return false;
  }
  HeapText acceptableMonitorPath;
  if (!CreateAcceptableMonitorProfilePath(&acceptableMonitorPath)) {
    log->PrintLine("CImageColorManagement::Create: CreateAcceptableMonitorProfilePath failed!");
    return false;
  }
  const bool haveMonitorName = !IsEmptyName(monitorName);
  const char* destinationPath = acceptableMonitorPath.Text();
  if (haveMonitorName && PathFileExistsA(driverMonitorPath.Get())) {
    destinationPath = driverMonitorPath.Text();
  } else if (haveMonitorName && PathFileExistsA(monitorPath.Get())) {
    destinationPath = monitorPath.Text();
  }

  log->PrintRaw(
      "---> ImageColorManagement parameters --\n"
      "  Rendering Intent                  = %d\n"
      "  DS Source Driver Profile          = %s\n"
      "  System Source Driver Profile      = %s\n"
      "  Source Last chance                = %s\n"
      "  Recommended Dest Monitor Profile  = %s\n"
      "  Recommended Dest Driver Profile   = %s\n"
      "  Acceptable Dest Monitor Profile   = %s\n"
      "  Source Profile               = %s\n"
      "  Destination Profile          = %s\n",
      static_cast<int>(intent), dsSourcePath.Text(), systemSourcePath.Text(), lastChancePath.Text(),
      monitorPath.Text(), driverMonitorPath.Text(), acceptableMonitorPath.Text(), sourcePath,
      destinationPath);

  m_pTransformer = NewOnHeap<CMSCMSTransformer>();
  if (m_pTransformer == nullptr) {
    log->PrintLine("CImageColorManagement::Create: cannot allocate memory for MSCMS Color Transformer!");
    return false;
  }
  if (!m_pTransformer->isLoaded()) {
    log->PrintLine("CImageColorManagement::Create: MSCMS Color Transformer is not supported!");
    DeleteOnHeap(m_pTransformer);
    m_pTransformer = nullptr;
    return false;
  }
  if (!m_pTransformer->create(sourcePath, destinationPath, static_cast<uint32_t>(intent), triplets)) {
    log->PrintLine("CImageColorManagement::Create: error occured while MSCMS Color Transformer was created!");
    DeleteOnHeap(m_pTransformer);
    m_pTransformer = nullptr;
    return false;
  }
  return true;
}

unsigned long CImageColorManagement::Apply(unsigned long width, unsigned long height,
                                           unsigned int bitsPerPixel, unsigned char* source,
                                           unsigned char* destination) {
  AbstractLogger* log = ModuleLogger();
  if (source == nullptr) {
    log->PrintLine("CImageColorManagement::Apply: bad input buffer!");
    return c_ulApplyFailed;
  }
  if (destination == nullptr) {
    log->PrintLine("CImageColorManagement::Apply: bad output buffer!");
    return c_ulApplyFailed;
  }
  if (bitsPerPixel != 24) {
    log->PrintLine("CImageColorManagement::Apply: nSrcBPP must be 24 bpp, but nSrcBPP = %u!", bitsPerPixel);
    return c_ulApplyFailed;
  }
  if (m_pTransformer == nullptr) {
    log->PrintLine("CImageColorManagement::Apply: transformer is NULL");
    return c_ulApplyFailed;
  }
  // The byte count must fit the 32-bit answer, which is never the failure value.
  const uint64_t limit = 0xFFFFFFFEu / kBytesPerPixel;
  if (width > limit || height > limit || (width != 0 && height > limit / width)) {
    log->PrintLine("CImageColorManagement::Apply: image too large, %lu x %lu!", width, height);
    return c_ulApplyFailed;
  }
  const uint32_t count = static_cast<uint32_t>(width * height);
  if (m_pTransformer->transform(source, destination, count, static_cast<uint32_t>(width),
                                static_cast<uint32_t>(height)) == 0xFFFFFFFFu) {
    log->PrintLine("CImageColorManagement::Apply: color matching is failed");
    return c_ulApplyFailed;
  }
  log->PrintLine("CImageColorManagement::Apply: color matching is successfull");
  return static_cast<unsigned long>(count) * kBytesPerPixel;
}

bool CImageColorManagement::IsSupported() {
  if (CMSCMSystem::instance() == nullptr) return false;
  bool supported = false;
  {
    CMSCMSTransformer* transformer = NewOnHeap<CMSCMSTransformer>();
    supported = transformer != nullptr && transformer->isLoaded();
    DeleteOnHeap(transformer);
  }
  if (!supported) return false;
  CGraphicsDeviceInterface gdi;
  return gdi.isLoaded();
}

bool CImageColorManagement::GetAcceptableMonitorProfileName(char* name) {
  HeapText path;
  if (!CreateAcceptableMonitorProfilePath(&path)) {
    ModuleLogger()->PrintLine(
        "CImageColorManagement::GetAcceptableMonitorProfileName: CreateAcceptableMonitorProfilePath failed");
    return false;
  }
  const char* fileName = PathFindFileNameA(path.Get());
  const size_t bytes = strlen(fileName) + 1;
  if (name == nullptr || bytes > MAX_PATH) {
    ModuleLogger()->PrintLine("CImageColorManagement::GetAcceptableMonitorProfileName: name does not fit!");
    return false;
  }
  memcpy(name, fileName, bytes);
  return true;
}

bool CImageColorManagement::GetMonitorProfiles(IMonitorProfilesList** profileList) {
  AbstractLogger* log = ModuleLogger();
  if (profileList == nullptr) {
    log->PrintLine("CImageColorManagement::GetMonitorProfiles: invalid pointer ppiProfileList!");
    return false;
  }
  *profileList = nullptr;
  CMonitorProfilesList* list = CMonitorProfilesList::createList();
  if (list == nullptr) {
    log->PrintLine("CImageColorManagement::GetMonitorProfiles: can't allocate memory for profile list!");
    return false;
  }
  HeapText colorFolder;
  if (!CreateColorDirectoryPath(&colorFolder)) {
    log->PrintLine("CImageColorManagement::GetMonitorProfiles: CreateColorDirectoryPath failed!");
    list->release();
    return false;
  }
  HeapText pattern;
  if (!CFilePathComposer::compose(colorFolder.Get(), "*.ic?", &pattern)) {
    list->release();
    return false;
  }
  for (SFileSearchWrapper search(pattern.Get()); search.found(); search.next()) {
    HeapText profilePath;
    if (!CFilePathComposer::compose(colorFolder.Get(), search.fileName(), &profilePath)) continue;
    CMSDeviceColorProfile profile(profilePath.Get());
    if (profile.isAcceptableMonitorProfile() && !list->push(search.fileName())) {
      log->PrintLine("CImageColorManagement::GetMonitorProfiles: monitor_profiles.push failed!");
      list->release();
      return false;
    }
  }
  *profileList = list;
  return true;
}
