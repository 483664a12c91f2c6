// SPDX-License-Identifier: MIT
// The folders and profile paths colour management chooses among: the
// system's colour folder, the standard sRGB profile, the screen's profile and
// the library's installation folder. Each helper reports its own failures to
// the module logger and answers false.
#pragma once

#include "colour_management/HeapText.h"

// The system's colour-profile folder.
bool CreateColorDirectoryPath(HeapText* path);
// The full path of the standard sRGB profile.
bool CreateStandardProfileName(HeapText* path);
// The profile used when no other is usable: the standard sRGB profile.
bool CreateLastChanceProfilePath(HeapText* path);
// The profile GDI reports for the screen.
bool CreateCurrentMonitorProfilePath(HeapText* path);
// The standard sRGB path, provided the screen's profile can be obtained too.
bool CreateAcceptableMonitorProfilePath(HeapText* path);
// The folder of the library's own module, without a trailing separator.
bool CreateInstallationDirectoryPath(HeapText* path);
