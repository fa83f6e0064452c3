#include "platform/input_state.h"
#include "platform/scripted/scripted_platform.h"
#include "rules_fixture.h"
#include "platform/local_input.h"
#include "sim/player_commands.h"
#include "world/new_game.h"

namespace {

class PlayerCommandsTest : public RulesTest {
protected:
    // Puts the pointer over the cell offset (cx, cy) from the view centre.
    static void point_at_offset(int cx, int cy) {
        mouse_x = -1;
        mouse_y = -1;
        for (int x = 0; x < screen_width && mouse_x < 0; ++x)
            if (cursor_offset_x(x) == cx) mouse_x = x;
        for (int y = 0; y < screen_height && mouse_y < 0; ++y)
            if (cursor_offset_y(y) == cy) mouse_y = y;
        ASSERT_GE(mouse_x, 0);
        ASSERT_GE(mouse_y, 0);
    }
    static void point_at_cell(int x, int y) { point_at_offset(x - map_sx, y - map_sy); }

    // The frame's input made into empire 0's orders, and one step of them.
    static void left_button_command() { left_button_order(EMPIRE_PLAYER, read_local_input()); }
    static void right_button_command() { right_button_order(EMPIRE_PLAYER, read_local_input()); }
    static void function_keys() {
        const EmpireOrders orders = read_local_input();
        new_game_order(orders);
        speed_order(orders);
    }
};

TEST(CursorCell, ColumnsTruncateTowardZero) {
    const struct {
        int pixel;
        int offset;
    } cases[] = {{0, -20},  {1, -19},  {16, -19}, {17, -18}, {303, -1}, {304, -1},
                 {305, 0},  {320, 0},  {335, 0},  {336, 1},   {351, 1},  {352, 2}, {639, 19}};
    for (const auto& c : cases) EXPECT_EQ(cursor_offset_x(c.pixel), c.offset) << "x = " << c.pixel;
    for (int x = 305; x <= 335; ++x) EXPECT_EQ(cursor_offset_x(x), 0) << "x = " << x;
    // Every column of the window lands in -20 .. 19, never decreasing.
    for (int x = 1; x < 640; ++x) {
        EXPECT_GE(cursor_offset_x(x), cursor_offset_x(x - 1));
        EXPECT_GE(cursor_offset_x(x), -20);
        EXPECT_LE(cursor_offset_x(x), 19);
    }
}

TEST(CursorCell, RowsCountUpwardsFromTheBottom) {
    const struct {
        int pixel;
        int offset;
    } cases[] = {{0, 20}, {1, 19}, {228, 1}, {229, 0}, {240, 0}, {251, 0}, {252, -1}, {479, -19}};
    for (const auto& c : cases) EXPECT_EQ(cursor_offset_y(c.pixel), c.offset) << "y = " << c.pixel;
    for (int y = 229; y <= 251; ++y) EXPECT_EQ(cursor_offset_y(y), 0) << "y = " << y;
    for (int y = 1; y < 480; ++y) {
        EXPECT_LE(cursor_offset_y(y), cursor_offset_y(y - 1));
        EXPECT_GE(cursor_offset_y(y), -19);
        EXPECT_LE(cursor_offset_y(y), 20);
    }
}

TEST(CursorCell, WildPointerPositionsStayDefined) {
    for (int p : {INT32_MIN, -100000, -1, 100000, INT32_MAX}) {
        const int32_t cx = cursor_offset_x(p);
        const int32_t cy = cursor_offset_y(p);
        EXPECT_EQ(cx < 0, p < 320) << p;
        EXPECT_EQ(cy > 0, p < 240) << p;
    }
}

TEST_F(PlayerCommandsTest, FindCursorCellWritesTheFrameOffsets) {
    mouse_x = 639;
    mouse_y = 479;
    find_cursor_cell();
    EXPECT_EQ(cursor_cx, 19);
    EXPECT_EQ(cursor_cy, -19);
}

TEST_F(PlayerCommandsTest, SpaceSpinsTheViewWithThePointer) {
    mouse_x = 160;
    spin_view_with_mouse();
    EXPECT_EQ(view_spin, 0.0f);
    scripted_platform.keys_held[VK_SPACE] = true;
    spin_view_with_mouse();
    EXPECT_FLOAT_EQ(view_spin, 90.0f);
}

// Odds 6 (type 41): the rolls are drawn only while the treasury holds 10.
// Each frame the button is held costs 10 gold while 10 are in hand: 25
// gold make two attempts, 20 make the second with exactly the price in
// hand, 9.5 make none.
TEST_F(PlayerCommandsTest, HeldLeftButtonAttemptsWhileTheGoldCoversThePrice) {
    struct Case {
        float gold;
        float expected_gold[4];
        int draws[4];  // draws made by the end of each frame
    };
    const Case cases[] = {
        {25.0f, {15.0f, 5.0f, 5.0f, 5.0f}, {1, 2, 2, 2}},
        {20.0f, {10.0f, 0.0f, 0.0f, 0.0f}, {1, 2, 2, 2}},
        {9.5f, {9.5f, 9.5f, 9.5f, 9.5f}, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.gold << " gold");
        seed_random(find_seed([](const std::vector<int>& d) { return d[0] % 6 != 1 && d[1] % 6 != 1; }, 2));
        put_unit(0, EMPIRE_PLAYER, 32, 4).gold = c.gold;
        Unit& monster = put_unit(7, EMPIRE_NEUTRAL, 35, 36, 41);
        point_at_cell(35, 36);
        mouse_buttons[MOUSE_LEFT] = 1;
        uint32_t after[4];
        for (int frame = 0; frame < 4; ++frame) after[frame] = state_after_draws(c.draws[frame]);
        for (int frame = 0; frame < 4; ++frame) {
            find_cursor_cell();
            left_button_command();
            EXPECT_EQ(units[0].gold, c.expected_gold[frame]) << frame;
            EXPECT_EQ(random_state(), after[frame]) << frame;
        }
        EXPECT_EQ(monster.empire, EMPIRE_NEUTRAL);
        EXPECT_EQ(selected_unit, 0);
    }
}

TEST_F(PlayerCommandsTest, SuccessfulRecruitJoinsAndIsSelectedAtOnce) {
    seed_random(find_seed([](const std::vector<int>& d) { return d[0] % 6 == 1; }, 1));
    put_unit(0, EMPIRE_PLAYER, 32, 4).gold = 100.0f;
    Unit& monster = put_unit(7, EMPIRE_NEUTRAL, 30, 30, 41);
    monster.order = ORDER_MOVE;
    point_at_cell(30, 30);
    mouse_buttons[MOUSE_LEFT] = 1;
    find_cursor_cell();
    left_button_command();
    EXPECT_EQ(monster.empire, EMPIRE_PLAYER);
    EXPECT_EQ(monster.order, ORDER_NONE);
    EXPECT_EQ(selected_unit, 7);
    EXPECT_EQ(units[0].gold, 90.0f);
    // Held on, the button only selects: no more gold, no more draws.
    const uint32_t before = random_state();
    left_button_command();
    EXPECT_EQ(units[0].gold, 90.0f);
    EXPECT_EQ(random_state(), before);
}

TEST_F(PlayerCommandsTest, LeftButtonHandlesEveryUnitInTheCellAndSelectsTheLastOwnOne) {
    put_unit(0, EMPIRE_PLAYER, 32, 4).gold = 9.5f;  // too poor to recruit
    put_unit(3, EMPIRE_PLAYER, 30, 30);
    put_unit(8, EMPIRE_PLAYER, 30, 30).dead = 1;      // dead: not selected
    put_unit(9, EMPIRE_COMPUTER, 30, 30);             // not ours
    put_unit(12, EMPIRE_PLAYER, 30, 30).active = 0;   // active is not tested
    put_unit(20, EMPIRE_PLAYER, 30, 31);              // another cell
    point_at_cell(30, 30);
    mouse_buttons[MOUSE_LEFT] = 1;
    find_cursor_cell();
    left_button_command();
    EXPECT_EQ(selected_unit, 12);
    EXPECT_EQ(units[0].gold, 9.5f);
}

TEST_F(PlayerCommandsTest, RecruitAttemptsSkipDeadAndInactiveNeutrals) {
    put_unit(0, EMPIRE_PLAYER, 32, 4).gold = 100.0f;
    put_unit(7, EMPIRE_NEUTRAL, 30, 30).dead = 1;
    put_unit(8, EMPIRE_NEUTRAL, 30, 30).active = 0;
    point_at_cell(30, 30);
    mouse_buttons[MOUSE_LEFT] = 1;
    const uint32_t before = random_state();
    find_cursor_cell();
    left_button_command();
    EXPECT_EQ(units[0].gold, 100.0f);
    EXPECT_EQ(random_state(), before);
}

TEST_F(PlayerCommandsTest, TypeWithoutRecruitOddsCostsGoldButNeverJoins) {
    put_unit(0, EMPIRE_PLAYER, 32, 4).gold = 100.0f;
    Unit& odd = put_unit(7, EMPIRE_NEUTRAL, 30, 30, UNIT_LEADER);
    Unit& unknown = put_unit(8, EMPIRE_NEUTRAL, 30, 30, 77);
    point_at_cell(30, 30);
    mouse_buttons[MOUSE_LEFT] = 1;
    const uint32_t before = random_state();
    find_cursor_cell();
    left_button_command();
    EXPECT_EQ(units[0].gold, 80.0f);
    EXPECT_EQ(random_state(), before);
    EXPECT_EQ(odd.empire, EMPIRE_NEUTRAL);
    EXPECT_EQ(unknown.empire, EMPIRE_NEUTRAL);
}

TEST_F(PlayerCommandsTest, PlayerCanRecruitAMineWithOdds60) {
    seed_random(find_seed([](const std::vector<int>& d) { return d[0] % 60 == 1; }, 1));
    put_unit(0, EMPIRE_PLAYER, 32, 4).gold = 100.0f;
    Unit& mine = put_mine(7, EMPIRE_NEUTRAL, 30, 30, 700.0f);
    point_at_cell(30, 30);
    mouse_buttons[MOUSE_LEFT] = 1;
    find_cursor_cell();
    left_button_command();
    EXPECT_EQ(mine.empire, EMPIRE_PLAYER);
    EXPECT_EQ(selected_unit, 7);
}

TEST_F(PlayerCommandsTest, RightButtonMoveClampsTheGoalIntoTheMap) {
    struct Case {
        int sx, sy, cx, cy;
        int goal_x, goal_y;
    };
    const Case cases[] = {
        {32, 32, 5, -7, 37, 25},
        {5, 60, -20, 20, 0, 63},
        {-100, 200, 19, -19, 0, 63},
        {70, -3, 0, 0, 63, 0},
    };
    for (const Case& c : cases) {
        Unit& leader = put_unit(0, EMPIRE_PLAYER, 32, 4);
        map_sx = c.sx;
        map_sy = c.sy;
        point_at_offset(c.cx, c.cy);
        mouse_buttons[MOUSE_RIGHT] = 1;
        find_cursor_cell();
        right_button_command();
        EXPECT_EQ(leader.order, ORDER_MOVE);
        EXPECT_EQ(leader.goal_x, c.goal_x);
        EXPECT_EQ(leader.goal_y, c.goal_y);
    }
}

TEST_F(PlayerCommandsTest, RightButtonOnComputerUnitAttacksTheLastOneThere) {
    Unit& leader = put_unit(0, EMPIRE_PLAYER, 32, 4);
    put_unit(5, EMPIRE_COMPUTER, 40, 40);
    put_unit(6, EMPIRE_COMPUTER, 40, 40);
    put_unit(7, EMPIRE_COMPUTER, 40, 40).dead = 1;
    put_unit(8, EMPIRE_NEUTRAL, 40, 40);
    point_at_cell(40, 40);
    mouse_buttons[MOUSE_RIGHT] = 1;
    find_cursor_cell();
    right_button_command();
    EXPECT_EQ(leader.order, ORDER_ATTACK);
    EXPECT_EQ(leader.target_unit, 6);
    EXPECT_EQ(leader.goal_x, 40);  // the move was given first
}

TEST_F(PlayerCommandsTest, RightButtonOnOwnOrNeutralUnitOnlyMoves) {
    Unit& leader = put_unit(0, EMPIRE_PLAYER, 32, 4);
    leader.target_unit = 3;
    put_unit(5, EMPIRE_PLAYER, 40, 40);
    put_unit(6, EMPIRE_NEUTRAL, 40, 40);
    point_at_cell(40, 40);
    mouse_buttons[MOUSE_RIGHT] = 1;
    find_cursor_cell();
    right_button_command();
    EXPECT_EQ(leader.order, ORDER_MOVE);
    EXPECT_EQ(leader.target_unit, 3);
}

// The attack scan looks only at the unit under the cursor, never at the
// selected unit: a dead leader or a neutral monster takes the attack order,
// though neither would take the move.
TEST_F(PlayerCommandsTest, AttackOrderIgnoresWhatTheSelectedUnitIs) {
    for (int selected_kind = 0; selected_kind < 2; ++selected_kind) {
        Unit& leader = put_unit(0, EMPIRE_PLAYER, 32, 4);
        Unit& monster = put_unit(3, EMPIRE_NEUTRAL, 10, 10);
        put_unit(5, EMPIRE_COMPUTER, 40, 40);
        Unit& selected = selected_kind == 0 ? leader : monster;
        if (selected_kind == 0) leader.dead = 1;
        selected_unit = selected_kind == 0 ? 0 : 3;
        selected.goal_x = 1;
        selected.goal_y = 2;
        point_at_cell(40, 40);
        mouse_buttons[MOUSE_RIGHT] = 1;
        find_cursor_cell();
        right_button_command();
        EXPECT_EQ(selected.order, ORDER_ATTACK);
        EXPECT_EQ(selected.target_unit, 5);
        EXPECT_EQ(selected.goal_x, 1);  // no move order was given
        EXPECT_EQ(selected.goal_y, 2);
    }
}

TEST_F(PlayerCommandsTest, AttackScanUsesTheUnclampedCell) {
    Unit& leader = put_unit(0, EMPIRE_PLAYER, 32, 4);
    put_unit(5, EMPIRE_COMPUTER, 0, 10);
    map_sx = 5;
    map_sy = 10;
    point_at_offset(-15, 0);  // cell (-10, 10), clamped to (0, 10) for the move
    mouse_buttons[MOUSE_RIGHT] = 1;
    find_cursor_cell();
    right_button_command();
    EXPECT_EQ(leader.order, ORDER_MOVE);
    EXPECT_EQ(leader.goal_x, 0);
}

TEST_F(PlayerCommandsTest, SelectionOutsideTheTableCommandsNothing) {
    put_unit(0, EMPIRE_PLAYER, 32, 4);
    put_unit(5, EMPIRE_COMPUTER, 40, 40);
    point_at_cell(40, 40);
    mouse_buttons[MOUSE_RIGHT] = 1;
    for (int selected : {-1, 256, 100000, INT32_MIN}) {
        selected_unit = selected;
        find_cursor_cell();
        right_button_command();
        EXPECT_EQ(units[0].order, ORDER_NONE);
        EXPECT_EQ(selected_unit, selected);
    }
}

TEST_F(PlayerCommandsTest, FunctionKeysSetSizeAndSpeedLastHeldWins) {
    struct Case {
        std::vector<int> keys;
        float scale;
        int speed;
    };
    const Case cases[] = {
        {{}, 1.5999999f, 1},
        {{VK_F2}, 0.96f, 1},
        {{VK_F4}, 3.1999998f, 1},
        {{VK_F2, VK_F3}, 1.5999999f, 1},
        {{VK_F2, VK_F4}, 3.1999998f, 1},
        {{VK_F6}, 1.5999999f, 2},
        {{VK_F7}, 1.5999999f, 3},
        {{VK_F8, VK_F5}, 1.5999999f, 4},
        {{VK_F5}, 1.5999999f, 1},
        {{VK_F2, VK_F7, VK_F6}, 0.96f, 3},
    };
    for (const Case& c : cases) {
        reset_scripted_platform();
        unit_scale = 1.5999999f;
        game_speed = 1;
        for (int k : c.keys) scripted_platform.keys_held[k] = true;
        function_keys();
        EXPECT_EQ(unit_scale, c.scale);
        EXPECT_EQ(game_speed, c.speed);
    }
    EXPECT_EQ(scripted_platform.sounds_started, 0);
}

TEST_F(PlayerCommandsTest, F1StartsANewGame) {
    scripted_platform.calendar_time = 77;
    frame_counter = 400;
    selected_unit = 9;
    scripted_platform.keys_held[VK_F1] = true;
    function_keys();
    EXPECT_EQ(scripted_platform.sounds_started, 1);
    EXPECT_EQ(frame_counter, 0);
    EXPECT_EQ(units[0].gold, 1000.0f);
    EXPECT_EQ(selected_unit, 9);
}

// Orders given straight to the rules, as a network game's guest sends them.
EmpireOrders button_on(uint8_t button, int x, int y) {
    EmpireOrders orders = idle_orders(true);
    orders.flags = button;
    set_order_cell(orders, x, y);
    return orders;
}

// The guest's left button recruits into empire 1, paid by its own leader,
// and selects for empire 1 only.
TEST_F(PlayerCommandsTest, EmpireOneRecruitsWithItsOwnGoldAndSelection) {
    seed_random(find_seed([](const std::vector<int>& d) { return d[0] % 6 == 1; }, 1));
    put_unit(0, EMPIRE_PLAYER, 32, 4).gold = 100.0f;
    put_unit(1, EMPIRE_COMPUTER, 32, 59).gold = 50.0f;
    Unit& monster = put_unit(7, EMPIRE_NEUTRAL, 30, 30, 41);
    put_unit(8, EMPIRE_PLAYER, 30, 30);  // the host's unit in the same cell
    selected_unit = 0;
    selected_unit_1 = 1;
    left_button_order(EMPIRE_COMPUTER, button_on(ORDERS_LEFT_HELD, 30, 30));
    EXPECT_EQ(monster.empire, EMPIRE_COMPUTER);
    EXPECT_EQ(units[1].gold, 40.0f);
    EXPECT_EQ(units[0].gold, 100.0f);
    EXPECT_EQ(selected_unit_1, 7);
    EXPECT_EQ(selected_unit, 0);
}

// The guest's right button moves empire 1's selection and attacks empire 0.
TEST_F(PlayerCommandsTest, EmpireOneMovesItsSelectionAndAttacksEmpireZero) {
    put_unit(0, EMPIRE_PLAYER, 32, 4);
    Unit& guest = put_unit(9, EMPIRE_COMPUTER, 32, 50);
    put_unit(5, EMPIRE_PLAYER, 40, 40);
    put_unit(6, EMPIRE_COMPUTER, 41, 41);
    selected_unit_1 = 9;
    right_button_order(EMPIRE_COMPUTER, button_on(ORDERS_RIGHT_HELD, 41, 41));
    EXPECT_EQ(guest.order, ORDER_MOVE);  // its own unit there is no target
    EXPECT_EQ(guest.goal_x, 41);
    right_button_order(EMPIRE_COMPUTER, button_on(ORDERS_RIGHT_HELD, 40, 40));
    EXPECT_EQ(guest.order, ORDER_ATTACK);
    EXPECT_EQ(guest.target_unit, 5);
    EXPECT_EQ(units[0].order, ORDER_NONE);
}

// An order off the map clamps the move but finds no unit on the clamped cell.
TEST_F(PlayerCommandsTest, OrdersOffTheMapFindNoUnitOnTheEdge) {
    Unit& leader = put_unit(0, EMPIRE_PLAYER, 32, 4);
    leader.gold = 100.0f;
    put_unit(5, EMPIRE_COMPUTER, 0, 10);
    put_unit(6, EMPIRE_NEUTRAL, 0, 10);
    const uint32_t before = random_state();
    left_button_order(EMPIRE_PLAYER, button_on(ORDERS_LEFT_HELD | ORDERS_RIGHT_HELD, -1, 10));
    right_button_order(EMPIRE_PLAYER, button_on(ORDERS_LEFT_HELD | ORDERS_RIGHT_HELD, -1, 10));
    EXPECT_EQ(leader.gold, 100.0f);
    EXPECT_EQ(random_state(), before);
    EXPECT_EQ(leader.order, ORDER_MOVE);
    EXPECT_EQ(leader.goal_x, 0);
    EXPECT_EQ(leader.goal_y, 10);
}

// Both empires' buttons come before the new games, and empire 1's speed
// after empire 0's: the same fixed order on both sides of a network game.
TEST_F(PlayerCommandsTest, BothEmpiresButtonsComeBeforeNewGamesAndSpeed) {
    put_unit(0, EMPIRE_PLAYER, 32, 4).gold = 100.0f;
    put_unit(1, EMPIRE_COMPUTER, 32, 59).gold = 100.0f;
    put_unit(7, EMPIRE_NEUTRAL, 30, 30, 43);
    FrameOrders frame = one_player_orders();
    frame.empire[1] = button_on(ORDERS_LEFT_HELD, 30, 30);
    frame.empire[1].speed = 2;
    frame.empire[0].flags = ORDERS_NEW_GAME;
    frame.empire[0].seed = 4242;
    frame.empire[0].speed = 4;
    apply_frame_orders(frame);
    // The recruit attempt drew before the new game reseeded: the game is
    // exactly a fresh one of second 4242.
    const uint32_t after = random_state();
    EXPECT_EQ(frame_counter, 0);
    EXPECT_EQ(units[1].gold, 1000.0f);
    new_game_seeded(4242);
    EXPECT_EQ(random_state(), after);
    EXPECT_EQ(game_speed, 2);
}

// Both people act in one frame on the same thing: the rules take empire 0's
// buttons, then empire 1's, then the new games and speeds in empire order.
// Both sides of a network game apply them alike, so a wrong order would
// never part them: these pin it.
TEST_F(PlayerCommandsTest, BothEmpiresOnTheSameMonsterInOneFrame) {
    struct Case {
        const char* name;
        bool first_roll_recruits;   // the first draw recruits (odds 6), else only the second
        uint8_t buttons_0;          // empire 0's buttons on the monster's cell
        int monster_empire;         // after the frame
        float gold_0, gold_1;       // from 100 each
        int32_t selected_0, selected_1;
        int order_of_unit_5;        // empire 0's selected unit
        int draws;
    };
    const Case cases[] = {
        // Empire 0 tries first and wins it; empire 1 finds it taken and pays nothing.
        {"both left, the first roll joins", true, ORDERS_LEFT_HELD, EMPIRE_PLAYER, 90.0f, 100.0f, 7, 1, ORDER_NONE, 1},
        // Empire 0 pays and fails, then empire 1 pays and wins it.
        {"both left, the second roll joins", false, ORDERS_LEFT_HELD, EMPIRE_COMPUTER, 90.0f, 90.0f, 5, 7, ORDER_NONE,
         2},
        // Empire 0's right button comes before empire 1 recruits the monster:
        // a neutral there is no enemy, so empire 0's unit only moves.
        {"right on it as the other recruits it", true, ORDERS_RIGHT_HELD, EMPIRE_COMPUTER, 100.0f, 90.0f, 5, 7,
         ORDER_MOVE, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        seed_random(find_seed(
            [&](const std::vector<int>& d) { return c.first_roll_recruits ? d[0] % 6 == 1 : d[0] % 6 != 1 && d[1] % 6 == 1; },
            2));
        const uint32_t expected_state = state_after_draws(c.draws);
        put_unit(0, EMPIRE_PLAYER, 32, 4).gold = 100.0f;
        put_unit(1, EMPIRE_COMPUTER, 32, 59).gold = 100.0f;
        put_unit(5, EMPIRE_PLAYER, 20, 20);
        Unit& monster = put_unit(7, EMPIRE_NEUTRAL, 30, 30, 41);
        selected_unit = 5;
        selected_unit_1 = 1;
        FrameOrders frame{};
        frame.empire[0] = button_on(c.buttons_0, 30, 30);
        frame.empire[1] = button_on(ORDERS_LEFT_HELD, 30, 30);
        apply_frame_orders(frame);
        EXPECT_EQ(monster.empire, c.monster_empire);
        EXPECT_EQ(units[0].gold, c.gold_0);
        EXPECT_EQ(units[1].gold, c.gold_1);
        EXPECT_EQ(selected_unit, c.selected_0);
        EXPECT_EQ(selected_unit_1, c.selected_1);
        EXPECT_EQ(units[5].order, c.order_of_unit_5);
        EXPECT_EQ(random_state(), expected_state);
    }
}

// Both right buttons on one cell where a unit of each stands: each empire's
// selection attacks the other's unit there, whichever empire comes first.
TEST_F(PlayerCommandsTest, BothRightButtonsOnOneCellAttackEachOther) {
    put_unit(0, EMPIRE_PLAYER, 32, 4);
    put_unit(1, EMPIRE_COMPUTER, 32, 59);
    Unit& blue = put_unit(5, EMPIRE_PLAYER, 40, 40);
    Unit& red = put_unit(6, EMPIRE_COMPUTER, 40, 40);
    Unit& blue_there = put_unit(8, EMPIRE_PLAYER, 41, 41);
    Unit& red_there = put_unit(9, EMPIRE_COMPUTER, 41, 41);
    selected_unit = 5;
    selected_unit_1 = 6;
    FrameOrders frame{};
    frame.empire[0] = button_on(ORDERS_RIGHT_HELD, 41, 41);
    frame.empire[1] = button_on(ORDERS_RIGHT_HELD, 41, 41);
    apply_frame_orders(frame);
    EXPECT_EQ(blue.order, ORDER_ATTACK);
    EXPECT_EQ(blue.target_unit, 9);
    EXPECT_EQ(red.order, ORDER_ATTACK);
    EXPECT_EQ(red.target_unit, 8);
    EXPECT_EQ(blue_there.order, ORDER_NONE);
    EXPECT_EQ(red_there.order, ORDER_NONE);
}

// Both press F1 in one frame: both new games start, empire 1's last, so the
// game is a fresh one of empire 1's second. Both press a speed key: empire
// 1's holds. One alone holds whoever pressed it.
TEST_F(PlayerCommandsTest, BothEmpiresNewGameAndSpeedInOneFrameEmpireOneLast) {
    struct Case {
        const char* name;
        bool f1_0, f1_1;
        uint8_t speed_0, speed_1;
        int64_t game_of;  // the second the game after the frame is seeded with (0: none)
        int32_t speed;
    };
    const Case cases[] = {
        {"both F1, both speeds", true, true, 4, 2, 2002, 2},
        {"both F1, empire 0's speed", true, true, 3, 0, 2002, 3},
        {"empire 0's F1, empire 1's speed", true, false, 0, 4, 1001, 4},
        {"empire 1's F1, no speed", false, true, 0, 0, 2002, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        game_speed = 1;
        seed_random(12345);
        FrameOrders frame{};
        frame.empire[0] = idle_orders(true);
        frame.empire[1] = idle_orders(true);
        if (c.f1_0) frame.empire[0].flags = ORDERS_NEW_GAME;
        if (c.f1_1) frame.empire[1].flags = ORDERS_NEW_GAME;
        frame.empire[0].seed = 1001;
        frame.empire[1].seed = 2002;
        frame.empire[0].speed = c.speed_0;
        frame.empire[1].speed = c.speed_1;
        apply_frame_orders(frame);
        EXPECT_EQ(game_speed, c.speed);
        const uint32_t after = random_state();
        const float leader_x = units[0].map_x;
        new_game_seeded(c.game_of);
        EXPECT_EQ(random_state(), after) << "the game is a fresh one of second " << c.game_of;
        EXPECT_EQ(units[0].map_x, leader_x);
        new_game_seeded(c.game_of == 2002 ? 1001 : 2002);
        EXPECT_NE(random_state(), after) << "the other second's game differs";
    }
}

}  // namespace

