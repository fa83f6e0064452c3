// What each implementation of the platform seam asks the replay before it
// answers: while recording the tap notes the live answer, while playing it
// gives the recorded one instead, otherwise it passes the live one on.
#pragma once
#include <cstdint>

#include "sim/orders.h"

bool tap_key_held(int virtual_key, bool live_answer);
int64_t tap_calendar_seconds(int64_t live_seconds);
// The orders a frame's rules run with: recorded, or replaced by the
// recorded ones while a replay that holds orders plays.
void tap_frame_orders(FrameOrders& orders);
// False while a replay plays fast: pacing pauses are skipped.
bool tap_sleeps();
// A watcher catching up on a live game: no pacing sleeps, no sounds.
void tap_catching_up(bool on);
// False while a replay plays: the window stays where the viewer put it.
bool tap_window_moves();
// False while a replay plays fast (a continued game catching up): the
// start-of-game sound is not played for every game passed by.
bool tap_sounds();
