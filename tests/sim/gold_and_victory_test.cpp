/*
 * Tests for mine payouts, per-frame income, the victory judgement and the view's jump keys. Each
 * test places units in numbered slots with put_unit or put_mine, runs one rules step (pay_mine,
 * pay_income_and_mines, count_units_and_judge or view_keys_after_rules), and then checks gold,
 * at_mine, the victory flags or the view centre map_sx/map_sy. The jump keys act only in a frame
 * in which count_units_and_judge has already run. Globals changed by a test, such as local_empire
 * and jump_beside_unit, are put back at its end.
 */
#include "platform/input_state.h"
#include "platform/scripted/scripted_platform.h"
#include "rules_fixture.h"
#include "platform/local_input.h"
#include "sim/gold_and_victory.h"

namespace {

class GoldAndVictoryTest : public RulesTest {
protected:
    void SetUp() override {
        RulesTest::SetUp();
        // The leaders sit in slots 0 and 1 with 100 and 200 gold, so every payout below is read as
        // a difference from those sums.
        put_unit(0, EMPIRE_PLAYER, 32, 4).gold = 100.0f;
        put_unit(1, EMPIRE_COMPUTER, 32, 59).gold = 200.0f;
    }
};

TEST_F(GoldAndVictoryTest, NeutralMineWithThreeGoldPaysThreeOfFourCollectors) {
    put_mine(10, EMPIRE_NEUTRAL, 20, 20, 3.0f);
    // Four computer collectors in reach, in slot order 11..14; a fifth unit
    // stands one cell too far.
    const int cells[][2] = {{21, 20}, {20, 25}, {17, 18}, {22, 22}};
    for (int i = 0; i < 4; ++i) {
        Unit& u = put_unit(11 + i, EMPIRE_COMPUTER, cells[i][0], cells[i][1]);
        u.order = ORDER_MINE;
        u.target_unit = 10;
    }
    units[14].at_mine = 1;
    put_unit(15, EMPIRE_COMPUTER, 26, 20).order = ORDER_MINE;
    // The mine holds 3 gold, and collectors are served in slot order, 1 each. Units 11, 12 and 13
    // take the 3 gold, so empire 1 goes from 200 to 203. Unit 14 finds the mine empty and its
    // at_mine is cleared.
    pay_mine(10);
    EXPECT_EQ(units[10].gold, 0.0f);
    EXPECT_EQ(units[1].gold, 203.0f);
    EXPECT_EQ(units[11].at_mine, 1);
    EXPECT_EQ(units[12].at_mine, 1);
    EXPECT_EQ(units[13].at_mine, 0);  // collected, then the mine was empty
    EXPECT_EQ(units[14].at_mine, 0);  // nothing left: stops collecting
    EXPECT_EQ(units[15].at_mine, 0);
}

TEST_F(GoldAndVictoryTest, CollectionStopsAtFiveCollectorsAndPaysEachEmpire) {
    put_mine(10, EMPIRE_NEUTRAL, 20, 20, 100.0f);
    put_unit(11, EMPIRE_PLAYER, 20, 21);
    put_unit(12, EMPIRE_NEUTRAL, 20, 21);           // neutrals never collect
    put_unit(13, EMPIRE_COMPUTER, 20, 21);          // no mine order: pays, at_mine stays 0
    put_unit(14, EMPIRE_COMPUTER, 20, 21).dead = 1;
    put_unit(15, EMPIRE_PLAYER, 20, 21);
    put_unit(16, EMPIRE_PLAYER, 20, 21);
    put_unit(17, EMPIRE_PLAYER, 20, 21);
    put_unit(18, EMPIRE_PLAYER, 20, 21);            // the sixth: not reached
    // Of units 11 to 18, the neutral 12 and the dead 14 are skipped. That leaves 11, 13, 15, 16
    // and 17 as the five collectors, so 18 is not reached. Empire 0 gets 4 (to 104), empire 1 gets
    // 1 (to 201), and the mine drops from 100 to 95.
    pay_mine(10);
    EXPECT_EQ(units[10].gold, 95.0f);
    EXPECT_EQ(units[0].gold, 104.0f);
    EXPECT_EQ(units[1].gold, 201.0f);
    EXPECT_EQ(units[13].at_mine, 0);
}

TEST_F(GoldAndVictoryTest, OwnedMinePaysItsLivingOwnerFive) {
    put_mine(10, EMPIRE_PLAYER, 20, 20, 2000.0f);
    put_unit(11, EMPIRE_COMPUTER, 20, 21);  // would collect a neutral mine
    // At 5 per call, 400 calls drain exactly 2000 gold into the living owner's leader (100 + 2000
    // = 2100). The computer unit next to the mine gets nothing.
    for (int period = 1; period <= 400; ++period) pay_mine(10);
    EXPECT_EQ(units[10].gold, 0.0f);
    EXPECT_EQ(units[0].gold, 2100.0f);
    EXPECT_EQ(units[1].gold, 200.0f);
}

TEST_F(GoldAndVictoryTest, OwnedMineOfADeadLeaderOrWithLessThanFiveIsCollected) {
    for (int variant = 0; variant < 2; ++variant) {
        units[0].gold = 100.0f;
        units[0].dead = variant == 0 ? 1 : 0;
        units[1].gold = 200.0f;
        put_mine(10, EMPIRE_PLAYER, 20, 20, variant == 0 ? 50.0f : 4.0f);
        put_unit(11, EMPIRE_COMPUTER, 20, 21);
        put_unit(12, EMPIRE_PLAYER, 21, 21);
        // Both variants fall back to collection, one unit of each empire taking 1. Variant 0 has a
        // dead owner, so the mine goes from 50 to 48. Variant 1 has a living owner but the mine
        // holds under 5, so it goes from 4 to 2.
        pay_mine(10);
        EXPECT_EQ(units[10].gold, variant == 0 ? 48.0f : 2.0f) << variant;
        EXPECT_EQ(units[0].gold, 101.0f) << variant;
        EXPECT_EQ(units[1].gold, 201.0f) << variant;
    }
}

TEST_F(GoldAndVictoryTest, IncomeIsPaidToDeadLeadersToo) {
    units[0].dead = 1;
    units[0].hp = 0.0f;
    // Income is 0.5 per leader, and it is paid even when the leader is dead with 0 hp.
    pay_income_and_mines();
    EXPECT_EQ(units[0].gold, 100.5f);
    EXPECT_EQ(units[1].gold, 200.5f);
}

TEST_F(GoldAndVictoryTest, MinePassVisitsEveryMineInSlotOrder) {
    put_mine(10, EMPIRE_PLAYER, 20, 20, 100.0f);
    put_mine(11, EMPIRE_COMPUTER, 40, 40, 100.0f);
    put_mine(12, EMPIRE_NEUTRAL, 5, 50, 100.0f);
    put_unit(13, EMPIRE_PLAYER, 5, 51);
    // One pass adds income 0.5 to each leader and 5 from each owned mine to its owner. The neutral
    // mine in slot 12 pays 1 to the player unit beside it, leaving 99 in the mine.
    pay_income_and_mines();
    EXPECT_EQ(units[0].gold, 100.0f + 0.5f + 5.0f + 1.0f);
    EXPECT_EQ(units[1].gold, 200.0f + 0.5f + 5.0f);
    EXPECT_EQ(units[12].gold, 99.0f);
}

TEST_F(GoldAndVictoryTest, MineOfAnEmpireOutsideTheTablePaysNobody) {
    Unit& mine = put_mine(10, 999, 20, 20, 100.0f);
    Unit& stray = put_unit(11, -5, 20, 21);
    // The empire indices 999, -5, 70000 and -1 all fall outside the empire table. No gold moves
    // and no leader is paid.
    pay_mine(10);
    EXPECT_EQ(mine.gold, 100.0f);
    stray.empire = 70000;
    mine.empire = -1;
    pay_mine(10);
    EXPECT_EQ(mine.gold, 100.0f);
    EXPECT_EQ(units[0].gold, 100.0f);
    EXPECT_EQ(units[1].gold, 200.0f);
}

TEST_F(GoldAndVictoryTest, EmpireWithOnlyMinesLeftHasLost) {
    units[1].dead = 1;
    put_mine(10, EMPIRE_COMPUTER, 20, 20, 100.0f);
    put_unit(11, EMPIRE_COMPUTER, 20, 21).active = 0;
    // The mine and the inactive unit do not count as living units, so empire 1 has lost and only
    // victory_empire_0 is set.
    count_units_and_judge();
    EXPECT_EQ(victory_empire_0, 1);
    EXPECT_EQ(victory_empire_1, 0);
    EXPECT_EQ(victory_tie, 0);
    EXPECT_TRUE(game_is_won());
}

TEST_F(GoldAndVictoryTest, BothEmpiresGoneAtOneCountSetsAllThreeFlags) {
    units[0].dead = 1;
    units[1].dead = 1;
    count_units_and_judge();
    EXPECT_EQ(victory_empire_0, 1);
    EXPECT_EQ(victory_empire_1, 1);
    EXPECT_EQ(victory_tie, 1);
}

TEST_F(GoldAndVictoryTest, CountWithBothEmpiresAliveSetsNoFlag) {
    count_units_and_judge();
    EXPECT_FALSE(game_is_won());
}

TEST_F(GoldAndVictoryTest, JumpKeysCentreTheViewOnTheFirstLivingNonMineUnit) {
    units[0].dead = 1;
    put_mine(3, EMPIRE_PLAYER, 50, 50, 10.0f);
    put_unit(5, EMPIRE_PLAYER, 7, 60);
    put_unit(6, EMPIRE_PLAYER, 40, 40);
    put_unit(4, EMPIRE_COMPUTER, 3, 2);
    struct Case {
        bool back, zero;
        int sx[2], sy[2];  // seen from empire 0, from empire 1
    };
    // Backspace jumps to one's own empire, 0 to the other; with both keys
    // the other empire's jump comes last and wins. Empire 1 is the side of
    // a network game's guest.
    const Case cases[] = {{false, false, {32, 32}, {32, 32}},
                          {true, false, {7, 32}, {60, 59}},
                          {false, true, {32, 7}, {59, 60}},
                          {true, true, {32, 7}, {59, 60}}};
    // sx and sy are indexed by the local side. Backspace jumps to the first living non-mine unit
    // of one's own empire, and 0 jumps to the other empire's. For empire 0 that unit is slot 5 at
    // (7, 60): slot 0 is dead and slot 3 is a mine. For empire 1 it is the fixture leader in slot
    // 1 at (32, 59), which comes before slot 4.
    for (int side : {0, 1}) {
        local_empire = side;
        for (const Case& c : cases) {
            // The view is reset for each case because a jump leaves it moved.
            map_sx = map_sy = 32;
            scripted_platform.keys_held[VK_BACK] = c.back;
            scripted_platform.keys_held[VK_0] = c.zero;
            count_units_and_judge();
            view_keys_after_rules();
            EXPECT_EQ(map_sx, c.sx[side]) << "side " << side;
            EXPECT_EQ(map_sy, c.sy[side]) << "side " << side;
        }
    }
    // local_empire is a global and must be put back for later tests.
    local_empire = 0;
}

// The board's corners and edges: the view centre lands on the unit's own
// cell, never beside it and never off the board, for either key.
TEST_F(GoldAndVictoryTest, JumpKeysCentreOnUnitsAtTheCornersAndEdges) {
    const int cells[][2] = {{0, 0},   {63, 0},  {0, 63},  {63, 63}, {0, 31},
                            {63, 32}, {31, 0},  {32, 63}, {1, 62},  {62, 1}};
    for (const auto& cell : cells) {
        for (int empire : {EMPIRE_PLAYER, EMPIRE_COMPUTER}) {
            // The unit under test is that empire's leader in its own slot, and the other leader
            // stands at (20, 20).
            put_unit(empire, empire, cell[0], cell[1]);
            put_unit(1 - empire, 1 - empire, 20, 20);
            // With local_empire 0, backspace jumps to empire 0 and 0 jumps to empire 1.
            const int key = empire == EMPIRE_PLAYER ? VK_BACK : VK_0;
            scripted_platform.keys_held[key] = true;
            map_sx = map_sy = 32;
            count_units_and_judge();
            view_keys_after_rules();
            // The key is released so that the next iteration holds only its own key.
            scripted_platform.keys_held[key] = false;
            EXPECT_EQ(map_sx, cell[0]) << "empire " << empire << " at " << cell[0] << "," << cell[1];
            EXPECT_EQ(map_sy, cell[1]) << "empire " << empire << " at " << cell[0] << "," << cell[1];
        }
    }
}

// While a recording without orders plays, its clicks were aimed from the
// view of its time: the jump leaves the unit at (10, 10) from the centre.
TEST_F(GoldAndVictoryTest, JumpsOfARecordingWithoutOrdersLandBesideTheUnit) {
    put_unit(5, EMPIRE_PLAYER, 7, 60);
    units[0].dead = 1;
    for (bool beside : {true, false}) {
        jump_beside_unit = beside;
        map_sx = map_sy = 32;
        scripted_platform.keys_held[VK_BACK] = true;
        count_units_and_judge();
        view_keys_after_rules();
        // With jump_beside_unit set, the view lands 10 cells short of the unit on both axes: (7 -
        // 10, 60 - 10) = (-3, 50).
        EXPECT_EQ(map_sx, beside ? -3 : 7);
        EXPECT_EQ(map_sy, beside ? 50 : 60);
    }
    jump_beside_unit = false;
}

// Only a frame that counted the units serves the jump keys, and the count
// itself never moves the view.
TEST_F(GoldAndVictoryTest, JumpKeysActOnlyAfterACount) {
    put_unit(5, EMPIRE_PLAYER, 7, 60);
    scripted_platform.keys_held[VK_BACK] = true;
    map_sx = map_sy = 32;
    count_units_and_judge();
    EXPECT_EQ(map_sx, 32);
    // With this_frame cleared, view_keys_after_rules ignores the held key.
    counted_units.this_frame = false;
    view_keys_after_rules();
    EXPECT_EQ(map_sx, 32);
    counted_units.this_frame = true;
    view_keys_after_rules();
    // Once the count is marked, the jump goes to slot 0's living leader, which comes before slot
    // 5.
    EXPECT_EQ(map_sx, int(units[0].map_x));
}

}  // namespace
