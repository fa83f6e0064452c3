// The OpenGL side of the scene: terrain triangles, unit figures and the
// projection of a point to window coordinates.
#pragma once

void draw_visible_triangles();
void project_point(float x, float y, float z);
void draw_unit_figure(int slot, float size);
void draw_flat_figure(int slot, float size);
