// What the rules need of the platform, and nothing more. The game links the
// SDL implementation; tests and headless runs link the scripted double.
#pragma once
#include <cstdint>

// The key with this Win32 virtual-key code is physically down right now.
bool key_held(int virtual_key);
// The opposite of key_held, read by a call of its own.
bool key_not_held(int virtual_key);

// Blocks the game's thread.
void platform_sleep(int milliseconds);

// The calendar time in whole seconds; every new game is seeded with it.
int64_t calendar_seconds();

// Starts the start-of-game sound and returns at once; failures change nothing.
void play_start_sound();

// The mouse pointer in screen pixels (origin top-left).
void cursor_screen_position(int* x, int* y);

// Moves the game window so that its top-left corner is at (x, y).
void move_window_to(int x, int y, int width, int height);
