// The two requests the unit update makes: each runs one whole search from
// the unit's cell and hands back only the next cell, in step_x / step_y.
#pragma once

// 1: step_x/step_y hold the next cell; 0: no path, the unit's order is now 0.
int move_step(int unit, int cell_x, int cell_y, int window_edge);
// As move_step, and 2 when the cell is a neighbour of the unit's cell
// (nothing is written then).
int approach_step(int unit, int cell_x, int cell_y, int window_edge);

enum : int { STEP_NONE = 0, STEP_TAKEN = 1, STEP_BESIDE = 2 };
