// A 64-bit fingerprint of the shared game state, for golden traces,
// replays and the two sides of a network game: two runs that hash alike on
// every frame played the same game.
//
// FNV-1a (64-bit) over little-endian bytes, in this order:
//   1. the generator's state (32 bits);
//   2. frame_counter, selected_unit, selected_unit_1, victory_empire_0,
//      victory_empire_1, victory_tie, game_speed (32 bits each);
//   3. every slot 0 .. unit_count - 1, field by field in the order of the
//      Unit record: active, empire, map_x, map_y, map_level, goal_x, goal_y,
//      step_x, step_y, target_unit, order, unit_type, unit_class, at_mine,
//      gold, max_hp, hp, dead, attack, each at its own width (floats as
//      their bits);
//   4. only when the computer's levels are not the default (empire 0 none,
//      empire 1 normal): computer_level[0], computer_level[1] (8 bits each).
// What each person sees on their own is left out: the camera and the view
// centre, the cursor cell, the figure size and the help screen. The map's
// tiles never change in a run. Changing this order changes every recorded
// trace and replay.
#pragma once
#include <cstdint>

uint64_t game_state_hash();

// The hash that replays of format version 1 hold, from before the view was
// a person's own: after the generator's state, frame_counter,
// selected_unit, the victory flags, game_speed, map_sx, map_sy, cursor_cx,
// cursor_cy (32 bits each), then view_zoom, view_tilt, view_turn, view_spin
// and unit_scale (the bits of each float), then every slot as above.
uint64_t legacy_state_hash();
