// What the tap and the main-loop hook call in the recorder and the player.
#pragma once
#include <cstdint>

void recorder_note_key(int virtual_key, bool answer);
void recorder_note_seed(int64_t seconds);
void recorder_begin_frame();

bool player_key_answer(int virtual_key);
int64_t player_seed(int64_t live_seconds);
bool player_begin_frame();
