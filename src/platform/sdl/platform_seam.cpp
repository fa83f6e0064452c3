// The platform seam on SDL.
#include "platform/seam.h"

#include <ctime>

#include "platform/sdl/sdl_shell.h"
#include "platform/sdl/virtual_keys.h"
#include "replay/seam_tap.h"

// SDL refreshes its keyboard state whenever the loop takes an event, so it
// can run ahead of the key flags, which change one event at a time. Every
// answer passes the replay tap, which records it or replaces it.
bool key_held(int virtual_key) {
    return tap_key_held(virtual_key, virtual_key_down_in(virtual_key, SDL_GetKeyboardState(nullptr)));
}

bool key_not_held(int virtual_key) { return !key_held(virtual_key); }

void platform_sleep(int milliseconds) {
    if (milliseconds > 0 && tap_sleeps()) SDL_Delay(static_cast<Uint32>(milliseconds));
}

int64_t calendar_seconds() { return tap_calendar_seconds(static_cast<int64_t>(std::time(nullptr))); }

void cursor_screen_position(int* x, int* y) { SDL_GetGlobalMouseState(x, y); }

// The window keeps its size; only its place changes.
void move_window_to(int x, int y, int, int) {
    if (main_window != nullptr && tap_window_moves()) SDL_SetWindowPosition(main_window, x, y);
}
