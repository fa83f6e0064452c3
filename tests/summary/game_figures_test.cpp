// The figures of a game against counts taken straight from the states: each
// game of a table is played frame by frame and, next to the table, the test
// keeps its own count of every slot's changes from one frame to the next.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "busy_mouse.h"
#include "headless_game.h"
#include "platform/game_frame.h"
#include "platform/input_state.h"
#include "platform/scripted/scripted_platform.h"
#include "random_player.h"
#include "sim/state_hash.h"
#include "sim/gold_and_victory.h"
#include "summary/game_figures.h"
#include "summary/summary_graphs.h"
#include "world/world.h"

namespace {

enum class Player { idle, random, busy_mouse };

struct FiguresCase {
    const char* name;
    int64_t seed;
    Player player;
    int64_t frames;    // at most this many; an ended game stops earlier
    int64_t f1_at;     // >0: F1 held in this frame (counted from 1)
};

const FiguresCase CASES[] = {
    // Played out: the computer wins, and the last row is the frame it did.
    {"idle_until_victory", 7, Player::idle, 20000, 0},
    {"random_player", 9, Player::random, 20000, 0},
    {"busy_mouse", 3, Player::busy_mouse, 30000, 0},
    // A new game in the middle: the table holds only the game after it.
    {"busy_mouse_f1_mid_game", 5, Player::busy_mouse, 12000, 6543},
};

void PrintTo(const FiguresCase& c, std::ostream* out) { *out << c.name; }

// The test's own count, frame by frame, from the state the game began with.
struct DirectCount {
    int owner[UNIT_COUNT];
    bool alive[UNIT_COUNT];
    int recruited[2] = {};
    int lost[2] = {};

    void begin_game() {
        for (int i = 0; i < unit_count; ++i) {
            owner[i] = units[i].empire;
            alive[i] = units[i].dead == 0;
        }
        recruited[0] = recruited[1] = lost[0] = lost[1] = 0;
    }

    void after_frame() {
        for (int i = 0; i < unit_count; ++i) {
            const Unit& u = units[i];
            if (u.active != 1) continue;
            const bool is_empire = u.empire == 0 || u.empire == 1;
            if (is_empire && owner[i] == EMPIRE_NEUTRAL) recruited[u.empire] += 1;
            if (is_empire && alive[i] && u.dead != 0) lost[u.empire] += 1;
            owner[i] = u.empire;
            alive[i] = u.dead == 0;
        }
    }

