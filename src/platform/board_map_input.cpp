/*
 * Turns pointer pixels into board cells for the corner map and keeps its shown flag: board_map_key
 * toggles the map on each new N press, board_map_cell_under maps a client pixel to a cell, and
 * board_map_takes_press uses that cell to move the view.
 */
#include "platform/board_map_input.h"

#include "platform/input_state.h"
#include "world/world.h"

namespace {

// N's state in the previous call, so holding N down toggles the map only once.
bool n_was_down = false;

bool inside(int pixel, int first, int count) { return pixel >= first && pixel < first + count; }

}  // namespace

bool board_map_shown = false;
bool board_map_takes_presses = true;

bool board_map_cell_under(int pointer_x, int pointer_y, int32_t* cell_x, int32_t* cell_y) {
    if (!board_map_shown) return false;
    // Client rows grow downwards, overlay rows upwards.
    const int64_t row_up = int64_t(screen_height) - 1 - pointer_y;
    // With screen_height 480, pointer (600, 10) gives row_up 469, which lies inside columns
    // 506..633 and rows 346..473, so the cell is (47, 61).
    if (!inside(pointer_x, BOARD_MAP_LEFT, BOARD_MAP_PIXELS)) return false;
    if (row_up < BOARD_MAP_BOTTOM || row_up >= BOARD_MAP_BOTTOM + BOARD_MAP_PIXELS) return false;
    *cell_x = (pointer_x - BOARD_MAP_LEFT) / BOARD_MAP_CELL_PIXELS;
    *cell_y = int32_t(row_up - BOARD_MAP_BOTTOM) / BOARD_MAP_CELL_PIXELS;
    return true;
}

bool board_map_takes_press() {
    if (!board_map_takes_presses) return false;
    if (mouse_buttons[MOUSE_LEFT] == 0 && mouse_buttons[MOUSE_RIGHT] == 0) return false;
    int32_t x = 0, y = 0;
    if (!board_map_cell_under(mouse_x, mouse_y, &x, &y)) return false;
    map_sx = x;
    map_sy = y;
    return true;
}

void board_map_key() {
    const bool down = key_down[VK_N] != 0;
    if (down && !n_was_down) board_map_shown = !board_map_shown;
    n_was_down = down;
}

void reset_board_map_view(bool shown) {
    board_map_shown = shown;
    n_was_down = false;
}
