#include <climits>

#include "path_fixture.h"

struct WorkedRoute {
    int goal_x, goal_y;
    int first_x, first_y;
    int nodes_created;
};

// Searches from (10, 10) on the open map with the whole map as window: the
// first step and how many nodes exist when the goal is selected.
TEST_F(PathTest, WorkedRoutesOnOpenMap) {
    const WorkedRoute routes[] = {
        {11, 10, 11, 10, 15},  {11, 11, 11, 11, 24},  {13, 11, 11, 10, 66},
        {15, 10, 11, 10, 127}, {10, 15, 10, 11, 130}, {5, 5, 9, 9, 166},
        {0, 5, 9, 10, 383},  // the goal on the ring is searched as (1, 5)
        {20, 20, 11, 11, 446}, {40, 12, 11, 10, 1564},
    };
    for (const WorkedRoute& r : routes) {
        SCOPED_TRACE(::testing::Message() << "goal " << r.goal_x << "," << r.goal_y);
        grid.begin_search(10, 10, r.goal_x, r.goal_y, 0, 64);
        ASSERT_EQ(grid.search(4096), SEARCH_FOUND);
        EXPECT_EQ(grid.result, RESULT_FOUND);
        EXPECT_EQ(grid.goal_node, grid.current);
        EXPECT_EQ(grid.node_x[grid.goal_node], grid.to_x);
        EXPECT_EQ(grid.node_y[grid.goal_node], grid.to_y);
        grid.first_step();
        EXPECT_EQ(grid.first_x, r.first_x);
        EXPECT_EQ(grid.first_y, r.first_y);
        EXPECT_EQ(grid.last_node + 1, r.nodes_created);
        const bool beside = std::abs(r.goal_x - 10) <= 1 && std::abs(r.goal_y - 10) <= 1;
        EXPECT_EQ(grid.goal_beside_start(), beside);
    }
}

TEST_F(PathTest, StartEqualToGoalExpandsNothing) {
    grid.begin_search(1, 5, 0, 5, 0, 64);
    EXPECT_EQ(grid.search(4096), SEARCH_START_IS_GOAL);
    EXPECT_EQ(grid.result, RESULT_START_IS_GOAL);
    EXPECT_EQ(grid.last_node, 0);
    EXPECT_EQ(grid.node_state[0], NODE_OPEN);
    EXPECT_EQ(cell_state_at(1, 5), CELL_FREE);
}

TEST_F(PathTest, SearchBeforeAnyPreparationReportsNotReady) {
    grid.result = 7;  // sentinel: must stay untouched
    EXPECT_EQ(grid.search(4096), SEARCH_NOT_READY);
    EXPECT_EQ(grid.result, 7);
}

TEST_F(PathTest, NoBudgetExpandsNothing) {
    for (int budget : {0, -1, INT_MIN}) {
        grid.begin_search(10, 10, 20, 20, 0, 64);
        EXPECT_EQ(grid.search(budget), SEARCH_BUDGET_SPENT) << budget;
        EXPECT_EQ(grid.result, RESULT_NONE);
        EXPECT_EQ(grid.last_node, 0);
        EXPECT_EQ(grid.node_state[0], NODE_OPEN);
        EXPECT_EQ(grid.current, 0);
    }
}

struct FirstExpansionCase {
    int32_t floor_cost;
    float straight_cost, diagonal_cost;
};

// Node 0 creates one node per direction, in direction order; costs are
// (length + parent cost) + tile cost in single precision; the cheapest,
// newest node (direction 6) is expanded next.
TEST_F(PathTest, FirstExpansionCreatesEightNodesAndPicksTheNewestCheapest) {
    const FirstExpansionCase cases[] = {
        {3, 5.0f, (1.4142f + 1.0f) + 3.0f},
        {0, 2.0f, 1.4142f + 1.0f},
        {-2, 0.0f, (1.4142f + 1.0f) - 2.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.floor_cost);
        tile_step_cost[TILE_FLOOR] = c.floor_cost;
        grid.begin_search(10, 10, 40, 40, 0, 64);
        EXPECT_EQ(grid.search(1), SEARCH_BUDGET_SPENT);
        ASSERT_EQ(grid.last_node, 8);
        for (int n = 1; n <= 8; ++n) {
            const int j = n - 1;
            EXPECT_EQ(grid.node_x[n], 10 + grid.dir_dx[j]) << n;
            EXPECT_EQ(grid.node_y[n], 10 + grid.dir_dy[j]) << n;
            EXPECT_EQ(grid.node_parent[n], 0) << n;
            EXPECT_EQ(grid.node_state[n], NODE_OPEN) << n;
            EXPECT_EQ(grid.node_cost[n], (j & 1) ? c.diagonal_cost : c.straight_cost) << n;
            EXPECT_EQ(cell_state_at(grid.node_x[n], grid.node_y[n]), CELL_TAKEN) << n;
        }
        EXPECT_EQ(grid.node_state[0], NODE_CLOSED);
        EXPECT_EQ(cell_state_at(10, 10), CELL_EXPANDED);
        EXPECT_EQ(grid.current, 7);
        EXPECT_EQ(grid.best_node, 7);
        EXPECT_EQ(grid.best_cost, c.straight_cost);
        EXPECT_EQ(grid.scan_start, 1);
    }
}