    FigureRow row() const {
        FigureRow r = {};
        r.frame = frame_counter;
        for (int e = 0; e < 2; ++e) {
            r.gold[e] = units[e].gold;
            r.recruited[e] = uint16_t(recruited[e]);
            r.lost[e] = uint16_t(lost[e]);
        }
        for (int i = 0; i < unit_count; ++i) {
            const Unit& u = units[i];
            if (u.active != 1) continue;
            if (u.unit_type == UNIT_MINE) r.mines_gold += u.gold;
            else if (u.dead == 0 && (u.empire == 0 || u.empire == 1)) r.living[u.empire] += 1;
        }
        return r;
    }
};

void expect_same_row(const FigureRow& found, const FigureRow& expected) {
    EXPECT_EQ(found.frame, expected.frame);
    for (int e = 0; e < 2; ++e) {
        SCOPED_TRACE(e);
        EXPECT_EQ(found.gold[e], expected.gold[e]);
        EXPECT_EQ(found.living[e], expected.living[e]);
        EXPECT_EQ(found.recruited[e], expected.recruited[e]);
        EXPECT_EQ(found.lost[e], expected.lost[e]);
    }
    EXPECT_EQ(found.mines_gold, expected.mines_gold);
}

class FiguresOfRecordedGames : public ::testing::TestWithParam<FiguresCase> {
protected:
    void TearDown() override { close_headless_world(); }
};

TEST_P(FiguresOfRecordedGames, MatchCountsTakenFromTheStates) {
    const FiguresCase& c = GetParam();
    open_headless_world(c.seed);
    RandomPlayer random_player(11);
    BusyMouse busy_mouse(11);
    DirectCount count;
    count.begin_game();
    std::vector<FigureRow> expected;
    int new_games = 0;
    bool ended = false;
    for (int64_t f = 1; f <= c.frames && !ended; ++f) {
        if (c.player == Player::random) random_player.press();
        if (c.player == Player::busy_mouse) busy_mouse.move();
        scripted_platform.keys_held[VK_F1] = c.player != Player::random && f == c.f1_at;
        play_frame();
        if (frame_counter == 0) {
            // F1 (the test's or the random player's): a fresh game.
            count.begin_game();
            expected.clear();
            new_games += 1;
            continue;
        }
        count.after_frame();
        ended = game_is_won();
        if (ended || frame_counter % 60 == 0) expected.push_back(count.row());
    }
    if (c.f1_at > 0) {
        EXPECT_EQ(new_games, 1);
    }
    if (std::strcmp(c.name, "idle_until_victory") == 0) {
        EXPECT_TRUE(ended);
    }

    const GameFigures& figures = game_figures();
    ASSERT_LE(expected.size(), size_t(FIGURE_ROWS)) << "these games are meant to fit without halving";
    EXPECT_EQ(figures.period, FIRST_SAMPLE_PERIOD);
    EXPECT_EQ(figures.ended, ended);
    ASSERT_EQ(figures.count, int(expected.size()));
    for (size_t k = 0; k < expected.size(); ++k) {
        SCOPED_TRACE("row " + std::to_string(k) + ", frame " + std::to_string(expected[k].frame));
        expect_same_row(figures.rows[k], expected[k]);
        if (HasFailure()) break;
    }
    // Something happened in every game: the totals are not all zero.
    const FigureRow& last = figures.rows[figures.count - 1];
    EXPECT_GT(last.recruited[0] + last.recruited[1] + last.lost[0] + last.lost[1], 0);
}

INSTANTIATE_TEST_SUITE_P(Games, FiguresOfRecordedGames, ::testing::ValuesIn(CASES),
                         [](const ::testing::TestParamInfo<FiguresCase>& info) { return info.param.name; });

// The sampler alone, over a game whose state stands still but for a
// treasury that shows which frame a row was taken at.
class FiguresTable : public ::testing::Test {
protected:
    void SetUp() override { open_headless_world(1); }
    void TearDown() override { close_headless_world(); }

