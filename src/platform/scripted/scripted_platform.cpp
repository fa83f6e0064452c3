/*
 * Answers the game's platform calls from the shared scripted_platform record: key and clock
 * queries return what a test set, through the replay tap, while sleeps, sounds and window moves
 * only update fields read back afterwards.
 */
#include "platform/scripted/scripted_platform.h"

#include <cstring>

#include "platform/seam.h"
#include "platform/replay/seam_tap.h"

ScriptedPlatform scripted_platform{};

void reset_scripted_platform() { std::memset(&scripted_platform, 0, sizeof scripted_platform); }

// The replay tap records the answers or, while a replay plays, replaces them.
bool key_held(int virtual_key) {
    // A key outside 0 to 255 reads as not held without touching the array; the tap still sees the
    // call.
    return tap_key_held(virtual_key, virtual_key >= 0 && virtual_key < 256 && scripted_platform.keys_held[virtual_key]);
}

// Goes through key_held, so the replay tap sees this query too.
bool key_not_held(int virtual_key) { return !key_held(virtual_key); }

void platform_sleep(int milliseconds) {
    scripted_platform.slept_ms += milliseconds;
    scripted_platform.sleep_calls += 1;
}

int64_t calendar_seconds() { return tap_calendar_seconds(scripted_platform.calendar_time); }

void play_start_sound() { scripted_platform.sounds_started += 1; }

void cursor_screen_position(int* x, int* y) {
    *x = scripted_platform.cursor_x;
    *y = scripted_platform.cursor_y;
}

void move_window_to(int x, int y, int width, int height) {
    scripted_platform.window_moves += 1;
    scripted_platform.window_x = x;
    scripted_platform.window_y = y;
    scripted_platform.window_width = width;
    scripted_platform.window_height = height;
}
