// Turns SDL's window, keyboard and mouse events into the game's input flags
// (platform/input_state.h). No input is queued: each flag keeps the latest
// state seen.
#pragma once
#include <SDL.h>

// Set by a close request of the window or the desktop; the loop then ends.
extern bool quit_requested;

void handle_window_event(const SDL_Event& event);
