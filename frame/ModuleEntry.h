// SPDX-License-Identifier: MIT
// The library's module entry keeps the library's own module handle, with which
// files lying beside the library are found.
#pragma once

#include "platform/Platform.h"

// The handle recorded at process attach; null before it.
HINSTANCE ComponentInstance();
