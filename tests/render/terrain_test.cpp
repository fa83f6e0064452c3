#include <algorithm>
#include <climits>
#include <utility>

#include "render/pools.h"
#include "render/terrain.h"
#include "world/world_fixture.h"

namespace {

class TerrainTest : public WorldTest {
protected:
    void build(int cx, int cy, int radius = 20) {
        vertex_count = 0;
        triangle_count = 0;
        build_terrain(0, cx, cy, radius);
    }
    MapCell& cell(int column, int row) { return map_cells[row * map_size + column]; }
    uint8_t& tile(int column, int row) { return tile_grid[row * map_size + column]; }
    const Vertex& corner(int triangle, int k) {
        const Triangle& t = triangle_pool[triangle];
        return vertex_pool[k == 0 ? t.a : k == 1 ? t.b : t.c];
    }
    // Map cell of a floor triangle: the smallest corner of its square.
    std::pair<int, int> cell_of(int triangle, int cx, int cy) {
        float x = 1e9f, y = 1e9f;
        for (int k = 0; k < 3; ++k) {
            x = std::min(x, corner(triangle, k).x);
            y = std::min(y, corner(triangle, k).y);
        }
        return {static_cast<int>(x) + cx, static_cast<int>(y) + cy};
    }
};

struct Window {
    int cx, cy;
    int first_column, last_column, first_row, last_row;  // last < first: empty
};

TEST_F(TerrainTest, NewMapBuildsTwoFloorTrianglesPerCellOfTheWindowInRowOrder) {
    const Window cases[] = {
        {32, 32, 12, 51, 12, 51},  {5, 5, 1, 24, 1, 24},     {60, 60, 40, 62, 40, 62},
        {0, 0, 1, 19, 1, 19},      {63, 63, 43, 62, 43, 62}, {-18, 32, 1, 1, 12, 51},
        {82, 32, 62, 62, 12, 51},  {32, -18, 12, 51, 1, 1},  {-19, 32, 1, 0, 12, 51},
        {83, 32, 1, 0, 12, 51},    {32, 83, 12, 51, 1, 0},   {INT_MIN, INT_MAX, 1, 0, 1, 0},
    };
    for (const Window& w : cases) {
        SCOPED_TRACE(testing::Message() << "centre " << w.cx << "," << w.cy);
        build(w.cx, w.cy);
        const int columns = std::max(0, w.last_column - w.first_column + 1);
        const int rows = std::max(0, w.last_row - w.first_row + 1);
        ASSERT_EQ(triangle_count, 2 * columns * rows);
        ASSERT_EQ(vertex_count, 3 * triangle_count);
        int k = 0;
        for (int row = w.first_row; row <= w.last_row; ++row) {
            for (int column = w.first_column; column <= w.last_column; ++column) {
                for (int half = 0; half < 2; ++half, ++k) {
                    const Triangle& t = triangle_pool[k];
                    ASSERT_EQ(t.a, 3 * k);
                    ASSERT_EQ(t.b, 3 * k + 1);
                    ASSERT_EQ(t.c, 3 * k + 2);
                    ASSERT_EQ(t.texture_slot, 1);  // grass
                    ASSERT_EQ(cell_of(k, w.cx, w.cy), std::make_pair(column, row)) << "triangle " << k;
                    for (int c = 0; c < 3; ++c) ASSERT_EQ(corner(k, c).z, 0.0f);
                }
            }
        }
    }
}

TEST_F(TerrainTest, LevelOutsideTheMapBuildsNothing) {
    build_terrain(1, 32, 32, 20);
    build_terrain(-1, 32, 32, 20);
    EXPECT_EQ(triangle_count, 0);
    EXPECT_EQ(vertex_count, 0);
}

struct Corner {
    float x, y, z, u, v;
};

void expect_corners(const Vertex* w, const Corner* expected, int n) {
    for (int i = 0; i < n; ++i) {
        SCOPED_TRACE(testing::Message() << "vertex " << i);
        EXPECT_EQ(w[i].x, expected[i].x);
        EXPECT_EQ(w[i].y, expected[i].y);
        EXPECT_EQ(w[i].z, expected[i].z);
        EXPECT_EQ(w[i].u, expected[i].u);
        EXPECT_EQ(w[i].v, expected[i].v);
    }
}

// Distinct corner heights show which corner each vertex comes from.
void give_corner_heights(MapCell& c) {
    c.floor_z00 = 0.125f;
    c.floor_z10 = 0.25f;
    c.floor_z01 = 0.375f;
    c.floor_z11 = 0.5f;
    c.ceiling_z00 = 1.125f;
    c.ceiling_z10 = 1.25f;
    c.ceiling_z01 = 1.375f;
    c.ceiling_z11 = 1.75f;
}

TEST_F(TerrainTest, FloorCornersForBothDiagonals) {
    // The centre cell (32, 32) splits from corner 00 to 11, (33, 32) from 01 to 10.
    give_corner_heights(cell(32, 32));
    give_corner_heights(cell(33, 32));
    build(32, 32, 20);
    const int centre_triangle = 2 * ((32 - 12) * 40 + (32 - 12));
    const Corner diagonal0[6] = {
        {0, 0, 0.125f, 1, 0}, {1, 0, 0.25f, 0, 0}, {1, 1, 0.5f, 0, 1},
        {0, 1, 0.375f, 1, 1}, {0, 0, 0.125f, 1, 0}, {1, 1, 0.5f, 0, 1},
    };
    expect_corners(&vertex_pool[3 * centre_triangle], diagonal0, 6);
    const Corner diagonal1[6] = {
        {1, 1, 0.375f, 1, 1}, {1, 0, 0.125f, 1, 0}, {2, 0, 0.25f, 0, 0},
        {1, 1, 0.375f, 1, 1}, {2, 0, 0.25f, 0, 0}, {2, 1, 0.5f, 0, 1},
    };
    expect_corners(&vertex_pool[3 * (centre_triangle + 2)], diagonal1, 6);
}

TEST_F(TerrainTest, EdgeLengthScalesTheMesh) {
    tile_spacing = 2.0f;
    build(32, 32, 1);
    tile_spacing = 1.0f;
    // Cells 31..32: the first cell's corner 00 lies one cell left and below.
    ASSERT_EQ(triangle_count, 8);
    EXPECT_EQ(vertex_pool[0].x, -2.0f);
    EXPECT_EQ(vertex_pool[0].y, -2.0f);
    EXPECT_EQ(vertex_pool[1].x, 0.0f);
}

using BlockTest = TerrainTest;

TEST_F(BlockTest, BlockAmongFloorsShowsFloorCeilingAndFourWalls) {
    tile(32, 32) = TILE_BLOCK;
    give_corner_heights(cell(32, 32));
    MapCell& c = cell(32, 32);
    c.ceiling_texture = 5;
    c.wall_y_minus_texture = 6;
    c.wall_y_plus_texture = 7;
    c.wall_x_plus_texture = 8;
    c.wall_x_minus_texture = 9;
    build(32, 32, 1);  // cells 31..32: the block is the last of four
    // Three floor cells of 2 triangles, then the block's 12.
    ASSERT_EQ(triangle_count, 3 * 2 + 12);
    const int first = 6;
    const int slots[12] = {1, 1, 5, 5, 6, 6, 7, 7, 8, 8, 9, 9};
    for (int k = 0; k < 12; ++k) EXPECT_EQ(triangle_pool[first + k].texture_slot, slots[k]) << k;
    // Corner 00 of the block at the view centre is (0, 0).
    const Corner faces[36] = {
        // floor, diagonal 0
        {0, 0, 0.125f, 1, 0}, {1, 0, 0.25f, 0, 0}, {1, 1, 0.5f, 0, 1},
        {0, 1, 0.375f, 1, 1}, {0, 0, 0.125f, 1, 0}, {1, 1, 0.5f, 0, 1},
        // ceiling, diagonal 0
        {1, 1, 1.75f, 1, 1}, {1, 0, 1.25f, 1, 0}, {0, 0, 1.125f, 0, 0},
        {1, 1, 1.75f, 1, 1}, {0, 0, 1.125f, 0, 0}, {0, 1, 1.375f, 0, 1},
        // wall y-
        {0, 0, 0.125f, 0, 0}, {1, 0, 0.25f, 1, 0}, {1, 0, 1.25f, 1, 1.0f},
        {1, 0, 1.25f, 1, 1.0f}, {0, 0, 1.125f, 0, 1.0f}, {0, 0, 0.125f, 0, 0},
        // wall y+
        {1, 1, 1.75f, 1, 1.25f}, {1, 1, 0.5f, 1, 0}, {0, 1, 0.375f, 0, 0},
        {0, 1, 0.375f, 0, 0}, {0, 1, 1.375f, 0, 1.0f}, {1, 1, 1.75f, 1, 1.25f},
        // wall x+
        {1, 1, 0.5f, 0, 0}, {1, 1, 1.75f, 0, 1.25f}, {1, 0, 0.25f, 1, 0},
        {1, 0, 1.25f, 1, 1.0f}, {1, 0, 0.25f, 1, 0}, {1, 1, 1.75f, 0, 1.25f},
        // wall x-
        {0, 0, 1.125f, 0, 1.0f}, {0, 1, 0.375f, 1, 0}, {0, 0, 0.125f, 0, 0},
        {0, 1, 0.375f, 1, 0}, {0, 0, 1.125f, 0, 1.0f}, {0, 1, 1.375f, 1, 1.0f},
    };
    expect_corners(&vertex_pool[3 * first], faces, 36);
}

TEST_F(BlockTest, CeilingCornersOfTheOtherDiagonal) {
    tile(33, 32) = TILE_COVERED;  // diagonal 1
    give_corner_heights(cell(33, 32));
    build(33, 32, 1);  // cells 32..33: the covered cell is the last of four
    ASSERT_EQ(triangle_count, 3 * 2 + 4);
    const Corner ceiling[6] = {
        {1, 0, 1.25f, 1, 0}, {0, 0, 1.125f, 0, 0}, {0, 1, 1.375f, 0, 1},
        {1, 1, 1.75f, 1, 1}, {1, 0, 1.25f, 1, 0}, {0, 1, 1.375f, 0, 1},
    };
    expect_corners(&vertex_pool[3 * 8], ceiling, 6);
}

// Counts the triangles that stand on the vertical plane x = edge_x (all
// three corners on it), that is the walls along that edge.
int walls_at_x(float edge_x) {
    int n = 0;
    for (int k = 0; k < triangle_count; ++k) {
        const Triangle& t = triangle_pool[k];
        if (vertex_pool[t.a].x == edge_x && vertex_pool[t.b].x == edge_x && vertex_pool[t.c].x == edge_x) ++n;
    }
    return n;
}

TEST_F(BlockTest, NoWallBetweenTwoBlocksButABlockShowsItsWallToACoveredCell) {
    // Blocks at (32, 32) and (33, 32) side by side; a covered cell at (31, 32).
    tile(32, 32) = TILE_BLOCK;
    tile(33, 32) = TILE_BLOCK;
    tile(31, 32) = TILE_COVERED;
    build(32, 32, 3);
    // Mesh x: cell 31 spans -1..0, 32 spans 0..1, 33 spans 1..2.
    EXPECT_EQ(walls_at_x(1.0f), 0);   // the common edge of the two blocks
    EXPECT_EQ(walls_at_x(0.0f), 2);   // the block's wall towards the covered cell
    EXPECT_EQ(walls_at_x(-1.0f), 0);  // the covered cell has no walls
    EXPECT_EQ(walls_at_x(2.0f), 2);   // the far side of the second block
    // 6 x 6 cells: 33 floors of 2, the covered cell 4, each block 2 + 2 + 2 walls of 2.
    EXPECT_EQ(triangle_count, 33 * 2 + 4 + 2 * (4 + 3 * 2));
}

}  // namespace
