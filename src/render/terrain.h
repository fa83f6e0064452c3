// The terrain mesh, rebuilt every frame around the view centre into the
// vertex and triangle pools.
#pragma once

extern float tile_spacing;

void build_terrain(int level, int centre_x, int centre_y, int radius);
// Keeps the triangles whose first corner lies within Manhattan distance 20.
void cull_triangles();
// Lists the unit slots within Manhattan distance 20 of the view centre.
void collect_visible_units();
