#include <gtest/gtest.h>

#include "headless_game.h"
#include "sim/gold_and_victory.h"
#include "sim/state_hash.h"
#include "world/world.h"

namespace {

// Without any player input, the computer eventually attacks the player's
// lone leader; the game must end with a victory flag, on a counting frame.
TEST(HeadlessGame, UnattendedSeededGamePlaysOutToAVictory) {
    HeadlessOptions options;
    options.seed = 46;
    options.frames = 20000;
    options.until_victory = true;
    open_headless_world(options.seed);
    const HeadlessResult result = run_headless_game(options);
    EXPECT_TRUE(result.won);
    EXPECT_TRUE(game_is_won());
    EXPECT_LT(result.frames_run, options.frames);
    EXPECT_EQ(frame_counter, result.frames_run);
    EXPECT_EQ(frame_counter % 30, 1);
    EXPECT_GT(frame_counter, 1500);  // no attack can come earlier
    // The player never recruits, so losing means the leader fell.
    EXPECT_EQ(victory_empire_1, 1);
    EXPECT_EQ(units[0].dead, 1);
    const std::string summary = headless_summary(options, result);
    EXPECT_NE(summary.find("victory empire_0=0 empire_1=1 tie=0"), std::string::npos) << summary;
    EXPECT_NE(summary.find("empire 0 living units 0"), std::string::npos) << summary;
    close_headless_world();
    EXPECT_EQ(units, nullptr);
}

// Same seed and player seed: the same game, byte for byte; another player
// seed plays another game.
TEST(HeadlessGame, SameOptionsGiveTheSameSummary) {
    HeadlessOptions options;
    options.seed = 9;
    options.frames = 200;
    options.random_player = true;
    options.player_seed = 5;
    std::string summaries[2];
    for (std::string& summary : summaries) {
        open_headless_world(options.seed);
        summary = headless_summary(options, run_headless_game(options));
        close_headless_world();
    }
    EXPECT_EQ(summaries[0], summaries[1]);
    EXPECT_NE(summaries[0].find("frames run 200"), std::string::npos) << summaries[0];

    options.player_seed = 6;
    open_headless_world(options.seed);
    const std::string other = headless_summary(options, run_headless_game(options));
    close_headless_world();
    EXPECT_NE(other, summaries[0]);
}

struct Played {
    std::string summary;
    uint64_t hash;
    int empire_0_units;  // living, mines left out
};

Played play(const HeadlessOptions& options) {
    open_headless_world(options.seed);
    set_headless_levels(options);
    Played p;
    p.summary = headless_summary(options, run_headless_game(options));
    p.hash = game_state_hash();
    p.empire_0_units = 0;
    for (int i = 0; i < unit_count; ++i)
        if (units[i].active == 1 && units[i].dead == 0 && units[i].empire == EMPIRE_PLAYER &&
            units[i].unit_type != UNIT_MINE)
            ++p.empire_0_units;
    close_headless_world();
    return p;
}

// The computer's rules playing empire 0 as well, and the scripted defender:
// the same options play the same game every time; empire 0 grows beyond its
// leader; the level of either side plays another game.
TEST(HeadlessGame, TheComputerOnEmpire0AndTheDefenderPlayTheSameGameEveryTime) {
    struct Case {
        const char* name;
        uint8_t level_0;
        bool defender;
        const char* player_line;
    };
    const Case cases[] = {
        {"computer normal on empire 0", LEVEL_NORMAL, false, "player computer:normal\n"},
        {"computer easy on empire 0", LEVEL_EASY, false, "player computer:easy\n"},
        {"defender", LEVEL_NONE, true, "player defender\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HeadlessOptions options;
        options.seed = 12;
        options.frames = 6000;
        options.computer_level[0] = c.level_0;
        options.defender = c.defender;
        const Played first = play(options);
        const Played second = play(options);
        EXPECT_EQ(first.summary, second.summary);
        EXPECT_EQ(first.hash, second.hash);
        EXPECT_NE(first.summary.find(c.player_line), std::string::npos) << first.summary;
        EXPECT_GT(first.empire_0_units, 1) << first.summary;
        // Empire 1 at another level: another game, named in the summary.
        options.computer_level[1] = LEVEL_HARD;
        const Played harder = play(options);
        EXPECT_NE(harder.hash, first.hash);
        EXPECT_NE(harder.summary.find("computer hard\n"), std::string::npos) << harder.summary;
    }
    // Nobody on empire 0, as in every game before the levels: the leader
    // alone (or nobody, once the computer has killed it).
    HeadlessOptions alone;
    alone.seed = 12;
    alone.frames = 6000;
    const Played nobody = play(alone);
    EXPECT_LE(nobody.empire_0_units, 1) << nobody.summary;
    EXPECT_EQ(nobody.summary.find("computer "), std::string::npos) << nobody.summary;
}

// Several games in one process (the soak, the benchmarks) each start from
// the program's start state, not from what the game before them left.
TEST(HeadlessGame, EachGameStartsFromTheProgramStartState) {
    selected_unit = 40;
    help_shown = 1;
    game_speed = 4;
    unit_scale = 0.96f;
    open_headless_world(3);
    EXPECT_EQ(selected_unit, 0);
    EXPECT_EQ(help_shown, 0);
    EXPECT_EQ(game_speed, 1);
    EXPECT_EQ(unit_scale, 1.5999999f);
    EXPECT_EQ(frame_counter, 0);
    close_headless_world();
    // The levels too.
    computer_level[0] = LEVEL_HARD;
    computer_level[1] = LEVEL_EASY;
    open_headless_world(3);
    EXPECT_EQ(computer_level[0], LEVEL_NONE);
    EXPECT_EQ(computer_level[1], LEVEL_NORMAL);
    close_headless_world();
}

}  // namespace
