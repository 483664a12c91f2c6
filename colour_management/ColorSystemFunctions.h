// SPDX-License-Identifier: MIT
// Signatures of the functions the library binds at run time from the Windows
// colour system ("mscms.dll") and from GDI ("GDI32.dll"), as the bindings
// store them.
#pragma once

#include "platform/Platform.h"

typedef HPROFILE(WINAPI* PFN_OpenColorProfileA)(PPROFILE profile, DWORD access, DWORD share, DWORD creation);
typedef HPROFILE(WINAPI* PFN_OpenColorProfileW)(PPROFILE profile, DWORD access, DWORD share, DWORD creation);
typedef BOOL(WINAPI* PFN_IsColorProfileValid)(HPROFILE profile, PBOOL valid);
typedef BOOL(WINAPI* PFN_CloseColorProfile)(HPROFILE profile);
typedef BOOL(WINAPI* PFN_GetColorProfileHeader)(HPROFILE profile, PPROFILEHEADER header);
typedef BOOL(WINAPI* PFN_GetColorDirectoryA)(PCSTR machine, PSTR buffer, PDWORD size);
typedef BOOL(WINAPI* PFN_GetColorDirectoryW)(PCWSTR machine, PWSTR buffer, PDWORD size);
typedef BOOL(WINAPI* PFN_GetStandardColorSpaceProfileA)(PCSTR machine, DWORD space, PSTR buffer, PDWORD size);
typedef BOOL(WINAPI* PFN_GetStandardColorSpaceProfileW)(PCWSTR machine, DWORD space, PWSTR buffer,
                                                        PDWORD size);
typedef HTRANSFORM(WINAPI* PFN_CreateMultiProfileTransform)(PHPROFILE profiles, DWORD count, PDWORD intents,
                                                            DWORD intentCount, DWORD flags, DWORD cmm);
typedef BOOL(WINAPI* PFN_TranslateBitmapBits)(HTRANSFORM transform, PVOID source, BMFORMAT inFormat,
                                              DWORD width, DWORD height, DWORD inStride, PVOID destination,
                                              BMFORMAT outFormat, DWORD outStride, PBMCALLBACKFN callback,
                                              LPARAM callbackData);
typedef BOOL(WINAPI* PFN_DeleteColorTransform)(HTRANSFORM transform);

// GDI's ICM profile of a device context: a size query with a null buffer
// (the size in characters, terminating zero included), 1 on success.
typedef BOOL(WINAPI* PFN_GetICMProfileA)(HDC dc, LPDWORD size, LPSTR name);
typedef BOOL(WINAPI* PFN_GetICMProfileW)(HDC dc, LPDWORD size, LPWSTR name);
