// SPDX-License-Identifier: MIT
// The library's public interface: every exported class, record and
// enumeration. Include this one header and link the one library.
#pragma once

#include "Resample/ImageResample.h"
#include "colour/ColorMath.h"
#include "colour/ImageConvertor.h"
#include "colour/ImageHistogram.h"
#include "colour/ImagePalette.h"
#include "filters/ImageBuffer.h"
#include "filters/ImageDescreen.h"
#include "filters/ImageFilter.h"
#include "filters/ImageFringeRemoval.h"
#include "filters/RGBTripple.h"
#include "filters/Vector.h"
#include "filters/YIQTripple.h"
#include "frame/ImageRecords.h"
#include "frame/StripProtocol.h"
#include "geometry/ImageTransform.h"
#include "platform/Export.h"
#include "tone/AutoBkgRemovalParams.h"
#include "tone/DefineExpcorrParams.h"
#include "tone/ExpcorrFilter.h"
#include "tone/ExpcorrInfo.h"
#include "tone/ImageAdjustment.h"
#include "tone/ImageBkgRemoval.h"
#include "tone/ImageColor.h"
