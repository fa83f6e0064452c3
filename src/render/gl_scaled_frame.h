// The game's frame drawn offscreen and shown enlarged. While it is in use
// every frame draws into a framebuffer object of exactly the game's size
// (the same pixels as a window of that size), and show_scaled_frame copies
// it into the window with nearest-neighbour filtering, each pixel repeated
// scale x scale times, black around it.
#pragma once

#include "render/frame_placement.h"

// Looks up a GL entry point by name (SDL_GL_GetProcAddress in the game).
using GlEntryLookup = void* (*)(const char* name);

// Makes the offscreen frame of width x height with a depth buffer like the
// window's (depth_bits) and binds it for drawing. False, with nothing
// changed, when the GL has no framebuffer objects and blits (GL 1.1 alone)
// or refuses the frame; why goes into reason.
bool start_scaled_frame(GlEntryLookup lookup, int width, int height, int depth_bits, char* reason,
                        int reason_size);

// Frees the offscreen frame and draws into the window again.
void stop_scaled_frame();

bool scaled_frame_in_use();

// Copies the drawn frame into the window as placed, then binds the
// offscreen frame again for the next one. Call before the buffer swap.
void show_scaled_frame(const FramePlacement& placement);
