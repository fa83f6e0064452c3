// Helpers of the search comparisons: seeded dice and a check that two grids
// hold the same search, every table entry of the window included.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "path/path_grid.h"

class Dice {
public:
    explicit Dice(uint32_t seed) : engine_(seed) {}
    int below(int n) { return static_cast<int>(engine_() % static_cast<uint32_t>(n)); }
    int between(int low, int high) { return low + below(high - low + 1); }
    bool one_in(int n) { return below(n) == 0; }

private:
    std::mt19937 engine_;
};

// The outcome, the progress fields and every entry of the window's tables:
// past last_node both must still hold the zeros of begin_search.
inline void expect_same_grids(const PathGrid& fast, const PathGrid& ref) {
    ASSERT_EQ(fast.result, ref.result);
    ASSERT_EQ(fast.last_node, ref.last_node);
    ASSERT_EQ(fast.current, ref.current);
    if (ref.result == RESULT_FOUND) {
        ASSERT_EQ(fast.goal_node, ref.goal_node);
    }
    ASSERT_EQ(fast.from_x, ref.from_x);
    ASSERT_EQ(fast.from_y, ref.from_y);
    ASSERT_EQ(fast.to_x, ref.to_x);
    ASSERT_EQ(fast.to_y, ref.to_y);
    ASSERT_EQ(fast.window_edge, ref.window_edge);
    ASSERT_EQ(fast.origin_x, ref.origin_x);
    ASSERT_EQ(fast.origin_y, ref.origin_y);
    ASSERT_EQ(fast.ready, ref.ready);
    ASSERT_EQ(fast.level, ref.level);
    // Progress of the selection, identical too.
    ASSERT_EQ(fast.scan_start, ref.scan_start);
    ASSERT_EQ(fast.scan_cursor, ref.scan_cursor);
    ASSERT_EQ(fast.scan_found, ref.scan_found);
    ASSERT_EQ(fast.best_node, ref.best_node);
    ASSERT_EQ(fast.best_cost, ref.best_cost);
    const size_t cells = static_cast<size_t>(ref.window_edge) * ref.window_edge;
    ASSERT_EQ(0, std::memcmp(fast.node_x, ref.node_x, cells * sizeof *ref.node_x));
    ASSERT_EQ(0, std::memcmp(fast.node_y, ref.node_y, cells * sizeof *ref.node_y));
    ASSERT_EQ(0, std::memcmp(fast.node_parent, ref.node_parent, cells * sizeof *ref.node_parent));
    ASSERT_EQ(0, std::memcmp(fast.node_state, ref.node_state, cells));
    ASSERT_EQ(0, std::memcmp(fast.node_cost, ref.node_cost, cells * sizeof *ref.node_cost));
    ASSERT_EQ(0, std::memcmp(fast.cell_state, ref.cell_state, cells));
}
