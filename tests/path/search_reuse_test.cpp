// What the search carries from one call to the next: begin_search undoes only
// what the search before wrote, and searches on open ground replay a recorded
// expansion order. Neither may show: the grid must read as the straightforward
// search leaves it.
#include <climits>
#include <cstring>
#include <string>

#include "grid_compare.h"
#include "path_fixture.h"
#include "reference/reference_search.h"

namespace {

struct Begin {
    int sx, sy, gx, gy, level, edge;
};

// What begin_search sets, and every table entry of its window.
void expect_same_preparation(const PathGrid& used, const PathGrid& fresh) {
    ASSERT_EQ(used.window_edge, fresh.window_edge);
    ASSERT_EQ(used.origin_x, fresh.origin_x);
    ASSERT_EQ(used.origin_y, fresh.origin_y);
    ASSERT_EQ(used.from_x, fresh.from_x);
    ASSERT_EQ(used.from_y, fresh.from_y);
    ASSERT_EQ(used.to_x, fresh.to_x);
    ASSERT_EQ(used.to_y, fresh.to_y);
    ASSERT_EQ(used.level, fresh.level);
    ASSERT_EQ(used.current, fresh.current);
    ASSERT_EQ(used.last_node, fresh.last_node);
    ASSERT_EQ(used.scan_start, fresh.scan_start);
    ASSERT_EQ(used.best_cost, fresh.best_cost);
    ASSERT_EQ(used.result, fresh.result);
    ASSERT_EQ(used.ready, fresh.ready);
    const size_t cells = static_cast<size_t>(fresh.window_edge) * fresh.window_edge;
    for (size_t i = 0; i < cells; ++i) {
        ASSERT_EQ(used.node_x[i], fresh.node_x[i]) << "node " << i;
        ASSERT_EQ(used.node_y[i], fresh.node_y[i]) << "node " << i;
        ASSERT_EQ(used.node_parent[i], fresh.node_parent[i]) << "node " << i;
        ASSERT_EQ(used.node_state[i], fresh.node_state[i]) << "node " << i;
        ASSERT_EQ(used.node_cost[i], fresh.node_cost[i]) << "node " << i;
        ASSERT_EQ(used.cell_state[i], fresh.cell_state[i]) << "cell " << i;
    }
}

Begin random_begin(Dice& dice) {
    Begin b{dice.between(-2, 65), dice.between(-2, 65), dice.between(-2, 65), dice.between(-2, 65), 0, 64};
    if (dice.one_in(3)) b.edge = dice.between(3, 64);
    if (dice.one_in(4)) {  // near the start
        b.gx = b.sx + dice.between(-3, 3);
        b.gy = b.sy + dice.between(-3, 3);
    }
    if (dice.one_in(30)) b.level = dice.between(-1, 1);
    return b;
}

// Ways to leave a grid behind before the next begin_search.
enum EarlierUse {
    FAST_SEARCH,
    REFERENCE_SEARCH,
    SPLIT_SEARCH,      // a few passes, then the rest
    SHORT_BUDGET,      // stops half way
    PREPARED_ONLY,     // begin_search and nothing else
    POKED_PARENT,      // a test's change to a node's parent
    NODE_OFF_WINDOW,   // a node that no search could have made
    EARLIER_USES
};

class SearchReuse : public PathTest {
protected:
    void use(Dice& dice, EarlierUse how) {
        const Begin b = random_begin(dice);
        grid.begin_search(b.sx, b.sy, b.gx, b.gy, b.level, b.edge);
        const int budget = grid.window_edge * grid.window_edge;
        switch (how) {
            case FAST_SEARCH: grid.search(budget); break;
            case REFERENCE_SEARCH: reference_search(grid, budget); break;
            case SPLIT_SEARCH:
                grid.search(dice.between(1, 30));
                grid.search(budget);
                break;
            case SHORT_BUDGET: grid.search(dice.between(1, 200)); break;
            case PREPARED_ONLY: break;
            case POKED_PARENT:
                grid.search(budget);
                grid.node_parent[grid.last_node] = 12345;
                break;
            case NODE_OFF_WINDOW:
                grid.search(budget);
                grid.node_x[grid.last_node] = static_cast<int16_t>(dice.one_in(2) ? grid.origin_x : 500);
                break;
            default: break;
        }
    }
};

void fill_open_map(uint8_t tile) { std::memset(tile_grid, tile, static_cast<size_t>(map_cell_count)); }

void scatter_blocks(Dice& dice, int percent) {
    for (int i = 0; i < map_cell_count; ++i)
        if (dice.below(100) < percent) tile_grid[i] = dice.one_in(2) ? TILE_BLOCK : TILE_COVERED;
}

}  // namespace

