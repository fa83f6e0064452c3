// The squares of the unit figures. A figure is one flat square per picture
// pixel, black pixels left out, each square placed by its own translation
// of the model-view matrix.
//
// The game draws them fast: the non-black pixels of every figure picture are
// listed once, when the pictures are loaded, and a whole figure (within a
// batch, every figure of the frame) goes to GL in one vertex-array draw. Each square's corners are placed on the
// processor with the very float operations, in the very order, that the
// matrix stack and the vertex transform of the software renderer (Mesa's
// llvmpipe) apply to the per-pixel translation, and drawn with identity
// matrices, so every pixel and depth value comes out as the one-square-at-a-
// time drawing would make it; the offscreen GL tests compare the two exactly.
#pragma once

// Lists the squares of every figure picture: the corpse and each unit type's
// slot. Called by init_graphics once the pictures are loaded; calling it
// again rebuilds the list from the pictures as they are then.
void build_figure_table();

// Draws the squares of image slot `slot` around the origin of the current
// model-view matrix, size units wide, and leaves the current colour at the
// colour of the last pixel visited (black included). Texturing must be off.
// A slot whose picture is not in the table, or differs from the picture as
// listed, is drawn the literal way.
void draw_figure_squares(int slot, float size);

// Between these two, draw_figure_squares places the listed squares and
// leaves them for end_figure_batch to send, with those of the figures after
// them, in as few draws as clipping allows: the same squares in the same
// order, with the same pixels, at a fraction of the renderer's cost per
// figure. Nothing may draw in between but more figures; the matrices may
// change. Texturing is switched off while the squares are sent.
void begin_figure_batch();
void end_figure_batch();

// Whether draw_figure_squares draws the slot from the table: its picture
// was listed and has not changed since.
bool figure_listed(int slot);

// The literal drawing, for tests and benchmarks: per pixel a matrix push, a
// translation, the colour, a quad unless black, and a pop.
void draw_figure_squares_literal(int slot, float size);
