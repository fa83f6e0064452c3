// The RGBA overlay drawn by the processor and put over the scene once per
// frame. Origin bottom-left, y upwards; drawing outside is clipped silently.
#pragma once

void plot_pixel(int x, int y, int red, int green, int blue);
void draw_line(int x1, int y1, int x2, int y2, int red, int green, int blue);
void draw_image(int x, int y, int slot);
void clear_overlay();
