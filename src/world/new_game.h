#pragma once
#include <cstdint>

// Fills the unit table for a fresh game, reseeding the generator from the
// calendar clock, and resets the counters, victory flags and camera.
void new_game();
// The same, seeded with the given calendar second.
void new_game_seeded(int64_t seconds);

// Slots that a new game fills: the first third of the table.
int new_game_unit_slots();
