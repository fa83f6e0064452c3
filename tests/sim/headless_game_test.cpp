#include <gtest/gtest.h>

#include "headless_game.h"
#include "sim/gold_and_victory.h"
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
}

}  // namespace
