// A picture listed once as runs of its shown pixels, each run's colours
// ready to copy into the overlay as they stand: drawing it then lights
// exactly what draw_image lights, a row of bytes at a time instead of a
// test and a store per pixel. For the title picture, drawn in each of a
// game's first frames.
#pragma once

// Lists the picture in slot as it is now (at start-up, once its file is
// loaded); a slot without a picture lists nothing.
void list_picture_runs(int slot);

// Draws the listed picture with its bottom-left corner at (x, y), as
// draw_image(x, y, slot) would; false, drawing nothing, unless slot still
// holds the picture that was listed.
bool draw_picture_runs(int x, int y, int slot);
