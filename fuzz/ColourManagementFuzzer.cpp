// SPDX-License-Identifier: MIT
// CImageColorManagement over the colour system's stand-in: the input's
// profile file lies in a colour folder and an installation folder of the
// harness's own, Create takes it as the scanner profile (and sometimes as the
// monitor profile), Apply converts a few pixels, and GetMonitorProfiles lists
// the folder. Apply answers width x height x 3 or c_ulApplyFailed and writes
// no byte past the pixels; the list holds only names of files in the folder; the
// pixels given are never changed. Leaks are AddressSanitizer's to report.
//
// Input layout: rendering intent, a flags byte (bit 0: blue first; bits 1-2:
// where the profile lies; bits 3-5: which monitor name; bit 6: null source;
// bit 7: null destination), width and height (up to 7 each), the depth code,
// then the profile's bytes; the pixels are the profile's first bytes.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <set>
#include <string>

#include <sys/stat.h>

#include <vector>

#include "colour_management/ImageColorManagement.h"
#include "frame/StripProtocol.h"
#include "fuzz/FuzzEnvironment.h"
#include "fuzz/GuardedBuffer.h"
#include "platform/PlatformTestHooks.h"

namespace {

using fuzz::FuzzInput;
using fuzz::GuardedBuffer;

const char kProfileName[] = "scanner.icc";
const char kListedName[] = "fuzzed monitor.icm";

std::string g_install;
std::string g_color;

void WriteBytes(const std::string& path, const uint8_t* data, size_t size) {
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

// Every name listed is a file of the colour folder, listed once.
void CheckList(IMonitorProfilesList* list) {
  const int32_t count = list->getCount();
  FUZZ_EXPECT(count >= 0 && count <= 3);
  std::set<std::string> names;
  for (int32_t i = 0; i < count; ++i) {
    const char* name = list->getProfileName(static_cast<uint32_t>(i));
    FUZZ_EXPECT(name != nullptr);
    FUZZ_EXPECT(strchr(name, '/') == nullptr);
    struct stat info;
    FUZZ_EXPECT(stat((g_color + "/" + name).c_str(), &info) == 0);
    FUZZ_EXPECT(names.insert(name).second);
  }
  FUZZ_EXPECT(list->getProfileName(static_cast<uint32_t>(count)) == nullptr);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::SwitchLogOn();
  const std::string root = fuzz::ScratchFolder();
  g_install = root + "/install";
  g_color = root + "/color";
  mkdir(g_install.c_str(), 0700);
  mkdir(g_color.c_str(), 0700);
  setenv("IMAGEPROCESSING_COLOR_DIRECTORY", g_color.c_str(), 1);
  unsetenv("IMAGEPROCESSING_MONITOR_PROFILE");
  PlatformSetOwnModulePath((g_install + "/ImageProcessing.dll").c_str());
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const unsigned int kDepths[] = {24, 24, 24, 8, 32, 0};
  static const char* const kMonitorNames[] = {kProfileName, kListedName,  "",          "missing.icm",
                                              nullptr,      kProfileName, kListedName, "../scanner.icc"};
  FuzzInput in(data, size);
  const RenderingIntent intent = static_cast<RenderingIntent>(in.U8() % 4);
  const uint8_t flags = in.U8();
  const uint32_t width = in.U8() % 8u;
  const uint32_t height = in.U8() % 8u;
  const unsigned int bpp = in.Pick(kDepths);
  const uint8_t* profile = data + (size - in.Remaining());
  const size_t profileBytes = in.Remaining();

  // Where the profile lies: the colour folder, the installation folder, both,
  // or neither (the scanner name then falls back to sRGB).
  const uint8_t place = flags >> 1 & 3;
  if (place == 0 || place == 2) WriteBytes(g_color + "/" + kProfileName, profile, profileBytes);
  if (place == 1 || place == 2) WriteBytes(g_install + "/" + kProfileName, profile, profileBytes);
  WriteBytes(g_color + "/" + kListedName, profile, profileBytes);

  const size_t pixelBytes = static_cast<size_t>(width) * height * 3;
  std::vector<uint8_t> source(pixelBytes);
  in.Pixels(source.data(), source.size(), 0);
  const std::vector<uint8_t> original = source;
  GuardedBuffer destination(pixelBytes);
  uint8_t spare = 0;
  unsigned char* src = (flags & 0x40) != 0 ? nullptr : source.empty() ? &spare : source.data();
  unsigned char* dst = (flags & 0x80) != 0 ? nullptr : destination.Data();
  {
    CImageColorManagement management;
    const bool created =
        management.Create(intent, kProfileName, kMonitorNames[flags >> 3 & 7], (flags & 1) != 0);
    const unsigned long answer = management.Apply(width, height, bpp, src, dst);
    FUZZ_EXPECT(answer == c_ulApplyFailed || answer == pixelBytes);
    if (answer != c_ulApplyFailed) FUZZ_EXPECT(created && src != nullptr && dst != nullptr && bpp == 24);
    FUZZ_EXPECT(destination.UntouchedFrom(pixelBytes));
    FUZZ_EXPECT(source == original);

    IMonitorProfilesList* list = nullptr;
    if (management.GetMonitorProfiles(&list)) {
      FUZZ_EXPECT(list != nullptr);
      CheckList(list);
      list->release();
    } else {
      FUZZ_EXPECT(list == nullptr);
    }
  }
  remove((g_color + "/" + kProfileName).c_str());
  remove((g_install + "/" + kProfileName).c_str());
  remove((g_color + "/" + kListedName).c_str());
  return 0;
}
