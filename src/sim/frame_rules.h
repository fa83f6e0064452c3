// The rule steps of a frame, in their fixed order: frame counter, wandering,
// one update slice, the orders of both empires, the victory count, income
// and mines, and the computer's rules (unless a person commands its empire).
// Touches no drawing and reads no input, so a game runs headless, or on two
// machines, with exactly the same order of effects and random draws.
#pragma once

#include "sim/orders.h"

void run_rules_frame(const FrameOrders& orders);

// Frame pacing by game_speed: 0, 30, 60 or 90 ms before each frame.
void pace_frame();
// While M is down, moves the window to the mouse pointer.
void follow_window_key();
