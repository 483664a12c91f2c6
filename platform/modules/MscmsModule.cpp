// SPDX-License-Identifier: MIT
// Stand-in for the Windows colour system, loaded at run time by name as
// "mscms.dll", over Little CMS 2. It keeps the system's rules where callers
// rely on them: size queries with a null buffer answer the size in bytes
// (terminating zero included), profiles are opened from file names, headers
// come back with their numbers in host order, and TranslateBitmapBits takes
// the two triplet layouts. The colour folder is $IMAGEPROCESSING_COLOR_DIRECTORY
// or the freedesktop system folder; the standard sRGB profile lies beside the
// module.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>

#include <lcms2.h>

#include <new>
#include <string>

#include <sys/stat.h>

#include <vector>

#include "platform/ColorSystem.h"
#include "platform/modules/ColourModuleSupport.h"

namespace {

constexpr const char* kSystemColorFolder = "/usr/share/color/icc";
// Larger files are no profiles a scanner driver would carry.
constexpr long kLargestProfile = 64L << 20;
constexpr size_t kHeaderBytes = 128;
// Rendering intents 0 to 3: perceptual, relative, saturation, absolute.
constexpr DWORD kLastIntent = 3;
constexpr cmsUInt32Number kRgbLayout = TYPE_RGB_8;
constexpr cmsUInt32Number kBgrLayout = TYPE_BGR_8;

struct OpenProfile {
  std::vector<unsigned char> bytes;  // the whole file
  cmsHPROFILE engine = nullptr;
};

// The engine's transform is made for one pixel layout; the other layout's
// twin is made on first use, from the same profiles and settings.
struct ColourTransform {
  cmsHPROFILE input = nullptr;
  cmsHPROFILE output = nullptr;
  cmsUInt32Number intent = 0;
  cmsUInt32Number flags = 0;
  cmsHTRANSFORM rgb = nullptr;
  cmsHTRANSFORM bgr = nullptr;
};

void IgnoreEngineErrors(cmsContext, cmsUInt32Number, const char*) {}

// The engine reports through a handler in this module; it is taken back
// before the module unloads.
struct EngineSetup {
  EngineSetup() { cmsSetLogErrorHandler(IgnoreEngineErrors); }
  ~EngineSetup() { cmsSetLogErrorHandler(nullptr); }
} g_engineSetup;

std::string PosixPath(const char* path) {
  std::string result(path);
  for (char& c : result) {
    if (c == '\\') c = '/';
  }
  return result;
}

std::string ColorFolder() {
  const char* setting = getenv("IMAGEPROCESSING_COLOR_DIRECTORY");
  if (setting == nullptr || setting[0] == '\0') return kSystemColorFolder;
  std::string folder = PosixPath(setting);
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  return folder;
}

// Copies `text` into the caller's buffer of `*size` bytes, or answers the
// size it needs when the buffer is missing or too small.
BOOL AnswerText(const std::string& text, PSTR buffer, PDWORD size) {
  if (size == nullptr) {
    colourmodules::ReportError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const DWORD needed = static_cast<DWORD>(text.size() + 1);
  if (buffer == nullptr || *size < needed) {
    *size = needed;
    colourmodules::ReportError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  memcpy(buffer, text.c_str(), needed);
  *size = needed;
  return TRUE;
}

BOOL AnswerWideText(const std::string& text, PWSTR buffer, PDWORD size) {
  if (size == nullptr) {
    colourmodules::ReportError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const DWORD needed = static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t));
  if (buffer == nullptr || *size < needed) {
    *size = needed;
    colourmodules::ReportError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  for (size_t i = 0; i <= text.size(); ++i) buffer[i] = static_cast<unsigned char>(text.c_str()[i]);
  *size = needed;
  return TRUE;
}

bool ReadProfileFile(const std::string& path, std::vector<unsigned char>* bytes) {
  struct stat info;
  if (stat(path.c_str(), &info) != 0) {
    colourmodules::ReportError(ERROR_FILE_NOT_FOUND);
    return false;
  }
  if (!S_ISREG(info.st_mode)) {
    colourmodules::ReportError(ERROR_ACCESS_DENIED);
    return false;
  }
  if (info.st_size < static_cast<off_t>(kHeaderBytes) || info.st_size > kLargestProfile) {
    colourmodules::ReportError(ERROR_INVALID_PROFILE);
    return false;
  }
  FILE* file = fopen(path.c_str(), "rb");
  if (file == nullptr) {
    colourmodules::ReportError(ERROR_ACCESS_DENIED);
    return false;
  }
  bytes->resize(static_cast<size_t>(info.st_size));
  const size_t got = fread(bytes->data(), 1, bytes->size(), file);
  fclose(file);
  if (got != bytes->size()) {
    colourmodules::ReportError(ERROR_INVALID_PROFILE);
    return false;
  }
  return true;
}

HPROFILE OpenFromFile(const std::string& path, DWORD access) {
  if (access != PROFILE_READ) {
    colourmodules::ReportError(ERROR_INVALID_PARAMETER);  // profiles are opened for reading only
    return nullptr;
  }
  OpenProfile* profile = new (std::nothrow) OpenProfile;
  if (profile == nullptr) {
    colourmodules::ReportError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  if (!ReadProfileFile(path, &profile->bytes)) {
    delete profile;
    return nullptr;
  }
  // As the system does, a header or tag directory that does not parse is
  // refused at once; damage inside the tags shows in IsColorProfileValid.
  profile->engine =
      cmsOpenProfileFromMem(profile->bytes.data(), static_cast<cmsUInt32Number>(profile->bytes.size()));
  if (profile->engine == nullptr) {
    delete profile;
    colourmodules::ReportError(ERROR_INVALID_PROFILE);
    return nullptr;
  }
  return profile;
}

uint32_t BigEndian32(const unsigned char* bytes) {
  return (static_cast<uint32_t>(bytes[0]) << 24) | (static_cast<uint32_t>(bytes[1]) << 16) |
         (static_cast<uint32_t>(bytes[2]) << 8) | bytes[3];
}

// The quality bits of the flags, as the system documents them; mode 3 is its
// best mode.
cmsUInt32Number EngineFlags(DWORD flags) {
  switch (flags & 0xFu) {
    case PROOF_MODE: return cmsFLAGS_LOWRESPRECALC;
    case BEST_MODE: return cmsFLAGS_HIGHRESPRECALC;
    default: return 0;
  }
}

cmsHTRANSFORM MakeTransform(const ColourTransform& transform, cmsUInt32Number layout) {
  return cmsCreateTransform(transform.input, layout, transform.output, layout, transform.intent,
                            transform.flags);
}

cmsHTRANSFORM TransformForLayout(ColourTransform* transform, BMFORMAT format) {
  cmsHTRANSFORM& slot = format == BM_RGBTRIPLETS ? transform->bgr : transform->rgb;
  if (slot == nullptr) slot = MakeTransform(*transform, format == BM_RGBTRIPLETS ? kBgrLayout : kRgbLayout);
  return slot;
}

void DeleteTransform(ColourTransform* transform) {
  if (transform->rgb != nullptr) cmsDeleteTransform(transform->rgb);
  if (transform->bgr != nullptr) cmsDeleteTransform(transform->bgr);
  if (transform->input != nullptr) cmsCloseProfile(transform->input);
  if (transform->output != nullptr) cmsCloseProfile(transform->output);
  delete transform;
}

}  // namespace

COLOUR_MODULE_EXPORT HPROFILE OpenColorProfileA(PPROFILE profile, DWORD access, DWORD, DWORD creation) {
  if (COLOUR_MODULE_FAIL_ALWAYS) {
    colourmodules::ReportError(ERROR_GEN_FAILURE);
    return nullptr;
  }
  if (profile == nullptr || profile->dwType != PROFILE_FILENAME || profile->pProfileData == nullptr ||
      profile->cbDataSize == 0 || creation != OPEN_EXISTING) {
    colourmodules::ReportError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  const char* name = static_cast<const char*>(profile->pProfileData);
  if (memchr(name, '\0', profile->cbDataSize) == nullptr) {
    colourmodules::ReportError(ERROR_INVALID_PARAMETER);  // the size does not cover the name
    return nullptr;
  }
  return OpenFromFile(PosixPath(name), access);
}

COLOUR_MODULE_EXPORT HPROFILE OpenColorProfileW(PPROFILE profile, DWORD access, DWORD share, DWORD creation) {
  if (profile == nullptr || profile->dwType != PROFILE_FILENAME || profile->pProfileData == nullptr) {
    colourmodules::ReportError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  const wchar_t* wide = static_cast<const wchar_t*>(profile->pProfileData);
  const size_t count = profile->cbDataSize / sizeof(wchar_t);
  std::string name;
  for (size_t i = 0; i < count && wide[i] != L'\0'; ++i) {
    if (wide[i] > 0x7F) {
      colourmodules::ReportError(ERROR_INVALID_PARAMETER);  // only plain characters name files here
      return nullptr;
    }
    name += static_cast<char>(wide[i]);
  }
  PROFILE narrow = {PROFILE_FILENAME, const_cast<char*>(name.c_str()), static_cast<DWORD>(name.size() + 1)};
  return OpenColorProfileA(&narrow, access, share, creation);
}

#if !defined(COLOUR_MODULE_OMITS_IsColorProfileValid)
// Valid means the engine can build a transform from the profile: its data
// colour space to the connection space.
COLOUR_MODULE_EXPORT BOOL IsColorProfileValid(HPROFILE handle, PBOOL valid) {
  if (COLOUR_MODULE_FAIL_ALWAYS || handle == nullptr || valid == nullptr) {
    colourmodules::ReportError(COLOUR_MODULE_FAIL_ALWAYS ? ERROR_GEN_FAILURE : ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const OpenProfile* profile = static_cast<const OpenProfile*>(handle);
  *valid = FALSE;
  const cmsUInt32Number layout = cmsFormatterForColorspaceOfProfile(profile->engine, 1, FALSE);
  if (layout == 0) return TRUE;
  cmsHPROFILE lab = cmsCreateLab4Profile(nullptr);
  cmsHTRANSFORM probe = lab != nullptr ? cmsCreateTransform(profile->engine, layout, lab, TYPE_Lab_DBL,
                                                            INTENT_PERCEPTUAL, cmsFLAGS_NOOPTIMIZE)
                                       : nullptr;
  if (probe != nullptr) {
    *valid = TRUE;
    cmsDeleteTransform(probe);
  }
  if (lab != nullptr) cmsCloseProfile(lab);
  return TRUE;
}
#endif

COLOUR_MODULE_EXPORT BOOL CloseColorProfile(HPROFILE handle) {
  if (handle == nullptr) {
    colourmodules::ReportError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  OpenProfile* profile = static_cast<OpenProfile*>(handle);
  cmsCloseProfile(profile->engine);
  delete profile;
  return COLOUR_MODULE_FAIL_ALWAYS ? FALSE : TRUE;
}

COLOUR_MODULE_EXPORT BOOL GetColorProfileHeader(HPROFILE handle, PPROFILEHEADER header) {
  if (COLOUR_MODULE_FAIL_ALWAYS || handle == nullptr || header == nullptr) {
    colourmodules::ReportError(COLOUR_MODULE_FAIL_ALWAYS ? ERROR_GEN_FAILURE : ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const OpenProfile* profile = static_cast<const OpenProfile*>(handle);
  const unsigned char* bytes = profile->bytes.data();
  // Every field up to the reserved bytes is a 32-bit big-endian number.
  DWORD numbers[21];
  for (size_t i = 0; i < 21; ++i) numbers[i] = BigEndian32(bytes + 4 * i);
  memcpy(header, numbers, sizeof numbers);
  memcpy(header->phReserved, bytes + sizeof numbers, sizeof header->phReserved);
  return TRUE;
}

COLOUR_MODULE_EXPORT BOOL GetColorDirectoryA(PCSTR machine, PSTR buffer, PDWORD size) {
  if (COLOUR_MODULE_FAIL_ALWAYS || machine != nullptr) {
    colourmodules::ReportError(COLOUR_MODULE_FAIL_ALWAYS ? ERROR_GEN_FAILURE : ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  return AnswerText(ColorFolder(), buffer, size);
}

COLOUR_MODULE_EXPORT BOOL GetColorDirectoryW(PCWSTR machine, PWSTR buffer, PDWORD size) {
  if (COLOUR_MODULE_FAIL_ALWAYS || machine != nullptr) {
    colourmodules::ReportError(COLOUR_MODULE_FAIL_ALWAYS ? ERROR_GEN_FAILURE : ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  return AnswerWideText(ColorFolder(), buffer, size);
}

COLOUR_MODULE_EXPORT BOOL GetStandardColorSpaceProfileA(PCSTR machine, DWORD space, PSTR buffer,
                                                        PDWORD size) {
  if (COLOUR_MODULE_FAIL_ALWAYS || machine != nullptr || space != LCS_sRGB) {
    colourmodules::ReportError(COLOUR_MODULE_FAIL_ALWAYS ? ERROR_GEN_FAILURE : ERROR_INVALID_COLORSPACE);
    return FALSE;
  }
  return AnswerText(colourmodules::StandardProfilePath(), buffer, size);
}

COLOUR_MODULE_EXPORT BOOL GetStandardColorSpaceProfileW(PCWSTR machine, DWORD space, PWSTR buffer,
                                                        PDWORD size) {
  if (COLOUR_MODULE_FAIL_ALWAYS || machine != nullptr || space != LCS_sRGB) {
    colourmodules::ReportError(COLOUR_MODULE_FAIL_ALWAYS ? ERROR_GEN_FAILURE : ERROR_INVALID_COLORSPACE);
    return FALSE;
  }
  return AnswerWideText(colourmodules::StandardProfilePath(), buffer, size);
}

// Two profiles, source then destination; the first intent applies between
// them. The transform keeps its own copies of the profiles, so the caller may
// close its handles at once.
COLOUR_MODULE_EXPORT HTRANSFORM CreateMultiProfileTransform(PHPROFILE profiles, DWORD count, PDWORD intents,
                                                            DWORD intentCount, DWORD flags, DWORD) {
  if (COLOUR_MODULE_FAIL_ALWAYS || profiles == nullptr || count != 2 || intents == nullptr ||
      intentCount == 0 || profiles[0] == nullptr || profiles[1] == nullptr || intents[0] > kLastIntent) {
    colourmodules::ReportError(COLOUR_MODULE_FAIL_ALWAYS ? ERROR_GEN_FAILURE : ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  const OpenProfile* source = static_cast<const OpenProfile*>(profiles[0]);
  const OpenProfile* destination = static_cast<const OpenProfile*>(profiles[1]);
  ColourTransform* transform = new (std::nothrow) ColourTransform;
  if (transform == nullptr) {
    colourmodules::ReportError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  transform->intent = intents[0];
  transform->flags = EngineFlags(flags);
  transform->input =
      cmsOpenProfileFromMem(source->bytes.data(), static_cast<cmsUInt32Number>(source->bytes.size()));
  transform->output = cmsOpenProfileFromMem(destination->bytes.data(),
                                            static_cast<cmsUInt32Number>(destination->bytes.size()));
  if (transform->input != nullptr && transform->output != nullptr)
    transform->rgb = MakeTransform(*transform, kRgbLayout);
  if (transform->rgb == nullptr) {
    DeleteTransform(transform);
    colourmodules::ReportError(ERROR_INVALID_PROFILE);
    return nullptr;
  }
  return transform;
}

COLOUR_MODULE_EXPORT BOOL TranslateBitmapBits(HTRANSFORM handle, PVOID source, BMFORMAT inFormat, DWORD width,
                                              DWORD height, DWORD inStride, PVOID destination,
                                              BMFORMAT outFormat, DWORD outStride, PBMCALLBACKFN, LPARAM) {
  const bool knownFormats =
      (inFormat == BM_RGBTRIPLETS || inFormat == BM_BGRTRIPLETS) && inFormat == outFormat;
  if (COLOUR_MODULE_FAIL_ALWAYS || handle == nullptr || source == nullptr || destination == nullptr ||
      !knownFormats) {
    colourmodules::ReportError(COLOUR_MODULE_FAIL_ALWAYS ? ERROR_GEN_FAILURE : ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const uint64_t rowBytes = uint64_t{width} * 3;
  const uint64_t inRow = inStride != 0 ? inStride : rowBytes;
  const uint64_t outRow = outStride != 0 ? outStride : rowBytes;
  if (inRow < rowBytes || outRow < rowBytes) {
    colourmodules::ReportError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  cmsHTRANSFORM engine = TransformForLayout(static_cast<ColourTransform*>(handle), inFormat);
  if (engine == nullptr) {
    colourmodules::ReportError(ERROR_INVALID_TRANSFORM);
    return FALSE;
  }
  const unsigned char* in = static_cast<const unsigned char*>(source);
  unsigned char* out = static_cast<unsigned char*>(destination);
  for (DWORD row = 0; row < height && width != 0; ++row) {
    cmsDoTransform(engine, in + row * inRow, out + row * outRow, width);
  }
  return TRUE;
}

#if !defined(COLOUR_MODULE_OMITS_DeleteColorTransform)
COLOUR_MODULE_EXPORT BOOL DeleteColorTransform(HTRANSFORM handle) {
  if (handle == nullptr) {
    colourmodules::ReportError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  DeleteTransform(static_cast<ColourTransform*>(handle));
  return COLOUR_MODULE_FAIL_ALWAYS ? FALSE : TRUE;
}
#endif
