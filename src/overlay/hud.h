// The heads-up text of every frame, drawn into the overlay: the status lines
// or the help screen, the title picture during the first frames of a game,
// and the victory messages.
#pragma once

// Image slot of the title picture.
constexpr int TITLE_IMAGE_SLOT = 3;
// The title picture shows while frame_counter is below this.
constexpr int TITLE_FRAMES = 3000;

// Whether the help screen offers M, which moves the window: true unless the
// window cannot be moved (on Wayland only the desktop places windows; a
// fullscreen window stays put). Set by the platform when it opens the window.
extern bool help_offers_window_move;

// (cursor_cx, cursor_cy) is the pointer's cell offset from the view centre,
// shown as the cell under the cursor. A frame with a victory flag set closes
// the help screen (help_shown back to 0) after drawing it.
void draw_heads_up(int cursor_cx, int cursor_cy);

// The parts of draw_heads_up, in the order it calls them.
void draw_status_lines(int cursor_cx, int cursor_cy);
void draw_help_screen();
void draw_title_picture();
void draw_victory_messages();
