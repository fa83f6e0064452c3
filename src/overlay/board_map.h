// The board map drawn into the overlay: the whole 64 x 64 board in the
// window's top-right corner (platform/board_map_input.h has its place), with
// a dot for every living unit in its side's colour, a ring around the
// person's selected unit and the outline of the cells around the view
// centre. Written straight into the overlay's rows, like the rest of the
// heads-up drawing.
#pragma once

// Draws the map when board_map_shown is set.
void draw_board_map();

// The outline's cells: the 40 x 40 cells the pointer reaches, from
// (map_sx - 20, map_sy - 20) to (map_sx + 19, map_sy + 19).
constexpr int BOARD_MAP_VIEW_REACH = 20;
