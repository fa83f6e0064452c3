#include <algorithm>

#include "platform/game_frame.h"
#include "platform/input_state.h"
#include "platform/scripted/scripted_platform.h"
#include "rules_fixture.h"
#include "sim/gold_and_victory.h"
#include "world/new_game.h"

namespace {

class FrameRulesTest : public RulesTest {};

TEST_F(FrameRulesTest, PacingSleepsThirtyMillisecondsPerSpeedLevelAboveOne) {
    const int expected_ms[] = {0, 30, 60, 90};
    for (int level = 1; level <= 4; ++level) {
        reset_scripted_platform();
        game_speed = level;
        pace_frame();
        EXPECT_EQ(scripted_platform.slept_ms, expected_ms[level - 1]);
        EXPECT_EQ(scripted_platform.sleep_calls, level > 1 ? 1 : 0);
    }
}

TEST_F(FrameRulesTest, WindowFollowsThePointerWhileMIsDown) {
    scripted_platform.cursor_x = 300;
    scripted_platform.cursor_y = 120;
    follow_window_key();
    EXPECT_EQ(scripted_platform.window_moves, 0);
    key_down[VK_M] = 1;
    follow_window_key();
    follow_window_key();
    EXPECT_EQ(scripted_platform.window_moves, 2);
    EXPECT_EQ(scripted_platform.window_x, 300);
    EXPECT_EQ(scripted_platform.window_y, 120);
    EXPECT_EQ(scripted_platform.window_width, 640);
    EXPECT_EQ(scripted_platform.window_height, 480);
}

TEST_F(FrameRulesTest, HeldHFlipsTheHelpEveryFrameWithAPause) {
    put_unit(0, EMPIRE_PLAYER, 32, 4);
    put_unit(1, EMPIRE_COMPUTER, 32, 59);
    frame_counter = 5;
    play_frame();
    EXPECT_EQ(help_shown, 0);
    EXPECT_EQ(scripted_platform.slept_ms, 0);
    scripted_platform.keys_held[VK_H] = true;
    play_frame();
    EXPECT_EQ(help_shown, 1);
    play_frame();
    EXPECT_EQ(help_shown, 0);
    EXPECT_EQ(scripted_platform.slept_ms, 800);
}

TEST_F(FrameRulesTest, FrameAdvancesTheCounterThenUpdatesItsSlice) {
    for (int k = 0; k < unit_count; ++k) {
        Unit& u = put_unit(k, k == 0 ? EMPIRE_PLAYER : EMPIRE_COMPUTER, 10, 10);
        u.goal_x = 30;
        u.goal_y = 10;
        u.order = ORDER_MOVE;
    }
    frame_counter = 40;  // this frame is 41: slice 8, slots 64 to 71
    play_frame();
    EXPECT_EQ(frame_counter, 41);
    for (int k = 0; k < unit_count; ++k) EXPECT_EQ(units[k].map_x, k >= 64 && k < 72 ? 11 : 10) << k;
}

TEST_F(FrameRulesTest, CounterWrapsWithoutTouchingSlotsOutsideTheTable) {
    put_unit(0, EMPIRE_PLAYER, 32, 4);
    put_unit(1, EMPIRE_COMPUTER, 32, 59);
    frame_counter = INT32_MAX;
    play_frame();
    EXPECT_EQ(frame_counter, INT32_MIN);
    for (int i = 0; i < 40; ++i) play_frame();
    EXPECT_EQ(frame_counter, INT32_MIN + 40);
}

// The update slice runs before the player's input: an order given in a frame
// is first carried out at the unit's next turn, not in the same frame.
TEST_F(FrameRulesTest, OrderGivenInAFrameWaitsForTheUnitsNextTurn) {
    put_unit(0, EMPIRE_PLAYER, 32, 4);
    put_unit(1, EMPIRE_COMPUTER, 32, 59);
    Unit& soldier = put_unit(8, EMPIRE_PLAYER, 32, 32);
    selected_unit = 8;
    mouse_x = 639;  // offset (19, 0): cell (51, 32)
    mouse_y = 240;
    mouse_buttons[MOUSE_RIGHT] = 1;
    frame_counter = 33;  // this frame is 34: slice 1, slots 8 to 15
    play_frame();
    EXPECT_EQ(soldier.order, ORDER_MOVE);
    EXPECT_EQ(soldier.goal_x, 51);
    EXPECT_EQ(soldier.map_x, 32);
    mouse_buttons[MOUSE_RIGHT] = 0;
    for (int i = 0; i < 33; ++i) play_frame();
    EXPECT_EQ(soldier.map_x, 33);
}

// The recruit test reads the treasury after the frame's income.
TEST_F(FrameRulesTest, ComputerRecruitsWhenIncomeBringsItTo30) {
    put_unit(0, EMPIRE_PLAYER, 32, 4);
    put_unit(1, EMPIRE_COMPUTER, 32, 59).gold = 29.5f;
    for (int s = 2; s < 256; ++s) put_unit(s, EMPIRE_NEUTRAL, 10, 10, 41);
    frame_counter = 60;  // 61: a counting frame
    play_frame();
    EXPECT_EQ(units[1].gold, 0.0f);
}

// F1 in the player's step: the rest of the frame already works on the new
// game, whose counter is 0, so no count, income or computer rule follows.
TEST_F(FrameRulesTest, F1StartsTheNewGameMidFrame) {
    scripted_platform.calendar_time = 4242;
    frame_counter = 30;  // would be a counting frame
    scripted_platform.keys_held[VK_F1] = true;
    play_frame();
    const uint32_t state_after_frame = random_state();
    EXPECT_EQ(frame_counter, 0);
    EXPECT_FALSE(game_is_won());  // the old world had no units at all
    EXPECT_EQ(units[0].gold, 1000.0f);
    EXPECT_EQ(units[1].gold, 1000.0f);
    new_game();
    EXPECT_EQ(random_state(), state_after_frame);  // nothing drew after the new game
    // Held on, every frame starts another game.
    play_frame();
    EXPECT_EQ(frame_counter, 0);
    EXPECT_EQ(scripted_platform.sounds_started, 3);
}

// While a person commands empire 1 its computer rules stay silent: no
// recruiting, no mine trip, no draws of theirs; the neutrals still wander.
TEST_F(FrameRulesTest, APersonOnEmpireOneSilencesTheComputer) {
    for (bool person : {false, true}) {
        SCOPED_TRACE(person ? "a person" : "the computer");
        scripted_platform.calendar_time = 1000;
        new_game();
        const float gold = units[1].gold;
        FrameOrders orders = one_player_orders();
        orders.empire[1] = idle_orders(person);
        run_rules_frame(orders);
        int sent = 0;
        int wandering = 0;
        for (int j = 0; j < unit_count; ++j) {
            if (units[j].empire == EMPIRE_COMPUTER && units[j].order == ORDER_MINE) ++sent;
            if (units[j].empire == EMPIRE_NEUTRAL && units[j].order == ORDER_MOVE) ++wandering;
        }
        EXPECT_EQ(sent, person ? 0 : 1);
        EXPECT_GT(wandering, 0);
        // The frame's income is paid either way; only the computer recruits.
        if (person) EXPECT_EQ(units[1].gold, gold + 0.5f);
        else EXPECT_LT(units[1].gold, gold + 0.5f);
    }
}

TEST_F(FrameRulesTest, FirstFrameOfAGameWandersCountsAndSendsAWorker) {
    scripted_platform.calendar_time = 1000;
    new_game();
    play_frame();
    EXPECT_EQ(frame_counter, 1);
    for (int j = 1; j < 85; ++j) {
        if (j >= 8 && j < 16) continue;  // this frame's slice may have moved them on
        if (units[j].empire == EMPIRE_NEUTRAL) {
            EXPECT_EQ(units[j].order, ORDER_MOVE) << j;
        }
    }
    // Exactly one computer unit (the leader or a unit just recruited) is
    // sent to a neutral mine.
    int free_mines = 0;
    for (int j = 0; j < unit_count; ++j)
        if (units[j].active == 1 && units[j].unit_type == UNIT_MINE && units[j].empire == EMPIRE_NEUTRAL) ++free_mines;
    ASSERT_GT(free_mines, 0);
    int sent = 0;
    for (int j = 0; j < unit_count; ++j) {
        if (units[j].empire != EMPIRE_COMPUTER || units[j].order != ORDER_MINE) continue;
        ++sent;
        EXPECT_EQ(units[units[j].target_unit].unit_type, UNIT_MINE);
    }
    EXPECT_EQ(sent, 1);
    EXPECT_FALSE(game_is_won());
}

TEST_F(FrameRulesTest, VictoryStopsIncomeAndTheComputerButNotWandering) {
    put_unit(1, EMPIRE_COMPUTER, 32, 59).gold = 500.0f;
    put_unit(0, EMPIRE_PLAYER, 32, 4).dead = 1;
    units[0].gold = 100.0f;
    put_mine(20, EMPIRE_NEUTRAL, 10, 10, 100.0f);
    put_unit(21, EMPIRE_NEUTRAL, 40, 40);
    frame_counter = 3000;  // 3001: wandering, count, and the 500-frame rules
    const uint32_t after_wandering = state_after_draws(4);
    play_frame();
    EXPECT_EQ(victory_empire_1, 1);
    EXPECT_EQ(victory_empire_0, 0);
    EXPECT_EQ(units[0].gold, 100.0f);
    EXPECT_EQ(units[1].gold, 500.0f);
    EXPECT_EQ(units[1].order, ORDER_NONE);
    EXPECT_EQ(units[20].order, ORDER_MOVE);
    EXPECT_EQ(units[21].order, ORDER_MOVE);
    EXPECT_EQ(random_state(), after_wandering);
}

// Frame 1501 is a count frame and a decision frame past the attack threshold:
// recruiting, the two attack rules and the mine trip all draw, in that order.
// A replay of the generator predicts every order they give.
class DecisionFrameTest : public RulesTest {
protected:
    void SetUp() override {
        RulesTest::SetUp();
        put_unit(0, EMPIRE_PLAYER, 32, 4);
        put_unit(1, EMPIRE_COMPUTER, 32, 59).gold = 1000.0f;
        put_unit(2, EMPIRE_PLAYER, 40, 40);
        put_mine(3, EMPIRE_PLAYER, 45, 45, 100.0f);
        put_unit(10, EMPIRE_COMPUTER, 20, 20);
        put_unit(11, EMPIRE_COMPUTER, 20, 30).at_mine = 1;
        units[11].order = ORDER_MINE;
        units[11].target_unit = 20;
        put_unit(12, EMPIRE_COMPUTER, 20, 40).order = ORDER_ATTACK;
        units[12].target_unit = 2;
        put_unit(13, EMPIRE_COMPUTER, 20, 50).dead = 1;
        put_mine(20, EMPIRE_NEUTRAL, 5, 60, 500.0f);
        put_mine(21, EMPIRE_NEUTRAL, 60, 5, 0.5f);
        put_unit(30, EMPIRE_NEUTRAL, 10, 50, 41);  // odds 6
        put_unit(31, EMPIRE_NEUTRAL, 50, 30, 43);  // odds 26
        frame_counter = 1500;
    }

