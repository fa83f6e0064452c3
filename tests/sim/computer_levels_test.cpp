// The computer's levels: the table of figures, the rules at each level's
// thresholds, and the same rules playing empire 0 mirrored.
#include <cstring>
#include <string>

#include "rules_fixture.h"
#include "sim/computer_levels.h"
#include "sim/computer_rules.h"
#include "sim/gold_and_victory.h"
#include "sim/orders.h"
#include "sim/state_hash.h"

namespace {

// Every figure a level may change, as the tests expect them. Normal's are
// the numbers the computer always played with.
struct ExpectedLevel {
    uint8_t level;
    const char* name;
    int period;
    float budget;
    int passes;
    int attacks_after;
    int first_odds;
    int second_odds;
    float income;
};
constexpr ExpectedLevel expected_levels[] = {
    {LEVEL_EASY, "easy", 180, 10.0f, 1, 4500, 2, 5, 0.25f},
    {LEVEL_NORMAL, "normal", 30, 30.0f, 3, 1500, 4, 25, 0.5f},
    {LEVEL_HARD, "hard", 15, 40.0f, 4, 900, 2, 10, 3.0f},
};

TEST(ComputerLevels, TableHoldsExactlyTheseFigures) {
    ASSERT_EQ(computer_level_count, std::size(expected_levels));
    for (size_t i = 0; i < computer_level_count; ++i) {
        const ExpectedLevel& e = expected_levels[i];
        const ComputerFigures& f = computer_figures(e.level);
        SCOPED_TRACE(e.name);
        EXPECT_EQ(&f, &computer_levels[i]);
        EXPECT_STREQ(f.name, e.name);
        EXPECT_EQ(f.recruit_period, e.period);
        EXPECT_EQ(f.recruit_budget, e.budget);
        EXPECT_EQ(f.recruit_passes, e.passes);
        EXPECT_EQ(f.attacks_after_frame, e.attacks_after);
        EXPECT_EQ(f.first_attack_odds, e.first_odds);
        EXPECT_EQ(f.second_attack_odds, e.second_odds);
        EXPECT_EQ(f.leader_income, e.income);
    }
}

TEST(ComputerLevels, NormalIsTheGamesOwnComputer) {
    const ComputerFigures& n = computer_figures(LEVEL_NORMAL);
    EXPECT_EQ(n.recruit_period, COUNT_PERIOD);
    EXPECT_EQ(n.attacks_after_frame, ATTACKS_AFTER_FRAME);
    EXPECT_EQ(n.recruit_passes, RECRUIT_PASSES);
    EXPECT_EQ(n.recruit_budget, 10.0f * RECRUIT_PASSES);
    EXPECT_EQ(n.leader_income, LEADER_INCOME);
    // Anything that is no level plays as normal.
    for (uint8_t other : {uint8_t(LEVEL_NONE), uint8_t(4), uint8_t(255)})
        EXPECT_EQ(&computer_figures(other), &n) << int(other);
}

// Easy builds its empire more slowly than normal and hard faster (rounds of
// recruiting, attempts, its leader's income, the frame of its first attack);
// each level differs from normal; the odds stay draws that can come up
// (rand() % N == 1 needs N of at least 2), a round's budget pays all its
// attempts, and every period is one the frame counter reaches.
TEST(ComputerLevels, LevelsAreOrderedAndSound) {
    const ComputerFigures& e = computer_figures(LEVEL_EASY);
    const ComputerFigures& n = computer_figures(LEVEL_NORMAL);
    const ComputerFigures& h = computer_figures(LEVEL_HARD);
    for (const ComputerFigures* f : {&e, &n, &h}) {
        SCOPED_TRACE(f->name);
        EXPECT_GE(f->first_attack_odds, 2);
        EXPECT_GE(f->second_attack_odds, 2);
        EXPECT_GE(f->recruit_passes, 1);
        EXPECT_GE(f->recruit_period, 2);
        EXPECT_GE(f->attacks_after_frame, 0);
        EXPECT_LE(10.0f * float(f->recruit_passes), f->recruit_budget);
        EXPECT_GT(f->leader_income, 0.0f);
    }
    auto builds_slower_or_same = [](const ComputerFigures& a, const ComputerFigures& b) {
        return a.recruit_period >= b.recruit_period && a.recruit_passes <= b.recruit_passes &&
               a.attacks_after_frame >= b.attacks_after_frame && a.leader_income <= b.leader_income;
    };
    auto same = [](const ComputerFigures& a, const ComputerFigures& b) {
        return a.recruit_period == b.recruit_period && a.recruit_budget == b.recruit_budget &&
               a.recruit_passes == b.recruit_passes && a.attacks_after_frame == b.attacks_after_frame &&
               a.first_attack_odds == b.first_attack_odds && a.second_attack_odds == b.second_attack_odds &&
               a.leader_income == b.leader_income;
    };
    EXPECT_TRUE(builds_slower_or_same(e, n));
    EXPECT_TRUE(builds_slower_or_same(n, h));
    EXPECT_FALSE(same(e, n));
    EXPECT_FALSE(same(n, h));
}

TEST(ComputerLevels, NamesReadBackAndOthersAreRefused) {
    for (const ExpectedLevel& e : expected_levels) {
        uint8_t level = 0;
        EXPECT_TRUE(computer_level_from_name(e.name, &level)) << e.name;
        EXPECT_EQ(level, e.level);
        EXPECT_STREQ(computer_level_name(e.level), e.name);
    }
    for (const char* bad : {"", "Easy", "HARD", "none", "medium", "normal ", " easy", "easy\n", "3"}) {
        uint8_t level = 99;
        EXPECT_FALSE(computer_level_from_name(bad, &level)) << "'" << bad << "'";
        EXPECT_EQ(level, 99);
    }
    uint8_t level = 99;
    EXPECT_FALSE(computer_level_from_name(nullptr, &level));
    EXPECT_STREQ(computer_level_name(LEVEL_NONE), "none");
}

// Each level's line names exactly the figures that differ from normal's.
TEST(ComputerLevels, DescriptionsNameWhatDiffers) {
    char line[512];
    describe_computer_level(computer_figures(LEVEL_NORMAL), line, sizeof line);
    EXPECT_STREQ(line, "normal: the game's own computer (the default)");
    describe_computer_level(computer_figures(LEVEL_EASY), line, sizeof line);
    EXPECT_STREQ(line,
                 "easy: recruits every 180 frames (normal 30), once it holds 10 gold (normal 30), attempts per round "
                 "1 (normal 3), attacks after frame 4500 (normal 1500), first attack 1 in 2 (normal 1 in 4), second "
                 "attack 1 in 5 (normal 1 in 25), its leader earns 0.25 gold a period (normal 0.5)");
    describe_computer_level(computer_figures(LEVEL_HARD), line, sizeof line);
    EXPECT_STREQ(line,
                 "hard: recruits every 15 frames (normal 30), once it holds 40 gold (normal 30), attempts per round "
                 "4 (normal 3), attacks after frame 900 (normal 1500), first attack 1 in 2 (normal 1 in 4), second "
                 "attack 1 in 10 (normal 1 in 25), its leader earns 3 gold a period (normal 0.5)");
    // A short buffer gets a cut line, never an overrun.
    char small[12];
    std::memset(small, 'x', sizeof small);
    describe_computer_level(computer_figures(LEVEL_EASY), small, 8);
    EXPECT_EQ(std::strlen(small), 7u);
    EXPECT_EQ(small[8], 'x');
}

// The rules at each level's own thresholds.
class LevelRulesTest : public RulesTest {
protected:
    void SetUp() override {
        RulesTest::SetUp();
        computer_level[0] = LEVEL_NONE;
        computer_level[1] = LEVEL_NORMAL;
    }
    void TearDown() override {
        computer_level[0] = LEVEL_NONE;
        computer_level[1] = LEVEL_NORMAL;
        RulesTest::TearDown();
    }
    // Neutrals everywhere from slot 2 on, so that every search finds one.
    static void fill_with_neutrals() {
        for (int s = 2; s < 256; ++s) put_unit(s, EMPIRE_NEUTRAL, 10, 10, 41);
    }
};

TEST_F(LevelRulesTest, RecruitingStartsAtExactlyTheLevelsBudget) {
    for (const ExpectedLevel& e : expected_levels) {
        SCOPED_TRACE(e.name);
        computer_level[1] = e.level;
        fill_with_neutrals();
        put_unit(1, EMPIRE_COMPUTER, 32, 59).gold = e.budget - 0.5f;
        uint32_t before = random_state();
        computer_recruit();
        EXPECT_EQ(units[1].gold, e.budget - 0.5f);
        EXPECT_EQ(random_state(), before);
        // At the budget itself: one attempt of 10 gold per pass.
        units[1].gold = e.budget;
        computer_recruit();
        EXPECT_EQ(units[1].gold, e.budget - 10.0f * float(e.passes));
    }
}

TEST_F(LevelRulesTest, AttacksBeginAfterTheLevelsFrame) {
    for (const ExpectedLevel& e : expected_levels) {
        SCOPED_TRACE(e.name);
        computer_level[1] = e.level;
        for (int frame : {e.attacks_after, e.attacks_after + 1}) {
            put_unit(0, EMPIRE_PLAYER, 32, 4);
            put_unit(1, EMPIRE_COMPUTER, 32, 59);
            frame_counter = frame;
            seed_random(find_seed([&](const std::vector<int>& d) { return d[0] % e.first_odds == 1; }, 1));
            // The roll, then the attacker (only after the frame), then the target.
            const uint32_t after = state_after_draws(frame > e.attacks_after ? 3 : 2);
            first_attack_rule();
            EXPECT_EQ(random_state(), after) << frame;
            EXPECT_EQ(units[1].order, frame > e.attacks_after ? ORDER_ATTACK : ORDER_NONE) << frame;
        }
    }
}

// The roll is the same single draw at every level, compared with the
// level's odds.
TEST_F(LevelRulesTest, EachAttackRuleRollsOnceAgainstTheLevelsOdds) {
    for (const ExpectedLevel& e : expected_levels) {
        SCOPED_TRACE(e.name);
        computer_level[1] = e.level;
        put_unit(0, EMPIRE_PLAYER, 32, 4);
        put_unit(1, EMPIRE_COMPUTER, 32, 59);
        frame_counter = 20001;
        for (int rule = 0; rule < 2; ++rule) {
            const int odds = rule == 0 ? e.first_odds : e.second_odds;
            seed_random(find_seed([&](const std::vector<int>& d) { return d[0] % odds != 1; }, 1));
            const uint32_t after = state_after_draws(1);
            if (rule == 0) first_attack_rule();
            else second_attack_rule();
            EXPECT_EQ(random_state(), after);
            EXPECT_EQ(units[1].order, ORDER_NONE);
            seed_random(find_seed([&](const std::vector<int>& d) { return d[0] % odds == 1; }, 1));
            if (rule == 0) first_attack_rule();
            else second_attack_rule();
            EXPECT_EQ(units[1].order, ORDER_ATTACK);
            EXPECT_EQ(units[1].target_unit, 0);
            units[1].order = ORDER_NONE;
        }
    }
}

// A round of recruiting comes in the frames where frame_counter % period
// is 1, at each level's own period.
TEST_F(LevelRulesTest, RecruitingRoundsComeAtTheLevelsPeriod) {
    for (const ExpectedLevel& e : expected_levels) {
        SCOPED_TRACE(e.name);
        computer_level[1] = e.level;
        for (int frame : {e.period, e.period + 1, 2 * e.period, 2 * e.period + 1}) {
            fill_with_neutrals();
            put_unit(0, EMPIRE_PLAYER, 32, 4);
            put_unit(1, EMPIRE_COMPUTER, 32, 59).gold = 100.0f;
            frame_counter = frame - 1;  // the frame about to run is `frame`
            run_rules_frame(one_player_orders());
            const bool due = frame % e.period == 1;
            const bool paid = frame % COUNT_PERIOD == 1;
            const float expected = 100.0f + (paid ? e.income : 0.0f) - (due ? 10.0f * float(e.passes) : 0.0f);
            EXPECT_EQ(units[1].gold, expected) << "frame " << frame;
        }
    }
}

// The leaders' income in a count frame: the computer's by its level, the
// person's always 0.5; a person commanding empire 1 earns 0.5 whatever the
// host's level.
TEST_F(LevelRulesTest, LeaderIncomeFollowsTheLevelOfTheComputerThatPlays) {
    for (const ExpectedLevel& e : expected_levels) {
        for (bool person_1 : {false, true}) {
            SCOPED_TRACE(std::string(e.name) + (person_1 ? ", a person plays empire 1" : ""));
            computer_level[1] = e.level;
            put_unit(0, EMPIRE_PLAYER, 32, 4).gold = 0.0f;
            put_unit(1, EMPIRE_COMPUTER, 32, 59).gold = 0.0f;
            frame_counter = 30;  // the next frame counts and pays
            FrameOrders orders = one_player_orders();
            orders.empire[1] = idle_orders(person_1);
            run_rules_frame(orders);
            EXPECT_EQ(units[0].gold, LEADER_INCOME);
            EXPECT_EQ(units[1].gold, person_1 ? LEADER_INCOME : e.income);
        }
    }
}

// The computer plays empire 0 only when it has a level of its own and no
// person commands it; then with the same rules, mirrored.
TEST_F(LevelRulesTest, MirroredRecruitingSpendsEmpire0sTreasury) {
    computer_level[0] = LEVEL_HARD;
    const ComputerFigures& hard = computer_figures(LEVEL_HARD);
    fill_with_neutrals();
    put_unit(0, EMPIRE_PLAYER, 32, 4);
    put_unit(1, EMPIRE_COMPUTER, 32, 59).gold = 0.0f;
    bool joined_0 = false;
    for (uint32_t seed = 1; seed < 200 && !joined_0; ++seed) {
        units[0].gold = hard.recruit_budget;
        seed_random(seed);
        computer_recruit(EMPIRE_PLAYER);
        EXPECT_EQ(units[0].gold, hard.recruit_budget - 10.0f * float(hard.recruit_passes));
        EXPECT_EQ(units[1].gold, 0.0f);
        for (int s = 2; s < 256; ++s) {
            EXPECT_NE(units[s].empire, EMPIRE_COMPUTER);
            joined_0 = joined_0 || units[s].empire == EMPIRE_PLAYER;
        }
    }
    EXPECT_TRUE(joined_0);
}

TEST_F(LevelRulesTest, MirroredAttacksGoAgainstEmpire1) {
    computer_level[0] = LEVEL_NORMAL;
    put_unit(0, EMPIRE_PLAYER, 32, 4);
    put_unit(1, EMPIRE_COMPUTER, 32, 59);
    put_unit(10, EMPIRE_PLAYER, 20, 20);
    put_unit(11, EMPIRE_PLAYER, 21, 20).order = ORDER_ATTACK;
    put_unit(20, EMPIRE_COMPUTER, 40, 40);
    put_unit(21, EMPIRE_NEUTRAL, 41, 40);
    frame_counter = 1501;
    const int attackers[] = {0, 10};
    const int targets[] = {1, 20};
    seed_random(find_seed([](const std::vector<int>& d) { return d[0] % 4 == 1; }, 1));
    const std::vector<int> d = peek_draws(3);
    first_attack_rule(EMPIRE_PLAYER);
    const Unit& a = units[attackers[d[1] % 2]];
    EXPECT_EQ(a.order, ORDER_ATTACK);
    EXPECT_EQ(a.target_unit, targets[d[2] % 2]);
    EXPECT_EQ(units[20].order, ORDER_NONE);
}

TEST_F(LevelRulesTest, MirroredMineTripAndCollectingMarkEmpire0sWorkers) {
    put_unit(0, EMPIRE_PLAYER, 32, 4).order = ORDER_MOVE;
    put_unit(1, EMPIRE_COMPUTER, 32, 59).order = ORDER_MOVE;
    put_unit(10, EMPIRE_PLAYER, 20, 20);
    put_mine(40, EMPIRE_NEUTRAL, 21, 20, 100.0f);
    // Without a level for empire 0 its units are no computer's workers: a
    // person's unit walking to a mine is not marked as collecting.
    units[10].order = ORDER_MINE;
    units[10].target_unit = 40;
    pay_mine(40);
    EXPECT_EQ(units[10].at_mine, 0);
    EXPECT_EQ(units[0].gold, 1.0f);
    units[10].order = ORDER_NONE;

    computer_level[0] = LEVEL_EASY;
    mine_trip(EMPIRE_PLAYER);
    EXPECT_EQ(units[10].order, ORDER_MINE);
    EXPECT_EQ(units[10].target_unit, 40);
    pay_mine(40);
    EXPECT_EQ(units[10].at_mine, 1);
}

// In a frame: empire 0's rules run when it has a level and nobody commands
// it; a person's orders for empire 0 keep the computer out.
TEST_F(LevelRulesTest, Empire0IsPlayedOnlyWithALevelAndWithoutAPerson) {
    struct Case {
        uint8_t level_0;
        bool person_0;
        bool recruits;
    };
    const Case cases[] = {
        {LEVEL_NONE, false, false},  // a network guest alone: empire 0 stands idle
        {LEVEL_NONE, true, false},
        {LEVEL_NORMAL, true, false},
        {LEVEL_NORMAL, false, true},
        {LEVEL_EASY, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.level_0) * 10 + int(c.person_0));
        computer_level[0] = c.level_0;
        fill_with_neutrals();
        put_unit(0, EMPIRE_PLAYER, 32, 4).gold = 100.0f;
        put_unit(1, EMPIRE_COMPUTER, 32, 59).gold = 0.0f;
        frame_counter = 30;
        FrameOrders orders = one_player_orders();
        orders.empire[0] = idle_orders(c.person_0);
        run_rules_frame(orders);
        const float income = c.recruits ? computer_figures(c.level_0).leader_income : LEADER_INCOME;
        const ComputerFigures& f = computer_figures(c.level_0);
        const bool round_due = c.recruits && 31 % f.recruit_period == 1;
        const float spent = round_due ? 10.0f * float(f.recruit_passes) : 0.0f;
        EXPECT_EQ(units[0].gold, 100.0f + income - spent);
    }
}

