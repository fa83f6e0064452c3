// The game's search against the straightforward reference search: the same
// random searches, on random maps, must leave both grids in the same state.
#include <climits>
#include <cstring>

#include "grid_compare.h"
#include "path_fixture.h"
#include "reference/reference_search.h"

namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr int SLOW_BUILD = 1;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr int SLOW_BUILD = 1;
#else
constexpr int SLOW_BUILD = 0;
#endif
#else
constexpr int SLOW_BUILD = 0;
#endif
// Fewer rounds under the sanitizers, where every search is many times slower.
constexpr int ROUNDS = SLOW_BUILD ? 600 : 4000;

constexpr uint8_t SOLID_TILES[] = {0, 3, 11, 20, 61};
constexpr uint8_t OPEN_TILES[] = {1, 10, 22, 60, 68};

enum MapKind { OPEN_MAP, SCATTERED, WALLS, WINDING, MAP_KINDS };

void fill_map(Dice& dice, MapKind kind) {
    uint8_t* tiles = tile_grid;
    std::memset(tiles, TILE_FLOOR, static_cast<size_t>(map_cell_count));
    if (kind == SCATTERED) {
        const int percent = dice.between(1, 60);
        for (int i = 0; i < map_cell_count; ++i) {
            if (dice.below(100) >= percent) continue;
            switch (dice.below(5)) {
                case 0: tiles[i] = SOLID_TILES[dice.below(5)]; break;
                case 1: tiles[i] = OPEN_TILES[dice.below(5)]; break;
                case 2: tiles[i] = TILE_COVERED; break;
                case 3: tiles[i] = TILE_BLOCK; break;
                default: tiles[i] = static_cast<uint8_t>(dice.below(256)); break;
            }
        }
    } else if (kind == WALLS) {
        const int walls = dice.between(1, 12);
        for (int w = 0; w < walls; ++w) {
            const bool across = dice.one_in(2);
            const int at = dice.below(map_size);
            const int gap = dice.one_in(3) ? -1 : dice.below(map_size);
            const uint8_t tile = dice.one_in(4) ? TILE_COVERED : TILE_BLOCK;
            for (int k = 0; k < map_size; ++k) {
                if (k == gap) continue;
                tiles[across ? at * map_size + k : k * map_size + at] = tile;
            }
        }
    } else if (kind == WINDING) {
        // Walls on every other column with the gap alternating between the
        // ends: one long corridor, whose far end costs more than 8192.
        const int first = dice.between(2, 3);
        for (int x = first, turn = 0; x < map_size - 1; x += 2, ++turn) {
            for (int y = 1; y < map_size - 1; ++y) tiles[y * map_size + x] = TILE_BLOCK;
            tiles[(turn % 2 ? 1 : map_size - 2) * map_size + x] = TILE_FLOOR;
        }
    }
}

void randomise_step_costs(Dice& dice) {
    for (int32_t& c : tile_step_cost) c = 3;
    if (dice.one_in(2)) return;
    const int changes = dice.between(1, 6);
    for (int k = 0; k < changes; ++k) {
        const int tile = dice.one_in(2) ? TILE_FLOOR : dice.below(256);
        switch (dice.below(4)) {
            case 0: tile_step_cost[tile] = dice.between(-3, 10); break;
            case 1: tile_step_cost[tile] = dice.between(100, 5000); break;  // passes 8192 soon
            case 2: tile_step_cost[tile] = 0; break;
            default: tile_step_cost[tile] = dice.one_in(2) ? INT_MAX : INT_MIN; break;
        }
    }
}

int random_budget(Dice& dice, int edge) {
    switch (dice.below(6)) {
        case 0: return dice.between(-2, 3);
        case 1: return dice.between(4, 60);
        case 2: return dice.between(0, edge * edge);
        case 3: return INT_MAX;
        default: return edge * edge;
    }
}

int random_coordinate(Dice& dice) {
    return dice.one_in(8) ? dice.between(-100, 200) : dice.between(-3, map_size + 2);
}

class SearchEquivalence : public PathTest {
protected:
    void SetUp() override {
        PathTest::SetUp();
        ref.create();
    }
    void TearDown() override {
        ref.destroy();
        PathTest::TearDown();
    }

