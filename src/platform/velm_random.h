#pragma once
// The pseudo-random generator of the program: seeded from the clock, uniform draws.

#include <cstdint>

void Randomize();
// A uniform draw from 0 to range - 1; 0 when range is 0 or less.
int32_t Random(int32_t range);
