/*
 * Tests the per-slot rule update: which slots a frame's slice covers, walking one cell toward a
 * goal, mines that never move, and fights between neighbours. A blow is struck by strike and is
 * checked against after_blow, which takes draw modulo ten times attack, in hundredths. In a fight
 * the attacker's blow uses the first draw and the target's return blow the second, which is why
 * peek_draws(2) is read before update_unit. find_seed picks seeds whose first draws give the blows
 * a case needs, so no case depends on one hand-picked seed.
 */
#include <algorithm>
#include <climits>

#include "rules_fixture.h"
#include "sim/unit_update.h"

namespace {

class UnitUpdateTest : public RulesTest {};

// Every slot holds a walker with a move order; the slice moves exactly the
// slots it covers, one cell each.
TEST_F(UnitUpdateTest, SliceCoversEightSlotsChosenByFrameCounterModulo33) {
    struct Case {
        int frame;
        // Frames whose slice lies past the last slot move nothing.
        int first_slot;  // -1: no slot
    };
    // The slice starts at 8 × (frame % 33): 100 % 33 = 1 gives 8, 1501 = 45 × 33 + 16 gives 128,
    // and frames 32 and 65 (both 32 modulo 33) give 256, past the table, so no slot moves.
    const Case cases[] = {{0, 0}, {1, 8}, {31, 248}, {32, -1}, {33, 0}, {65, -1}, {100, 8}, {1501, 128}};
    for (const Case& c : cases) {
        // Slots are refilled each case so earlier moves do not carry over; the goal at x = 30 is
        // far enough that one step always takes x from 10 to 11.
        for (int k = 0; k < unit_count; ++k) {
            Unit& u = put_unit(k, EMPIRE_NEUTRAL, 10, 10);
            u.goal_x = 30;
            u.goal_y = 10;
            u.order = ORDER_MOVE;
        }
        frame_counter = c.frame;
        update_unit_slice();
        for (int k = 0; k < unit_count; ++k) {
            const bool in_slice = c.first_slot >= 0 && k >= c.first_slot && k < c.first_slot + 8;
            EXPECT_EQ(units[k].map_x, in_slice ? 11 : 10) << "frame " << c.frame << " slot " << k;
        }
    }
}

TEST_F(UnitUpdateTest, InactiveSlotDoesNothing) {
    Unit& u = put_unit(4, EMPIRE_PLAYER, 10, 10);
    u.goal_x = 20;
    u.goal_y = 10;
    u.order = ORDER_MOVE;
    // The slot is made inactive after the order is set, so the update must check active before
    // acting on the order.
    u.active = 0;
    update_unit(4);
    EXPECT_EQ(u.map_x, 10);
    EXPECT_EQ(u.order, ORDER_MOVE);
}

TEST_F(UnitUpdateTest, WalksOneCellPerUpdateAndStopsOnTheGoal) {
    Unit& u = put_unit(4, EMPIRE_PLAYER, 10, 10);
    u.goal_x = 12;
    u.goal_y = 10;
    u.order = ORDER_MOVE;
    update_unit(4);
    EXPECT_EQ(u.map_x, 11);
    EXPECT_EQ(u.map_y, 10);
    EXPECT_EQ(u.order, ORDER_MOVE);
    // The update that lands on the goal ends the order; the one before it kept it.
    update_unit(4);
    EXPECT_EQ(u.map_x, 12);
    EXPECT_EQ(u.order, ORDER_NONE);
}

TEST_F(UnitUpdateTest, MoveToTheBorderEndsOnTheNearestInteriorCell) {
    Unit& u = put_unit(4, EMPIRE_PLAYER, 2, 5);
    // Column 0 is the border: the goal is clamped to x = 1, one step from x = 2, so the order ends
    // there.
    u.goal_x = 0;
    u.goal_y = 5;
    u.order = ORDER_MOVE;
    update_unit(4);
    EXPECT_EQ(u.map_x, 1);
    EXPECT_EQ(u.map_y, 5);
    EXPECT_EQ(u.order, ORDER_NONE);
}

TEST_F(UnitUpdateTest, MoveToOwnCellEndsTheOrderWithoutMoving) {
    Unit& u = put_unit(4, EMPIRE_PLAYER, 1, 5);
    u.goal_x = 0;  // clamps onto the unit's own cell
    u.goal_y = 5;
    u.order = ORDER_MOVE;
    update_unit(4);
    EXPECT_EQ(u.map_x, 1);
    EXPECT_EQ(u.order, ORDER_NONE);
}

TEST_F(UnitUpdateTest, MineNeverMovesWhateverItsOrder) {
    put_unit(9, EMPIRE_PLAYER, 20, 20);
    // With each order, even with a living target in slot 9, the mine keeps its cell and its order
    // and draws nothing.
    for (uint16_t order : {ORDER_MOVE, ORDER_ATTACK, ORDER_MINE}) {
        Unit& mine = put_mine(4, EMPIRE_NEUTRAL, 10, 10, 100.0f);
        mine.goal_x = 30;
        mine.goal_y = 30;
        mine.target_unit = 9;
        mine.order = order;
        const uint32_t state = random_state();
        update_unit(4);
        EXPECT_EQ(mine.map_x, 10);
        EXPECT_EQ(mine.map_y, 10);
        EXPECT_EQ(mine.order, order);
        EXPECT_EQ(random_state(), state);
    }
}

TEST_F(UnitUpdateTest, BlowTakesDrawModuloTenTimesAttackHundredths) {
    put_unit(4, EMPIRE_PLAYER, 10, 10);
    put_unit(5, EMPIRE_COMPUTER, 11, 10);
    // For each attack, every blow must equal after_blow with the peeked draw, must never heal, and
    // the largest of 3000 must reach 10A - 1 hundredths.
    for (int attack : {2, 8, 14}) {
        units[4].attack = attack;
        float largest = 0.0f;
        for (int i = 0; i < 3000; ++i) {
            // The hp is reset each pass so every blow is measured from the same start.
            units[5].hp = 100.0f;
            const int draw = peek_draws(1)[0];
            strike(4, 5);
            ASSERT_EQ(units[5].hp, after_blow(100.0f, attack, draw));
            const float blow = 100.0f - units[5].hp;
            ASSERT_GE(blow, 0.0f);
            largest = std::max(largest, blow);
        }
        // (10A - 1) / 100: 0.19 for A = 2, 1.39 for A = 14.
        EXPECT_NEAR(largest, (attack * 10 - 1) / 100.0f, 1e-4f) << "attack " << attack;
    }
}

// The blow is subtracted in double precision and rounded once: 1.5 - 0.18
// gives 1.32000005f, where single-precision steps would give 1.31999993f.
TEST_F(UnitUpdateTest, BlowIsSubtractedInDoublePrecision) {
    // A first draw of 18 modulo 140, ten times attack 14, gives a blow of 0.18.
    seed_random(find_seed([](const std::vector<int>& d) { return d[0] % 140 == 18; }, 1));
    put_unit(4, EMPIRE_PLAYER, 10, 10).attack = 14;
    put_unit(5, EMPIRE_COMPUTER, 11, 10).hp = 1.5f;
    strike(4, 5);
    EXPECT_EQ(units[5].hp, 1.32000005f);
    EXPECT_NE(units[5].hp, 1.5f - 18.0f / 100.0f);
}

TEST_F(UnitUpdateTest, BlowOfZeroOrWildAttackNeverDividesByZeroOrOverflows) {
    put_unit(4, EMPIRE_PLAYER, 10, 10);
    put_unit(5, EMPIRE_COMPUTER, 11, 10);
    units[4].attack = 0;
    units[5].hp = 10.0f;
    // Attack 0 strikes nothing, but one draw is still used so later draws stay in step.
    const uint32_t after_one = state_after_draws(1);
    strike(4, 5);
    EXPECT_EQ(units[5].hp, 10.0f);
    EXPECT_EQ(random_state(), after_one);  // the blow's draw is still made

    // Negative and extreme attacks must not trap or wrap; the test bounds the result only: no gain
    // and a loss of at most 328.
    for (int attack : {-3, INT_MAX, INT_MIN}) {
        units[4].attack = attack;
        units[5].hp = 1000.0f;
        strike(4, 5);
        EXPECT_LE(units[5].hp, 1000.0f) << attack;
        EXPECT_GE(units[5].hp, 1000.0f - 328.0f) << attack;
    }
}

// Attacker 4 next to target 5: the first blow kills, the target still
// strikes back, both orders end and the selection returns to slot 0.
TEST_F(UnitUpdateTest, KillByFirstBlowIsFollowedByReturnBlow) {
    // A first draw of at least 50 modulo 80 strikes at least 0.5, killing a target of 0.5 hp; a
    // nonzero second draw makes the return blow hurt.
    const uint32_t seed = find_seed([](const std::vector<int>& d) { return d[0] % 80 >= 50 && d[1] % 80 > 0; }, 2);
    // Run once with the attacker selected and once with the target: either way both selections go
    // back to their defaults.
    for (int selected : {4, 5}) {
        seed_random(seed);
        Unit& attacker = put_unit(4, EMPIRE_PLAYER, 10, 10);  // attack 8
        Unit& target = put_unit(5, EMPIRE_COMPUTER, 11, 10);
        attacker.order = ORDER_ATTACK;
        attacker.target_unit = 5;
        target.hp = 0.5f;
        target.order = ORDER_MOVE;
        target.goal_x = 40;
        target.goal_y = 40;
        selected_unit = selected;
        selected_unit_1 = selected;  // a guest's selection falls back to its own leader
        const std::vector<int> d = peek_draws(2);
        const uint32_t after_two = state_after_draws(2);
        update_unit(4);
        EXPECT_EQ(target.hp, 0.0f);
        EXPECT_EQ(target.dead, 1);
        // The killed target stays active with dead set, and its move order is cleared.
        EXPECT_EQ(target.active, 1);
        EXPECT_EQ(target.order, ORDER_NONE);
        EXPECT_EQ(attacker.order, ORDER_NONE);
        // Only the return blow, from the second draw, comes off the attacker's 30 hp.
        EXPECT_EQ(attacker.hp, after_blow(30.0f, 8, d[1]));
        EXPECT_LT(attacker.hp, 30.0f);
        EXPECT_EQ(attacker.dead, 0);
        EXPECT_EQ(selected_unit, 0);
        EXPECT_EQ(selected_unit_1, 1);
        // Exactly two draws are used: one blow each way.
        EXPECT_EQ(random_state(), after_two);
    }
}

TEST_F(UnitUpdateTest, ReturnBlowCanKillTheAttackerToo) {
    // Two nonzero blows, each at least 0.01, are enough to kill 0.001 hp on either side.
    seed_random(find_seed([](const std::vector<int>& d) { return d[0] % 80 > 0 && d[1] % 80 > 0; }, 2));
    Unit& attacker = put_unit(4, EMPIRE_PLAYER, 10, 10);
    Unit& target = put_unit(5, EMPIRE_COMPUTER, 10, 11);
    attacker.order = ORDER_ATTACK;
    attacker.target_unit = 5;
    attacker.hp = 0.001f;
    target.hp = 0.001f;
    selected_unit = 7;  // neither fighter: stays
    selected_unit_1 = 8;
    update_unit(4);
    EXPECT_EQ(attacker.dead, 1);
    EXPECT_EQ(target.dead, 1);
    // The hp of each killed unit is held at 0 rather than left negative.
    EXPECT_EQ(attacker.hp, 0.0f);
    EXPECT_EQ(target.hp, 0.0f);
    EXPECT_EQ(selected_unit, 7);
    EXPECT_EQ(selected_unit_1, 8);
}

// A blow that leaves exactly no hit points kills, on either side: with
// attack 8 a draw of 50 modulo 80 strikes 0.5.
TEST_F(UnitUpdateTest, ABlowThatLeavesExactlyNoHitPointsKills) {
    const uint32_t seed = find_seed([](const std::vector<int>& d) { return d[0] % 80 == 50 && d[1] % 80 == 50; }, 2);
    for (const float hp : {0.5f, 0.75f}) {
        SCOPED_TRACE(::testing::Message() << hp << " hit points before the blows of 0.5");
        seed_random(seed);
        Unit& attacker = put_unit(4, EMPIRE_PLAYER, 10, 10);
        Unit& target = put_unit(5, EMPIRE_COMPUTER, 11, 10);
        attacker.attack = target.attack = 8;
        attacker.order = ORDER_ATTACK;
        attacker.target_unit = 5;
        attacker.hp = target.hp = hp;
        update_unit(4);
        // 0.75 - 0.5 = 0.25 leaves both alive, while 0.5 - 0.5 = 0 kills both: exactly zero hp
        // counts as death.
        const int dies = hp == 0.5f ? 1 : 0;
        EXPECT_EQ(target.hp, hp - 0.5f);
        EXPECT_EQ(target.dead, dies);
        EXPECT_EQ(attacker.hp, hp - 0.5f);
        EXPECT_EQ(attacker.dead, dies);
    }
}

TEST_F(UnitUpdateTest, DeadTargetIsWalkedToAndFoughtOnce) {
    Unit& attacker = put_unit(4, EMPIRE_PLAYER, 10, 10);
    Unit& target = put_unit(5, EMPIRE_COMPUTER, 14, 10);
    target.dead = 1;
    target.hp = 0.0f;
    attacker.order = ORDER_ATTACK;
    attacker.target_unit = 5;
    // The attack order approaches a dead target just as it does a living one.
    update_unit(4);  // (11, 10): distance 3, no fight
    EXPECT_EQ(attacker.map_x, 11);
    EXPECT_EQ(attacker.order, ORDER_ATTACK);
    const std::vector<int> d = peek_draws(2);
    update_unit(4);  // (12, 10): distance 2, fight
    EXPECT_EQ(attacker.map_x, 12);
    EXPECT_EQ(target.hp, 0.0f);
    EXPECT_EQ(attacker.order, ORDER_NONE);
    // The dead target's hp stays 0, but the return blow still uses the second draw.
    EXPECT_EQ(attacker.hp, after_blow(30.0f, 8, d[1]));
}

TEST_F(UnitUpdateTest, ApproachAndFightByDistance) {
    struct Case {
        int target_x, target_y;
        int end_x, end_y;
        bool fights;
    };
    // The step comes first and the fight follows within two cells; (11, 11) being a neighbour
    // shows a diagonal counts as one cell.
    const Case cases[] = {
        {11, 11, 10, 10, true},   // diagonal neighbour: no step, fight
        {11, 10, 10, 10, true},   // neighbour
        {12, 10, 11, 10, true},   // two cells: steps between, fights the same update
        {12, 11, 11, 10, true},   // distance 3 before the step, 2 after it
        {10, 12, 10, 11, true},
        {14, 10, 11, 10, false},  // still three cells apart after the step
        {20, 20, 11, 11, false},
        {10, 10, 10, 10, true},   // same cell: no path ends the order, but still a fight
    };
    for (const Case& c : cases) {
        Unit& attacker = put_unit(4, EMPIRE_PLAYER, 10, 10);
        Unit& target = put_unit(5, EMPIRE_COMPUTER, c.target_x, c.target_y);
        attacker.order = ORDER_ATTACK;
        attacker.target_unit = 5;
        target.hp = 1000.0f;
        const std::vector<int> d = peek_draws(2);
        const uint32_t before = random_state();
        update_unit(4);
        EXPECT_EQ(attacker.map_x, c.end_x) << c.target_x << "," << c.target_y;
        EXPECT_EQ(attacker.map_y, c.end_y) << c.target_x << "," << c.target_y;
        if (c.fights) {
            // The first draw strikes the target, the second strikes back at the attacker.
            EXPECT_EQ(target.hp, after_blow(1000.0f, 8, d[0]));
            EXPECT_EQ(attacker.hp, after_blow(30.0f, 8, d[1]));
        } else {
            EXPECT_EQ(target.hp, 1000.0f);
            // No fight means no draw at all.
            EXPECT_EQ(random_state(), before);
        }
    }
}

TEST_F(UnitUpdateTest, MineTripStopsBesideTheMineWithoutFighting) {
    Unit& worker = put_unit(4, EMPIRE_COMPUTER, 10, 10);
    put_mine(5, EMPIRE_NEUTRAL, 13, 10, 100.0f);
    worker.order = ORDER_MINE;
    worker.target_unit = 5;
    const uint32_t before = random_state();
    // Two steps bring the worker from x = 10 to x = 12, beside the mine three cells east.
    update_unit(4);
    update_unit(4);
    EXPECT_EQ(worker.map_x, 12);
    update_unit(4);  // beside the mine: stays, keeps its order
    EXPECT_EQ(worker.map_x, 12);
    EXPECT_EQ(worker.order, ORDER_MINE);
    EXPECT_EQ(units[5].hp, 120.0f);
    EXPECT_EQ(random_state(), before);
}

TEST_F(UnitUpdateTest, TargetOutsideTheTableEndsTheOrder) {
    for (uint16_t order : {ORDER_ATTACK, ORDER_MINE}) {
        // Targets below 0, or at or past 256, are outside the slot table: the order ends with no
        // step and no draw.
        for (int16_t target : {int16_t(-1), int16_t(-32768), int16_t(256), int16_t(32767)}) {
            Unit& u = put_unit(4, EMPIRE_PLAYER, 10, 10);
            u.order = order;
            u.target_unit = target;
            const uint32_t before = random_state();
            update_unit(4);
            EXPECT_EQ(u.order, ORDER_NONE);
            EXPECT_EQ(u.map_x, 10);
            EXPECT_EQ(random_state(), before);
        }
    }
}

}  // namespace