// After any earlier use, begin_search leaves the window exactly as on a grid
// that never searched.
TEST_F(SearchReuse, PreparationAfterAnyEarlierSearchEqualsAFreshGrid) {
    Dice dice(31);
    for (int round = 0; round < 400; ++round) {
        fill_open_map(TILE_FLOOR);
        if (dice.one_in(2)) scatter_blocks(dice, dice.between(1, 30));
        const EarlierUse how = static_cast<EarlierUse>(dice.below(EARLIER_USES));
        use(dice, how);
        if (dice.one_in(3)) use(dice, static_cast<EarlierUse>(dice.below(EARLIER_USES)));
        const Begin b = random_begin(dice);
        grid.begin_search(b.sx, b.sy, b.gx, b.gy, b.level, b.edge);
        PathGrid fresh{};
        fresh.create();
        fresh.begin_search(b.sx, b.sy, b.gx, b.gy, b.level, b.edge);
        SCOPED_TRACE(::testing::Message() << "round " << round << " earlier use " << how);
        expect_same_preparation(grid, fresh);
        fresh.destroy();
        if (HasFatalFailure()) return;
    }
}

class OpenGroundReplay : public PathTest {
protected:
    void SetUp() override {
        PathTest::SetUp();
        ref.create();
    }
    void TearDown() override {
        ref.destroy();
        PathTest::TearDown();
    }

    void begin_both(const Begin& b) {
        grid.begin_search(b.sx, b.sy, b.gx, b.gy, b.level, b.edge);
        ref.begin_search(b.sx, b.sy, b.gx, b.gy, b.level, b.edge);
    }

    // The game's search and the reference, from the prepared grids.
    int search_both(int budget) {
        const int fast = grid.search(budget);
        EXPECT_EQ(fast, reference_search(ref, budget));
        expect_same_grids(grid, ref);
        if (ref.result == RESULT_FOUND) {
            EXPECT_EQ(grid.first_step(), ref.first_step());
            EXPECT_EQ(grid.first_x, ref.first_x);
            EXPECT_EQ(grid.first_y, ref.first_y);
        }
        return grid.search_method;
    }

    PathGrid ref{};
};

// Every open tile, several step costs, windows of every size, budgets that
// stop the search early: on open ground the replay runs and the grid reads
// as the reference leaves it.
TEST_F(OpenGroundReplay, SearchesOnOpenGroundAreReplayedExactly) {
    Dice dice(5);
    const uint8_t open_tiles[] = {TILE_FLOOR, 10, 22, 60, 68};
    const int step_costs[] = {3, 3, 0, 1, 7, 20};
    for (int round = 0; round < 300; ++round) {
        if (round % 50 == 0) {
            fill_open_map(open_tiles[dice.below(5)]);
            for (int32_t& c : tile_step_cost) c = 3;
            for (uint8_t t : open_tiles) tile_step_cost[t] = step_costs[(round / 50) % 6];
        }
        Begin b = random_begin(dice);
        b.level = 0;
        begin_both(b);
        const int budget = dice.one_in(3) ? dice.between(1, 300) : grid.window_edge * grid.window_edge;
        SCOPED_TRACE(::testing::Message() << "round " << round << " from " << b.sx << "," << b.sy << " to "
                                          << b.gx << "," << b.gy << " edge " << b.edge << " budget " << budget);
        const bool start_is_goal = grid.from_x == grid.to_x && grid.from_y == grid.to_y;
        const int method = search_both(budget);
        if (HasFailure()) return;
        EXPECT_EQ(method, start_is_goal ? SEARCH_BY_NOTHING : SEARCH_BY_PATTERN);
    }
}

