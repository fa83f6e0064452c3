// What the SDL layer's files share: the window, its GL context and the
// start-of-game sound.
#pragma once
#include <SDL.h>

extern SDL_Window* main_window;     // null until open_main_window made it
extern SDL_GLContext gl_context;    // current on the main thread while the window is open

// How open_main_window sizes the window: the game's frame enlarged by scale
// (0: the largest that fits the desktop's usable area), or desktop
// fullscreen with the largest scale that fits. The default, scale 1 in a
// window, shows the frame directly.
void choose_window_size(int scale, bool fullscreen);

// Tells the user of a failure: a message box with this caption and text,
// and the same line on stderr (seen where no box can be shown).
void report_failure(const char* caption, const char* text);

// Stops the start-of-game sound and frees its samples and audio device; the
// next new game tries to load it again.
void release_start_sound();

// True once the sound is loaded and its audio device is running.
bool start_sound_playable();

// How far into the sound the device has played, in bytes of samples.
unsigned start_sound_position();
