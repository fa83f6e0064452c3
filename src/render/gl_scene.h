// The OpenGL side of the scene: terrain triangles, unit figures and the
// projection of a point to window coordinates.
#pragma once
#include <cstdint>

void draw_visible_triangles();
void project_point(float x, float y, float z);
void draw_unit_figure(int slot, float size);
void draw_flat_figure(int slot, float size);
// The OpenGL name of a texture slot; 0 (no texture) for a slot past the
// table.
uint32_t texture_name(int texture_slot);
