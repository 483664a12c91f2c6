// SPDX-License-Identifier: MIT
// The library's public interface: every exported class, record and
// enumeration. Include this one header and link the one library.
#pragma once

#include "filters/ImageDescreen.h"
#include "frame/ImageRecords.h"
#include "frame/PixelHelpers.h"
#include "frame/StripProtocol.h"
#include "platform/Export.h"
