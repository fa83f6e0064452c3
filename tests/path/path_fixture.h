// A world with the open map and a created path grid that the step requests
// use. Helpers to change single tiles and read window cell states.
#pragma once
#include "path/path_grid.h"
#include "world/world_fixture.h"

class PathTest : public WorldTest {
protected:
    void SetUp() override {
        WorldTest::SetUp();
        grid.create();
        path_grid = &grid;
    }
    void TearDown() override {
        path_grid = nullptr;
        grid.destroy();
        WorldTest::TearDown();
    }

    static void set_tile(int x, int y, uint8_t tile) { tile_grid[y * map_size + x] = tile; }

    uint8_t cell_state_at(int x, int y) const {
        return grid.cell_state[(y - grid.origin_y) * grid.window_edge + (x - grid.origin_x)];
    }

    // Index of the node standing on (x, y), or -1.
    int node_on(int x, int y) const {
        for (int n = 0; n <= grid.last_node; ++n)
            if (grid.node_x[n] == x && grid.node_y[n] == y) return n;
        return -1;
    }

    PathGrid grid{};
};
