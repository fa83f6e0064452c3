// What the tap and the main-loop hook call in the recorder and the player.
#pragma once
#include <cstdint>

#include "sim/orders.h"

void recorder_note_key(int virtual_key, bool answer);
void recorder_note_seed(int64_t seconds);
void recorder_note_orders(const FrameOrders& orders);
void recorder_begin_frame();

bool player_key_answer(int virtual_key);
int64_t player_seed(int64_t live_seconds);
void player_frame_orders(FrameOrders& orders);
bool player_frame_rules_run();
bool player_begin_frame();
