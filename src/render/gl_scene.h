// The OpenGL side of the scene: terrain triangles, unit figures and the
// projection of a point to window coordinates.
#pragma once
#include <cstdint>

void draw_visible_triangles();
// One bind and one begin/end per triangle: the yardstick for tests and
// benchmarks.
void draw_visible_triangles_literal();
void project_point(float x, float y, float z);
void draw_unit_figure(int slot, float size);
void draw_flat_figure(int slot, float size);
// The OpenGL name of a texture slot; 0 (no texture) for a slot past the
// table.
uint32_t texture_name(int texture_slot);

// For tests and benchmarks only (the game never calls it): true makes
// draw_visible_triangles and the two figure routines draw the literal way,
// one begin/end per triangle and one matrix push and quad per picture pixel,
// so whole frames can be compared with the fast drawing pixel for pixel.
void use_literal_drawing(bool literal);
