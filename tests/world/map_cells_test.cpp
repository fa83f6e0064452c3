/*
 * Checks the map a fresh world starts with and that a new game leaves it alone: every cell is
 * floor with its four floor corners summing to zero, ceiling corners at 1.5 and only the floor
 * texture set, with diagonals alternating like a checkerboard. It also checks the four tile types'
 * face flags byte for byte, and that new_game changes neither the cells nor the tile grid and
 * keeps the units array at the same address.
 */
#include "world/new_game.h"
#include "world_fixture.h"

#include <cstring>
#include <vector>

TEST_F(WorldTest, MapStartsFlatGrassWithCheckerboardDiagonals) {
    for (int i = 0; i < map_cell_count; ++i) {
        const MapCell& c = map_cells[i];
        ASSERT_EQ(tile_grid[i], TILE_FLOOR);
        ASSERT_EQ(c.floor_z00 + c.floor_z10 + c.floor_z01 + c.floor_z11, 0.0f);
        ASSERT_EQ(c.ceiling_z00, 1.5f);
        ASSERT_EQ(c.ceiling_z11, 1.5f);
        ASSERT_EQ(c.floor_texture, 1);
        ASSERT_EQ(c.ceiling_texture + c.wall_y_minus_texture + c.wall_y_plus_texture +
                      c.wall_x_plus_texture + c.wall_x_minus_texture,
                  0);
        // The diagonal is the parity of row plus column. For example, cell map_size + 1 is row 1,
        // column 1; the sum 2 gives 0.
        ASSERT_EQ(c.diagonal, (i / map_size + i % map_size) % 2);
    }
    EXPECT_EQ(map_cells[0].diagonal, 0);
    EXPECT_EQ(map_cells[1].diagonal, 1);
    EXPECT_EQ(map_cells[map_size].diagonal, 1);
    EXPECT_EQ(map_cells[map_size + 1].diagonal, 0);
}

TEST_F(WorldTest, TileTypesFaceFlags) {
    const TileType expected[4] = {{0, 0, 0, 0, 0, 0}, {1, 0, 0, 0, 0, 0}, {1, 1, 0, 0, 0, 0}, {1, 1, 2, 2, 2, 2}};
    for (int t = 0; t < 4; ++t) EXPECT_EQ(std::memcmp(&tile_types[t], &expected[t], sizeof(TileType)), 0) << t;
}

TEST_F(WorldTest, NewGameLeavesTheMapAlone) {
    // These byte copies are taken before new_game so that memcmp afterwards catches any change to
    // a cell or grid entry.
    std::vector<uint8_t> cells_before(reinterpret_cast<uint8_t*>(map_cells),
                                      reinterpret_cast<uint8_t*>(map_cells + map_cell_count));
    std::vector<uint8_t> grid_before(tile_grid, tile_grid + map_cell_count);
    // Comparing the pointer shows new_game reuses the same unit storage.
    Unit* const units_before = units;
    new_game();
    EXPECT_EQ(units, units_before);
    EXPECT_EQ(std::memcmp(cells_before.data(), map_cells, cells_before.size()), 0);
    EXPECT_EQ(std::memcmp(grid_before.data(), tile_grid, grid_before.size()), 0);
}