// The whole map from every corner: the longest replays, cut by all four sides.
TEST_F(OpenGroundReplay, CornerToCornerOnTheWholeMap) {
    const int corners[4][2] = {{1, 1}, {62, 1}, {1, 62}, {62, 62}};
    for (const auto& from : corners) {
        for (const auto& to : corners) {
            if (&from == &to) continue;
            begin_both(Begin{from[0], from[1], to[0], to[1], 0, 64});
            SCOPED_TRACE(::testing::Message() << from[0] << "," << from[1] << " to " << to[0] << "," << to[1]);
            EXPECT_EQ(search_both(4096), SEARCH_BY_PATTERN);
            EXPECT_EQ(grid.result, RESULT_FOUND);
            EXPECT_GT(grid.last_node, 3000);
            if (HasFailure()) return;
        }
    }
}

struct GroundChange {
    const char* name;
    int tile_x, tile_y;  // a tile changed before the search (x < 0: none)
    uint8_t tile;
    int32_t floor_cost;  // step cost of the floor
    int expected_method;
    int8_t expected_result;
};

class ReplayStandsAside : public OpenGroundReplay, public ::testing::WithParamInterface<GroundChange> {};

// From (10, 10) to (20, 12): the replay runs only when every tile the search
// reads before reaching the goal is the start's tile, and the recorded order
// stays under the selection bound.
TEST_P(ReplayStandsAside, OnlyWhereTheGroundAroundTheRouteIsUniform) {
    const GroundChange& c = GetParam();
    fill_open_map(TILE_FLOOR);
    tile_step_cost[TILE_FLOOR] = c.floor_cost;
    if (c.tile_x >= 0) tile_grid[c.tile_y * map_size + c.tile_x] = c.tile;
    begin_both(Begin{10, 10, 20, 12, 0, 64});
    EXPECT_EQ(search_both(4096), c.expected_method);
    EXPECT_EQ(grid.result, c.expected_result);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ReplayStandsAside,
    ::testing::Values(
        GroundChange{"wall_on_the_route", 15, 11, TILE_BLOCK, 3, SEARCH_BY_NODES, RESULT_FOUND},
        GroundChange{"corner_blocker_beside_the_route", 12, 9, TILE_COVERED, 3, SEARCH_BY_NODES, RESULT_FOUND},
        GroundChange{"other_open_tile_near", 9, 13, 10, 3, SEARCH_BY_NODES, RESULT_FOUND},
        GroundChange{"wall_far_away", 50, 50, TILE_BLOCK, 3, SEARCH_BY_PATTERN, RESULT_FOUND},
        GroundChange{"dearer_floor", -1, -1, 0, 9, SEARCH_BY_PATTERN, RESULT_FOUND},
        GroundChange{"floor_costs_nothing", -1, -1, 0, 0, SEARCH_BY_PATTERN, RESULT_FOUND},
        // Straight steps that cost nothing: the recorded order runs out along
        // lines to the box's edge and reaches cells from beyond them, where a
        // window's edge would cut the route.
        GroundChange{"floor_gives_back", -1, -1, 0, -1, SEARCH_BY_NODES, RESULT_FOUND},
        // Costs past 8192 leave the goal to the fall-back choice, which
        // depends on the window: the search gives up, as the reference does.
        GroundChange{"floor_past_the_selection_bound", -1, -1, 0, 3000, SEARCH_BY_NODES, RESULT_NONE}),
    [](const auto& info) { return std::string(info.param.name); });

