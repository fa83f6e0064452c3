// One whole frame: pacing, window key, the scene, the rules, the heads-up
// text and the overlay. Always returns true.
#pragma once
#include <cstdint>

bool run_frame();

// Up to two lines at the bottom left of every frame, over the heads-up text:
// what a network game or a replay has to tell (nullptr: none). A one-player
// game never sets them.
void set_frame_notice(const char* line1, const char* line2);
// One line at the bottom right of every frame, right-aligned (nullptr:
// none): that a replay is being watched, and its keys.
void set_frame_corner_line(const char* line);
// A few characters drawn large in the middle above the notice (the host's
// invite code while it waits); nullptr or "" for none.
void set_frame_banner(const char* text);
// The game as it stands drawn again, without running a frame: the scene, the
// cursor square, the heads-up text, the summary when shown and the notice.
void draw_still_frame();
// A black frame with a line of text and a bar filled to done / total: a
// continued game catching up on its recording.
void draw_progress_frame(const char* line, uint32_t done, uint32_t total);