    // One random search on both grids; split in two calls now and then.
    // With reference_first the game's grid starts with a reference call, so
    // its search must also pick up nodes it did not make itself.
    // Returns how the game's search ran its last call.
    int run_round(Dice& dice, bool reference_first) {
        const int sx = random_coordinate(dice), sy = random_coordinate(dice);
        int gx = random_coordinate(dice), gy = random_coordinate(dice);
        if (dice.one_in(4)) {  // near the start, where most game searches end
            gx = sx + dice.between(-4, 4);
            gy = sy + dice.between(-4, 4);
        }
        const int edge = dice.one_in(3) ? 64 : dice.one_in(20) ? dice.between(-5, 70) : dice.between(3, 64);
        const int level = dice.one_in(50) ? dice.between(-1, 2) : 0;
        grid.begin_search(sx, sy, gx, gy, level, edge);
        ref.begin_search(sx, sy, gx, gy, level, edge);
        grid.search_method = SEARCH_BY_NOTHING;
        const int kept = ref.window_edge;
        const bool split = dice.one_in(4);
        const int first_budget = split ? dice.between(0, 40) : random_budget(dice, kept);
        const int first_fast = reference_first ? reference_search(grid, first_budget) : grid.search(first_budget);
        EXPECT_EQ(first_fast, reference_search(ref, first_budget));
        if (split) {
            const int second_budget = random_budget(dice, kept);
            EXPECT_EQ(grid.search(second_budget), reference_search(ref, second_budget));
        }
        expect_same_grids(grid, ref);
        if (ref.result == RESULT_FOUND) {
            EXPECT_EQ(grid.goal_beside_start(), ref.goal_beside_start());
            EXPECT_EQ(grid.first_step(), ref.first_step());
            EXPECT_EQ(grid.first_x, ref.first_x);
            EXPECT_EQ(grid.first_y, ref.first_y);
        }
        return grid.search_method;
    }

    PathGrid ref{};
};

}  // namespace

// Both ways of the game's search must have run: node by node, and replayed
// from the recorded order of open ground.
TEST_F(SearchEquivalence, RandomSearchesOnRandomMapsMatchTheReference) {
    int ran_by[3] = {0, 0, 0};
    for (uint32_t seed : {1u, 77u, 2024u}) {
        Dice dice(seed);
        for (int round = 0; round < ROUNDS; ++round) {
            if (round % 25 == 0) {
                fill_map(dice, static_cast<MapKind>(dice.below(MAP_KINDS)));
                randomise_step_costs(dice);
            }
            SCOPED_TRACE(::testing::Message() << "seed " << seed << " round " << round);
            const int method = run_round(dice, dice.one_in(10));
            if (HasFailure()) return;
            ++ran_by[method];
        }
    }
    EXPECT_GE(ran_by[SEARCH_BY_NODES], ROUNDS / 4);
    EXPECT_GE(ran_by[SEARCH_BY_PATTERN], ROUNDS / 20);
}

// Routes far enough that the selection bound of 8192 is passed: nodes past
// it are chosen only as the newest node, in both searches alike.
TEST_F(SearchEquivalence, CostsBeyondTheSelectionBoundMatchTheReference) {
    Dice dice(9);
    int rounds_past_bound = 0;
    for (int round = 0; round < 40; ++round) {
        fill_map(dice, round % 2 ? WINDING : OPEN_MAP);
        for (int32_t& c : tile_step_cost) c = 3;
        tile_step_cost[TILE_FLOOR] = round % 2 ? 3 : dice.between(200, 3000);
        SCOPED_TRACE(round);
        const int sx = dice.between(1, 6), sy = dice.between(1, 62);
        const int gx = dice.between(50, 62), gy = dice.between(1, 62);
        grid.begin_search(sx, sy, gx, gy, 0, 64);
        ref.begin_search(sx, sy, gx, gy, 0, 64);
        ASSERT_EQ(grid.search(4096), reference_search(ref, 4096));
        expect_same_grids(grid, ref);
        if (HasFatalFailure()) return;
        for (int n = 0; n <= ref.last_node; ++n) {
            if (ref.node_cost[n] > 8192.0f) {
                ++rounds_past_bound;
                break;
            }
        }
    }
    EXPECT_GE(rounds_past_bound, 20);
}
