// SPDX-License-Identifier: MIT
// Types of the Windows colour system (the profile and transform calls of
// "mscms.dll") and of GDI's ICM profile query, which the library binds at run
// time by name. Only types and constants live here: the functions themselves
// are reached through GetProcAddress. On POSIX the
// stand-in modules in platform/modules/ implement them.
#pragma once

#include "platform/Gdi.h"
#include "platform/Kernel.h"

typedef void* HPROFILE;
typedef HPROFILE* PHPROFILE;
typedef void* HTRANSFORM;
typedef void* PVOID;
typedef const char* PCSTR;
typedef char* PSTR;
typedef wchar_t* LPWSTR;
typedef const wchar_t* PCWSTR;
typedef wchar_t* PWSTR;
typedef DWORD* PDWORD;
typedef BOOL* PBOOL;
typedef intptr_t LPARAM;

// PROFILE.dwType
#define PROFILE_FILENAME 1u
#define PROFILE_MEMBUFFER 2u
// OpenColorProfile access
#define PROFILE_READ 1u
#define PROFILE_READWRITE 2u

// CreateMultiProfileTransform: the quality in the low bits of the flags.
#define PROOF_MODE 0x00000001u
#define NORMAL_MODE 0x00000002u
#define BEST_MODE 0x00000003u
#define INDEX_DONT_CARE 0u

// GetStandardColorSpaceProfile
#define LCS_sRGB 0x73524742u

// Error codes of the colour calls.
#define ERROR_INVALID_PROFILE 2011u
#define ERROR_INVALID_COLORSPACE 2017u
#define ERROR_INVALID_TRANSFORM 2020u

struct PROFILE {
  DWORD dwType;
  PVOID pProfileData;
  DWORD cbDataSize;
};
typedef PROFILE* PPROFILE;

struct CIEXYZ {
  LONG ciexyzX;
  LONG ciexyzY;
  LONG ciexyzZ;
};

// The 128-byte profile header with every number in host order.
struct PROFILEHEADER {
  DWORD phSize;
  DWORD phCMMType;
  DWORD phVersion;
  DWORD phClass;
  DWORD phDataColorSpace;
  DWORD phConnectionSpace;
  DWORD phDateTime[3];
  DWORD phSignature;
  DWORD phPlatform;
  DWORD phProfileFlags;
  DWORD phManufacturer;
  DWORD phModel;
  DWORD phAttributes[2];
  DWORD phRenderingIntent;
  CIEXYZ phIlluminant;
  DWORD phCreator;
  BYTE phReserved[44];
};
typedef PROFILEHEADER* PPROFILEHEADER;
static_assert(sizeof(PROFILEHEADER) == 128, "the profile header is 128 bytes");

// Bitmap layouts of TranslateBitmapBits: BM_RGBTRIPLETS is the RGBTRIPLE
// layout (blue byte first in memory), BM_BGRTRIPLETS has red first.
typedef DWORD BMFORMAT;
#define BM_RGBTRIPLETS 0x0002u
#define BM_BGRTRIPLETS 0x0004u

typedef BOOL(WINAPI* PBMCALLBACKFN)(ULONG, ULONG, LPARAM);
