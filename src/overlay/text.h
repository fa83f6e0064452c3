// Text lines are formatted into text_buffer and then drawn into the overlay
// with one of the two bitmap fonts.
#pragma once

extern char text_buffer[256];

// Small proportional font of the unit labels.
void draw_label_text(int x, int y, int red, int green, int blue);
// How many pixels across draw_label_text takes for the text in text_buffer
// (the gap after the last glyph included).
int label_text_width();
// Fixed 8-pixel font of the heads-up lines.
void draw_text(int x, int y, int red, int green, int blue);
// draw_text in rows line_step pixels apart, the first at y, broken at
// spaces so that no row reaches right_edge (a word longer than a row is cut
// where the row ends); the spaces at a break are not drawn. Leaves
// text_buffer as it was and returns the number of rows drawn.
int draw_text_wrapped(int x, int y, int right_edge, int line_step, int red, int green, int blue);
// The heads-up font with every pixel a scale x scale square: a line that
// must be read from across the room (an invite code). Row r of a glyph
// lands at y - r * scale.
void draw_large_text(int x, int y, int scale, int red, int green, int blue);
