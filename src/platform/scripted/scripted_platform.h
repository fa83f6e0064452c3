// A scripted stand-in for the platform: tests and headless runs set the keys
// and the clock, and read back what the game asked of the platform. Sleeping
// only adds to a total; nothing blocks.
#pragma once
#include <cstdint>

struct ScriptedPlatform {
    bool keys_held[256];      // what key_held answers
    int64_t calendar_time;    // what calendar_seconds answers
    int cursor_x, cursor_y;   // what cursor_screen_position answers
    int64_t slept_ms;         // sum of all sleeps asked for
    int sleep_calls;
    int sounds_started;
    int window_moves;
    int window_x, window_y, window_width, window_height;  // the last move
};

extern ScriptedPlatform scripted_platform;

// Back to no keys, time 0, no sleeps, no sounds, no moves.
void reset_scripted_platform();
