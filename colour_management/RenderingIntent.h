// SPDX-License-Identifier: MIT
// The ICC rendering intent of a colour transform, passed to the colour system
// unchanged; it travels as a 32-bit integer.
#pragma once

enum RenderingIntent {
  riPerceptual = 0,
  riRelativeColorimetric = 1,
  riSaturation = 2,
  riAbsoluteColorimetric = 3,
};