    // Samples frames from..to as play_frame would after their rules.
    static void sample_frames(int32_t from, int32_t to) {
        for (int32_t f = from; f <= to; ++f) {
            frame_counter = f;
            units[0].gold = float(f);
            sample_game_figures();
        }
    }
};

TEST_F(FiguresTable, HalvesItsResolutionExactlyWhenAFullTableTakesOneMoreRow) {
    constexpr int32_t P = FIRST_SAMPLE_PERIOD;
    sample_frames(1, FIGURE_ROWS * P - 1);
    EXPECT_EQ(game_figures().count, FIGURE_ROWS - 1);
    sample_frames(FIGURE_ROWS * P, FIGURE_ROWS * P);
    // Full, at the first period still.
    ASSERT_EQ(game_figures().count, FIGURE_ROWS);
    EXPECT_EQ(game_figures().period, P);
    for (int k = 0; k < FIGURE_ROWS; ++k) ASSERT_EQ(game_figures().rows[k].frame, (k + 1) * P) << k;

    // The next row is due: the table halves, keeping every second row, and
    // that row (an odd multiple of the old period) is not taken.
    sample_frames(FIGURE_ROWS * P + 1, (FIGURE_ROWS + 1) * P);
    ASSERT_EQ(game_figures().count, FIGURE_ROWS / 2);
    EXPECT_EQ(game_figures().period, 2 * P);
    for (int k = 0; k < FIGURE_ROWS / 2; ++k) {
        ASSERT_EQ(game_figures().rows[k].frame, (k + 1) * 2 * P) << k;
        ASSERT_EQ(game_figures().rows[k].gold[0], float((k + 1) * 2 * P)) << k;
    }
    sample_frames((FIGURE_ROWS + 1) * P + 1, (FIGURE_ROWS + 2) * P);
    ASSERT_EQ(game_figures().count, FIGURE_ROWS / 2 + 1);
    EXPECT_EQ(game_figures().rows[FIGURE_ROWS / 2].frame, (FIGURE_ROWS + 2) * P);
}

TEST_F(FiguresTable, AnHourFitsAfterTwoHalvings) {
    constexpr int32_t HOUR = 216000;
    sample_frames(1, HOUR);
    const GameFigures& f = game_figures();
    EXPECT_EQ(f.period, 4 * FIRST_SAMPLE_PERIOD);
    EXPECT_EQ(f.count, HOUR / (4 * FIRST_SAMPLE_PERIOD));
    EXPECT_EQ(f.rows[f.count - 1].frame, HOUR);
    for (int k = 1; k < f.count; ++k) ASSERT_EQ(f.rows[k].frame - f.rows[k - 1].frame, f.period) << k;
}

TEST_F(FiguresTable, ANewGameStartsAFreshTable) {
    sample_frames(1, 600);
    ASSERT_EQ(game_figures().count, 10);
    // F1 leaves the counter at 0 after the rules: the new game's first frame.
    for (int32_t f : {0, 1}) {
        sample_frames(f, f);
        EXPECT_EQ(game_figures().count, 0) << "after frame " << f;
        EXPECT_EQ(game_figures().period, FIRST_SAMPLE_PERIOD);
    }
    sample_frames(2, 60);
    ASSERT_EQ(game_figures().count, 1);
    EXPECT_EQ(game_figures().rows[0].frame, 60);
}

TEST_F(FiguresTable, AHalvedTableIsFreshAgainAfterANewGame) {
    sample_frames(1, (FIGURE_ROWS + 1) * FIRST_SAMPLE_PERIOD);
    ASSERT_EQ(game_figures().period, 2 * FIRST_SAMPLE_PERIOD);
    sample_frames(1, 120);
    EXPECT_EQ(game_figures().period, FIRST_SAMPLE_PERIOD);
    EXPECT_EQ(game_figures().count, 2);
}

// The frame that finds a victory gives the last row, off the period; no row
// follows until a new game.
TEST_F(FiguresTable, TheVictoryFrameGivesTheLastRow) {
    sample_frames(1, 150);
    victory_empire_1 = 1;
    sample_frames(151, 151);
    sample_frames(152, 600);
    const GameFigures& f = game_figures();
    EXPECT_TRUE(f.ended);
    ASSERT_EQ(f.count, 3);
    EXPECT_EQ(f.rows[2].frame, 151);
    victory_empire_1 = 0;
    sample_frames(0, 60);
    EXPECT_FALSE(game_figures().ended);
    EXPECT_EQ(game_figures().count, 1);
}

// The summary names empire 1 by who played it in the game shown: a person
// who played it (a network game's guest) is the other player even after
// leaving a won game, when the computer has empire 1 back; a new game
// played by the computer alone names it the computer again.
TEST_F(FiguresTable, NamesEmpire1ByWhoPlayedIt) {
    struct Case {
        const char* name;
        bool person_before, person_after;  // commanding empire 1 up to the victory, and after it
        const char* named;
    };
    const Case cases[] = {
        {"the computer throughout", false, false, "computer"},
        {"a person who left after the victory", true, false, "other player"},
        {"a person throughout", true, true, "other player"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        computer_plays_empire_1 = !c.person_before;
        sample_frames(1, 150);
        victory_empire_1 = 1;
        sample_frames(151, 151);
        computer_plays_empire_1 = !c.person_after;
        sample_frames(152, 300);
        EXPECT_STREQ(empire_side_name(1), c.named);
        EXPECT_STREQ(empire_side_name(0), "player");
        victory_empire_1 = 0;
    }
    // Left before the victory: the computer played the rest, but a person
    // played empire 1 in this game.
    computer_plays_empire_1 = false;
    sample_frames(1, 100);
    computer_plays_empire_1 = true;
    sample_frames(101, 300);
    EXPECT_STREQ(empire_side_name(1), "other player");
    // A new game the computer plays alone.
    sample_frames(1, 300);
    EXPECT_STREQ(empire_side_name(1), "computer");
}

// The table lies beside the rules: starting it afresh, or taking rows,
// changes nothing the state hash covers.
TEST_F(FiguresTable, IsNotPartOfTheStateHash) {
    for (int f = 0; f < 600; ++f) play_frame();
    const uint64_t before = game_state_hash();
    start_game_figures();
    EXPECT_EQ(game_state_hash(), before);
    const int32_t frame = frame_counter;
    for (int k = 0; k < 3; ++k) {
        frame_counter = frame + 60 * (k + 1) - frame % 60;
        sample_game_figures();
    }
    ASSERT_EQ(game_figures().count, 3);
    frame_counter = frame;
    EXPECT_EQ(game_state_hash(), before);
}

}  // namespace
