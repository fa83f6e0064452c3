// The board map: a small map of the whole board in the window's top-right
// corner (drawn by overlay/board_map). N shows or hides it; a button held
// over it moves the view to the cell pointed at. Both are the person's own:
// such a press never becomes an order, so the rules never see it.
#pragma once
#include <cstdint>

// Each cell is a square of this many overlay pixels.
constexpr int BOARD_MAP_CELL_PIXELS = 2;
constexpr int BOARD_MAP_PIXELS = 64 * BOARD_MAP_CELL_PIXELS;
// The overlay pixel (origin bottom-left, y up) of cell (0, 0)'s lower-left
// corner: the map ends 6 pixels from the window's right and top edges.
constexpr int BOARD_MAP_LEFT = 640 - 6 - BOARD_MAP_PIXELS;
constexpr int BOARD_MAP_BOTTOM = 480 - 6 - BOARD_MAP_PIXELS;

// Shown or not. Off until the window turns it on, so headless games and
// tests see no map unless they ask for one.
extern bool board_map_shown;
// Whether a press over the map belongs to the map. A replay made before
// recordings held orders rebuilds them from the buttons and must see every
// press as it was then (platform/game_frame sets this).
extern bool board_map_takes_presses;

// The board cell under a client pixel (origin top-left, y down), when the
// map is shown and the pixel lies on it.
bool board_map_cell_under(int pointer_x, int pointer_y, int32_t* cell_x, int32_t* cell_y);

// With the map shown and a button held over it: the view centre moves to
// the cell pointed at, and the press is the map's (true): it must not
// become an order. Otherwise nothing happens (false).
bool board_map_takes_press();

// Each press of N (down now, up in the frame before) shows or hides the
// map. Read from the input flags, as Tab is: key tests are recorded call by
// call, and a new one would make every older replay misfit.
void board_map_key();
// Shown, N up: the window's start.
void reset_board_map_view(bool shown);