// The levels are hashed only when they differ from the default, so every
// game at the default hashes as it always did, and any other level parts.
TEST_F(LevelRulesTest, HashCoversTheLevelsAwayFromTheDefault) {
    put_unit(0, EMPIRE_PLAYER, 32, 4);
    put_unit(1, EMPIRE_COMPUTER, 32, 59);
    const uint64_t at_default = game_state_hash();
    uint64_t seen[16];
    int n = 0;
    for (uint8_t l0 : {uint8_t(LEVEL_NONE), uint8_t(LEVEL_EASY), uint8_t(LEVEL_NORMAL), uint8_t(LEVEL_HARD)}) {
        for (uint8_t l1 : {uint8_t(LEVEL_EASY), uint8_t(LEVEL_NORMAL), uint8_t(LEVEL_HARD)}) {
            computer_level[0] = l0;
            computer_level[1] = l1;
            const uint64_t h = game_state_hash();
            if (l0 == LEVEL_NONE && l1 == LEVEL_NORMAL) EXPECT_EQ(h, at_default);
            else EXPECT_NE(h, at_default) << int(l0) << " " << int(l1);
            for (int i = 0; i < n; ++i) EXPECT_NE(seen[i], h) << int(l0) << " " << int(l1);
            seen[n++] = h;
        }
    }
    computer_level[0] = LEVEL_NONE;
    computer_level[1] = LEVEL_NORMAL;
    EXPECT_EQ(game_state_hash(), at_default);
}

}  // namespace
