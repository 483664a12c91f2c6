// SPDX-License-Identifier: MIT
// The noise that seeds the error rows of the colour reduction, so that flat
// areas do not all start their dither pattern alike. Internal to the library;
// the generator can be replaced by tests, which must not depend on the
// values the C library's generator gives.
#pragma once

#include <cstddef>
#include <cstdint>

// Seeds the C library's generator once with the current time in seconds and
// sets the `count` values of each of the `rowCount` rows, the last row's last
// value first and the first row's first value last, to noise from -10 to 10:
// (n x 20) / 32767 - 10 with n the generator's low 15 bits, so that a
// generator answering more than 32767 neither overflows nor widens the range.
// One seeding for all rows, so that no row repeats another's noise.
void FillErrorNoise(int32_t* const* rows, size_t rowCount, size_t count);

// While set, `generator` is read instead of the C library's rand(); null
// restores it.
void SetErrorNoiseGeneratorForTesting(int (*generator)());
