// The player's mouse and function keys, read once per frame: view spin, the
// cell under the pointer, recruiting and selecting with the left button,
// moving and attacking with the right button, new game, figure size, speed.
#pragma once
#include <cstdint>

// The pointer's cell offset from the view centre: the window spans 40 cells
// across and 40 up, worked out in single precision and truncated toward 0.
int32_t cursor_offset_x(int pointer_x);
int32_t cursor_offset_y(int pointer_y);

// All of the player's input for one frame, in its fixed order; leaves the
// pointer's cell offset in cursor_cx / cursor_cy.
void run_player_input();

// The steps of run_player_input, each usable on its own.
void spin_view_with_mouse();
void find_cursor_cell();
void left_button_command();
void right_button_command();
void function_keys();

// Recruit attempts cost this much from the player's treasury.
constexpr float RECRUIT_COST = 10.0f;
