// Message boxes that a request to quit can end.
//
// SDL shows a box from a process of its own (on X11 a fork of the game, on
// Wayland a helper program) and waits for it to end: meanwhile the game
// hears neither its window nor signals. A request to quit made before the
// box (the window's close button, SIGTERM or SIGINT) means no box at all; a
// SIGTERM or SIGINT while it is shown ends the box's process at once, and
// SDL's own handler, still called, leaves the quit request that ends the
// game right after. The window's close button pressed meanwhile is heard
// as soon as the box goes.
#pragma once
#include <SDL.h>

// How a box ended: closed by the player, closed for a request to quit (or
// not shown because of one), or not shown at all (SDL_GetError says why).
enum class BoxEnd { closed, quit_requested, failed };

BoxEnd show_message_box(Uint32 flags, const char* caption, const char* text, SDL_Window* parent);
