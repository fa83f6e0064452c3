#pragma once

// Fills the unit table for a fresh game, reseeding the generator from the
// calendar clock, and resets the counters, victory flags and camera.
void new_game();

// Slots that a new game fills: the first third of the table.
int new_game_unit_slots();
