// Tab and the summary: a press flips it only while a game is over, a game in
// play hides it, and showing it changes nothing of the game.
#include <gtest/gtest.h>

#include <cinttypes>
#include <vector>

#include "headless_game.h"
#include "platform/game_frame.h"
#include "platform/input_state.h"
#include "platform/local_input.h"
#include "platform/scripted/scripted_platform.h"
#include "sim/gold_and_victory.h"
#include "sim/state_hash.h"
#include "world/world.h"

namespace {

// Seed 7 with nobody playing: the computer wins at frame 10471.
constexpr int64_t SEED = 7;

void play_until_won() {
    while (!game_is_won() && frame_counter < 20000) play_frame();
    ASSERT_TRUE(game_is_won());
}

// One frame with Tab down or up.
void frame_with_tab(bool down) {
    key_down[VK_TAB] = down ? 1 : 0;
    play_frame();
}

class SummaryKey : public ::testing::Test {
protected:
    void SetUp() override {
        open_headless_world(SEED);
        reset_summary_view();
    }
    void TearDown() override {
        close_headless_world();
        reset_summary_view();
    }
};

struct TabCase {
    const char* name;
    bool game_over;
    std::vector<bool> tab;  // Tab down or up, frame by frame
    bool shown_after;
};

// Each frame's Tab in turn: a press is down after up; a held key is one press.
const TabCase TAB_CASES[] = {
    {"in_play_a_press_shows_nothing", false, {true}, false},
    {"in_play_held_shows_nothing", false, {true, true, true}, false},
    {"over_a_press_shows_it", true, {true}, true},
    {"over_held_shows_it_once", true, {true, true, true, true}, true},
    {"over_two_presses_hide_it_again", true, {true, false, true}, false},
    {"over_three_presses_show_it", true, {true, false, true, false, true, true}, true},
    {"over_no_press_shows_nothing", true, {false, false}, false},
};

class TabPresses : public SummaryKey, public ::testing::WithParamInterface<TabCase> {};

TEST_P(TabPresses, FlipTheSummaryOnlyWhenTheGameIsOver) {
    const TabCase& c = GetParam();
    if (c.game_over) play_until_won();
    else for (int f = 0; f < 100; ++f) play_frame();
    ASSERT_EQ(game_is_won(), c.game_over);
    frame_with_tab(false);
    for (bool down : c.tab) frame_with_tab(down);
    EXPECT_EQ(summary_shown, c.shown_after);
}

INSTANTIATE_TEST_SUITE_P(Tab, TabPresses, ::testing::ValuesIn(TAB_CASES),
                         [](const ::testing::TestParamInfo<TabCase>& info) { return info.param.name; });

// Tab held down since before the victory is no press once the game is over.
TEST_F(SummaryKey, TabHeldAcrossTheVictoryIsNoPress) {
    key_down[VK_TAB] = 1;
    play_until_won();
    EXPECT_FALSE(summary_shown);
    frame_with_tab(true);
    EXPECT_FALSE(summary_shown);
}

// F1 after the victory: the new game is in play and the summary goes.
TEST_F(SummaryKey, ANewGameHidesTheSummary) {
    play_until_won();
    frame_with_tab(false);
    frame_with_tab(true);
    ASSERT_TRUE(summary_shown);
    scripted_platform.keys_held[VK_F1] = true;
    frame_with_tab(false);
    scripted_platform.keys_held[VK_F1] = false;
    EXPECT_FALSE(game_is_won());
    EXPECT_FALSE(summary_shown);
}

// The replay viewer's Tab at the end of a replay: no frame runs then, so
// whether the game was won does not matter.
TEST_F(SummaryKey, TheReplayViewerFlipsItWhateverTheGame) {
    for (int f = 0; f < 100; ++f) play_frame();
    ASSERT_FALSE(game_is_won());
    flip_summary();
    EXPECT_TRUE(summary_shown);
    flip_summary();
    EXPECT_FALSE(summary_shown);
}

// The same game with and without Tab pressed every few frames after the
// victory: the same state hash on every frame, and no sleep asked for.
TEST_F(SummaryKey, TabChangesNothingOfTheGame) {
    std::vector<uint64_t> hashes[2];
    int64_t slept[2] = {};
    for (int run = 0; run < 2; ++run) {
        close_headless_world();
        open_headless_world(SEED);
        reset_summary_view();
        bool ever_shown = false;
        for (int f = 0; f < 11000; ++f) {
            key_down[VK_TAB] = run == 1 && f % 7 < 3 ? 1 : 0;
            play_frame();
            ever_shown = ever_shown || summary_shown;
            hashes[run].push_back(game_state_hash());
        }
        slept[run] = scripted_platform.slept_ms;
        EXPECT_EQ(ever_shown, run == 1);
    }
    ASSERT_EQ(hashes[0].size(), hashes[1].size());
    for (size_t f = 0; f < hashes[0].size(); ++f) ASSERT_EQ(hashes[0][f], hashes[1][f]) << "frame " << f + 1;
    EXPECT_EQ(slept[0], slept[1]);
}

}  // namespace
