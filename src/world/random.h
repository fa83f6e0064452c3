// The game's one pseudo-random generator. A linear congruential generator
// written out in full so that every compiler and platform draws the same
// sequence from the same seed.
#pragma once
#include <cstdint>

void seed_random(uint32_t seed);
// Next draw, 0 to 32767.
int draw_random();
// The raw state, so tests and the simulator can compare generators.
uint32_t random_state();
