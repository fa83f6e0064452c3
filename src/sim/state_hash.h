// A 64-bit fingerprint of the whole game state, for golden traces and
// replays: two runs that hash alike on every frame played the same game.
//
// FNV-1a (64-bit) over little-endian bytes, in this order:
//   1. the generator's state (32 bits);
//   2. frame_counter, selected_unit, victory_empire_0, victory_empire_1,
//      victory_tie, game_speed, map_sx, map_sy, cursor_cx, cursor_cy
//      (32 bits each);
//   3. view_zoom, view_tilt, view_turn, view_spin, unit_scale (the bits of
//      each float);
//   4. every slot 0 .. unit_count - 1, field by field in the order of the
//      Unit record: active, empire, map_x, map_y, map_level, goal_x, goal_y,
//      step_x, step_y, target_unit, order, unit_type, unit_class, at_mine,
//      gold, max_hp, hp, dead, attack, each at its own width (floats as
//      their bits).
// help_shown is left out: only the drawing reads it, and the drawing also
// clears it when a victory is shown. The map's tiles never change in a run.
// Changing this order changes every recorded trace and replay.
#pragma once
#include <cstdint>

uint64_t game_state_hash();
