// Long runs of the game's rules under a player with wild hands: many seeds,
// millions of frames in all (see CMakeLists.txt), and after every frame the
// checks of world_checks.h.
// Every few frames the processor's side of drawing runs too (terrain, culling,
// the units near the view with their marks, the heads-up text), so that the
// pools and the overlay see the same wild views. A fault names the seed and
// the frame; KELDMARK_SOAK_FRAMES sets the number of frames and
// KELDMARK_SOAK_SEED=N plays seed N alone.
#include <gtest/gtest.h>

#include <algorithm>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/game_frame.h"
#include "assets/image.h"
#include "overlay/hud.h"
#include "overlay/overlay.h"
#include "path/path_grid.h"
#include "platform/input_state.h"
#include "platform/scripted/scripted_platform.h"
#include "render/map_cells.h"
#include "render/terrain.h"
#include "render/unit_marks.h"
#include "sim/frame_rules.h"
#include "soak/soak_player.h"
#include "soak/world_checks.h"
#include "world/new_game.h"
#include "world/world.h"

namespace {

constexpr int SHARDS = 4;                  // test cases, so that ctest can run them side by side
constexpr int64_t FRAMES_PER_SEED = 10000;
constexpr int DRAW_EVERY = 16;             // frames between two drawn frames
constexpr int VIEW_RADIUS = 20;
constexpr int64_t FIRST_CALENDAR_SECOND = 1700000000;

int64_t total_frames() {
    const char* text = std::getenv("KELDMARK_SOAK_FRAMES");
    if (text != nullptr && *text != '\0') {
        char* end = nullptr;
        const long long n = std::strtoll(text, &end, 10);
        if (*end == '\0' && n > 0) return n;
    }
    return KELDMARK_SOAK_FRAMES;
}

void open_world(int64_t calendar_second) {
    reset_scripted_platform();
    reset_input_state();
    scripted_platform.calendar_time = calendar_second;
    allocate_world();
    images = new Image[image_capacity]();
    path_grid = new PathGrid;
    path_grid->create();
    init_tile_types();
    init_map_cells();
    selected_unit = 0;
    help_shown = 0;
    new_game();
}

void close_world() {
    release_world();
    path_grid->destroy();
    delete path_grid;
    path_grid = nullptr;
}

// The scene's share of a frame that the processor does, before the rules.
// Units are placed on the overlay as a flat view would show them.
void draw_scene() {
    clear_overlay();
    vertex_count = triangle_count = visible_triangle_count = visible_unit_count = 0;
    build_terrain(0, map_sx, map_sy, VIEW_RADIUS);
    cull_triangles();
    collect_visible_units();
    for (int k = 0; k < visible_unit_count; ++k) {
        const int u = visible_units[k];
        if (units[u].active != 1) continue;
        const int sx = window_pixel(float(int64_t(units[u].map_x) - map_sx) * 16.0f + 320.0f);
        const int sy = window_pixel(float(int64_t(units[u].map_y) - map_sy) * 12.0f + 240.0f);
        draw_unit_label(u, sx, sy);
        draw_unit_marks(units[u], sx, sy);
    }
}

// What a seed's play came to, to show that the soak reached the game's
// turns: fights to the death, recruits, victories, new games.
struct PlayTally {
    int64_t frames = 0;
    int64_t deaths = 0;
    int64_t recruits = 0;
    int64_t victories = 0;
    int64_t new_games = 0;
};

// What one frame left: the dead and the recruited units of this game, and
// whether it is won. Compared with the frame before, it tells what happened.
struct GameState {
    int dead = 0;
    int recruited = 0;
    bool won = false;
    int games = 0;
};

GameState game_state() {
    GameState g;
    for (int i = 0; i < unit_count; ++i) {
        const Unit& u = units[i];
        if (u.active != 1) continue;
        if (u.dead != 0) ++g.dead;
        if (i > 1 && u.unit_type != UNIT_MINE && u.empire != EMPIRE_NEUTRAL) ++g.recruited;
    }
    g.won = victory_empire_0 || victory_empire_1 || victory_tie;
    g.games = scripted_platform.sounds_started;
    return g;
}

void tally_frame(PlayTally& tally, const GameState& before, const GameState& now) {
    if (now.games != before.games) {
        // A new game: everything counts afresh.
        tally.new_games += now.games - before.games;
        tally.deaths += now.dead;
        tally.recruits += now.recruited;
        tally.victories += now.won;
        return;
    }
    tally.deaths += now.dead > before.dead ? now.dead - before.dead : 0;
    tally.recruits += now.recruited > before.recruited ? now.recruited - before.recruited : 0;
    tally.victories += now.won && !before.won;
}

// Plays one seed; returns the first faults found, with where they happened.
std::string play_seed(int64_t seed, int64_t frames, PlayTally& tally) {
    const int64_t first_second = FIRST_CALENDAR_SECOND + seed * 7919;
    open_world(first_second);
    // One seed in three never starts a new game, so games reach their end.
    SoakPlayer player(uint64_t(seed), seed % 3 != 0);
    std::string faults;
    GameState before = game_state();
    for (int64_t f = 0; f < frames && faults.empty(); ++f) {
        // The clock ticks once a second at sixty frames a second; F1 reseeds from it.
        scripted_platform.calendar_time = first_second + f / 60;
        player.act();
        const bool drawn = f % DRAW_EVERY == 0;
        pace_frame();
        follow_window_key();
        if (drawn) draw_scene();
        play_frame();
        if (drawn) draw_heads_up(cursor_cx, cursor_cy);
        faults = world_faults();
        const GameState now = game_state();
        tally_frame(tally, before, now);
        before = now;
        if (!faults.empty()) {
            char where[160];
            std::snprintf(where, sizeof where,
                          "seed %" PRId64 " (calendar second %" PRId64 ", player seed %" PRId64 "), frame %" PRId64
                          " of the seed, frame_counter %d:\n",
                          seed, first_second, seed, f + 1, frame_counter);
            faults = where + faults;
        }
    }
    tally.frames += frames;
    close_world();
    return faults;
}

class RulesSoak : public ::testing::TestWithParam<int> {};

// KELDMARK_SOAK_SEED=N plays seed N alone (in the first shard), to replay a fault.
int64_t only_seed() {
    const char* text = std::getenv("KELDMARK_SOAK_SEED");
    if (text == nullptr || *text == '\0') return -1;
    return std::strtoll(text, nullptr, 10);
}

TEST_P(RulesSoak, WildInputKeepsTheWorldSound) {
    const int64_t total = total_frames();
    const int64_t seeds = (total + FRAMES_PER_SEED - 1) / FRAMES_PER_SEED;
    const int64_t alone = only_seed();
    PlayTally tally;
    for (int64_t k = GetParam(); k < seeds || alone >= 0; k += SHARDS) {
        if (alone >= 0 && GetParam() != 0) GTEST_SKIP() << "playing seed " << alone << " alone";
        // Each build plays seeds of its own (see CMakeLists.txt).
        const int64_t seed = alone >= 0 ? alone : KELDMARK_SOAK_FIRST_SEED + k;
        const int64_t frames = alone >= 0 ? FRAMES_PER_SEED : std::min(FRAMES_PER_SEED, total - k * FRAMES_PER_SEED);
        const std::string faults = play_seed(seed, frames, tally);
        ASSERT_TRUE(faults.empty()) << faults;
        if (alone >= 0) break;
    }
    std::printf("shard %d: %" PRId64 " of %" PRId64 " frames; %" PRId64 " deaths, %" PRId64 " recruits, %" PRId64
                " games won, %" PRId64 " new games\n",
                GetParam(), tally.frames, total, tally.deaths, tally.recruits, tally.victories, tally.new_games);
    // A soak that never fought or recruited would prove nothing.
    if (tally.frames >= 2 * FRAMES_PER_SEED) {
        EXPECT_GT(tally.deaths, 0);
        EXPECT_GT(tally.recruits, 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Shards, RulesSoak, ::testing::Range(0, SHARDS));

}  // namespace