// A search that has advanced, by an earlier call or by another search
// function, goes on node by node, and still ends as the reference does.
TEST_F(OpenGroundReplay, AnAdvancedSearchGoesOnNodeByNode) {
    fill_open_map(TILE_FLOOR);
    for (bool reference_before : {false, true}) {
        begin_both(Begin{30, 30, 45, 20, 0, 64});
        const int before = reference_before ? reference_search(grid, 7) : grid.search(7);
        ASSERT_EQ(before, reference_search(ref, 7));
        EXPECT_EQ(search_both(4096), SEARCH_BY_NODES);
        EXPECT_EQ(grid.result, RESULT_FOUND);
    }
}

// The recorded order follows the step costs and the direction lengths: after
// a change the next search records again, and a change back does too.
TEST_F(OpenGroundReplay, ChangedCostsAreRecordedAgain) {
    fill_open_map(TILE_FLOOR);
    const struct { int32_t floor_cost; float diagonal; } settings[] = {
        {3, 1.4142f}, {5, 1.4142f}, {3, 1.4142f}, {3, 1.5f}, {3, 1.4142f}};
    for (const auto& s : settings) {
        tile_step_cost[TILE_FLOOR] = s.floor_cost;
        for (PathGrid* g : {&grid, &ref})
            for (int j = 1; j < 8; j += 2) g->dir_len[j] = s.diagonal;
        begin_both(Begin{20, 40, 33, 31, 0, 64});
        SCOPED_TRACE(::testing::Message() << "cost " << s.floor_cost << " diagonal " << s.diagonal);
        EXPECT_EQ(search_both(4096), SEARCH_BY_PATTERN);
    }
}

// A cell marked after begin_search (as a marking of units' cells would) is
// not entered by the search; the replay, which would enter it, stands aside
// when the mark lies where the search looks, and only then.
TEST_F(OpenGroundReplay, MarkedCellsAreLeftToTheSearchNodeByNode) {
    fill_open_map(TILE_FLOOR);
    const struct { int x, y; uint8_t mark; int expected_method; } marks[] = {
        {15, 11, 12, SEARCH_BY_NODES},    // on the route
        {9, 9, 11, SEARCH_BY_NODES},      // beside the start
        {50, 50, 12, SEARCH_BY_PATTERN},  // where the search never looks
    };
    for (const auto& m : marks) {
        begin_both(Begin{10, 10, 20, 12, 0, 64});
        for (PathGrid* g : {&grid, &ref}) g->cell_state[m.y * g->window_edge + m.x] = m.mark;  // origin (0, 0)
        SCOPED_TRACE(::testing::Message() << "mark at " << m.x << "," << m.y);
        EXPECT_EQ(search_both(4096), m.expected_method);
        EXPECT_EQ(grid.result, RESULT_FOUND);
    }
    // A cell of the border ring made free gets a node: the replay stands
    // aside too, on every side. Each goal is selected before that node would
    // be expanded (and its neighbours beyond the ring read).
    const struct { int sx, sy, gx, gy, ring_x, ring_y; } rings[] = {
        {2, 5, 3, 5, 0, 5}, {61, 30, 61, 31, 63, 30}, {30, 2, 31, 2, 30, 0}, {30, 61, 29, 62, 30, 63}};
    for (const auto& r : rings) {
        begin_both(Begin{r.sx, r.sy, r.gx, r.gy, 0, 64});
        for (PathGrid* g : {&grid, &ref}) g->cell_state[r.ring_y * g->window_edge + r.ring_x] = CELL_FREE;
        SCOPED_TRACE(::testing::Message() << "free ring cell " << r.ring_x << "," << r.ring_y);
        EXPECT_EQ(search_both(4096), SEARCH_BY_NODES);
    }
}
