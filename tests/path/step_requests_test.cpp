/*
 * Tests for move_step and approach_step, which search from a unit's cell towards a target cell and
 * either write the first step into the unit's step fields or report that no step is needed or
 * possible. StepRequest places a unit with sentinel step values, so each test can tell whether a
 * step was written. A parameter table covers plain, diagonal, far and ring-edge targets. Further
 * cases cover blocked maps, occupied cells, out-of-range units, edge sizes and levels, a missing
 * grid, and a replaceable search function.
 */
#include <climits>

#include "path/search_function.h"
#include "path/step_requests.h"
#include "path_fixture.h"
#include "reference/reference_search.h"

namespace {

// Sentinel for the step fields: if a step field still holds it after a request, that request wrote
// no step.
constexpr uint16_t UNTOUCHED = 0xABCD;

// One table row. Expected is the return code, and order_kept says whether the unit's order stays
// ORDER_MOVE or is reset to ORDER_NONE.
struct StepCase {
    const char* name;
    bool approach;  // approach_step instead of move_step
    int unit_x, unit_y, cell_x, cell_y;
    int expected;
    int step_x, step_y;  // expected step, or UNTOUCHED
    bool order_kept;
};

}  // namespace

class StepRequest : public PathTest, public ::testing::WithParamInterface<StepCase> {
protected:
    // Activates the slot at level 0 with ORDER_MOVE and sentinel steps. It returns a reference so
    // the test reads back whatever the request writes.
    Unit& place_unit(int slot, int x, int y) {
        Unit& u = units[slot];
        u.active = 1;
        u.map_x = static_cast<uint16_t>(x);
        u.map_y = static_cast<uint16_t>(y);
        u.map_level = 0;
        u.step_x = u.step_y = UNTOUCHED;
        u.order = ORDER_MOVE;
        return u;
    }
};

TEST_P(StepRequest, HandsBackTheNextCell) {
    const StepCase& c = GetParam();
    Unit& u = place_unit(5, c.unit_x, c.unit_y);
    // Slot 5 must match the slot placed just above.
    const int r = c.approach ? approach_step(5, c.cell_x, c.cell_y, 64)
                             : move_step(5, c.cell_x, c.cell_y, 64);
    EXPECT_EQ(r, c.expected);
    EXPECT_EQ(u.step_x, c.step_x);
    EXPECT_EQ(u.step_y, c.step_y);
    EXPECT_EQ(u.order, c.order_kept ? ORDER_MOVE : ORDER_NONE);
    EXPECT_EQ(u.map_x, c.unit_x);  // the request never moves the unit itself
}

// Approaching an adjacent cell, diagonals included, returns STEP_BESIDE without writing a step.
// Moving to a neighbour takes that cell as the step. A target equal to the unit's cell, or one
// clamped onto it like (0, 5) from (1, 5), returns STEP_NONE and drops the order. From the corner
// (0, 0) the expected step is (2, 2).
INSTANTIATE_TEST_SUITE_P(
    Cases, StepRequest,
    ::testing::Values(
        StepCase{"move_to_own_cell", false, 10, 10, 10, 10, STEP_NONE, UNTOUCHED, UNTOUCHED, false},
        StepCase{"move_to_cell_clamped_to_own", false, 1, 5, 0, 5, STEP_NONE, UNTOUCHED, UNTOUCHED, false},
        StepCase{"move_to_neighbour", false, 10, 10, 11, 10, STEP_TAKEN, 11, 10, true},
        StepCase{"move_to_diagonal_neighbour", false, 10, 10, 9, 11, STEP_TAKEN, 9, 11, true},
        StepCase{"move_far", false, 10, 10, 40, 12, STEP_TAKEN, 11, 10, true},
        StepCase{"move_from_map_corner", false, 0, 0, 5, 5, STEP_TAKEN, 2, 2, true},
        StepCase{"approach_neighbour", true, 10, 10, 10, 11, STEP_BESIDE, UNTOUCHED, UNTOUCHED, true},
        StepCase{"approach_diagonal_neighbour", true, 10, 10, 11, 9, STEP_BESIDE, UNTOUCHED, UNTOUCHED, true},
        StepCase{"approach_two_straight", true, 10, 10, 12, 10, STEP_TAKEN, 11, 10, true},
        StepCase{"approach_knight_move", true, 10, 10, 12, 11, STEP_TAKEN, 11, 10, true},
        StepCase{"approach_same_cell", true, 10, 10, 10, 10, STEP_NONE, UNTOUCHED, UNTOUCHED, false}),
    [](const auto& info) { return std::string(info.param.name); });

