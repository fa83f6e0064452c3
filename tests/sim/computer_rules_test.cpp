/*
 * Tests the computer-side simulation rules: the random slot pick, neutral wandering, recruiting,
 * the two attack rules and the mine trip. Each test seeds the shared random generator and predicts
 * the draws with peek_draws or state_after_draws. It then checks both the orders given and,
 * through random_state, exactly how many draws a rule consumed, because an extra or missing draw
 * shifts every later random choice. The recruit tests replay the generator in RecruitModel. A
 * parameterised suite covers every mix of rule, frame, roll and which ends of a pick exist.
 */
#include <algorithm>
#include <string>

#include "rules_fixture.h"
#include "sim/computer_rules.h"
#include "sim/unit_picks.h"

namespace {

class ComputerRulesTest : public RulesTest {};

// Qualifies only player units whose active flag is exactly 1; the computer unit placed at slot 5
// in the first test fails it.
bool is_walker_of_player(const Unit& u) { return u.empire == EMPIRE_PLAYER && u.active == 1; }

// The pick counts the qualifying slots in ascending slot order and takes the one at the draw
// modulo that count. For example, a draw of 10 gives 10 % 4 = 2, so slot 20 is picked.
TEST_F(ComputerRulesTest, PickTakesTheKthQualifyingSlotInSlotOrder) {
    const int qualifying[] = {3, 7, 20, 255};
    for (int s : qualifying) put_unit(s, EMPIRE_PLAYER, 10, 10);
    put_unit(5, EMPIRE_COMPUTER, 10, 10);
    for (uint32_t seed = 1; seed <= 40; ++seed) {
        seed_random(seed);
        const int draw = peek_draws(1)[0];
        EXPECT_EQ(pick_random_slot(is_walker_of_player), qualifying[draw % 4]);
    }
}

// With a count of zero the pick returns -1 and leaves the generator untouched, so it must not draw
// before it knows there is at least one candidate.
TEST_F(ComputerRulesTest, PickAmongNoneDrawsNothing) {
    put_unit(5, EMPIRE_COMPUTER, 10, 10);
    const uint32_t before = random_state();
    EXPECT_EQ(pick_random_slot(is_walker_of_player), -1);
    EXPECT_EQ(random_state(), before);
}

// Wandered slots each take two draws, x then y modulo 64, in slot order. Slots 0, 5, 6 and 7 take
// none, which is why eight draws cover exactly the four wandered units.
TEST_F(ComputerRulesTest, WanderingGivesEveryIdleNeutralARandomGoal) {
    put_unit(0, EMPIRE_NEUTRAL, 5, 5);               // slot 0 is never wandered
    put_unit(2, EMPIRE_NEUTRAL, 6, 6);
    put_mine(3, EMPIRE_NEUTRAL, 7, 7, 100.0f);       // idle mines too
    put_unit(4, EMPIRE_NEUTRAL, 8, 8).dead = 1;      // and dead ones
    put_unit(5, EMPIRE_NEUTRAL, 9, 9).order = ORDER_MOVE;
    put_unit(6, EMPIRE_COMPUTER, 9, 9);
    put_unit(7, EMPIRE_NEUTRAL, 9, 9).active = 0;
    put_unit(200, EMPIRE_NEUTRAL, 9, 9);
    const std::vector<int> d = peek_draws(8);
    const uint32_t after = state_after_draws(8);
    wander_neutrals();
    const int wandered[] = {2, 3, 4, 200};
    for (int i = 0; i < 4; ++i) {
        const Unit& u = units[wandered[i]];
        EXPECT_EQ(u.order, ORDER_MOVE) << wandered[i];
        EXPECT_EQ(u.goal_x, d[2 * i] % 64) << wandered[i];
        EXPECT_EQ(u.goal_y, d[2 * i + 1] % 64) << wandered[i];
    }
    for (int s : {0, 6, 7}) EXPECT_EQ(units[s].order, ORDER_NONE) << s;
    // The unit that is already moving keeps its goal at 0, so it is skipped outright rather than
    // given a new goal.
    EXPECT_EQ(units[5].goal_x, 0);
    EXPECT_EQ(random_state(), after);
}

// A model of the recruit passes, replayed from the generator's state: the
// slots that can be recruited and the odds of each.
struct RecruitModel {
    // Odds are indexed by slot number across all 256 slots, so any draw modulo 256 can index it
    // directly.
    std::vector<int> recruitable;  // by slot, 0 or the odds
    int attempts = 0;
    std::vector<int> joined;
    // Each of the three passes draws up to 100 slot numbers until one has odds. A pass that finds
    // nothing is skipped without counting an attempt. A found slot costs one more draw and joins
    // only when that draw modulo its odds equals 1; for example, with odds 6 a draw of 13 joins. A
    // slot that joins has its odds zeroed, so a later pass cannot pick it again.
    void run() {
        for (int pass = 0; pass < 3; ++pass) {
            int found = -1;
            for (int i = 0; i < 100 && found < 0; ++i) {
                const int c = draw_random() % 256;
                if (recruitable[c] > 0) found = c;
            }
            if (found < 0) continue;
            ++attempts;
            if (draw_random() % recruitable[found] == 1) {
                joined.push_back(found);
                recruitable[found] = 0;
            }
        }
    }
};

TEST_F(ComputerRulesTest, RecruitWithExactly30GoldMakesThreeAttemptsAndEndsAtZero) {
    put_unit(0, EMPIRE_PLAYER, 32, 4);
    put_unit(1, EMPIRE_COMPUTER, 32, 59).gold = 30.0f;
    RecruitModel model;
    model.recruitable.assign(256, 0);
    // A sprinkle of neutrals: monsters of two types, a mine and a dead one.
    for (int s = 2; s < 256; s += 3) {
        // Odd slots get type 41, with odds 6, and even slots get type 43, with odds 26. Slot 5 is
        // then replaced by a mine and slot 8 is marked dead, and neither can be recruited.
        put_unit(s, EMPIRE_NEUTRAL, 10, 10, s % 2 ? 41 : 43);
        model.recruitable[s] = s % 2 ? 6 : 26;
    }
    put_mine(5, EMPIRE_NEUTRAL, 10, 10, 100.0f);
    model.recruitable[5] = 0;
    put_unit(8, EMPIRE_NEUTRAL, 10, 10).dead = 1;
    model.recruitable[8] = 0;

    for (uint32_t seed : {1u, 2u, 3u, 99u, 1234u}) {
        // Units recruited under the previous seed are turned back to neutral, and the gold is
        // refilled, so every seed starts from the same world.
        for (int s = 2; s < 256; s += 3)
            if (model.recruitable[s]) units[s].empire = EMPIRE_NEUTRAL;
        units[1].gold = 30.0f;
        seed_random(seed);
        // The replay works on a copy, so the zeroed odds of joined slots do not leak into the next
        // seed's model.
        RecruitModel replay = model;
        replay.run();
        const uint32_t expected_state = random_state();
        seed_random(seed);
        computer_recruit();
        // With about 85 recruitable slots, every pass finds one for these seeds. Three attempts at
        // 10 gold each account for the whole 30.
        EXPECT_EQ(replay.attempts, 3);
        EXPECT_EQ(units[1].gold, 0.0f);
        EXPECT_EQ(random_state(), expected_state);
        for (int s = 2; s < 256; ++s) {
            const bool joined = std::find(replay.joined.begin(), replay.joined.end(), s) != replay.joined.end();
            if (!model.recruitable[s]) continue;
            EXPECT_EQ(units[s].empire, joined ? EMPIRE_COMPUTER : EMPIRE_NEUTRAL) << s;
        }
    }
}

// Half a gold below the threshold, recruiting stops before any draw.
TEST_F(ComputerRulesTest, RecruitBelow30GoldDoesNothing) {
    put_unit(1, EMPIRE_COMPUTER, 32, 59).gold = 29.5f;
    for (int s = 2; s < 256; ++s) put_unit(s, EMPIRE_NEUTRAL, 10, 10, 41);
    const uint32_t before = random_state();
    computer_recruit();
    EXPECT_EQ(units[1].gold, 29.5f);
    EXPECT_EQ(random_state(), before);
}

// Only mines are on offer and slots 0 and 1 hold no candidate, so each of the three passes uses
// all 100 draws. That makes 300 draws with no attempt and no charge.
TEST_F(ComputerRulesTest, RecruitSearchGivesUpAfter100DrawsAndNeverTakesMines) {
    put_unit(1, EMPIRE_COMPUTER, 32, 59).gold = 500.0f;
    for (int s = 2; s < 256; ++s) put_mine(s, EMPIRE_NEUTRAL, 10, 10, 100.0f);
    const uint32_t after = state_after_draws(300);
    computer_recruit();
    EXPECT_EQ(units[1].gold, 500.0f);
    EXPECT_EQ(random_state(), after);
    for (int s = 2; s < 256; ++s) EXPECT_EQ(units[s].empire, EMPIRE_NEUTRAL);
}

// Type 77 has no odds, yet each pass that finds it still counts as an attempt costing 10 gold.
// Three passes take 40 gold down to 10.
TEST_F(ComputerRulesTest, RecruitOfATypeWithoutOddsCostsGoldAndDrawsNoRoll) {
    put_unit(1, EMPIRE_COMPUTER, 32, 59).gold = 40.0f;
    for (int s = 2; s < 256; ++s) put_unit(s, EMPIRE_NEUTRAL, 10, 10, 77);
    // Each pass draws until it meets a slot from 2 on, then rolls nothing.
    const uint32_t before = random_state();
    // Draws below 2 land on slots 0 or 1, which are not neutral, so the pass keeps drawing.
    // Counting here reproduces the exact draw total.
    int draws = 0;
    for (int pass = 0; pass < 3; ++pass) {
        do ++draws;
        while (draw_random() % 256 < 2);
    }
    // Restores the generator to its state before the counting loop, so the rule sees the same
    // draws.
    seed_random(before);
    const uint32_t expected = state_after_draws(draws);
    computer_recruit();
    EXPECT_EQ(units[1].gold, 10.0f);
    EXPECT_EQ(random_state(), expected);
    for (int s = 2; s < 256; ++s) EXPECT_EQ(units[s].empire, EMPIRE_NEUTRAL);
}

class AttackRulesTest : public ComputerRulesTest {
protected:
    // In this scene the first rule's attackers are 1, 10, 14 and the owned mine 43. Its targets
    // are 0, 30 and 31. The idle workers are 1, 10 and 43, and the free neutral mines are 40 and
    // 42, since slot 41's 0.5 gold is too little.
    void SetUp() override {
        ComputerRulesTest::SetUp();
        put_unit(0, EMPIRE_PLAYER, 32, 4);
        put_unit(1, EMPIRE_COMPUTER, 32, 59);
        put_unit(10, EMPIRE_COMPUTER, 20, 20);                     // idle
        put_unit(11, EMPIRE_COMPUTER, 21, 20).at_mine = 1;         // collecting
        units[11].order = ORDER_MINE;
        put_unit(12, EMPIRE_COMPUTER, 22, 20).order = ORDER_ATTACK; // busy
        put_unit(13, EMPIRE_COMPUTER, 23, 20).dead = 1;
        put_unit(14, EMPIRE_COMPUTER, 24, 20).order = ORDER_MOVE;   // walking: may attack, not a worker
        put_unit(30, EMPIRE_PLAYER, 40, 40);
        put_mine(31, EMPIRE_PLAYER, 41, 40, 800.0f);                // a player's mine is a target too
        put_unit(32, EMPIRE_PLAYER, 42, 40).dead = 1;
        put_mine(40, EMPIRE_NEUTRAL, 50, 50, 800.0f);
        put_mine(41, EMPIRE_NEUTRAL, 50, 52, 0.5f);                 // empty: not a trip goal
        put_mine(42, EMPIRE_NEUTRAL, 50, 54, 1.0f);
        put_mine(43, EMPIRE_COMPUTER, 50, 56, 100.0f);              // owned: not a trip goal, but a
                                                                    // computer unit that can be picked
    }
};

// Three draws are used: the roll, where modulo 4 must equal 1, then the attacker modulo 4, then
// the target modulo 3.
TEST_F(AttackRulesTest, FirstRuleSendsAnIdleNonCollectorAgainstAPlayerUnit) {
    frame_counter = 1501;
    const int attackers[] = {1, 10, 14, 43};
    const int targets[] = {0, 30, 31};
    seed_random(find_seed([](const std::vector<int>& d) { return d[0] % 4 == 1; }, 1));
    const std::vector<int> d = peek_draws(3);
    const uint32_t after = state_after_draws(3);
    first_attack_rule();
    const Unit& a = units[attackers[d[1] % 4]];
    EXPECT_EQ(a.order, ORDER_ATTACK);
    EXPECT_EQ(a.target_unit, targets[d[2] % 3]);
    EXPECT_EQ(random_state(), after);
}

// A failed roll consumes exactly one draw and gives no order.
TEST_F(AttackRulesTest, FirstRuleGoesOnOnlyOnADrawOfOne) {
    frame_counter = 2001;
    seed_random(find_seed([](const std::vector<int>& d) { return d[0] % 4 != 1; }, 1));
    const uint32_t after = state_after_draws(1);
    first_attack_rule();
    EXPECT_EQ(random_state(), after);
    for (int s : {1, 10, 14, 43}) EXPECT_NE(units[s].order, ORDER_ATTACK);
}

// The second rule rolls modulo 25 and also counts collector 11, making five attackers. A second
// draw of 2 modulo 5 therefore selects slot 11.
TEST_F(AttackRulesTest, SecondRuleDraftsCollectorsToo) {
    frame_counter = 1501;
    const int attackers[] = {1, 10, 11, 14, 43};
    const int targets[] = {0, 30, 31};
    // A seed that picks the collector.
    seed_random(find_seed([](const std::vector<int>& d) { return d[0] % 25 == 1 && d[1] % 5 == 2; }, 2));
    const std::vector<int> d = peek_draws(3);
    second_attack_rule();
    EXPECT_EQ(attackers[d[1] % 5], 11);
    EXPECT_EQ(units[11].at_mine, 0);
    EXPECT_EQ(units[11].order, ORDER_ATTACK);
    EXPECT_EQ(units[11].target_unit, targets[d[2] % 3]);
}

// With every target dead only the roll and the attacker pick draw. The collector loses at_mine but
// keeps its mine order, since no attack is given.
TEST_F(AttackRulesTest, SecondRuleClearsAtMineEvenWithoutATarget) {
    frame_counter = 1501;
    for (int s : {0, 30, 31}) units[s].dead = 1;
    seed_random(find_seed([](const std::vector<int>& d) { return d[0] % 25 == 1 && d[1] % 5 == 2; }, 2));
    const uint32_t after = state_after_draws(2);
    second_attack_rule();
    EXPECT_EQ(units[11].at_mine, 0);
    EXPECT_EQ(units[11].order, ORDER_MINE);
    EXPECT_EQ(random_state(), after);
}

// The mine trip has no roll, so it makes two draws: a worker modulo 3 and a mine modulo 2. Orders
// are reset per seed because the previous seed's worker was sent.
TEST_F(AttackRulesTest, MineTripSendsAnIdleWorkerToAFreeNeutralMine) {
    const int workers[] = {1, 10, 43};
    const int mines[] = {40, 42};
    for (uint32_t seed = 1; seed <= 8; ++seed) {
        for (int w : workers) units[w].order = ORDER_NONE;
        seed_random(seed);
        const std::vector<int> d = peek_draws(2);
        const uint32_t after = state_after_draws(2);
        mine_trip();
        for (int i = 0; i < 3; ++i) {
            const Unit& w = units[workers[i]];
            if (i == d[0] % 3) {
                EXPECT_EQ(w.order, ORDER_MINE);
                EXPECT_EQ(w.target_unit, mines[d[1] % 2]);
            } else {
                EXPECT_EQ(w.order, ORDER_NONE);
            }
        }
        EXPECT_EQ(random_state(), after);
    }
}

TEST_F(AttackRulesTest, MineTripDrawsOnlyForTheCountsItHas) {
    // No free mine: only the worker pick draws.
    for (int s : {40, 42}) units[s].gold = 0.0f;
    // With both free mines emptied, only the worker pick draws.
    uint32_t after = state_after_draws(1);
    mine_trip();
    EXPECT_EQ(random_state(), after);
    for (int w : {1, 10, 43}) EXPECT_EQ(units[w].order, ORDER_NONE);
    // No idle worker: the mine pick still draws, and nobody is sent.
    units[40].gold = 500.0f;
    for (int w : {1, 10, 43}) units[w].order = ORDER_MOVE;
    after = state_after_draws(1);
    mine_trip();
    EXPECT_EQ(random_state(), after);
    for (int w : {1, 10, 43}) EXPECT_EQ(units[w].order, ORDER_MOVE);
}

// Every pick of a decision rule draws exactly when its own count is at least
// 1 (the attacker only after frame 1500: not at 1500 itself), in the listed
// order; an order is
// given only when both ends were picked.
struct PickCase {
    // Matched by its exact text to choose the rule, its roll modulus and whether a roll exists.
    const char* rule;
    int frame;
    // Always true for the mine trip, which has no roll.
    bool roll_succeeds;
    bool first_end;   // attackers or workers exist
    bool second_end;  // targets or free mines exist
};

class DecisionDrawsTest : public RulesTest, public ::testing::WithParamInterface<PickCase> {};

TEST_P(DecisionDrawsTest, DrawsAndOrders) {
    const PickCase c = GetParam();
    const std::string rule = c.rule;
    const bool mine_trip_rule = rule == "mine trip";
    const int firsts[] = {20, 21};   // computer units, idle, not at a mine
    const int seconds[] = {30, 31};  // player units, or free neutral mines
    if (c.first_end)
        for (int s : firsts) put_unit(s, EMPIRE_COMPUTER, s, 10);
    if (c.second_end) {
        for (int s : seconds) {
            if (mine_trip_rule) put_mine(s, EMPIRE_NEUTRAL, s, 40, 500.0f);
            else put_unit(s, EMPIRE_PLAYER, s, 40);
        }
    }
    frame_counter = c.frame;
    // The first attack rule rolls modulo 4 and the second modulo 25. The mine trip never uses this
    // value.
    const int roll_modulus = rule == "first attack" ? 4 : 25;
    if (mine_trip_rule) {
        // Any seed will do here, since the mine trip has no roll to steer.
        seed_random(777);
    } else {
        seed_random(find_seed([&](const std::vector<int>& d) { return (d[0] % roll_modulus == 1) == c.roll_succeeds; }, 1));
    }

    const bool rolls = !mine_trip_rule;
    const bool goes_on = mine_trip_rule || c.roll_succeeds;
    // For example, the second attack rule at frame 1500 with a good roll and both ends present
    // draws the roll and the target but no attacker. That makes 2 draws and no order.
    const bool first_draws = goes_on && c.first_end && (mine_trip_rule || c.frame > 1500);
    const bool second_draws = goes_on && c.second_end;
    const int expected_draws = int(rolls) + int(first_draws) + int(second_draws);
    const std::vector<int> d = peek_draws(3);
    const uint32_t after = state_after_draws(expected_draws);
    // The draw after the roll, if there is one, is the first pick. The second pick follows it, or
    // takes its place when the first did not draw.
    const int first_pick = first_draws ? firsts[d[int(rolls)] % 2] : -1;
    const int second_pick = second_draws ? seconds[d[int(rolls) + int(first_draws)] % 2] : -1;

    if (rule == "first attack") first_attack_rule();
    else if (rule == "second attack") second_attack_rule();
    else mine_trip();

    EXPECT_EQ(random_state(), after) << "expected " << expected_draws << " draws";
    const uint16_t order = mine_trip_rule ? ORDER_MINE : ORDER_ATTACK;
    for (int s : firsts) {
        // Without a first end the slots hold no units, so there is nothing to check.
        if (!c.first_end) break;
        if (s == first_pick && second_pick >= 0) {
            EXPECT_EQ(units[s].order, order) << "slot " << s;
            EXPECT_EQ(units[s].target_unit, second_pick) << "slot " << s;
        } else {
            EXPECT_EQ(units[s].order, ORDER_NONE) << "slot " << s << " got an order";
        }
    }
}

// Frames 1500 and 1501 straddle the attack threshold. Dropping the mine trip's failed-roll cases
// leaves 80 attack cases and 20 mine-trip cases.
std::vector<PickCase> decision_cases() {
    std::vector<PickCase> cases;
    for (const char* rule : {"first attack", "second attack", "mine trip"})
        for (int frame : {1, 501, 1001, 1500, 1501})
            for (bool roll : {false, true})
                for (bool first : {false, true})
                    for (bool second : {false, true}) {
                        // The mine trip has no roll.
                        if (std::string(rule) == "mine trip" && !roll) continue;
                        cases.push_back({rule, frame, roll, first, second});
                    }
    return cases;
}

std::string decision_case_name(const ::testing::TestParamInfo<PickCase>& info) {
    const PickCase& c = info.param;
    std::string name = c.rule;
    for (char& ch : name)
        if (ch == ' ') ch = '_';
    return name + "_frame" + std::to_string(c.frame) + (c.roll_succeeds ? "_roll" : "_noroll") +
           (c.first_end ? "_units" : "_nounits") + (c.second_end ? "_targets" : "_notargets");
}

INSTANTIATE_TEST_SUITE_P(EveryCase, DecisionDrawsTest, ::testing::ValuesIn(decision_cases()), decision_case_name);

}  // namespace
