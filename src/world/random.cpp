/*
 * Steps one shared 32-bit state on each draw and returns bits 16 to 30 of it.
 */
#include "world/random.h"

namespace {
uint32_t state = 1;
}

void seed_random(uint32_t seed) { state = seed; }

int draw_random() {
    state = state * 214013u + 2531011u;
    return static_cast<int>((state >> 16) & 0x7FFFu);
}

uint32_t random_state() { return state; }