// With edge 64, the target x 63 is searched as 62, so the step from 60 is 61.
TEST_F(StepRequest, MoveToTheOuterRingEndsOnTheNearestInteriorCell) {
    Unit& u = place_unit(2, 60, 10);
    ASSERT_EQ(move_step(2, 63, 10, 64), STEP_TAKEN);
    EXPECT_EQ(u.step_x, 61);
    EXPECT_EQ(u.step_y, 10);
    EXPECT_EQ(path_grid->to_x, 62);
    EXPECT_EQ(path_grid->to_y, 10);
}

TEST_F(StepRequest, NoPathEndsTheOrder) {
    // A full column of blocks at x 20 cuts the unit off from x 30.
    for (int y = 0; y < map_size; ++y) set_tile(20, y, TILE_BLOCK);
    Unit& u = place_unit(7, 10, 10);
    EXPECT_EQ(move_step(7, 30, 10, 64), STEP_NONE);
    EXPECT_EQ(u.order, ORDER_NONE);
    u.order = ORDER_ATTACK;
    // approach_step also ends the order, and ORDER_ATTACK is ended the same way as a move.
    EXPECT_EQ(approach_step(7, 30, 10, 64), STEP_NONE);
    EXPECT_EQ(u.order, ORDER_NONE);
    EXPECT_EQ(u.step_x, UNTOUCHED);
}

// Other units are not obstacles: the step may lead onto an occupied cell.
TEST_F(StepRequest, OtherUnitsDoNotBlock) {
    place_unit(1, 11, 10);
    Unit& u = place_unit(0, 10, 10);
    ASSERT_EQ(move_step(0, 12, 10, 64), STEP_TAKEN);
    EXPECT_EQ(u.step_x, 11);
    EXPECT_EQ(u.step_y, 10);
}

TEST_F(StepRequest, WildArgumentsAreRefusedSafely) {
    Unit& u = place_unit(0, 10, 10);
    // Each bad index is refused before any unit is touched, so unit 0's order survives.
    EXPECT_EQ(move_step(-1, 12, 10, 64), STEP_NONE);
    EXPECT_EQ(approach_step(unit_count, 12, 10, 64), STEP_NONE);
    EXPECT_EQ(move_step(INT_MAX, 12, 10, 64), STEP_NONE);
    EXPECT_EQ(u.order, ORDER_MOVE);

    // A huge edge is the whole map; a tiny one leaves no room to step.
    EXPECT_EQ(move_step(0, 12, 10, INT_MAX), STEP_TAKEN);
    EXPECT_EQ(u.step_x, 11);
    // With edge 1 there is no room to step, and the failure ends the order.
    EXPECT_EQ(move_step(0, 12, 10, 1), STEP_NONE);
    EXPECT_EQ(u.order, ORDER_NONE);

    u.order = ORDER_MOVE;
    u.map_level = 3;  // no such level: no path
    EXPECT_EQ(move_step(0, 12, 10, 64), STEP_NONE);
    EXPECT_EQ(u.order, ORDER_NONE);

    u.map_level = 0;
    u.order = ORDER_MOVE;
    path_grid = nullptr;  // no path finder: no path
    EXPECT_EQ(approach_step(0, 12, 10, 64), STEP_NONE);
    EXPECT_EQ(u.order, ORDER_NONE);
}

namespace {
// Counts calls. It hands each call to reference_search, so results match the default search.
int searches_seen = 0;
int counting_search(PathGrid& grid, int budget) {
    ++searches_seen;
    return reference_search(grid, budget);
}
}  // namespace

// The requests run whichever search was chosen, with the same outcome.
TEST_F(StepRequest, ChosenSearchFunctionIsRunAndCanBeRestored) {
    Unit& u = place_unit(4, 10, 10);
    searches_seen = 0;
    // A function set here stays in use until set_search_function(nullptr) restores the default.
    set_search_function(counting_search);
    EXPECT_EQ(approach_step(4, 12, 11, 64), STEP_TAKEN);
    EXPECT_EQ(move_step(4, 40, 12, 64), STEP_TAKEN);
    set_search_function(nullptr);
    EXPECT_EQ(searches_seen, 2);
    EXPECT_EQ(u.step_x, 11);
    EXPECT_EQ(u.step_y, 10);
    // The count stays at 2 because the restored default no longer goes through counting_search.
    EXPECT_EQ(move_step(4, 40, 12, 64), STEP_TAKEN);
    EXPECT_EQ(searches_seen, 2);
}
