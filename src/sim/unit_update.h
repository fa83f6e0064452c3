// Units carry out their orders: one cell of walking per update, and blows
// exchanged with the target once it is within reach. Each frame updates one
// slice of eight slots, so every unit acts once every 33 frames.
#pragma once

constexpr int UPDATE_SLICE_UNITS = 8;
constexpr int UPDATE_SLICES = 33;
// A fight starts when the Manhattan distance is below this.
constexpr int FIGHT_REACH = 3;

// Updates the slice that frame_counter selects (slice 32 holds no slot).
void update_unit_slice();
// Carries out the order of one slot.
void update_unit(int slot);
// One blow of `striker` on `victim`: 0.00 to (10 * attack - 1) / 100 hit points.
void strike(int striker, int victim);
