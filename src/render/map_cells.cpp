/*
 * Fills the start-up map data: the table of which faces each tile type shows, then every cell on
 * every level as flat ground with a 1.5-high ceiling, checkerboard split diagonals, floor texture
 * slot 1 and tile type floor.
 */
#include "render/map_cells.h"

#include "world/config.h"
#include "world/world.h"

void init_tile_types() {
    tile_types[TILE_EMPTY] = {0, 0, 0, 0, 0, 0};
    tile_types[TILE_FLOOR] = {1, 0, 0, 0, 0, 0};
    tile_types[TILE_COVERED] = {1, 1, 0, 0, 0, 0};
    // Only the block type has walls, flagged 2, the value build_terrain tests for walls.
    tile_types[TILE_BLOCK] = {1, 1, 2, 2, 2, 2};
}

void init_map_cells() {
    const int cells = map_cell_count * map_level_count;
    for (int i = 0; i < cells; ++i) {
        MapCell& cell = map_cells[i];
        cell.ceiling_z00 = cell.ceiling_z10 = cell.ceiling_z01 = cell.ceiling_z11 = 1.5f;
        cell.floor_z00 = cell.floor_z10 = cell.floor_z01 = cell.floor_z11 = 0.0f;
        // Row and column come from the running index; for example, i = map_size + 1 gives row 1,
        // column 1 and diagonal 0.
        const int row = i / map_size;
        const int column = i % map_size;
        // The two split diagonals alternate like a checkerboard.
        cell.diagonal = static_cast<uint8_t>((row + column) % 2);
        cell.ceiling_texture = 0;
        cell.floor_texture = 1;
        cell.wall_y_minus_texture = 0;
        cell.wall_y_plus_texture = 0;
        cell.wall_x_plus_texture = 0;
        cell.wall_x_minus_texture = 0;
        tile_grid[i] = TILE_FLOOR;
    }
}
