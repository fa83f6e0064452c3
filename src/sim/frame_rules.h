// The rule steps of a frame, in their fixed order: frame counter, wandering,
// one update slice, the player's input, the victory count, income and mines,
// the computer's rules and the help key. Touches no drawing, so a game runs
// headless with exactly the same order of effects and random draws.
#pragma once
#include <cstdint>

void run_rules_frame();

// The mouse position as a cell offset from the view centre, computed by the
// player-input step of the frame; the cursor square and the status lines use
// it too.
extern int32_t cursor_cx;
extern int32_t cursor_cy;

// Frame pacing by game_speed: 0, 30, 60 or 90 ms before each frame.
void pace_frame();
// While M is down, moves the window to the mouse pointer.
void follow_window_key();