    struct Expected {
        std::vector<int> recruited;
        int first_attacker = -1, first_target = -1;
        int second_attacker = -1, second_target = -1;
        int worker = -1, mine = -1;
        int recruit_attempts = 0;
        bool first_goes_on = false, second_goes_on = false;
        uint32_t end_state = 0;
    };

    static int kth(const std::vector<int>& slots) { return slots[draw_random() % int(slots.size())]; }

    // Replays the frame's draws from `seed` with lists of the qualifying slots.
    static Expected replay(uint32_t seed) {
        seed_random(seed);
        Expected e;
        for (int pass = 0; pass < 3; ++pass) {
            int found = -1;
            for (int i = 0; i < 100 && found < 0; ++i) {
                const int c = draw_random() % 256;
                const bool neutral = (c == 30 || c == 31) &&
                                     std::find(e.recruited.begin(), e.recruited.end(), c) == e.recruited.end();
                if (neutral) found = c;
            }
            if (found < 0) continue;
            ++e.recruit_attempts;
            if (draw_random() % (found == 30 ? 6 : 26) == 1) e.recruited.push_back(found);
        }
        std::sort(e.recruited.begin(), e.recruited.end());
        auto with_recruits = [&](std::vector<int> slots) {
            slots.insert(slots.end(), e.recruited.begin(), e.recruited.end());
            return slots;
        };
        auto without = [](std::vector<int> slots, int slot) {
            slots.erase(std::remove(slots.begin(), slots.end(), slot), slots.end());
            return slots;
        };
        e.first_goes_on = draw_random() % 4 == 1;
        if (e.first_goes_on) {
            e.first_attacker = kth(with_recruits({1, 10}));
            e.first_target = kth({0, 2, 3});
        }
        e.second_goes_on = draw_random() % 25 == 1;
        if (e.second_goes_on) {
            e.second_attacker = kth(without(with_recruits({1, 10, 11}), e.first_attacker));
            e.second_target = kth({0, 2, 3});
        }
        const std::vector<int> workers = without(without(with_recruits({1, 10}), e.first_attacker), e.second_attacker);
        if (!workers.empty()) {
            e.worker = kth(workers);
            e.mine = kth({20});
        }
        e.end_state = random_state();
        return e;
    }

