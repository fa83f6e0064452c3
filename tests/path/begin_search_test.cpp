/*
 * Tests of the path grid's set-up, run on the PathTest fixture, whose SetUp calls create before
 * any test body. create must fill the step-cost table and the direction tables and leave the grid
 * not ready; begin_search clamps the window edge, places the window and pulls start and goal into
 * its interior, then clears the tables of the window. Missing tiles or an unknown level leave the
 * grid unready, and add_node rejects direction indices outside 0..7.
 */
#include <climits>

#include "path_fixture.h"

TEST_F(PathTest, CreateFillsDirectionsAndStepCostsAndIsNotReady) {
    // A changed entry shows that create rewrites every step cost to 3 instead of keeping what was
    // there.
    tile_step_cost[7] = 99;
    grid.destroy();
    grid.create();
    for (int t = 0; t < 256; ++t) ASSERT_EQ(tile_step_cost[t], 3) << "tile " << t;
    // Directions turn in steps of 45 degrees from (0, 1); odd indices are the diagonals.
    const int dx[8] = {0, 1, 1, 1, 0, -1, -1, -1};
    const int dy[8] = {1, 1, 0, -1, -1, -1, 0, 1};
    for (int j = 0; j < 8; ++j) {
        EXPECT_EQ(grid.dir_dx[j], dx[j]) << j;
        EXPECT_EQ(grid.dir_dy[j], dy[j]) << j;
        // Diagonals are the float 1.4142, not the root of two.
        EXPECT_EQ(grid.dir_len[j], (j & 1) ? 1.4142f : 1.0f) << j;
    }
    // Makes sure the exact comparison above can tell the stored 1.4142f from the float nearest the
    // root of two.
    EXPECT_NE(1.4142f, 1.41421356f);
    EXPECT_EQ(grid.ready, 0);
}

TEST(TileClassification, EveryByte) {
    for (int t = 0; t < 256; ++t) {
        // Five tile codes are solid and five are open; every other byte is walkable yet blocks
        // corners.
        const bool solid = t == 0 || t == 3 || t == 11 || t == 20 || t == 61;
        const bool open = t == 1 || t == 10 || t == 22 || t == 60 || t == 68;
        EXPECT_EQ(is_walkable(static_cast<uint8_t>(t)), !solid) << t;
        EXPECT_EQ(blocks_corner(static_cast<uint8_t>(t)), !open) << t;
    }
}

// The first fields are what begin_search is given, the rest what it must set.
struct ClampCase {
    const char* name;
    int start_x, start_y, goal_x, goal_y, edge;
    int origin_x, origin_y, from_x, from_y, to_x, to_y;
};

class BeginSearchClamp : public PathTest, public ::testing::WithParamInterface<ClampCase> {};

TEST_P(BeginSearchClamp, PlacesWindowStartAndGoal) {
    const ClampCase& c = GetParam();
    grid.begin_search(c.start_x, c.start_y, c.goal_x, c.goal_y, 0, c.edge);
    EXPECT_EQ(grid.window_edge, c.edge);
    EXPECT_EQ(grid.origin_x, c.origin_x);
    EXPECT_EQ(grid.origin_y, c.origin_y);
    EXPECT_EQ(grid.from_x, c.from_x);
    EXPECT_EQ(grid.from_y, c.from_y);
    EXPECT_EQ(grid.to_x, c.to_x);
    EXPECT_EQ(grid.to_y, c.to_y);
}

