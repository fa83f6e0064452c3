// What the frame draws flat over each unit into the overlay: the slot label,
// the health bar, the empire flag, the gold left in a mine and the hit
// points. (sx, sy) is the unit's projected point in overlay pixels.
#pragma once

struct Unit;

// A projected window coordinate as an overlay pixel, truncated towards zero.
// Points far off the window (behind the camera, say) are held to a range
// where the marks still land off screen and no sum overflows.
int window_pixel(float coordinate);

// The slot index, at the projected point.
void draw_unit_label(int slot, int sx, int sy);
// Health bar, empire flag, mine gold and hit points, in this order.
void draw_unit_marks(const Unit& unit, int sx, int sy);