    void run_and_check(uint32_t seed) {
        const Expected e = replay(seed);
        seed_random(seed);
        play_frame();
        EXPECT_EQ(frame_counter, 1501);
        EXPECT_EQ(random_state(), e.end_state);
        for (int s : {30, 31}) {
            const bool joined = std::find(e.recruited.begin(), e.recruited.end(), s) != e.recruited.end();
            EXPECT_EQ(units[s].empire, joined ? EMPIRE_COMPUTER : EMPIRE_NEUTRAL) << s;
        }
        if (e.first_goes_on) {
            EXPECT_EQ(units[e.first_attacker].order, ORDER_ATTACK);
            EXPECT_EQ(units[e.first_attacker].target_unit, e.first_target);
        }
        if (e.second_goes_on) {
            EXPECT_EQ(units[e.second_attacker].order, ORDER_ATTACK);
            EXPECT_EQ(units[e.second_attacker].target_unit, e.second_target);
            EXPECT_EQ(units[e.second_attacker].at_mine, 0);
        }
        if (e.worker >= 0) {
            EXPECT_EQ(units[e.worker].order, ORDER_MINE);
            EXPECT_EQ(units[e.worker].target_unit, e.mine);
        }
        int walking_to_mines = 0;
        for (int s = 0; s < unit_count; ++s)
            if (units[s].order == ORDER_MINE && s != 11) ++walking_to_mines;
        EXPECT_EQ(walking_to_mines, e.worker >= 0 ? 1 : 0);
        // Income, the owned mine's payout, and 10 gold per recruit attempt.
        EXPECT_EQ(units[1].gold, 1000.5f - 10.0f * float(e.recruit_attempts));
        EXPECT_EQ(units[0].gold, 5.5f);
        EXPECT_EQ(units[3].gold, 95.0f);
    }
};

TEST_F(DecisionFrameTest, BothAttackRulesGoOn) {
    uint32_t seed = 1;
    while (seed < 200000) {
        const Expected e = replay(seed);
        if (e.first_goes_on && e.second_goes_on && !e.recruited.empty()) break;
        ++seed;
    }
    ASSERT_LT(seed, 200000u);
    run_and_check(seed);
}

TEST_F(DecisionFrameTest, NeitherAttackRuleGoesOn) {
    uint32_t seed = 1;
    while (!(replay(seed).first_goes_on == false && replay(seed).second_goes_on == false)) ++seed;
    run_and_check(seed);
}

TEST_F(DecisionFrameTest, OnlyTheFirstRuleGoesOn) {
    uint32_t seed = 1;
    while (!(replay(seed).first_goes_on && !replay(seed).second_goes_on)) ++seed;
    run_and_check(seed);
}

}  // namespace
