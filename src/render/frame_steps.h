// The drawing steps of run_frame, which calls them in this order between
// the pacing and the rules. A benchmark can call them one by one, in the
// same order, to time each.
#pragma once

// Clears colour and depth, loads the identity, clears the overlay.
void clear_frame();
// Zoom, tilt, turn and spin of the view.
void apply_camera();
// Builds, culls and draws the terrain; lists the units in view.
void draw_terrain();
// Each unit in view: figure, label, bar, flag and texts.
void draw_units();
// (run_frame plays the frame here: input, orders and rules, play_frame.)
// The red square over the cell under the pointer.
void draw_cursor_square();
// The heads-up text into the overlay, then the overlay over the scene,
// with blending on and texturing off around the transfer.
void draw_overlay();