// The tile beside a diagonal step decides whether the corner may be cut.
TEST_F(PathTest, DiagonalStepNeedsOpenGroundOnBothSides) {
    const struct { uint8_t tile; bool cut; } cases[] = {
        {TILE_FLOOR, true}, {10, true}, {22, true}, {60, true}, {68, true},
        {TILE_COVERED, false}, {TILE_BLOCK, false}, {TILE_EMPTY, false}, {11, false},
        {20, false}, {61, false}, {4, false}, {200, false},
    };
    for (const auto& c : cases) {
        for (const bool beside_in_x : {true, false}) {
            SCOPED_TRACE(::testing::Message() << "tile " << int(c.tile) << (beside_in_x ? " at (11,10)" : " at (10,11)"));
            init_map_cells();
            if (beside_in_x) set_tile(11, 10, c.tile);
            else set_tile(10, 11, c.tile);
            grid.begin_search(10, 10, 11, 11, 0, 64);
            ASSERT_EQ(grid.search(4096), SEARCH_FOUND);
            EXPECT_EQ(grid.goal_beside_start(), c.cut);
            grid.first_step();
            if (!c.cut) {
                // The route turns the corner through a side cell: (11, 10),
                // the newer side node, is expanded first and claims the goal,
                // unless it cannot be entered.
                const bool through_x = is_walkable(c.tile) || !beside_in_x;
                EXPECT_EQ(grid.first_x, through_x ? 11 : 10);
                EXPECT_EQ(grid.first_y, through_x ? 10 : 11);
            }
        }
    }
}

TEST_F(PathTest, CoveredTileIsEnteredButNotCutAcross) {
    set_tile(11, 10, TILE_COVERED);
    grid.begin_search(10, 10, 40, 40, 0, 64);
    grid.search(1);
    EXPECT_GE(node_on(11, 10), 1);  // walkable itself
    EXPECT_EQ(node_on(11, 11), -1);
    EXPECT_EQ(node_on(11, 9), -1);
    EXPECT_EQ(grid.last_node, 6);
}

// A wall of blocks from the top ring to the bottom ring: every cell on the
// start's side is reached, nothing beyond, and the whole budget is spent.
TEST_F(PathTest, WallAcrossTheWindowSpendsTheBudget) {
    for (int y = 0; y < map_size; ++y) set_tile(20, y, TILE_BLOCK);
    for (int budget : {4096, INT_MAX}) {
        grid.begin_search(10, 10, 30, 10, 0, 64);
        EXPECT_EQ(grid.search(budget), SEARCH_BUDGET_SPENT);
        EXPECT_EQ(grid.result, RESULT_NONE);
        EXPECT_EQ(grid.last_node + 1, 19 * 62);
        for (int n = 0; n <= grid.last_node; ++n) {
            ASSERT_LT(grid.node_x[n], 20) << n;
            ASSERT_EQ(grid.node_state[n], NODE_CLOSED) << n;
        }
        // With nothing open the selection falls back to the newest node.
        EXPECT_EQ(grid.current, grid.last_node);
    }
}

TEST_F(PathTest, UnwalkableGoalIsNeverReached) {
    set_tile(14, 10, 61);
    grid.begin_search(10, 10, 14, 10, 0, 64);
    EXPECT_EQ(grid.search(4096), SEARCH_BUDGET_SPENT);
    EXPECT_EQ(grid.result, RESULT_NONE);
    EXPECT_EQ(node_on(14, 10), -1);
    EXPECT_EQ(grid.last_node + 1, 62 * 62 - 1);
}

// A node keeps the parent of its first discovery; the chain is walked back
// to the node whose parent is the start.
TEST_F(PathTest, FirstStepFollowsTheParentChain) {
    grid.begin_search(10, 10, 14, 10, 0, 64);
    ASSERT_EQ(grid.search(4096), SEARCH_FOUND);
    int links = 0;
    for (int p = grid.goal_node; grid.node_parent[p] != 0; p = grid.node_parent[p]) {
        ASSERT_LT(grid.node_parent[p], p);
        ++links;
    }
    EXPECT_EQ(grid.first_step(), links);
    EXPECT_EQ(grid.first_x, 11);
    EXPECT_EQ(grid.first_y, 10);
}

// Chains that do not lead back to the start end the walk without reading
// outside the nodes and without writing a step.
TEST_F(PathTest, FirstStepOnABrokenChainStopsSafely) {
    grid.begin_search(10, 10, 14, 10, 0, 64);
    ASSERT_EQ(grid.search(4096), SEARCH_FOUND);
    const int goal = grid.goal_node;
    grid.first_x = grid.first_y = -7;

    grid.node_parent[goal] = 100000;  // off the table
    grid.first_step();
    EXPECT_EQ(grid.first_x, -7);

    grid.node_parent[goal] = -3;
    grid.first_step();
    EXPECT_EQ(grid.first_x, -7);

    grid.node_parent[goal] = goal;  // a loop onto itself
    EXPECT_EQ(grid.first_step(), 10000);
    EXPECT_EQ(grid.first_x, -7);

    grid.current = -1;
    grid.first_step();
    grid.current = 1 << 30;
    grid.first_step();
    EXPECT_EQ(grid.first_x, -7);

    grid.goal_node = 1 << 30;
    EXPECT_FALSE(grid.goal_beside_start());
    grid.goal_node = -1;
    EXPECT_FALSE(grid.goal_beside_start());
}

TEST_F(PathTest, SearchAfterDestroyRefuses) {
    grid.begin_search(10, 10, 14, 10, 0, 64);
    grid.destroy();
    EXPECT_EQ(grid.search(4096), SEARCH_NOT_READY);
    grid.create();  // the fixture destroys it again
}