// Worked cases: with edge 64 the ring is rows and columns 0 and 63, so goal (70, -3) becomes (62,
// 1). With edge 10 the origin is 30 - 10/2 = 25; with edge 7 it is 30 - 3 = 27. With edge 16 and
// start (2, 60) the centred origin (-6, 52) is pushed to (0, 48), and goal (30, 0) becomes (14,
// 49).
INSTANTIATE_TEST_SUITE_P(
    Cases, BeginSearchClamp,
    ::testing::Values(
        ClampCase{"goal_on_ring", 10, 10, 0, 5, 64, 0, 0, 10, 10, 1, 5},
        ClampCase{"goal_off_map", 10, 10, 70, -3, 64, 0, 0, 10, 10, 62, 1},
        ClampCase{"start_off_map", -40, 900, 5, 5, 64, 0, 0, 1, 62, 5, 5},
        ClampCase{"centred_small_window", 30, 30, 31, 29, 10, 25, 25, 30, 30, 31, 29},
        ClampCase{"odd_edge_truncates", 30, 30, 30, 30, 7, 27, 27, 30, 30, 30, 30},
        // Near the edge the window is pushed inside the map instead of centred,
        // and a goal outside it is pulled to the interior edge.
        ClampCase{"small_window_near_edge", 2, 60, 30, 0, 16, 0, 48, 2, 60, 14, 49},
        ClampCase{"small_window_start_on_ring", 63, 0, 40, 40, 16, 48, 0, 62, 1, 49, 14}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PathTest, BeginSearchResetsWindowAndPreparesNodeZero) {
    // Leave a used grid behind first, so the reset has something to undo.
    grid.begin_search(10, 10, 50, 50, 0, 64);
    // A long first search leaves more than 100 nodes, so the second begin_search has stale entries
    // to clear.
    ASSERT_EQ(grid.search(4096), SEARCH_FOUND);
    ASSERT_GT(grid.last_node, 100);

    grid.begin_search(20, 20, 25, 24, 0, 16);
    const int e = grid.window_edge;
    for (int wy = 0; wy < e; ++wy) {
        for (int wx = 0; wx < e; ++wx) {
            // The ring is taken, so the search cannot step out of the window; every interior cell
            // starts free.
            const bool ring = wx == 0 || wy == 0 || wx == e - 1 || wy == e - 1;
            ASSERT_EQ(grid.cell_state[wy * e + wx], ring ? CELL_TAKEN : CELL_FREE) << wx << "," << wy;
        }
    }
    for (int n = 1; n < e * e; ++n) {
        ASSERT_EQ(grid.node_x[n], 0) << n;
        ASSERT_EQ(grid.node_y[n], 0) << n;
        ASSERT_EQ(grid.node_parent[n], 0) << n;
        ASSERT_EQ(grid.node_state[n], NODE_OPEN) << n;
        ASSERT_EQ(grid.node_cost[n], 0.0f) << n;
    }
    // Node 0 is the start, with cost 1, and it is the current and last node.
    EXPECT_EQ(grid.node_x[0], 20);
    EXPECT_EQ(grid.node_y[0], 20);
    EXPECT_EQ(grid.node_parent[0], 0);
    EXPECT_EQ(grid.node_state[0], NODE_OPEN);
    EXPECT_EQ(grid.node_cost[0], 1.0f);
    EXPECT_EQ(grid.current, 0);
    EXPECT_EQ(grid.last_node, 0);
    EXPECT_EQ(grid.scan_start, 0);
    EXPECT_EQ(grid.best_cost, 0.0f);
    EXPECT_EQ(grid.result, RESULT_NONE);
    EXPECT_EQ(grid.ready, 1);
    EXPECT_EQ(grid.level, 0);
}

// Edges the window cannot have are brought into 3 .. map size, so no table
// is read or written outside its bounds.
TEST_F(PathTest, WildWindowEdgesAreKeptInsideTheTables) {
    const struct { int edge, kept; } cases[] = {{INT_MIN, 3}, {-5, 3}, {0, 3}, {2, 3}, {3, 3},
                                                 {64, 64}, {65, 64}, {INT_MAX, 64}};
    for (const auto& c : cases) {
        grid.begin_search(30, 30, 33, 31, 0, c.edge);
        EXPECT_EQ(grid.window_edge, c.kept) << c.edge;
        // An unlimited budget must end on its own, even in the smallest window.
        const int r = grid.search(INT_MAX);
        if (c.kept == 3) {
            // The only interior cell is the start itself.
            EXPECT_EQ(r, SEARCH_START_IS_GOAL) << c.edge;
        } else {
            EXPECT_EQ(r, SEARCH_FOUND) << c.edge;
        }
    }
}

// A level the map does not have has no tiles: the search refuses, and the
// outcome of an earlier search does not survive.
TEST_F(PathTest, LevelOutsideTheMapIsRefused) {
    for (int level : {-1, 1, 1000}) {
        grid.begin_search(10, 10, 11, 10, 0, 64);
        // A found search first, so the refusal visibly clears result and last_node.
        ASSERT_EQ(grid.search(4096), SEARCH_FOUND);
        grid.begin_search(10, 10, 11, 10, level, 64);
        EXPECT_EQ(grid.ready, 0) << level;
        EXPECT_EQ(grid.result, RESULT_NONE) << level;
        EXPECT_EQ(grid.search(4096), SEARCH_NOT_READY) << level;
        EXPECT_EQ(grid.last_node, 0) << level;
    }
}

TEST_F(PathTest, NoTileGridMeansNoSearch) {
    uint8_t* const tiles = tile_grid;
    // tile_grid is put back before any check, so the fixture's TearDown finds the tiles again.
    tile_grid = nullptr;
    grid.begin_search(10, 10, 11, 10, 0, 64);
    const int ready = grid.ready;
    const int r = grid.search(4096);
    tile_grid = tiles;
    EXPECT_EQ(ready, 0);
    EXPECT_EQ(r, SEARCH_NOT_READY);
}

TEST_F(PathTest, AddNodeRefusesDirectionsOutsideTheTable) {
    grid.begin_search(10, 10, 20, 20, 0, 64);
    // Each of these indices is refused and adds no node; direction 2 is (1, 0), so node 1 lands at
    // (11, 10).
    for (int j : {-1, 8, INT_MAX}) grid.add_node(j);
    EXPECT_EQ(grid.last_node, 0);
    grid.add_node(2);
    EXPECT_EQ(grid.last_node, 1);
    EXPECT_EQ(grid.node_x[1], 11);
    EXPECT_EQ(grid.node_y[1], 10);
}
