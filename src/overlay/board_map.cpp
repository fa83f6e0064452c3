/*
 * Draws the board map into the overlay's RGBA rows, each step painting over the last. The frame
 * comes first, then the ground in runs of one tile type, then the view outline, the unit dots and
 * the selection ring. Every step goes through fill, which clips each rectangle to the window.
 */
#include "overlay/board_map.h"

#include <algorithm>
#include <cstdint>

#include "platform/board_map_input.h"
#include "render/map_cells.h"
#include "summary/empire_colours.h"
#include "world/world.h"

namespace {

constexpr EmpireColour FRAME = {160, 160, 160};
constexpr EmpireColour MARK = {255, 255, 255};
// The ground by tile type: open floor, covered floor, a block, nothing.
constexpr EmpireColour FLOOR = {34, 68, 34};
constexpr EmpireColour COVERED = {70, 70, 70};
constexpr EmpireColour BLOCK = {110, 90, 70};
constexpr EmpireColour NOTHING = {0, 0, 0};

// Fills a rectangle of overlay pixels (x, y its lower-left corner), cut to
// the overlay; every pixel opaque.
void fill(int x, int y, int width, int height, EmpireColour c) {
    // Clipping here lets callers pass rectangles that hang off any edge of the overlay, such as
    // the ring around a unit at the board's edge.
    const int x0 = std::max(x, 0), x1 = std::min(x + width, int(screen_width));
    const int y0 = std::max(y, 0), y1 = std::min(y + height, int(screen_height));
    for (int row = y0; row < y1; ++row) {
        // Four bytes a pixel, rows screen_width pixels long.
        uint8_t* p = overlay + (size_t(row) * size_t(screen_width) + size_t(x0)) * 4;
        for (int column = x0; column < x1; ++column, p += 4) {
            p[0] = c.red;
            p[1] = c.green;
            p[2] = c.blue;
            p[3] = 255;
        }
    }
}

// Four one-pixel strips along the edges; the corners are painted twice with the same colour.
void outline(int x, int y, int width, int height, EmpireColour c) {
    fill(x, y, width, 1, c);
    fill(x, y + height - 1, width, 1, c);
    fill(x, y, 1, height, c);
    fill(x + width - 1, y, 1, height, c);
}

// Cell (x, y) has its lower-left pixel at the map's corner plus x and y cell widths.
int cell_left(int x) { return BOARD_MAP_LEFT + x * BOARD_MAP_CELL_PIXELS; }
int cell_bottom(int y) { return BOARD_MAP_BOTTOM + y * BOARD_MAP_CELL_PIXELS; }

EmpireColour ground(uint8_t tile) {
    switch (tile) {
        case TILE_FLOOR: return FLOOR;
        case TILE_COVERED: return COVERED;
        case TILE_BLOCK: return BLOCK;
        default: return NOTHING;
    }
}

// One row of cells at a time: runs of one tile type become one fill.
void draw_ground() {
    for (int y = 0; y < MAP_SIZE; ++y) {
        const uint8_t* row = tile_grid + size_t(y) * MAP_SIZE;
        int start = 0;
        // x runs one past the board so the last run of the row is flushed. For tiles F F B, x = 2
        // breaks the run and fills two cells of floor, and the B run is filled at x = MAP_SIZE.
        for (int x = 1; x <= MAP_SIZE; ++x) {
            if (x < MAP_SIZE && row[x] == row[start]) continue;
            fill(cell_left(start), cell_bottom(y), (x - start) * BOARD_MAP_CELL_PIXELS, BOARD_MAP_CELL_PIXELS,
                 ground(row[start]));
            start = x;
        }
    }
}

void draw_view_outline() {
    // Sums in 64 bits because the view centre can be scrolled anywhere. With map_sx = 5 the
    // outline spans columns 0 to 24; with map_sx = -30, x1 is -11, below x0.
    const int64_t x0 = std::max<int64_t>(int64_t(map_sx) - BOARD_MAP_VIEW_REACH, 0);
    const int64_t y0 = std::max<int64_t>(int64_t(map_sy) - BOARD_MAP_VIEW_REACH, 0);
    const int64_t x1 = std::min<int64_t>(int64_t(map_sx) + BOARD_MAP_VIEW_REACH - 1, MAP_SIZE - 1);
    const int64_t y1 = std::min<int64_t>(int64_t(map_sy) + BOARD_MAP_VIEW_REACH - 1, MAP_SIZE - 1);
    if (x0 > x1 || y0 > y1) return;  // the view is off the board
    outline(cell_left(int(x0)), cell_bottom(int(y0)), int(x1 - x0 + 1) * BOARD_MAP_CELL_PIXELS,
            int(y1 - y0 + 1) * BOARD_MAP_CELL_PIXELS, MARK);
}

bool on_board(const Unit& u) { return u.map_x < MAP_SIZE && u.map_y < MAP_SIZE; }

// The neutrals first, then the other empire, and one's own on top.
void draw_units() {
    // The other side is 1 - own, so any local_empire other than 1 counts as side 0.
    const int own = local_empire == 1 ? 1 : 0;
    const int sides[3] = {EMPIRE_NEUTRAL, 1 - own, own};
    for (int side : sides) {
        const EmpireColour c = empire_colour(side);
        for (int i = 0; i < unit_count; ++i) {
            const Unit& u = units[i];
            if (u.active != 1 || u.dead != 0 || u.empire != side || !on_board(u)) continue;
            fill(cell_left(u.map_x), cell_bottom(u.map_y), BOARD_MAP_CELL_PIXELS, BOARD_MAP_CELL_PIXELS, c);
        }
    }
}

void draw_selection_ring() {
    const int own = local_empire == 1 ? 1 : 0;
    const int32_t selected = selection_of(own);
    if (selected < 0 || selected >= unit_count) return;
    const Unit& u = units[selected];
    if (u.active != 1 || u.dead != 0 || !on_board(u)) return;
    // A one-pixel ring two pixels outside the unit's cell.
    outline(cell_left(u.map_x) - 2, cell_bottom(u.map_y) - 2, BOARD_MAP_CELL_PIXELS + 4, BOARD_MAP_CELL_PIXELS + 4,
            MARK);
}

}  // namespace

void draw_board_map() {
    if (!board_map_shown) return;
    // One pixel outside the map so the ground does not cover it.
    outline(BOARD_MAP_LEFT - 1, BOARD_MAP_BOTTOM - 1, BOARD_MAP_PIXELS + 2, BOARD_MAP_PIXELS + 2, FRAME);
    draw_ground();
    draw_view_outline();
    draw_units();
    draw_selection_ring();
}
