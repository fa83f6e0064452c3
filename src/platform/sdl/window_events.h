// Turns SDL's window, keyboard and mouse events into the game's input flags
// (platform/input_state.h). No input is queued: each flag keeps the latest
// state seen.
#pragma once
#include <SDL.h>

#include "render/frame_placement.h"

// Set by a close request of the window or the desktop; the loop then ends.
extern bool quit_requested;

void handle_window_event(const SDL_Event& event);

// How the window shows the game's frame: at scale 1 from its top-left, or
// enlarged (drawn offscreen, then copied). Pointer positions are mapped back
// through it; while enlarged, the game keeps drawing at its own size
// whatever the window's size.
extern FramePlacement frame_placement;
extern bool frame_enlarged;

// The window shows the frame enlarged by scale; fullscreen: by the largest
// scale that fits, whatever size the window takes later.
void show_frame_enlarged(int window_width, int window_height, int scale, bool fullscreen);
// Back to the frame at its own size in a window of that size.
void show_frame_unenlarged();
